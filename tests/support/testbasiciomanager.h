#pragma once

#include <QByteArray>
#include <QVector>
#include <optional>

#include "basics/basiciomanager.h"

// A BasicIoManager for tests: the uptime can be set, every log line is
// recorded (and still written to standard error unless `echo` is false),
// and the fatal hook counts instead of ending anything.
class TestBasicIoManager : public BasicIoManager
{
public:
    struct Line
    {
        unsigned level;
        QByteArray location;
        QByteArray message;
    };

    // Same store as the program by default; pass the file names of fixture
    // trees, or an empty `bxmlFile` for a manager without store.
    explicit TestBasicIoManager(const QString& bxmlFile = QStringLiteral(":basics.bxml"),
                                const QString& languagePrefix = QStringLiteral(":language"));
    // A manager without store, for tests of the sink and the log statements.
    enum SinkOnly { sinkOnly };
    explicit TestBasicIoManager(SinkOnly) : TestBasicIoManager(QString()) {}

    void log(unsigned level, const char* location, const char* message) override;
    void fatal() override;
    quint64 uptimeUsecs() override;
    quint64 uptimeMsecs() override;

    // From now on the uptime is `msecs` (until clearUptime()).
    void setUptime(quint64 msecs) { fakeUptimeMs = msecs; }
    void advanceUptime(quint64 msecs) { fakeUptimeMs = uptimeMsecs() + msecs; }
    void clearUptime() { fakeUptimeMs.reset(); }

    // Number of recorded lines whose message contains `part`, at `level`
    // (any level for -1).
    int count(const QByteArray& part, int level = -1) const;
    bool logged(const QByteArray& part, int level = -1) const { return count(part, level) > 0; }
    void clearLog() { lines.clear(); }

    QVector<Line> lines;
    int fatalCalls = 0;
    bool echo = true;

private:
    std::optional<quint64> fakeUptimeMs;
};
