/*
 * Translates the co-processor's numbers into names and mode names back into numbers. The tables
 * are indexed by enum value, so their order must follow the enums in the header; modes start at 1
 * and are shifted by IPPV, so CPAP, 2, reads entry 1. Out-of-range input gets a fallback text or
 * null and never reaches a table.
 */
#include "device/ml.h"

#include <cstring>

namespace ML {

namespace {
const char* const modeNames[] = {"IPPV", "CPAP", "CPAP_PS", "PRVC", "SIMV", "SIPPV", "PCV", "CprManu"};

const char* const onStateNames[] = {"Undefined", "NoRequest", "Selftest",    "Standby",
                                    "Ventilation", "FcnTest", "DeviceError", "Service",
                                    "RCP",       "SimStandby", "SimVentilation"};

const char* const alarmNames[] = {
    "Apnea",           "BatteryDefective",      "BatteryDefectiveNoBN",    "BatteryNearEmptyNoBN",
    "BatteryNotAvailable", "BatteryOperation",  "BatteryWeakNoBN",         "DeviceTempHigh",
    "DeviceTempLow",   "FlowO2TooHigh",         "frequHigh",               "KaloTriggerDisconnected",
    "OxygenOverdose",  "PatientDisconnected",   "PawLowAlarm",             "PeepHigh",
    "pMaxExceeded",    "VolCtrlFrozen",         "VTiNotAchievable",        "HoseSystemError",
    "ServiceRequired", "Stenosis",              "OxygenInletOpen"};
// Checks the count only; two swapped names would still compile.
static_assert(sizeof alarmNames / sizeof alarmNames[0] == AlarmIdCount, "one name per alarm bit");
} // namespace

const char* ventModeName(int mode)
{
    if (mode >= IPPV && mode <= CprManu)
        return modeNames[mode - IPPV];
    if (mode >= NoMode && mode <= NoVent)
        return "!";
    return "?";
}

int ventModeFromName(const char* name)
{
    if (!name)
        return NoMode;
    for (int mode = IPPV; mode <= CprManu; ++mode)
        if (std::strcmp(name, modeNames[mode - IPPV]) == 0)
            return mode;
    // These two names are accepted here although ventModeName() gives "!" for both, so only modes
    // 1 to 8 survive a round trip through their names.
    if (std::strcmp(name, "AllModes") == 0)
        return AllModes;
    if (std::strcmp(name, "NoVent") == 0)
        return NoVent;
    return NoMode;
}

const char* onStateName(int state)
{
    return state >= Undefined && state <= SimVentilation ? onStateNames[state] : nullptr;
}

const char* alarmIdName(unsigned id)
{
    return id < AlarmIdCount ? alarmNames[id] : nullptr;
}

} // namespace ML
