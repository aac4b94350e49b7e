#pragma once

// Breath-record blocks of the breath monitoring: cut the stream of 2.5 ms
// runs into breath segments, gather finished segments into blocks of at
// least 3 s, keep the last nine blocks in a ring and sum the newest of them
// that lie within 25 s. The charts talk through one event variable.

#include <cstdint>

struct BreathSegment
{
    uint32_t start;
    uint32_t end;
    float totalVolume;  // l
    float oxygenVolume; // l
    uint8_t totalState;
    uint8_t oxygenState;
    uint8_t spare[2];
};

// What one run contributes.
struct BreathRunIncrement
{
    uint32_t runTime; // monitoring run counter
    float totalVolume;
    float oxygenVolume;
    uint8_t totalState;
    uint8_t oxygenState;
    uint8_t spare[2];
};

// Window over the newest blocks within 25 s.
struct BlockWindowOutput
{
    uint32_t oldestStart;
    uint32_t newestEnd;
    float totalVolume;
    float oxygenVolume;
    uint32_t states; // total-volume state in the low byte, oxygen state above
    uint32_t updateCounter;
};

namespace BreathEvent {
constexpr int32_t None = -1;
constexpr int32_t BreathEnded = 0;
constexpr int32_t BreathStarted = 1;
constexpr int32_t ApnoeaTimeout = 2;
constexpr int32_t SegmentPublished = 3;
constexpr int32_t SegmentRestart = 4;
constexpr int32_t BreathEndReached = 5;
} // namespace BreathEvent

struct BreathRecordBlocks
{
    static constexpr uint16_t ApnoeaRuns = 10000; // 25 s
    static constexpr uint16_t LongBreathRuns = 4000; // 10 s
    static constexpr uint32_t BlockRuns = 1200;   // 3 s
    static constexpr uint32_t WindowRuns = 10000; // 25 s
    static constexpr int RingSlots = 9;

    int32_t event;
    uint8_t recording;

    // SegmentAccumulator: 1 resting, 2 summing, 3 breath ended.
    uint8_t accumulatorState;
    uint8_t accumulatorTouched; // got an event in this run
    uint8_t extendPending;
    BreathSegment open;
    BreathSegment published;
    uint32_t publishCounter;

    // BreathSegmentChart: top 1 between breaths (sub 1 waiting, 2 tentative),
    // top 2 in a breath (sub 1 inspiration, 2 decaying, 3 mandatory).
    uint8_t segmentTop;
    uint8_t segmentSub;
    uint8_t timeoutEventSent; // the segment chart sent the time-out an event this run
    uint8_t spare0;
    BreathSegment tentative;

    // SegmentTimeoutChart: 1 between breaths, 2 in a breath.
    uint8_t timeoutState;
    uint8_t timeoutArmed;
    uint16_t runTimer;

    // BlockAccumulator.
    BreathSegment openBlock;
    BreathSegment publishedBlock;
    uint32_t blockCounter;

    // BlockWindow.
    BreathSegment slots[RingSlots];
    uint8_t slotCount; // newest slot, 1..9
    uint8_t spare1[3];
    BlockWindowOutput window;

    // Lowest states seen since the last publication.
    uint8_t lowestActive;
    uint8_t lowestTotal;
    uint8_t lowestOxygen;
    uint8_t spare2;

    uint32_t seenPublish;
    uint32_t seenBlock;

    // Recording starts: all charts enter, the open segment starts with the
    // run's increment.
    void start(const BreathRunIncrement &run);
    // One run with the breath state code; apnoea holds the volumes and
    // states a segment takes after 25 s without a breath.
    void step(const BreathRunIncrement &run, int32_t breathState, const BreathRunIncrement &apnoea);
    // Recording stops: everything cleared.
    void stop();

    void blockAccumulator(int32_t e, uint32_t runTime);
    void blockWindow(int32_t e, uint32_t runTime);

private:
    void accumulator(int32_t e, const BreathRunIncrement &run, const BreathRunIncrement &apnoea);
    void publish(uint32_t end, const BreathRunIncrement &run);
    void segmentChart(int32_t b, const BreathRunIncrement &run, const BreathRunIncrement &apnoea);
    void timeoutEvent(int32_t e);
    void timeoutCheck(const BreathRunIncrement &run, const BreathRunIncrement &apnoea);
};
