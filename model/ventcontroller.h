#pragma once

// Ventilation controller: alarm detectors, breath timing, the phase
// sequencer, plausibility, the breath command record, adaptation by control
// type with pressure support, and the controller output record that the
// actuation and, in the next run, the earlier stages read.

#include "model/adaptation.h"
#include "model/blocks_debounce.h"
#include "model/breathtiming.h"
#include "model/ventrecords.h"
#include "model/volumecharts.h"

#include <cstdint>

struct VentilationModel;

// Alarm bits of status word A.
namespace ControllerAlarm {
constexpr uint32_t Apnea = 1u << 0;
constexpr uint32_t FrequHigh = 1u << 10;
constexpr uint32_t PawLow = 1u << 14;
constexpr uint32_t PeepHigh = 1u << 15;
constexpr uint32_t PMaxExceeded = 1u << 16;
constexpr uint32_t VtiNotAchievable = 1u << 18;
constexpr uint32_t Stenosis = 1u << 21;
} // namespace ControllerAlarm

// Confirms the expiratory low-pressure flag over breaths. A breath counts
// as low when its expiration fell low and its inspiration built no pressure
// (the inspiration flag never rose); two such breaths in a row raise the
// alarm while the low flag stands, and so does a low flag that has stood for
// 2000 expiration runs without any breath. A breath that builds pressure starts the
// count again; breaths the patient started neither count nor restart it,
// since the patient's own pull lowers the pressure. The alarm falls after
// 320 runs without the low flag.
struct LowPressureConfirmChart
{
    static constexpr uint8_t CountLimit = 20;
    static constexpr uint8_t ConfirmBreaths = 2;
    static constexpr uint16_t NoBreathRuns = 2000;
    static constexpr uint16_t ReleaseRuns = 320;

    uint8_t lowBreaths; // consecutive low breaths, at most CountLimit
    uint8_t lowSeen;    // the low flag stood in this breath cycle
    uint8_t pressureSeen; // the inspiration flag rose in this breath cycle
    uint8_t flag;
    uint16_t lowRuns;   // expiration runs with the low flag since the last breath
    uint16_t clearRuns; // runs without the low flag

    // At the first run of an inspiration; triggerType as the trigger record
    // carries it (3 a breath the patient started).
    void breathStart(int32_t triggerType);
    // One run; the low flag is judged in expiration and held otherwise.
    void step(bool low, bool inspirationFlag, bool expiration);
};

// Inspiration and expiration times in seconds from a clamped parameter set.
void controllerBreathTimes(const VentParameterRecord &clamped, float &ti, float &te);

struct VentControllerState
{
    // Read by the stages before the controller as the previous run's values.
    ControllerOutputRecord outputs;
    TriggerRecord trigger;

    uint8_t active;
    uint8_t sequencerInvalid;
    uint8_t invalidParameters;
    uint8_t earlyEnd; // ends the inspiration in the next run
    float ti;
    float te;
    BreathTimingChart timing;
    VentParameterRecord command; // breath command record
    int32_t latchedControlType;
    float latchedTidalVolume;
    float latchedInspiratoryPressure;
    float latchedPressureLimit;
    float target;

    // Adaptation by control type.
    int32_t branch; // control type of the previous run, -1 none
    PressureAdaptation adaptation;
    uint8_t driver; // 1 expiration, 2 inspiration, 3 idle
    uint8_t correctionPending;
    uint8_t manualBreath;  // a manual breath runs
    uint8_t lastTriggerState;
    float driverTimer;  // s since the expiration began
    float peepAtBreath;
    PeakHold peak;
    int32_t manualCounter;
    uint32_t inspirationRuns;
    float manualCorrection;
    uint8_t manualCorrectionPending; // a manual breath ended, its volume not yet in
    uint8_t spare3[3];
    float manualTimer; // s since that breath's expiration began

    // Pressure support.
    uint8_t supportActive;
    uint8_t spare0[3];
    uint32_t supportRuns;
    float supportPeak;

    // Alarm detectors.
    uint32_t alarmBits;
    uint32_t statusC;
    DebounceIntegrator pMaxDebounce;
    uint32_t pMaxHold;
    int32_t detectorPhase; // phase the detectors saw in the previous run
    DebounceIntegrator pawLowDebounce;
    DebounceIntegrator pawInspirationDebounce; // pressure built in inspiration
    LowPressureConfirmChart lowPressure;
    DebounceIntegrator peepHighDebounce;
    ConfirmTwiceChart peepChart; // checked every 2000 runs
    uint16_t peepCheckRuns;
    uint8_t leakValid;
    uint8_t spare2;
    float leakConductance; // l/min per mbar, 0..3
    DebounceIntegrator noBreathDebounce;
    uint32_t apneaCounter;
    VolumeClassifier classifier;
    float classifyTimer;
    uint8_t classified;
    uint8_t spare1[3];
};

// Leak flow at an airway pressure: the conductance times the pressure,
// 0..30 l/min, while the estimate and the pressure are valid.
float leakFlow(float conductance, bool estimateValid, float airwayPressure,
               SensorState airwayPressureState);

void ventControllerStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void ventControllerInitialize(VentilationModel &m);
