#pragma once

// Inspired-volume chart and the small charts that judge breaths: the volume
// classifier with its two breath alarm charts, event latch, confirm-twice,
// no-event time-out, hold-off and the pressure limit check.

#include "model/ventrecords.h"

#include <cstdint>

// Measures the volume of each inspiration; eight output words.
struct InspiredVolumeChart
{
    static constexpr float MaxAge = 20.0f; // s
    static constexpr uint16_t EndRuns = 200;

    uint8_t active;
    uint8_t integratorState; // 1 integrating, 2 stopped
    uint8_t breathState;     // 1 waiting, 2 recording
    uint8_t kind;            // 1 phase 3 (A), 2 phase 4 or 5 (B)
    uint8_t expiring;        // the phase has returned to 1
    uint8_t markSetting;     // a setting changed during the breath
    uint8_t ageRunning[2];   // word 3, word 6
    uint16_t endCounter;
    uint8_t settingSeen;
    uint8_t spare;
    float volume;            // ml, integrator
    int32_t lowest;          // lowest state seen
    float lastSetValue;
    InspiredVolumeWords out;

    void step(int32_t phase, float totalFlow, SensorState flowState, float setValue);
    void disable();
    static InspiredVolumeWords disabledWords();

private:
    void startIntegrator(float flow, SensorState flowState);
    void integrate(float flow, SensorState flowState);
};

// Breath alarm: suspected after one judged breath, set after the second;
// for manual breaths set at once and released 5 s after the last
// confirmation.
struct BreathAlarmChart
{
    enum State : uint8_t { Clear = 1, Suspected = 2, Set = 3 };
    static constexpr uint16_t ManualHoldRuns = 2000;

    uint8_t state;
    uint8_t flag;
    uint16_t timer;

    // An event of the classifier: setEvent / clearEvent are its two values.
    void event(int32_t e, int32_t setEvent, int32_t clearEvent, int32_t breathType);
    // One run.
    void tick(int32_t breathType);
};

struct VolumeClassifier
{
    BreathAlarmChart lowLow; // volume under 20 % of the set volume
    BreathAlarmChart low;    // volume under 95 % without a pressure rise
    float storedPressure;

    // Judges the last breath of phase 4 or 5.
    void classify(float volume, SensorState volumeState, float pressure, SensorState pressureState,
                  float referencePressure, int32_t breathType, float setVolume);
    void tick(int32_t breathType);
};

struct EventLatchChart
{
    uint8_t state; // 1, 2, 3
    uint8_t flag;
    void step(int32_t e, int32_t breathType);
};

// The flag needs the condition in two consecutive checks.
struct ConfirmTwiceChart
{
    uint8_t state; // 1, 2, 3
    uint8_t flag;
    void check(bool condition);
};

// Flag after `limit` runs without event 0.
struct NoEventTimeoutChart
{
    uint8_t state; // 1 timed out, 2 counting
    uint8_t flag;
    uint16_t timer;
    void step(int32_t e, uint16_t limit);
};

// Follows its input while the condition holds; after 20 s without it the
// value output falls back to 1.
struct HoldOffChart
{
    static constexpr uint16_t FallbackRuns = 8000;
    uint8_t state; // 1 following, 2 fallback
    uint8_t spare;
    uint16_t timer;
    float copy;
    float value;
    void step(bool condition, float input, float reference);
};

// True when the pressure exceeds the set maximum + 5, or in set mode 3 the
// smaller of that and the second limit - 5.
bool pressureLimitExceeded(float pressure, float setMaximum, int32_t setMode, float secondLimit);
