#pragma once

// Enumerations of the ventilation co-processor.

#include <cstdint>

#include <QMetaType>

namespace ML {

enum OnState : int {
    Undefined = 0,
    NoRequest = 1,
    Selftest = 2,
    Standby = 3,
    Ventilation = 4,
    FcnTest = 5,
    DeviceError = 6,
    Service = 7,
    RCP = 8,
    SimStandby = 9,
    SimVentilation = 10,
};

enum VentMode : int {
    NoMode = -2,
    AllModes = -1,
    NoVent = 0,
    IPPV = 1,
    CPAP = 2,
    CPAP_PS = 3,
    PRVC = 4,
    SIMV = 5,
    SIPPV = 6,
    PCV = 7,
    CprManu = 8,
};

// Bit numbers of the alarm word.
enum AlarmId : unsigned {
    Apnea = 0,
    BatteryDefective = 1,
    BatteryDefectiveNoBN = 2,
    BatteryNearEmptyNoBN = 3,
    BatteryNotAvailable = 4,
    BatteryOperation = 5,
    BatteryWeakNoBN = 6,
    DeviceTempHigh = 7,
    DeviceTempLow = 8,
    FlowO2TooHigh = 9,
    frequHigh = 10,
    KaloTriggerDisconnected = 11,
    OxygenOverdose = 12,
    PatientDisconnected = 13,
    PawLowAlarm = 14,
    PeepHigh = 15,
    pMaxExceeded = 16,
    VolCtrlFrozen = 17,
    VTiNotAchievable = 18,
    HoseSystemError = 19,
    ServiceRequired = 20,
    Stenosis = 21,
    OxygenInletOpen = 22,
    AlarmIdCount = 23,
};

// Quality of a slow sensor value: below CalInvalidLimit the value is not
// available; the simulated layer reports only CalValid and CalInvalid.
enum CalState : uint32_t {
    CalInvalid = 1,
    CalUncalibrated = 2,
    CalInvalidLimit = 2,
    CalOutOfRange = 4,
    CalValid = 7,
};

// "IPPV" .. "CprManu" for 1..8, "!" for -2, -1 and 0, "?" otherwise.
const char* ventModeName(int mode);
// Exact, case-sensitive; -2 for any other text (also null).
int ventModeFromName(const char* name);
// "Undefined" .. "SimVentilation"; null outside 0..10.
const char* onStateName(int state);
// The alarm log's name of an alarm bit; null outside 0..22.
const char* alarmIdName(unsigned id);

} // namespace ML

Q_DECLARE_METATYPE(ML::OnState)
