#pragma once

// The input/output layer the device-root tests run on: a RecordingIoManager
// that also writes one sequence of what happened (event-log entries,
// commands, log lines, the service-port start, power-off), takes a snapshot
// of a few settings when the power-on event is written, and plays an SD
// card from a directory.

#include <QCoreApplication>
#include <QStringList>
#include <functional>

#include "basics/paths.h"
#include "recordingiomanager.h"
#include "settings/settingmanager.h"

class MainTestIo : public RecordingIoManager
{
public:
    MainTestIo()
    {
        echo = false;
        // Nothing in these tests feeds the watchdog; keep it from firing.
        watchdog.setIntervals(600000, 600000);
    }

    bool isOnDeviceSimulation() const override { return onDeviceSimulation; }
    void settingsReady() override { sequence << QStringLiteral("settingsReady"); }
    uint32_t deviceId() const override { return 0xbeef; }
    void powerOff() override
    {
        ++powerOffs;
        sequence << QStringLiteral("powerOff");
    }
    void sendCommand(const Icc::Cmd& cmd) override
    {
        RecordingIoManager::sendCommand(cmd);
        sequence << QStringLiteral("cmd %1/%2").arg(cmd.number).arg(cmd.argument);
    }
    void reportStatusMessage(const LogEntry& entry) override
    {
        RecordingIoManager::reportStatusMessage(entry);
        const QString uid = entries.last().column(3);
        sequence << QStringLiteral("entry ") + uid;
        if (uid == QLatin1String("1000") && global::settingManager) {
            auto value = [](const BasicsPath& gid) { return global::settingManager->getSetting(gid)->get(); };
            atPowerOn = {value(PATH::settings_patientType), value(PATH::settings_ventilationMode),
                         value(PATH::settings_powerCycles)};
        }
    }
    void log(unsigned level, const char* location, const char* message) override
    {
        RecordingIoManager::log(level, location, message);
        sequence << QStringLiteral("log ") + QString::fromUtf8(message);
    }

    QString sdCardPath() const override { return cardPath; }
    bool isSdCardInserted() const override { return cardInserted; }
    bool mountSdCard(bool mount, bool writable) override
    {
        mounts << QStringLiteral("%1%2").arg(mount).arg(writable);
        return mount && cardInserted;
    }

    // Index of the first sequence item that starts with `prefix`, -1 if none.
    int indexOf(const QString& prefix) const
    {
        for (int i = 0; i < sequence.size(); ++i)
            if (sequence[i].startsWith(prefix))
                return i;
        return -1;
    }
    // The uid column of every entry, in order.
    QStringList uids() const
    {
        QStringList list;
        for (const Entry& e : entries)
            list << e.column(3);
        return list;
    }

    struct PowerOnSnapshot
    {
        int patientType = -1;
        int ventilationMode = -1;
        int powerCycles = -1;
    };

    bool onDeviceSimulation = false;
    QStringList sequence;
    PowerOnSnapshot atPowerOn;
    int powerOffs = 0;
    QString cardPath;
    bool cardInserted = false;
    QStringList mounts;
};
