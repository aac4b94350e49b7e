/*
 * Keeps log lines and fatal calls in memory and serves a settable uptime, falling back to the base
 * class for the clock while no fake time is set.
 */
#include "testiomanager.h"

TestIoManager::TestIoManager(const QString& bxmlFile, const QString& languagePrefix)
    : IoManager(bxmlFile, languagePrefix)
{
}

void TestIoManager::log(unsigned level, const char* location, const char* message)
{
    lines.append(Line{level, QByteArray(location), QByteArray(message)});
    if (echo)
        IoManager::log(level, location, message);
}

void TestIoManager::fatal()
{
    ++fatalCalls;
}

quint64 TestIoManager::uptimeUsecs()
{
    // The fake time is held in milliseconds, so a fake 5 ms reads as 5000 here.
    return fakeUptimeMs ? *fakeUptimeMs * 1000 : IoManager::uptimeUsecs();
}

quint64 TestIoManager::uptimeMsecs()
{
    return fakeUptimeMs ? *fakeUptimeMs : IoManager::uptimeMsecs();
}

int TestIoManager::count(const QByteArray& part, int level) const
{
    int n = 0;
    for (const Line& line : lines)
        if ((level < 0 || line.level == unsigned(level)) && line.message.contains(part))
            ++n;
    return n;
}
