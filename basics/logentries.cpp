/*
 * Turns device happenings into tab-separated event-log lines. A constructor takes an Event record
 * from a table or from its caller, joins its own columns behind a category word such as "power" or
 * "alarm" and passes them with a numeric code to setLine(), which puts the time stamp in front and
 * stores the line. The columns have no labels, so their order and number are the format, and "-"
 * or a default value fills a column that has no data. Power and alarm entries also read IoManager
 * while they are built, so the line keeps the values of that moment.
 */
#include "basics/logentries.h"

#include <sstream>

#include <QString>

#include "alarms/alarm.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "device/ml.h"
#include "settings/settingmanager.h"

namespace {

std::string latin1(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// "<category>\t<tag>\t<text>" as the bit entries write it.
std::string bitColumns(const char* category, const LogEntry::Event& event)
{
    // asprintf() decodes the %s arguments as UTF-8, so a two-byte letter in a record's text comes
    // out as one Latin-1 byte.
    return latin1(QString::asprintf("%s\t%s\t%s", category, event.tag, event.text));
}

// Current value of a setting; 0 while there is no setting manager (tests of
// the lines alone).
int settingValue(const BasicsPath& path)
{
    // A null setting also gives 0, so a 0 in the log can mean a real zero or a value that was not
    // available.
    const Setting* setting = global::settingManager ? global::settingManager->getSetting(path, true) : nullptr;
    return setting ? setting->get() : 0;
}

std::string fixed3(float value)
{
    return latin1(QString::number(double(value), 'f', 3));
}

} // namespace

// ---- power ----

const std::map<LogEntry_Power::POWER_UID, LogEntry::Event>& LogEntry_Power::powerTable()
{
    // Built on the first call and shared by reference afterwards. The code stands in the key and
    // again in the record because getEvent() hands out the record alone, so both must be changed
    // together.
    static const std::map<POWER_UID, Event> table = {
        {PWR_ON, {2, PWR_ON, "on", "Device was powered on"}},
        {PWR_OFF, {2, PWR_OFF, "off", "Device was powered off"}},
        {PWR_OFF_FAILURE, {1, PWR_OFF_FAILURE, "off failure", "Powered off because m4 detected device failure"}},
        {PWR_OFF_SW_UPDATE_MODE,
         {1, PWR_OFF_SW_UPDATE_MODE, "off software update menu", "Powered off from software update"}},
        {PWR_OFF_SERVICE_MODE, {1, PWR_OFF_SERVICE_MODE, "off service menu", "Powered off from service menu"}},
        {PWR_BATTERY_INFO_READY,
         {2, PWR_BATTERY_INFO_READY, "battery info ready", "Battery information is ready after boot-up"}},
        {PWR_SUPPLY_CHANGED,
         {2, PWR_SUPPLY_CHANGED, "power supply changed", "Battery or power supply LED state changed"}},
    };
    return table;
}

const char* LogEntry_Power::mainsLedText(uint32_t led)
{
    static const char* const texts[] = {"off", "red", "green"};
    // led is unsigned, so one comparison covers the whole range: 2 gives "green", 3 the fallback.
    // The limit has to grow with the array.
    return led < 3 ? texts[led] : "unexpected state";
}

const char* LogEntry_Power::batteryLedText(uint32_t led)
{
    static const char* const texts[] = {"none", "off", "green", "red", "blink green", "test", "blink red green"};
    return led < 7 ? texts[led] : "unexpected sequence";
}

LogEntry_Power::LogEntry_Power(POWER_UID uid, Icc::PowerLEDs leds)
{
    // Unlike the other entries the uid column keeps the given code when the
    // table has no record for it.
    const Event event = getEvent(uid, powerTable());
    level = event.level;

    const IoManager* io = IoManager::instance();
    // Without an IoManager the battery columns hold the values of a default-constructed record and
    // the version column holds "-", so the line keeps its column count.
    const Icc::BatteryInfo battery = io ? io->getBatteryInfo() : Icc::BatteryInfo();
    std::ostringstream temperature;
    temperature << battery.cellTemp;

    std::string columns = "power\t";
    columns += event.text;
    columns += '\t';
    columns += io ? latin1(io->softwareVersion) : std::string("-");
    columns += '\t' + std::to_string(battery.serialNumber);
    columns += '\t' + temperature.str();
    columns += '\t' + std::to_string(battery.fcc);
    columns += '\t' + std::to_string(battery.remainingCapacity);
    columns += '\t' + std::to_string(unsigned(battery.rsoc));
    // At least four hex digits, padded with zeros: 0x80 is written as "0x0080". A wider value is
    // not cut.
    columns += '\t' + latin1(QStringLiteral("0x%1").arg(battery.status, 4, 16, QLatin1Char('0')));
    columns += '\t';
    columns += mainsLedText(leds.mains);
    columns += '\t';
    columns += batteryLedText(leds.battery);
    setLine(columns, uid);
}

// ---- device error ----

const std::map<LogEntry_Error::A5ERROR_UID, LogEntry::Event>& LogEntry_Error::errorTable()
{
    static const std::map<A5ERROR_UID, Event> table = {
        {ERR_M4_DEVICE_ERROR, {0, ERR_M4_DEVICE_ERROR, "m4 device error", "EPC has received an M4 device error"}},
        {ERR_NO_CALIBRATION_DATA,
         {0, ERR_NO_CALIBRATION_DATA, "no calibration data", "EPC Sensor calibration data could not be found"}},
        {ERR_WATCHDOG,
         {0, ERR_WATCHDOG, "watchdog epc (m4 not responding)", "EPC does not receive watchdog heartbeats from M4"}},
        {ERR_ASSERTION, {0, ERR_ASSERTION, "violated epc assertion", "EPC Programming error"}},
        {ERR_SPI_COMMUNICATION,
         {0, ERR_SPI_COMMUNICATION, "error in spi communication", "EPC communication to M4 controller failed"}},
        {ERR_SW_UPDATE_FAIL,
         {0, ERR_SW_UPDATE_FAIL, "SW update fail detected", "Software update failure detected at device start"}},
        {ERR_WRONG_ONSTATE, {0, ERR_WRONG_ONSTATE, "wrong M4 on state during therapy", "Detected wrong M4 status"}},
        {ERR_M4_RESTART_REASON,
         {0, ERR_M4_RESTART_REASON, "received M4 restart reason", "M4 reported an abnormal restart reason"}},
    };
    return table;
}

// The caller has already picked the record, so there is no lookup here. The line ends after the
// text column, one column fewer than the entry built from a uid.
LogEntry_Error::LogEntry_Error(const LogEntry::Event& event, uint32_t bits)
{
    level = event.level;
    LOG(2, "error description: %s, error bits: 0x%08x", event.tag, bits);
    setLine(bitColumns("error", event), event.code);
}

LogEntry_Error::LogEntry_Error(A5ERROR_UID uid, const std::string& extra)
{
    const Event event = getEvent(uid, errorTable());
    // Keeps the code that was asked for. If the table had no record, the uid column would hold -1
    // from the default record while this list still names the error.
    codes.push_back(uid);
    std::string columns = "error\t";
    columns += event.tag;
    columns += '\t';
    columns += event.text;
    columns += '\t';
    // Appended unchanged, so a tab or line break in extra would shift the columns or split the
    // line; callers have to pass plain text.
    columns += extra;
    setLine(columns, event.code);
    level = event.level;
}

// ---- debug ----

LogEntry_Debug::LogEntry_Debug(const LogEntry::Event& event, uint32_t bits)
{
    level = event.level;
    LOG(2, "debug description: %s, debug bits: 0x%08x", event.tag, bits);
    setLine(bitColumns("debug", event), event.code);
}

// ---- state ----

const std::map<LogEntry_State::STATE_UID, LogEntry::Event>& LogEntry_State::stateTable()
{
    static const std::map<STATE_UID, Event> table = {
        {STATE_SERVICE_MENU, {0, STATE_SERVICE_MENU, "service menu", "Entered service menu"}},
        {STATE_OPERATOR_MENU, {0, STATE_OPERATOR_MENU, "operator menu", "Entered operator menu"}},
        {STATE_START_SCREEN, {2, STATE_START_SCREEN, "start screen", "Entered start screen"}},
        {STATE_FUNCTION_CHECK, {2, STATE_FUNCTION_CHECK, "function check", "Entered function check"}},
        {STATE_VENTILATION, {2, STATE_VENTILATION, "ventilation", "Entered or changed ventilation mode"}},
    };
    return table;
}

LogEntry_State::LogEntry_State(STATE_UID uid, int ventilationMode)
{
    const Event event = getEvent(uid, stateTable());
    std::string columns = "state\t";
    columns += event.tag;
    columns += '\t';
    // Other screens get "-" whatever ventilationMode holds, so the column count stays the same:
    // STATE_START_SCREEN gives "state", "start screen", "-".
    columns += uid == STATE_VENTILATION ? ML::ventModeName(ventilationMode) : "-";
    setLine(columns, event.code);
    level = event.level;
}

// ---- function check ----

const std::map<int, LogEntry::Event>& LogEntry_FCheck::fcheckTable()
{
    static const std::map<int, Event> table = {
        {0, {2, 6000, "FCheck success", "Successful function check"}},
        {1, {2, 6001, "FCheck failed", "Failed function check"}},
    };
    return table;
}

// Writes 20 columns: the category word, five flags, twelve test pairs and two more flags. A reader
// can tell the tests apart by position only, so inserting one changes the meaning of the columns
// behind it.
LogEntry_FCheck::LogEntry_FCheck(bool result, bool alarmSystem, bool buttonTest, bool filterWear, bool triggerTest,
                                 uint32_t testStates, bool deviceConfig, bool oxygenInletOpen)
{
    const auto okFailed = [](bool ok) { return ok ? "ok" : "failed"; };
    std::string columns = "fcheck";
    for (bool ok : {result, alarmSystem, buttonTest, filterWear, triggerTest}) {
        columns += '\t';
        columns += okFailed(ok);
    }
    // Pair 7 belongs to no column.
    for (unsigned pair : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 10u, 11u, 12u}) {
        // Shifts the pair down to bits 0 and 1 and masks it. With testStates 0x1B, pair 0 is 3
        // (ok), pair 1 is 2 and pair 2 is 1 (both failed), and pair 3 is 0 (not tested). The
        // highest pair, 12, uses bits 24 and 25.
        const unsigned state = (testStates >> (2 * pair)) & 3u;
        columns += '\t';
        columns += state == 3 ? "ok" : state == 0 ? "not tested" : "failed";
    }
    for (bool ok : {deviceConfig, oxygenInletOpen}) {
        columns += '\t';
        columns += okFailed(ok);
    }
    setLine(columns, getEvent(result ? 0 : 1, fcheckTable()).code);
    level = 1;
}

// ---- operator and service events ----

const std::map<LogEntry_Event::EVENT_UID, LogEntry::Event>& LogEntry_Event::eventTable()
{
    // A local static is initialised once even if two threads arrive together, and the const map
    // does not change afterwards, so reading it needs no lock. The codes 5015 and 5027 are absent;
    // getEvent() searches by key, so gaps do no harm.
    static const std::map<EVENT_UID, Event> table = {
        {SW_UPDATE, {0, SW_UPDATE, "SW_UPDATE", "Installing SW update"}},
        {OMODE_MASTERCODE, {0, OMODE_MASTERCODE, "OMODE_MASTERCODE", "Entered opterator menu with master code"}},
        {CALIBRATION, {0, CALIBRATION, "CALIBRATION", "Sensor calibrated"}},
        {SETTIME, {1, SETTIME, "SETTIME", "System time changed"}},
        {FILTER_RESET_FCHECK, {1, FILTER_RESET_FCHECK, "FILTER_RESET_FCHECK", "Filter counter reset in function check"}},
        {SET_MAINTENANCE, {0, SET_MAINTENANCE, "SET_MAINTENANCE", "Set days until next Maintenance"}},
        {SET_SAFETY_CHECK, {1, SET_SAFETY_CHECK, "SET_SAFETY_CHECK", "Set days until next safety check"}},
        {SET_BLOWER_TIME, {1, SET_BLOWER_TIME, "SET_BLOWER_TIME", "Set remaining blower hours"}},
        {CHANGED_OPERATOR_CODE,
         {1, CHANGED_OPERATOR_CODE, "CHANGED_OPERATOR_CODE", "Changed operator mode accesscode"}},
        {CHANGED_PRESET, {1, CHANGED_PRESET, "CHANGED_PRESET", "Changed patient parameter preset"}},
        {KALOTRIGGER, {2, KALOTRIGGER, "KALOTRIGGER", "Kalotrigger event"}},
        {ALARM_MUTE, {2, ALARM_MUTE, "ALARM_MUTE", "Alarms muted"}},
        {MAINTENANCE_SUPPRESSED, {0, MAINTENANCE_SUPPRESSED, "MAINTENANCE_SUPPRESSED", "Maintenance suppressed"}},
        {DEVICE_SERIAL, {0, DEVICE_SERIAL, "DEVICE_SERIAL", "Device serial number changed"}},
        {BLOWER_SERIAL, {0, BLOWER_SERIAL, "BLOWER_SERIAL", "Blower serial number changed"}},
        {MAINTENANCE_DUE,
         {0, MAINTENANCE_DUE, "MAINTENANCE_DUE", "Maintenance due and service symbol was shown at device start"}},
        {SAFETY_CHECK_STATE, {1, SAFETY_CHECK_STATE, "SAFETY_CHECK_STATE", "Safety check"}},
        {SAFETY_CHECK_DUE,
         {1, SAFETY_CHECK_DUE, "SAFETY_CHECK_DUE", "Safety check due and service symbol was shown at device start"}},
        {FILTER_WEAR, {1, FILTER_WEAR, "FILTER_WEAR", "Filter wear was changed"}},
        {FILTER_RESET_CODE, {1, FILTER_RESET_CODE, "FILTER_RESET_CODE", "Filter reset code was changed"}},
        {FILTER_RESET_OPERATOR, {1, FILTER_RESET_OPERATOR, "FILTER_RESET_OPERATOR", "Filter was reset in operator menu"}},
        {FILTER_RESET_MASTERCODE,
         {1, FILTER_RESET_MASTERCODE, "FILTER_RESET_MASTERCODE", "Filter was reset with master code"}},
        {GAS_TYPE, {2, GAS_TYPE, "GAS_TYPE", "Gas type changed"}},
        {LOG_EXPORT, {2, LOG_EXPORT, "LOG_EXPORT", "Log files export"}},
        {CONF_EXPORT, {2, CONF_EXPORT, "CONF_EXPORT", "Configuration was exported"}},
        {CONF_IMPORT, {2, CONF_IMPORT, "CONF_IMPORT", "Configuration was imported"}},
        {NEW_PATIENT, {2, NEW_PATIENT, "NEW_PATIENT", "New patient menu was opened"}},
        {PARAMETER_PREVIEW, {2, PARAMETER_PREVIEW, "PARAMETER_PREVIEW", "Parameter preview menu was opened"}},
    };
    return table;
}

LogEntry_Event::LogEntry_Event(EVENT_UID uid, const std::string& extra)
{
    const Event event = getEvent(uid, eventTable());
    std::string columns = "event\t";
    // This entry writes the descriptive text and leaves out the tag, unlike the error lines, which
    // carry both. An unknown uid gives "?" here and -1 in the uid column.
    columns += event.text;
    columns += '\t';
    columns += extra;
    setLine(columns, event.code);
    level = event.level;
}

// ---- alarm ----

LogEntry_Alarm::LogEntry_Alarm(Alarm* alarm, const std::vector<Alarm*>& alarms, bool muted, float flowO2,
                               float o2Fraction, float pTargetInsp)
{
    // The table covers every alarm the manager creates; anything else is
    // written with the default record rather than dropped.
    const auto& table = getAlarmText();
    // Searched directly and not through getEvent(), so an unknown code causes no warning. alarm
    // must not be null, while null pointers inside alarms are skipped further down.
    const auto found = table.find(alarm->getCode());
    const Event event = found != table.end() ? found->second : Event();
    level = event.level;

    std::string columns = "alarm\t";
    columns += alarm->isActive() ? "activation" : "deactivation";
    columns += '\t';
    columns += event.tag;
    columns += '\t';
    columns += event.text;
    // The cast yields null for other alarm types. The battery alarm's extra text extends the text
    // column itself, with no tab before it, so the columns behind keep their position.
    if (const auto* battery = qobject_cast<const AlarmM4Battery*>(alarm))
        columns += latin1(battery->extraText());
    columns += '\t';
    columns += muted ? "1" : "0";
    columns += '\t';
    bool first = true;
    // Collects the codes of the active alarms in list order, for example "12, 34"; with none
    // active the column is empty. first keeps the separator away from the front.
    for (const Alarm* a : alarms) {
        if (!a || !a->isActive())
            continue;
        if (!first)
            columns += ", ";
        columns += std::to_string(a->getCode());
        first = false;
    }

    const IoManager* io = IoManager::instance();
    const int onState = io ? io->getVStatus().onState : ML::Undefined;
    columns += '\t';
    // The mode setting can hold a value at standstill too, so it is looked up only in the two
    // ventilation states.
    columns += onState == ML::Ventilation || onState == ML::SimVentilation
        ? ML::ventModeName(settingValue(PATH::settings_ventilationMode))
        : "-";
    // The list holds addresses because an initializer list would copy the path objects. These six
    // settings are written in any state, also when the mode column is "-".
    for (const BasicsPath* path : {&PATH::settings_vt, &PATH::settings_freq, &PATH::settings_pMax,
                                   &PATH::settings_peep, &PATH::settings_dpPS, &PATH::settings_triggerInspSimple})
        columns += '\t' + std::to_string(settingValue(*path));
    columns += '\t' + fixed3(flowO2);
    columns += '\t' + fixed3(o2Fraction * 100.0f);
    columns += '\t' + fixed3(pTargetInsp);
    // Uses the alarm's own code, not event.code, so an alarm without a table record keeps its
    // number instead of getting -1.
    setLine(columns, int(alarm->getCode()));
}
