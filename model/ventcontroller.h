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
    DebounceIntegrator pawLowDebounce;
    DebounceIntegrator peepHighDebounce;
    DebounceIntegrator noBreathDebounce;
    uint32_t apneaCounter;
    VolumeClassifier classifier;
    float classifyTimer;
    uint8_t classified;
    uint8_t spare1[3];
};

void ventControllerStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void ventControllerInitialize(VentilationModel &m);
