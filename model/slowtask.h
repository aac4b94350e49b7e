#pragma once

// 100 ms task: slow smoothing, a change detector and the breath rates from
// the 2.5 ms task's record of breath starts.

#include "model/ventrecords.h"

#include <cstdint>

struct VentilationModel;

constexpr int BreathLogSize = 16;

// Handed over by the 2.5 ms task at slowPhase 1.
struct ControlToSlow
{
    float smoothingInput;
    uint8_t smoothingEnable;
    uint8_t watchEnable;
    uint8_t rateEnable;
    uint8_t newest; // index of the newest log entry
    float watchedValue;
    int32_t watchedQuality;
    uint32_t times[BreathLogSize]; // breath starts, 2.5 ms steps
    int32_t kinds[BreathLogSize];  // 2 spontaneous, 3 mandatory
    uint32_t now;
    float rateWindow;
    int32_t rateMode;
};

struct BreathRates
{
    float total;
    float kind2;
};

// Rates in breaths a minute over the breaths of the last 25 s.
BreathRates estimateBreathRates(const uint32_t *times, const int32_t *kinds, uint8_t newest,
                                uint32_t now);
// The reported rate: with rate mode 2 the rate of all breaths limited to the
// kind-2 rate .. kind-2 rate + window, otherwise the kind-2 rate; rounded
// half away from zero.
float reportedBreathRate(float total, float kind2, int32_t rateMode, float rateWindow);
// The window the 2.5 ms task hands over: 24000 a minute is one breath start
// in every 2.5 ms run, more than the breath log can ever record, so no rate
// reaches it.
constexpr float ReportedRateWindow = 24000.0f;

struct SlowChangeDetector
{
    float values[5];
    int32_t qualities[5];
    uint8_t index;
    uint8_t counter;
    uint8_t mode; // 1 holding, 2 released
    uint8_t running;
    uint8_t primed;
    uint8_t flag;
    uint8_t spare[2];

    bool step(bool enable, float value, int32_t quality);
};

struct SlowTaskState
{
    ControlToSlow fromControl;
    SlowToControl toControl; // taken by the 2.5 ms task at slowPhase 1

    float x[4];
    uint8_t smoothingWasEnabled;
    uint8_t rateActive;
    uint8_t rateMode; // 1 waiting, 2 running
    uint8_t spare;
    uint32_t rateStart;
    float previousWindow;
    SlowChangeDetector detector;
};

void slowTaskStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void slowTaskInitialize(VentilationModel &m);
