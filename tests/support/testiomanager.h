#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

#include "device/iomanager.h"
#include "testbasiciomanager.h"

// An IoManager for tests: settable uptime and stored total uptime, recorded
// log lines (echoed to standard error unless `echo` is false), a fatal hook
// that counts instead of ending the program, the simulation entry points made
// public, and the records settable directly.
class TestIoManager : public IoManager
{
    Q_OBJECT
public:
    using Line = TestBasicIoManager::Line;

    // Same store as the program by default; an empty `bxmlFile` builds none.
    explicit TestIoManager(const QString& bxmlFile = QStringLiteral(":basics.bxml"),
                           const QString& languagePrefix = QStringLiteral(":language"));

    void log(unsigned level, const char* location, const char* message) override;
    void fatal() override;
    quint64 uptimeUsecs() override;
    quint64 uptimeMsecs() override;

    void setUptime(quint64 msecs) { fakeUptimeMs = msecs; }
    void advanceUptime(quint64 msecs) { fakeUptimeMs = uptimeMsecs() + msecs; }

    // Lines whose message contains `part`, at `level` (any level for -1).
    int count(const QByteArray& part, int level = -1) const;
    bool logged(const QByteArray& part, int level = -1) const { return count(part, level) > 0; }
    void clearLog() { lines.clear(); }

    using IoManager::publishStatus;
    using IoManager::resetDeviceError;
    using IoManager::simulateAlarms;
    using IoManager::simulateDebugErrors;
    using IoManager::simulateErrors;
    using IoManager::simulateOnState;
    using IoManager::simulateServiceErrors;
    using IoManager::simulateVentilationphase;
    using IoManager::tcpConnections;

    void setVStatus(const Icc::VentilatorStatus& s) { vStatus = s; }
    void setBatteryInfo(const Icc::BatteryInfo& b) { batteryInfo = b; }
    void setSlowSensors(const Icc::SlowSensors& s) { slowSensors = s; }

    // Every command handed to sendCommand, oldest first.
    QVector<Icc::Cmd> commands;
    void sendCommand(const Icc::Cmd& cmd) override { commands.append(cmd); }
    // Stream requests and removals, in order (sensor ids).
    QVector<int> streamRequests;
    QVector<int> streamRemovals;
    void requestSensorStream(Sensor sensor) override { streamRequests.append(sensor.id()); }
    void removeSensorStream(Sensor sensor) override { streamRemovals.append(sensor.id()); }

    QVector<Line> lines;
    int fatalCalls = 0;
    bool echo = true;
    // Stands in for "settings/uptime" while set; unset, the setting manager's
    // value is used.
    std::optional<int> uptimeSetting;

protected:
    int storedUptime() const override { return uptimeSetting ? *uptimeSetting : IoManager::storedUptime(); }
    void setStoredUptime(int seconds) override
    {
        if (uptimeSetting)
            uptimeSetting = seconds;
        else
            IoManager::setStoredUptime(seconds);
    }

private:
    std::optional<quint64> fakeUptimeMs;
};
