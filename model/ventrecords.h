#pragma once

// Records passed along the ventilation chain of the 2.5 ms task: patient
// signals, the parameter record, the controller's output record and the
// breath record. Plain data with fixed layouts; each has one writer stage.

#include "model/records.h"

#include <cstdint>

// Clamped flows and pressure of the patient, with their grades.
struct PatientSignals
{
    int32_t triggerState; // accessory: 1 not connected, 2 connected, 3 pressed
    int32_t effortFlag;
    float totalFlow; // l/min, body conditions
    SensorState totalFlowState;
    float oxygenFlow; // l/min, body conditions
    SensorState oxygenFlowState;
    float airwayPressure; // mbar
    SensorState airwayPressureState;
};
static_assert(sizeof(PatientSignals) == 32, "patient-signal record layout");

// Delivered oxygen of the supply model.
struct OxygenSupplyOutputs
{
    float sensorFlow;    // l/min, sensor conditions
    float bodyFlow;      // l/min, body conditions
    float referenceFlow; // l/min, reference conditions
    float temperature;   // degC
    SensorState state;
    int32_t effectiveGasType;
};

// Breath type of the parameter record (word 0).
namespace BreathType {
constexpr int32_t None = 0;
constexpr int32_t Spontaneous = 1;
constexpr int32_t Mandatory = 2;
// Reported by the controller in its trigger record for a breath that a
// detected effort started outside the mandatory cycle.
constexpr int32_t SpontaneousBreath = 3;
constexpr int32_t Manual = 4;
} // namespace BreathType

// Control type of the parameter record (word 6).
namespace ControlType {
constexpr int32_t Spontaneous = 0;
constexpr int32_t Pressure = 2;
constexpr int32_t Volume = 3;
constexpr int32_t Manual = 5;
} // namespace ControlType

// The co-processor's parameter record for the selected ventilation mode
// (26 words). The same layout carries the clamped parameter set.
struct VentParameterRecord
{
    int32_t breathType;       // 0
    float rate;               // 1, /min
    float ieRatio;            // 2, inspiration / expiration
    float minimumFlow;        // 3, l/min
    uint8_t synchronised;     // 4
    uint8_t spare4[3];
    float triggerWindow;      // 5
    int32_t controlType;      // 6
    float tidalVolume;        // 7, ml
    float p8;                 // 8
    float inspiratoryPressure; // 9, mbar
    float pressureLimit;      // 10, mbar
    float p11;                // 11
    int32_t pressureSupportOn; // 12
    float pressureSupport;    // 13, mbar
    float p14;                // 14, expiratory trigger fraction
    uint8_t highRateEnable;   // 15
    uint8_t spare15[3];
    float highRateLimit;      // 16, /min
    uint8_t lowPressureEnable; // 17 b0
    uint8_t highPeepEnable;    // 17 b1
    uint8_t maxPressureEnable; // 17 b2
    uint8_t spare17;
    float pressureAlarmLimit; // 18, mbar
    uint8_t volumeLimitEnable; // 19
    uint8_t spare19[3];
    float volumeLimit;        // 20, ml
    int32_t apneaEnable;      // 21, low byte tested
    float apneaTime;          // 22, s
    uint8_t volumeChartsEnable; // 23
    uint8_t spare23[3];
    float peep;               // 24, mbar
    float p25;                // 25, mbar/s
};
static_assert(sizeof(VentParameterRecord) == 104, "parameter record layout");

// Output record of the ventilation controller; the stages before it in a
// run read the values of the previous run.
struct ControllerOutputRecord
{
    int32_t controlMode;      // 0 none, 1 pressure, 3 limited
    int32_t ventilationPhase; // 0 none, 1 expiration, 3 support, 4 triggered, 5 mandatory
    int32_t phaseDetail;
    float pressureLimit;      // mbar
    float referencePressure;  // mbar
    float value;
    float flowValue;          // l/min
    int32_t flag;
    float lastValue;
};
static_assert(sizeof(ControllerOutputRecord) == 36, "controller output layout");

// The controller's record of how the current breath started:
// 3 a breath the patient's own effort started (breath state 4 in expiration
// or in a support breath), 4 a triggered inspiration, 5 a mandatory one,
// 0 between breaths.
struct TriggerRecord
{
    int32_t breathType;
};

// Takes one run of the breath state code and the previous phase into the
// trigger record.
void triggerRecordUpdate(TriggerRecord &r, int32_t breathState, int32_t phase);

// A run with a detected breath, which restarts the apnoea counter: a
// mandatory or supported breath in progress, or a detected effort that is
// not already a triggered inspiration. Spontaneous breaths thus count.
bool breathResetsApnoea(const TriggerRecord &r, int32_t breathState);

// Eight words of the inspired-volume chart.
struct InspiredVolumeWords
{
    float volume;             // 1, ml, current inspiration
    int32_t volumeState;      // 2
    float mandatoryVolume;    // 3, ml, last breath of phase 4 or 5
    int32_t mandatoryState;   // 4
    float mandatoryAge;       // 5, s
    float supportVolume;      // 6, ml, last breath of phase 3
    int32_t supportState;     // 7
    float supportAge;         // 8, s
};

// Breath record of the breath monitoring, read by the controller charts.
struct BreathRecord
{
    int32_t breathState;
    float minuteVolume; // l/min
    SensorState minuteVolumeState;
    float oxygenFraction;
    SensorState oxygenFractionState;
    InspiredVolumeWords inspired;
    float endExpiratoryPressure; // mbar
    SensorState endExpiratoryPressureState;
    int32_t phaseState; // 1, 2, 3
    float slowValue1;
    int32_t slowWord1;
    int32_t slowWord2;
    float slowValue2;
};

// Values the 100 ms task hands to the 2.5 ms task; taken at slowPhase 1.
struct SlowToControl
{
    uint8_t oxygenStateLimit; // caps the oxygen state of the patient signals at 5
    uint8_t spare[3];
    float breathValue1;
    int32_t breathWord1;
    int32_t breathWord2;
    float breathValue2;
    // Breath rates and the smoothed value of the 100 ms task.
    float spontaneousRate; // /min, rounded
    SensorState spontaneousRateState;
    float totalRate;       // /min, rounded
    SensorState totalRateState;
    float smoothed;
    uint8_t changeFlag;
    uint8_t spare2[3];
};
