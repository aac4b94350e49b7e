/*
 * Composes the common front of an event-log line and builds the service entries. A constructor
 * sets the level and collects its columns, then setLine() reads the clock and the power-cycle
 * setting, joins everything with tabs and stores the result in line. The date, time and count
 * therefore belong to the moment of construction.
 */
#include "basics/logentry.h"

#include <QDateTime>

#include "basics/clock.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "settings/settingmanager.h"

LogEntry::~LogEntry() = default;

void LogEntry::noEntry(int uid)
{
    LOG(3, "no entry for %d", uid);
}

void LogEntry::setLine(const std::string& columns, int uid)
{
    // The tab inside the format splits the stamp into two columns, date and time.
    const QByteArray stamp =
        Clock::now().toString(QStringLiteral("yyyy-MM-dd\thh:mm:ss")).toLatin1();
    const Setting* powerCycles = global::settingManager
        ? global::settingManager->getSetting(PATH::settings_powerCycles, true)
        : nullptr;
    // Without a setting manager or the setting itself the count is 0, so lines can still be built.
    const int sequence = powerCycles ? powerCycles->get() : 0;
    std::string result(stamp.constData(), static_cast<size_t>(stamp.size()));
    result += '\t';
    result += std::to_string(sequence);
    result += '\t';
    result += std::to_string(uid);
    result += '\t';
    result += columns;
    result += '\t';
    line = result;
}

const std::map<LogEntry_Service::A5SERVICE_UID, LogEntry::Event>& LogEntry_Service::serviceTable()
{
    static const std::map<A5SERVICE_UID, Event> table = {
        {SETTINGS_NOT_CLOSED,
         {2, SETTINGS_NOT_CLOSED, "Settings not closed",
          "Settings were not closed on last shutdown (power-cut?)"}},
        {SHUTDOWN_TIMEOUT,
         {2, SHUTDOWN_TIMEOUT, "Shutdown time-out", "Last device shutdown reported time-out"}},
        {UNCONFIGURED_DEVICE,
         {1, UNCONFIGURED_DEVICE, "UnconfiguredDevice", "Device configuration initialized"}},
    };
    return table;
}

LogEntry_Service::LogEntry_Service(const LogEntry::Event& event, uint32_t bits)
{
    level = event.level;
    // Marks an entry made from a bit record; the log line still carries the record's own code.
    uid = -1;
    LOG(2, "service description: %s, service bits: 0x%08x", event.tag, bits);
    const QByteArray columns =
        QString::asprintf("%s\t%s\t%s", "service", event.tag, event.text).toLatin1();
    setLine(std::string(columns.constData(), static_cast<size_t>(columns.size())), event.code);
}

LogEntry_Service::LogEntry_Service(A5SERVICE_UID uid_, const std::string& extra)
{
    const Event event = getEvent(uid_, serviceTable());
    uid = uid_;
    level = event.level;
    std::string columns = "service\t";
    columns += event.tag;
    columns += '\t';
    columns += event.text;
    columns += '\t';
    columns += extra;
    setLine(columns, event.code);
}
