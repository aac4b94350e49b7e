#pragma once

// Fixed records of the ventilation model: the input record that the
// simulated I/O layer writes, the output record it reads, the sensor frame
// of the 2.5 ms task and the small numbering types shared by every task.
// All records are plain data with explicit spare bytes, so that copies of
// their leading parts (the input hand-over buffers) are exact byte blocks.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Validity grade of a converted value, numbered as the co-processor's
// calibration states. A derived value takes the lowest grade of its inputs.
using SensorState = int32_t;
namespace SensorGrade {
constexpr SensorState Unknown = 0;
constexpr SensorState Invalid = 1;
constexpr SensorState Uncalibrated = 2;
constexpr SensorState Measuring = 3;
constexpr SensorState OutOfRange = 4;
constexpr SensorState MarkedLow = 5;
constexpr SensorState Marked = 6;
constexpr SensorState Valid = 7;
} // namespace SensorGrade

constexpr SensorState lowestState(SensorState a, SensorState b) { return a < b ? a : b; }
constexpr SensorState capState(SensorState s, SensorState cap) { return s > cap ? cap : s; }

// The co-processor's on-states, in the numbering the device uses.
namespace ModelOnState {
constexpr int32_t None = 0;
constexpr int32_t Selftest = 2;
constexpr int32_t Standby = 3;
constexpr int32_t Ventilation = 4;
constexpr int32_t FcnTest = 5;
constexpr int32_t DeviceError = 6;
constexpr int32_t Service = 7;
constexpr int32_t RCP = 8;
constexpr int32_t SimStandby = 9;
constexpr int32_t SimVentilation = 10;
} // namespace ModelOnState

// Mode of the 2.5 ms task, derived from the latched on-state.
enum class ControllerMode : uint8_t {
    SelfTest = 0,
    FunctionTest = 1,
    Service = 2,
    Ventilation = 3,
    SimVentilation = 4,
    Resuscitation = 5,
    Idle = 6,
    NoMode = 7,
};

// ---------------------------------------------------------------------------
// Input record

struct FlowCalibrationTable
{
    static constexpr int Points = 20;
    uint8_t valid;
    uint8_t spare[3];
    float referenceTemperature;
    float breakpoints[Points]; // differential pressure, ascending
    float rangeValue;          // carried, not used by the conversion
    float flows[Points];       // l/min
};
static_assert(sizeof(FlowCalibrationTable) == 172, "flow calibration table layout");

// Register image of a smart battery.
struct BatteryRegisters
{
    uint32_t mode;
    uint16_t serialNumber;
    uint16_t cycleCount;
    uint16_t status;
    uint16_t relativeStateOfCharge; // %
    uint16_t remainingCapacity;     // mAh
    uint16_t fullChargeCapacity;    // mAh
    uint16_t auxBatteryWord;
    uint16_t temperature; // 0.1 K
    uint16_t voltage;     // mV
    uint16_t cellVoltage[3];
    int16_t current; // mA
    uint16_t maxError;
    uint16_t manufactureDate; // (year - 1980) * 512 + month * 32 + day
    uint16_t spare;
};
static_assert(sizeof(BatteryRegisters) == 36, "battery register layout");

constexpr uint16_t batteryDate(int year, int month, int day)
{
    return uint16_t((year - 1980) * 512 + month * 32 + day);
}

// Calibration part of the inputs: hand-over buffer B.
struct CalibrationInputs
{
    uint16_t spareWord;
    uint8_t spare0[2];
    FlowCalibrationTable flowCalibration[2];
    float airwayPressureOffset;
    uint8_t airwayPressureOffsetValid;
    uint8_t spare1[3];
    float ambientOffset;
    uint8_t ambientOffsetValid;
    uint8_t spare2[3];
};
static_assert(sizeof(CalibrationInputs) == 364, "hand-over buffer B layout");

// Settings, command and patient part of the inputs: hand-over buffer A.
struct SettingInputs : CalibrationInputs
{
    uint32_t commandId; // command number - 100, truncated to 16 bits
    float commandValue;
    uint32_t commandArgument;
    uint32_t systemRequest;
    uint32_t spareInt;
    int32_t ventilationMode;
    float freq;
    float fHigh;
    float vt;
    float peep;
    float extraSetting1; // pressure support, mbar
    float extraSetting2; // inspiratory pressure, mbar
    float pMax;
    int32_t extraSetting3; // scaling class 1..3 of the patient signals
    int32_t gasType;
    float lungResistance; // mbar/l/s
    float lungCompliance; // ml/mbar
    float o2Flow;         // l/min
    float patientInput1;  // effort amplitude
    float spontaneousRate;
    uint32_t patientInput2; // circuit condition: blower path, circuit pressure
    uint32_t patientInput3; // circuit condition: exhalation threshold
    uint32_t patientInput4; // circuit condition: leak, airway sensor
    float patientInput5;    // leak conductance
    float patientInput6;    // blower pressure ceiling
    int32_t patientInput7;  // simulated airway sensor state
    int32_t patientInput8;  // simulated outlet flow state
    int32_t patientInput9;  // simulated oxygen flow state
};
static_assert(sizeof(SettingInputs) == 476, "hand-over buffer A layout");

struct ModelInputs : SettingInputs
{
    float temperatureRaw[3];
    float motorVoltageRaw;
    float motorCurrentRaw;
    float busVoltageRaw;
    float mainsSense;
    float supplyVoltageRaw;
    float auxVoltageRaw;
    uint32_t tachoPeriods[6];
    uint32_t tachoRunning;
    uint32_t tachoTimestamp;
    int16_t diffPressureRaw[2]; // sensors A and B; 0x7FFF = no new value
    uint16_t sensorStatusWord[2]; // pressure sensor: bridge word, temperature word
    uint8_t ambientSensorValid;
    uint8_t spare3[3];
    uint32_t ambientPressureRaw; // quarter pascals
    uint16_t ambientTemperatureRaw; // bits 0..11: 1/16 degC, two's complement
    uint8_t spare4[2];
    uint8_t triggerConnected;
    uint8_t triggerPressed;
    uint8_t spare5[2];
    uint8_t batteryPresent;
    uint8_t spare6[3];
    BatteryRegisters battery;
    uint8_t startOn;
    uint8_t auxFlag;
    uint8_t onOffKey;
    uint8_t rcpRequest;
    uint8_t keySpare[4];
};
static_assert(sizeof(ModelInputs) == 476 + 12 + 24 + 32 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 36 + 8,
              "input record layout");

// The defaults the simulator writes after initialising the model.
void setDefaultInputs(ModelInputs &in);
// The default flow calibration table of the simulator.
FlowCalibrationTable defaultFlowCalibration();

// ---------------------------------------------------------------------------
// Output record

// Decoded battery record of the supervision task.
struct BatteryRecord
{
    uint8_t present;
    uint8_t spare0[3];
    uint32_t mode;
    uint32_t serialAndCycles;
    uint16_t status;
    uint8_t overChargedAlarm;
    uint8_t terminateChargeAlarm;
    uint8_t overTemperatureAlarm;
    uint8_t terminateDischargeAlarm;
    uint8_t remainingCapacityAlarm;
    uint8_t remainingTimeAlarm;
    uint8_t initialized;
    uint8_t discharging;
    uint8_t fullyCharged;
    uint8_t fullyDischarged;
    uint32_t socAndRemaining;
    uint32_t fullAndSpare;
    float temperature; // degC
    float voltage;     // V
    uint32_t cells12;
    uint16_t cell3;
    uint8_t spare1[2];
    float current; // A
    uint32_t errorAndDate;
};
static_assert(sizeof(BatteryRecord) == 56, "battery record layout");

struct BatteryBlock
{
    float supplyVoltage;
    float auxSupply;
    uint8_t mainsPresent;
    uint8_t spare[3];
    float filteredSignal;
    BatteryRecord record; // record.present is batteryValid
};

// One slow sensor: value and calibration state.
struct SlowSensorValue
{
    float value;
    int32_t state;
};

// Slow sensor ids as the device numbers them.
enum class SlowSensorId : int {
    pAw_slow = 14,
    pAmb_slow,
    nBlow_slow,
    pBlow_slow,
    pDiffOut_slow,
    pDiffO2_slow,
    flowOutSTPD_slow,
    flowOutATPD_slow,
    flowO2STPD_slow,
    aux0_slow,
    aux1_slow,
    tempGasOut_slow,
    tempGasIn_slow,
    tempMotor_slow,
    tempDevice_slow,
    vBlower_slow,
    iBlower_slow,
    vtiMand_slow,
    fiO2_slow,
    flowO2Set_slow,
    PMBlow_slow,
    PLossBlow_slow,
    keDev_slow,
    mvi_slow,
    pInsp_slow,
    fTotal_slow,
    fSpont_slow,
};
constexpr int FirstSlowSensorId = 14;
constexpr int SlowSensorCount = 27;

struct ModelOutputs
{
    uint32_t mainsLed;
    uint32_t batteryLed;
    uint8_t chargeFlag;
    uint8_t triggerLed;
    uint8_t spare0[2];
    int32_t systemState;
    int32_t onState;
    SlowSensorValue slowSensors[SlowSensorCount]; // index: id - 14
    float pDiffOutSample;
    float pAwSample;
    BatteryBlock battery;
    int32_t ventilationPhase;
    uint32_t alarmWord;

    // Read by nobody outside the model, kept for inspection.
    float driveRatioOut;
    uint8_t heartbeatPulse;
    uint8_t watchdogFault;
    uint8_t shutdownRequest;
    uint8_t blowerRunningPulse;
    uint8_t stateOutput[5];
    uint8_t statusLedA;
    uint8_t statusLedB;
    uint8_t chargeCurrentMissing;
    uint32_t batteryLedLevel;
    uint32_t supervisionStatusWord;
    uint32_t slowStatusWords[3];

    SlowSensorValue &slow(SlowSensorId id) { return slowSensors[int(id) - FirstSlowSensorId]; }
    const SlowSensorValue &slow(SlowSensorId id) const
    {
        return slowSensors[int(id) - FirstSlowSensorId];
    }
};

// ---------------------------------------------------------------------------
// Sensor frame of the 2.5 ms task (50 words). Word numbers in the comments.

struct FlowGroup
{
    float referenceFlow; // l/min at reference conditions
    float bodyFlow;      // l/min at body conditions
    float sensorFlow;    // l/min at sensor conditions
    float temperature;   // degC
    SensorState state;
};

struct SensorFrame
{
    uint8_t flags[2]; // 0
    uint8_t spare[2];
    float busVoltage;           // 1
    float motorVoltage;         // 2
    float motorCurrent;         // 3
    int32_t zeroState;          // 4
    float gasTemperature;       // 5
    SensorState gasTemperatureState;
    float temperature1;         // 7
    SensorState temperature1State;
    float temperature2;         // 9
    SensorState temperature2State;
    float temperature3;         // 11
    SensorState temperature3State;
    float barometerTemperature; // 13
    SensorState barometerTemperatureState;
    float blowerSpeed;          // 15, rpm
    SensorState blowerSpeedState;
    float tachoIrregularity;    // 17
    float flow1Mean;            // 18
    float flow1StdDev;          // 19
    FlowGroup outletFlow;       // 20..24
    FlowGroup totalFlow;        // 25..29
    FlowGroup oxygenFlow;       // 30..34
    float diffPressure1;        // 35
    SensorState diffPressure1State;
    float diffPressure2;        // 37
    SensorState diffPressure2State;
    float estimatedPressure;    // 39, mbar
    SensorState estimatedPressureState;
    float airwayPressure;       // 41, mbar
    SensorState airwayPressureState;
    float pressureDrop;         // 43
    SensorState pressureDropState;
    float ambientPressure;      // 45, hPa
    SensorState ambientPressureState;
    float absolutePressure;     // 47, hPa
    SensorState absolutePressureState;
    int32_t triggerState;       // 49: 1 not connected, 2 connected, 3 pressed
};
static_assert(sizeof(SensorFrame) == 200, "sensor frame layout");

// Request of the active controller mode to the blower drive.
struct ActuatorRequest
{
    uint8_t flag1;
    uint8_t flag2;
    uint8_t flag3;
    uint8_t spare;
    int32_t controlType; // 0 off, 1 open loop, 2 direct, 3 speed, 4 pressure, 5 flow
    float setValue1;     // drive voltage
    float setValue2;     // speed, rpm
    float setValue3;     // blower pressure, mbar
    float setValue4;     // open-loop drive ratio
    float setValue5;     // total flow, l/min
};
static_assert(sizeof(ActuatorRequest) == 28, "actuator request layout");

// Three status words owned by one controller mode.
struct ModeStatusWords
{
    uint32_t word[3];
};

static_assert(std::is_trivially_copyable<ModelInputs>::value, "inputs are plain data");
static_assert(std::is_trivially_copyable<ModelOutputs>::value, "outputs are plain data");
