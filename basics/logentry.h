#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

#include <QString>

// One event-log record: a status class (0, 1, 2 shown as A, B, C) and one
// tab-separated line, complete when the constructor returns.
class LogEntry
{
public:
    // Text record of an event code.
    struct Event
    {
        int level = 2;
        int code = -1;
        const char* tag = "?";
        const char* text = "?";
    };

    virtual ~LogEntry();

    int getLevel() const { return level; }
    const std::string& getLine() const { return line; }

    // The record stored for `uid`; the default record after the warning
    // "no entry for %d" when there is none.
    template <typename T>
    static Event getEvent(T uid, const std::map<T, Event>& table)
    {
        const auto it = table.find(uid);
        if (it != table.end())
            return it->second;
        noEntry(static_cast<int>(uid));
        return Event();
    }

    // Every known event as (category word, record), table by table
    // (basics/eventtexts.cpp).
    static std::list<std::pair<QString, Event>> allEvents();
    // The eight header lines of the exported log, each ending in "\n"; built
    // once, also when several threads ask first.
    static const std::string& getHeader();

    int level = 2;
    std::string line;

protected:
    LogEntry() = default;
    // line = date, time, power-cycle count, uid, `columns`, each followed by
    // a tab.
    void setLine(const std::string& columns, int uid);
    static void noEntry(int uid);
};

class LogEntry_Service : public LogEntry
{
public:
    enum A5SERVICE_UID {
        SETTINGS_NOT_CLOSED = 3500,
        SHUTDOWN_TIMEOUT = 3501,
        UNCONFIGURED_DEVICE = 3502,
    };

    // From a service-bit record of the co-processor; uid is -1.
    LogEntry_Service(const LogEntry::Event& event, uint32_t bits);
    // From a service event of the device software, with an extra text.
    LogEntry_Service(A5SERVICE_UID uid, const std::string& extra);

    // The service events 3500 to 3502.
    static const std::map<A5SERVICE_UID, Event>& serviceTable();

    int uid = -1;
};
