/*
 * Turns bits of the co-processor's error, service and debug words into event records, and builds
 * the event log's header lines and the list of its records. Each bit table is wrapped in a BitWord
 * that adds level, code base and fallback text, and the public getters are thin calls into
 * bitEvent, bitEvents and allBitEvents with one of these. LogEntry::allEvents joins those records
 * with the tables of the entry types, in the category order of the legends. Header texts and the
 * alarm table are built on first use and then kept.
 */
#include "basics/eventtexts.h"

#include <QString>

#include "alarms/alarmmanager.h"
#include "basics/log.h"
#include "basics/logentries.h"
#include "device/iomanager.h"
#include "device/ml.h"

namespace {

// One row of a bit table. The row's position is its bit number, so a row inserted or removed in
// the middle shifts the codes of the rows behind it.
struct BitName
{
    const char* name;
    const char* description;
};

// Bits 0 to 20, giving codes 2000 to 2020: CalibDatInvalid is the third row, hence bit 2 and code
// 2002. Append new names at the end to keep the existing codes.
const BitName devErrBits[] = {
    {"BlowerCommutationError", "Blower revolution measurement defective"},
    {"BlowerControlImpossible", "Lack of valid measured values to control the blower"},
    {"CalibDatInvalid", "Lack of valid calibration data"},
    {"DeviceTempHighCritBat", "Battery measured critically high temperature"},
    {"DeviceTempHighCritMotor", "Blower measured critically high temperature"},
    {"DeviceTempHighCritDevice", "Mainboard measured critically high temperature"},
    {"DeviceTempLowCritBat", "Battery measured critically low temperature"},
    {"DeviceTempLowCritDevice", "Mainboard measured critically low temperature"},
    {"InvalidVentilationParameter", "Invalid ventilation parameters recognized"},
    {"InvalidVmmParameter", "Invalid ventilation parameters recognized"},
    {"PawControlImpossible", "Lack of preconditions for airway pressure controller"},
    {"pBlowerControlImpossible", "Lack of preconditions for blower pressure controller"},
    {"PO2OrPAwDefective", "Restart of pDiffO2 or pAw sensor did not succeed"},
    {"POutpAmbDefective", "Restart of pDiffOut or pAmb sensor did not succeed"},
    {"TempAirInInvalid", "Temperature measurement of intake gas invalid"},
    {"TempMotorInvalid", "Temperature measurement of blower invalid"},
    {"TempOutInvalid", "Temperature measurement of flow out invalid"},
    {"SelftestError", "Selftest did not succeed"},
    {"OnStateInvalid", "Device is in unknown/invalid OnState"},
    {"TempDeviceInvalid", "Device temperature measurement invalid"},
    {"BlowerPressureHigh", "Blower pressure too high"},
};

// Bits 0 to 22, giving codes 3000 to 3022. PCDisabledHW (3008) and its selftest counterpart (3015)
// are separate bits, not duplicates.
const BitName serviceBits[] = {
    {"BatteryComInvalid", "Communication with battery failed"},
    {"BatteryDataImplausible", "Battery data implausible"},
    {"BlowerCommutationUnreliable", "Blower revolution measurement unreliable"},
    {"nBlowerControlFail", "Blower revolution cannot be controlled within its tolerance"},
    {"PO2OrPAwComInvalid", "No valid data from pDiffO2 or ambient pressure sensor"},
    {"POutPAmbComInvalid", "No valid data from pDiffOut or ambient pressure sensor"},
    {"VBlowerControlFail", "Blower voltage exceeds tolerance"},
    {"PConverterFail", "Blower voltage does not match with set ratio (power converter problem)"},
    {"PCDisabledHW", "Hardware signalizes disabled power converter"},
    {"SelftestNBlowerFail", "Blower revolution is outside range in selftest"},
    {"SelftestNBlowerCalFail", "Blower revolution measurement unreliable, detected in selftest"},
    {"SelftestVBlowerFail", "Blower voltage is outside range in selftest"},
    {"SelftestCalDataSubmittedFail", "Various calibration states are outside range in selftest"},
    {"SelftestIBlowerCalFail", "Blower electr. current measurement out of tolerance in selftest"},
    {"SelftestNControlFail", "Blower did not reach 5000/min in selftest"},
    {"SelftestPCDisabledHW", "Hardware signalizes disabled power converter in selftest"},
    {"DeviceTempHighBat", "Battery temperature critically high"},
    {"DeviceTempHighMotor", "Motor temperature critically high"},
    {"DeviceTempHighDevice", "Mainboard temperature critically high"},
    {"DeviceTempLowBat", "Battery temperature critically low"},
    {"DeviceTempLowDevice", "Mainboard temperature critically low"},
    {"BatteryLowVoltage", "Battery voltage is far too low"},
    {"BatteryHot", "Battery LED is red due to high battery temperature"},
};

// Bits 0 to 14, giving codes 7000 to 7014, for example NoVentilation at bit 6 as 7006.
const BitName debugBits[] = {
    {"CancelStroke", "Stroke was cancelled (due to patient security)"},
    {"FlowControlImpossible", "Inspiratory flow control: precondition lack"},
    {"FlowInspMeasFail", "No accurate flow measurement "},
    {"TriggerInspFail", "Inspiratory trigger: precondition lack"},
    {"RCPOnStateActive", "Rapid control prototyping is active. Only allowed during development"},
    {"pBlowerControlFail", "Blower pressure cannot be controlled"},
    {"NoVentilation", "No ventilation is active too long"},
    {"VPConverterLow", "No sufficient input voltage for power converter"},
    {"PCUndervoltage", "Hardware signalizes undervoltage of power converter"},
    {"BatteryWeakRsoc", "Battery weak (relative state of charge too low)"},
    {"BatteryWeakVoltage", "Battery weak (battery voltage too low)"},
    {"PrvcMinStroke", "Pressure difference reached allowed minimum during PRVC ventilation"},
    {"VTiHigh", "Inspiration is terminated due to VTi,meas > (VTi,set incl. tolerance)"},
    {"FlowCalibrationDataInvalid", "The flow calibration data does not start with zero."},
    {"CtrlHoseDisconnected", "Paw is too low in inspiration. Control hose might be disconnected."},
};

// Log descriptions of the co-processor alarms, by ML::AlarmId; the names
// come from ML::alarmIdName.
const char* const alarmDescriptions[ML::AlarmIdCount] = {
    "Apnea",
    "Battery defective (no communication/implausible data), with boardnet",
    "Battery defective (no communication/implausible data), without boardnet",
    "Battery nearly empty, without boardnet",
    "Battery authentication fail",
    "The device is running on battery power",
    "Battery capacity is weak, no boardnet",
    "Device Temperature High",
    "Device Temperature Low",
    "Oxygen flow outside measurement range",
    "High ventilation frequency",
    "KALOtrigger is not connected but needed",
    "Oxygen flow exceeds minute volume more than twice",
    "Patient disconnection",
    "Airway pressure low",
    "PEEP high",
    "Airway pressure exceeded Pmax",
    "Tidal volume inaccurate",
    "Set tidal volume not achievable",
    "Hose system is faulty (disconnected or kinked hose or wrongly assembled)",
    "Capacitor worn, Hardware switched off PowerConverter too often",
    "Measured tidal volume is much smaller than set VT",
    "No plug on oxygen inlet",
};

// Everything that differs between the three words, so that one set of functions serves them all.
struct BitWord
{
    const BitName* names;
    // Number of rows in `names`; a bit at or above it has no name.
    unsigned count;
    // Copied unchanged into the records: 0 for errors, 1 for service, 2 for debug.
    int level;
    // Added to the bit number to give the record's code. The bases are at least 1000 apart, so the
    // 32 bits of one word cannot reach the codes of another.
    int codeBase;
    // QString pattern whose %1 takes the number of the unnamed bit.
    const char* unknownText;
};

// The count is computed from the array and so follows it when rows are added.
const BitWord devErrWord = {devErrBits, sizeof devErrBits / sizeof *devErrBits, 0, 2000,
                            "Unknown DevErrId_str bit (index out of bound) %1"};
const BitWord serviceWord = {serviceBits, sizeof serviceBits / sizeof *serviceBits, 1, 3000,
                             "Unknown ServiceId_str bit (index out of bound) %1"};
const BitWord debugWord = {debugBits, sizeof debugBits / sizeof *debugBits, 2, 7000,
                           "Unknown DebugId_str bit (index out of bound) %1"};

// Looks the bit up by position: bit 4 of serviceWord gives level 1, code 3004 and
// PO2OrPAwComInvalid. Bit 23 lies just past that table, so it is reported as a problem and yields
// a default record.
LogEntry::Event bitEvent(const BitWord& word, unsigned bit)
{
    if (bit < word.count)
        return {word.level, word.codeBase + int(bit), word.names[bit].name, word.names[bit].description};

    // Kept in a named byte array because both branches below read its bytes through constData().
    const QByteArray text = QString(QLatin1String(word.unknownText)).arg(bit).toLatin1();
    const LogEntry_Error error(LogEntry_Error::ERR_SPI_COMMUNICATION,
                               std::string(text.constData(), static_cast<size_t>(text.size())));
    // Without an IoManager nobody can take the device error, so the text at least reaches the log
    // as a warning.
    if (IoManager* io = IoManager::instance())
        io->reportDeviceError(error);
    else
        LOG(3, "%s", text.constData());
    return LogEntry::Event();
}

// Shifts the word right until nothing is left, so the loop ends after the highest set bit. For
// devErrWord, 0x5 gives codes 2000 and 2002. An unnamed bit still adds its default record, which
// keeps the number of records equal to the number of set bits, and it is reported on each call.
std::vector<LogEntry::Event> bitEvents(const BitWord& word, uint32_t bits)
{
    std::vector<LogEntry::Event> events;
    for (unsigned bit = 0; bits != 0; ++bit, bits >>= 1) {
        if (bits & 1u)
            events.push_back(bitEvent(word, bit));
    }
    return events;
}

// Stays below the table's count, so listing the names never takes the reporting path of bitEvent.
std::vector<LogEntry::Event> allBitEvents(const BitWord& word)
{
    std::vector<LogEntry::Event> events;
    for (unsigned bit = 0; bit < word.count; ++bit)
        events.push_back(bitEvent(word, bit));
    return events;
}

// Appends a table's records in ascending key order, each paired with its category name. The key
// itself is dropped; only the record goes into the list.
template <typename Key>
void appendTable(std::list<std::pair<QString, LogEntry::Event>>& list, const char* category,
                 const std::map<Key, LogEntry::Event>& table)
{
    for (const auto& row : table)
        list.emplace_back(QString::fromLatin1(category), row.second);
}

// The same for records held in a vector, keeping their order.
void appendEvents(std::list<std::pair<QString, LogEntry::Event>>& list, const char* category,
                  const std::vector<LogEntry::Event>& events)
{
    for (const auto& event : events)
        list.emplace_back(QString::fromLatin1(category), event);
}

// Columns common to every category. It ends with a tab because the legend is appended directly:
// the state line reads date, time, sequence, uid, state, device state, ventilation mode.
const char* const headerPrefix = "#date\ttime\tsequence\tuid\t";

// The legends in the header's order.
const std::pair<const char*, const char*> legends[] = {
    {"power", "power\tpowerevent\tSW version\tbattery SN\tbattery T\tbattery FCC\tbattery RC\tbattery RSOC\t"
              "battery status\tmains LED\tbattery LED"},
    {"error", "error\tshort description\textra description"},
    {"service", "service\tshort description\textra description"},
    {"alarm", "alarm\tactivation/deactivation\tshort description\textra description\tmutestate\tactive alarms\t"
              "mode\tvt\tfreq\tpMax\tpeep\tps\tiTrig\tflowO2\tO2i\tpTargetInsp"},
    {"event", "event\tdescription\textra info"},
    {"fcheck", "fcheck\tresult\talarmsystem\tbuttontest\tfilterwear\tkalotrigger\tpowerelectronics\tblower\t"
               "flowout\tflowo2\tpresplausible\texpvalvecontrol\thosesystemtight\texpvalvetight\tvolplausible\t"
               "checkvalvetight\tflowoutplausible\tpawaccurate\tdeviceconfig\toxygeninletopen"},
    {"debug", "debug\tshort description\textra description"},
    {"state", "state\tdevice state\tventilation mode"},
};

} // namespace

// The bound is also the size of the array, so the last valid index is AlarmIdCount - 1.
const char* getAlarmIdDescription(unsigned bit)
{
    return bit < ML::AlarmIdCount ? alarmDescriptions[bit] : nullptr;
}

// Named for bits 0 to 20; from 21 on bitEvent reports the bit.
LogEntry::Event getDevErrIdStr(unsigned bit)
{
    return bitEvent(devErrWord, bit);
}

// Named for bits 0 to 22; from 23 on bitEvent reports the bit.
LogEntry::Event getServiceIdStr(unsigned bit)
{
    return bitEvent(serviceWord, bit);
}

// Named for bits 0 to 14; from 15 on bitEvent reports the bit.
LogEntry::Event getDebugIdStr(unsigned bit)
{
    return bitEvent(debugWord, bit);
}

// For example 0x100001 gives BlowerCommutationError (2000) and BlowerPressureHigh (2020).
std::vector<LogEntry::Event> getDevErrIdStrs(uint32_t bits)
{
    return bitEvents(devErrWord, bits);
}

// For example 0x3 gives the two battery records 3000 and 3001.
std::vector<LogEntry::Event> getServiceIdStrs(uint32_t bits)
{
    return bitEvents(serviceWord, bits);
}

// For example 0x4000 gives the single record 7014, CtrlHoseDisconnected.
std::vector<LogEntry::Event> getDebugIdStrs(uint32_t bits)
{
    return bitEvents(debugWord, bits);
}

std::vector<LogEntry::Event> getAllDevErrIdStrs()
{
    return allBitEvents(devErrWord);
}

std::vector<LogEntry::Event> getAllServiceIdStrs()
{
    return allBitEvents(serviceWord);
}

std::vector<LogEntry::Event> getAllDebugIdStrs()
{
    return allBitEvents(debugWord);
}

// Looks the category up in a map of prefix plus legend. The returned reference points into static
// storage, so callers may keep it.
const std::string& eventLogHeaderLine(const std::string& category)
{
    // Built in one go (thread-safe static initialisation), then read only.
    static const std::map<std::string, std::string> lines = [] {
        std::map<std::string, std::string> map;
        for (const auto& legend : legends)
            map[legend.first] = std::string(headerPrefix) + legend.second;
        return map;
    }();
    // An empty string with static lifetime, so that an unknown category can also be answered by
    // reference.
    static const std::string none;
    const auto it = lines.find(category);
    return it != lines.end() ? it->second : none;
}

// Joins the lines of all categories, each ended by a line feed.
const std::string& LogEntry::getHeader()
{
    // The log export's copy thread may ask first; a function-local static is
    // built exactly once.
    static const std::string header = [] {
        std::string text;
        // Walks the array and not the map behind eventLogHeaderLine, whose sorted keys would put
        // alarm before power.
        for (const auto& legend : legends)
            text += eventLogHeaderLine(legend.first) + "\n";
        return text;
    }();
    return header;
}

// Collects the known records of every category, in the order of the legends. Within error and
// service the co-processor's bits come before the entry type's own table. The list is built anew
// on each call, and the alarm part may have to create its table first.
std::list<std::pair<QString, LogEntry::Event>> LogEntry::allEvents()
{
    std::list<std::pair<QString, Event>> list;
    appendTable(list, "power", LogEntry_Power::powerTable());
    appendEvents(list, "error", getAllDevErrIdStrs());
    appendTable(list, "error", LogEntry_Error::errorTable());
    appendEvents(list, "service", getAllServiceIdStrs());
    appendTable(list, "service", LogEntry_Service::serviceTable());
    appendTable(list, "alarm", LogEntry_Alarm::getAlarmText());
    appendTable(list, "event", LogEntry_Event::eventTable());
    appendTable(list, "fcheck", LogEntry_FCheck::fcheckTable());
    appendEvents(list, "debug", getAllDebugIdStrs());
    appendTable(list, "state", LogEntry_State::stateTable());
    return list;
}

// Builds the alarm records by asking a temporary AlarmManager which codes exist. Alarms that match
// neither case below get no row.
std::map<uint32_t, LogEntry::Event>& LogEntry_Alarm::getAlarmText()
{
    static std::map<uint32_t, Event> table;
    // Being empty doubles as the mark for a table that has not been filled yet.
    if (!table.empty())
        return table;

    // The alarms of a temporary manager name the codes; their deferred first
    // checks go with them, so none activates while the table fills.
    const AlarmManager manager;
    for (const Alarm* alarm : manager.alarms()) {
        const uint32_t code = alarm->getCode();
        const auto& a5Texts = AlarmA5::texts();
        const auto a5 = a5Texts.find(code);
        // An EPC alarm needs both the type and a text for its code. Otherwise codes from 4000 on
        // are indexed by their distance from 4000: 4003 takes description 3, "Battery nearly
        // empty, without boardnet". Testing the lower bound first keeps the unsigned subtraction
        // from wrapping.
        if (qobject_cast<const AlarmA5*>(alarm) && a5 != a5Texts.end())
            table[code] = {1, int(code), "EPC Alarm", a5->second};
        else if (code >= 4000 && code < 4000 + ML::AlarmIdCount)
            table[code] = {1, int(code), ML::alarmIdName(code - 4000), alarmDescriptions[code - 4000]};
    }
    return table;
}
