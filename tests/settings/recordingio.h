#pragma once

#include <QStringList>

#include "basics/logentry.h"
#include "testiomanager.h"

// A test IoManager that also keeps every event-log line it is handed.
class RecordingIo : public TestIoManager
{
public:
    using TestIoManager::TestIoManager;
    void reportStatusMessage(const LogEntry& entry) override
    {
        events.append(QString::fromLatin1(entry.getLine().c_str()));
    }
    int eventCount(const QString& part) const { return events.filter(part).size(); }
    QStringList events;
};
