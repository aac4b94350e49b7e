#pragma once

#include <QString>
#include <QVector>

#include "basics/logentry.h"
#include "testiomanager.h"

// A TestIoManager that also records what the device software hands to the
// hardware: alarm tones, alarm-LED modes and event-log entries (instead of
// writing them as log lines).
class RecordingIoManager : public TestIoManager
{
public:
    struct Entry
    {
        int statusClass; // 0, 1, 2 for A, B, C
        QString line;    // tab-separated, as the event log writes it

        // Column n of the line (3 the uid, 4 the entry type, ...).
        QString column(int n) const { return line.split(QLatin1Char('\t')).value(n); }
    };

    using TestIoManager::TestIoManager;

    void playAlarmSound(int tone) override { tones.append(tone); }
    void setAlarmLed(int mode) override { ledModes.append(mode); }
    void reportStatusMessage(const LogEntry& entry) override
    {
        entries.append({entry.getLevel(), QString::fromStdString(entry.getLine())});
    }

    // Entries whose uid column is `uid`.
    QVector<Entry> entriesWithUid(int uid) const
    {
        QVector<Entry> found;
        for (const Entry& e : entries)
            if (e.column(3) == QString::number(uid))
                found.append(e);
        return found;
    }
    void clearRecords()
    {
        tones.clear();
        ledModes.clear();
        entries.clear();
        clearLog();
    }

    QVector<int> tones;
    QVector<int> ledModes;
    QVector<Entry> entries;
};
