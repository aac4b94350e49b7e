#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "basics/log.h"
#include "basics/singleinstance.h"

class Basics;
class BasicIoManager;

namespace global {
// The one input/output layer and log sink; null before it is built and after
// it is gone.
extern BasicIoManager* io;
}

// Base of the input/output layer: the log sink, the fatal hook, the uptime
// clock, and owner of the resource store.
class BasicIoManager : public QObject
{
public:
    // Opens the store from `bxmlFile` with the translations named
    // `languagePrefix` + "_" + code + ".bxml". An empty `bxmlFile` builds no
    // store (only for tests of the sink itself).
    explicit BasicIoManager(const QString& bxmlFile = QStringLiteral(":basics.bxml"),
                            const QString& languagePrefix = QStringLiteral(":language"));
    ~BasicIoManager() override;

    // One line on standard error: "[UP][ssss.mmm]<location><message>" with
    // colours by level.
    virtual void log(unsigned level, const char* location, const char* message);
    // Called after every level-4 line. The base reports and returns.
    virtual void fatal();
    virtual quint64 uptimeUsecs();
    virtual quint64 uptimeMsecs();

    Basics& basics() const;
    bool hasBasics() const { return store != nullptr; }

    // The escape sequence of a log level's colour.
    static const char* levelColour(unsigned level);

private:
    QElapsedTimer uptimeClock;
    Basics* store = nullptr;
};
