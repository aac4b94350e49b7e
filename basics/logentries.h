#pragma once

// The event-log entry types besides the service entry: power, device error,
// debug, screen state, function check, operator event and alarm. Each line
// is complete when the constructor returns; the texts come from the tables
// in basics/eventtexts.h.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "basics/logentry.h"
#include "device/icc.h"

class Alarm;

class LogEntry_Power : public LogEntry
{
public:
    enum POWER_UID {
        PWR_ON = 1000,
        PWR_OFF = 1001,
        PWR_OFF_FAILURE = 1002,
        PWR_OFF_SW_UPDATE_MODE = 1003,
        PWR_OFF_SERVICE_MODE = 1004,
        PWR_BATTERY_INFO_READY = 1005,
        PWR_SUPPLY_CHANGED = 1006,
    };

    // Battery columns from the input/output layer's last battery record.
    LogEntry_Power(POWER_UID uid, Icc::PowerLEDs leds);

    static const std::map<POWER_UID, Event>& powerTable();
    // "off", "red", "green", else "unexpected state".
    static const char* mainsLedText(uint32_t led);
    // "none" .. "blink red green", else "unexpected sequence".
    static const char* batteryLedText(uint32_t led);
};

class LogEntry_Error : public LogEntry
{
public:
    enum A5ERROR_UID {
        ERR_M4_DEVICE_ERROR = 2500,
        ERR_NO_CALIBRATION_DATA = 2501,
        ERR_WATCHDOG = 2502,
        ERR_ASSERTION = 2503,
        ERR_SPI_COMMUNICATION = 2504,
        ERR_SW_UPDATE_FAIL = 2505,
        ERR_WRONG_ONSTATE = 2506,
        ERR_M4_RESTART_REASON = 2507,
    };

    // From a device-error bit record; `bits` (the whole word) is only logged.
    LogEntry_Error(const LogEntry::Event& event, uint32_t bits);
    // From a device error of this software, with an extra text column.
    LogEntry_Error(A5ERROR_UID uid, const std::string& extra);

    static const std::map<A5ERROR_UID, Event>& errorTable();

    // The device-error codes this entry stands for (empty for a bit record).
    std::list<int> codes;
};

class LogEntry_Debug : public LogEntry
{
public:
    LogEntry_Debug(const LogEntry::Event& event, uint32_t bits);
};

class LogEntry_State : public LogEntry
{
public:
    enum STATE_UID {
        STATE_SERVICE_MENU = 8000,
        STATE_OPERATOR_MENU = 8001,
        STATE_START_SCREEN = 8002,
        STATE_FUNCTION_CHECK = 8003,
        STATE_VENTILATION = 8004,
    };

    // `ventilationMode` (ML::VentMode) is written for 8004 only.
    LogEntry_State(STATE_UID uid, int ventilationMode);

    static const std::map<STATE_UID, Event>& stateTable();
};

class LogEntry_FCheck : public LogEntry
{
public:
    // `testStates`: two bits per test n at bits 2n, 2n+1 (3 ok, 1 or 2
    // failed, 0 not tested); pair 7 is not written.
    LogEntry_FCheck(bool result, bool alarmSystem, bool buttonTest, bool filterWear, bool triggerTest,
                    uint32_t testStates, bool deviceConfig, bool oxygenInletOpen);

    // Key 0 passed, 1 failed.
    static const std::map<int, Event>& fcheckTable();
};

class LogEntry_Event : public LogEntry
{
public:
    enum EVENT_UID {
        SW_UPDATE = 5000,
        OMODE_MASTERCODE = 5001,
        CALIBRATION = 5002,
        SETTIME = 5003,
        FILTER_RESET_FCHECK = 5004,
        SET_MAINTENANCE = 5005,
        SET_SAFETY_CHECK = 5006,
        SET_BLOWER_TIME = 5007,
        CHANGED_OPERATOR_CODE = 5008,
        CHANGED_PRESET = 5009,
        KALOTRIGGER = 5010,
        ALARM_MUTE = 5011,
        MAINTENANCE_SUPPRESSED = 5012,
        DEVICE_SERIAL = 5013,
        BLOWER_SERIAL = 5014,
        MAINTENANCE_DUE = 5016,
        SAFETY_CHECK_STATE = 5017,
        SAFETY_CHECK_DUE = 5018,
        FILTER_WEAR = 5019,
        FILTER_RESET_CODE = 5020,
        FILTER_RESET_OPERATOR = 5021,
        FILTER_RESET_MASTERCODE = 5022,
        GAS_TYPE = 5023,
        LOG_EXPORT = 5024,
        CONF_EXPORT = 5025,
        CONF_IMPORT = 5026,
        NEW_PATIENT = 5028,
        PARAMETER_PREVIEW = 5029,
    };

    LogEntry_Event(EVENT_UID uid, const std::string& extra);

    // Read-only after start; the log export's copy thread reads it too.
    static const std::map<EVENT_UID, Event>& eventTable();
};

class LogEntry_Alarm : public LogEntry
{
public:
    // `alarms`: every alarm of the manager, in its order; the active ones are
    // listed. `o2Fraction` is written as a percentage.
    LogEntry_Alarm(Alarm* alarm, const std::vector<Alarm*>& alarms, bool muted, float flowO2,
                   float o2Fraction, float pTargetInsp);

    // Code -> record of every alarm the alarm manager creates; filled on
    // first use from a temporary manager. GUI thread only.
    static std::map<uint32_t, Event>& getAlarmText();
};
