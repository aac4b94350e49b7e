#pragma once

// Volume-targeted pressure adaptation: the inspiratory pressure above PEEP
// is corrected breath by breath from the measured volume. With the charts
// that watch the target (range, settling) and the breath trend chart.

#include <cstdint>

// Watches whether the target sits at its minimum: 1 at minimum, 2 normal,
// 3 low. Starts neutral.
struct PressureRangeChart
{
    uint8_t state = 2;
    uint8_t minimumFlag = 0;
    void event(int32_t e); // 2 at minimum, 3 above
};

// Output 2 once two consecutive updates moved the target by less than 1 mbar.
struct AdaptationSettleChart
{
    static constexpr uint32_t SettleRuns = 24000; // 60 s
    uint8_t state = 2;    // 1 settled, 2 settling
    uint8_t substate = 2; // 1, 2
    uint8_t spare[2] = {};
    int32_t output = 1;
    uint32_t timer = 0;

    // At each target update.
    void update(int32_t changeEvent, int32_t phaseKind, bool minimumFlag);
    // Every run.
    void tick(int32_t phaseKind, bool minimumFlag);

private:
    bool leaveSettled(bool running);
};

struct PressureAdaptation
{
    static constexpr float GainMin = 0.0033333334f; // 1/300 mbar per ml
    static constexpr float GainMax = 2.0f;

    float setVolume = 0.0f;    // Vs, ml
    float gain = 0.0f;         // G, mbar/ml
    float measuredGain = 0.0f; // Gm
    float target = 0.0f;       // T, above PEEP
    float peepReference = 0.0f; // Pr
    float inspiratoryPressure = 0.0f; // Pr + T
    int32_t invalidBreaths = 0;
    int32_t changeEvent = 0;
    float previousTarget = 0.0f;
    PressureRangeChart range;
    AdaptationSettleChart settle;

    void start(float vt, float peep);
    // Once per breath, before the inspiration.
    void updateTarget(float vt, float pressureLimit, int32_t phaseKind);
    // Once per breath, after it. pressure is the breath's inspiratory
    // (peak) airway pressure; volumeAge and cycleElapsed in seconds.
    void correctGain(float volume, int32_t volumeState, float volumeAge, float pressure,
                     int32_t pressureState, float cycleElapsed);
};

// Classifies a trend value of the breath: output 2 raised, 1 normal, 0
// invalid pressures. The trend flag is 1, 0 or -1 (no event).
struct FlowTrendChart
{
    uint8_t state = 2;
    uint8_t invalid = 0;
    uint8_t spare[2] = {};
    int32_t output = 1;

    void step(float x, int32_t trendFlag, uint8_t source, float totalFlow, int32_t totalFlowState,
              int32_t estimatedPressureState, int32_t thirdPressureState);
    // Entered in its raised state (output 2).
    void enter();
    void leave();
};

// Holds the highest value seen with a state of 6 or more.
struct PeakHold
{
    float value = 0.0f;
    uint8_t holding = 0;
    void reset() { value = 0.0f; holding = 0; }
    void update(float v, int32_t state)
    {
        if (state < 6)
            return;
        if (!holding || v > value) {
            value = v;
            holding = 1;
        }
    }
};
