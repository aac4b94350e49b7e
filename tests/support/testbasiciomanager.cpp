/*
 * Records log lines, counts fatal calls and reports a settable uptime, falling back on
 * BasicIoManager for echoed lines and while no uptime is set.
 */
#include "testbasiciomanager.h"

TestBasicIoManager::TestBasicIoManager(const QString& bxmlFile, const QString& languagePrefix)
    : BasicIoManager(bxmlFile, languagePrefix)
{
}

void TestBasicIoManager::log(unsigned level, const char* location, const char* message)
{
    lines.append(Line{level, QByteArray(location), QByteArray(message)});
    if (echo)
        BasicIoManager::log(level, location, message);
}

void TestBasicIoManager::fatal()
{
    ++fatalCalls;
}

quint64 TestBasicIoManager::uptimeUsecs()
{
    // Both units come from one stored value: 5 ms reads as 5000 here.
    return fakeUptimeMs ? *fakeUptimeMs * 1000 : BasicIoManager::uptimeUsecs();
}

quint64 TestBasicIoManager::uptimeMsecs()
{
    return fakeUptimeMs ? *fakeUptimeMs : BasicIoManager::uptimeMsecs();
}

int TestBasicIoManager::count(const QByteArray& part, int level) const
{
    int n = 0;
    // A negative level is tested first, so -1 is never compared as unsigned.
    for (const Line& line : lines)
        if ((level < 0 || line.level == unsigned(level)) && line.message.contains(part))
            ++n;
    return n;
}
