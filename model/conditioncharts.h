#pragma once

// Counting and delayed-condition charts of the controller's alarm stage.

#include <cstdint>

// Raises its flag once the pair (A, B) has recurred more often than a count
// limit and the delay has passed (at once in mode 4).
struct CountingConfirmChart
{
    enum State : uint8_t { Counting = 1, Idle = 2, Active = 3 };

    uint8_t state;
    uint8_t x; // counting sub-chart, 0 inactive
    uint8_t y; // confirming sub-chart, 0 inactive
    uint8_t flag;
    uint32_t count;
    uint32_t delayTimer; // counted up by each call

    void step(bool a, bool b, int32_t event, int32_t mode, uint32_t countLimit,
              uint32_t delayLimit);
};

// Raises its flag when a condition has held for 15 s (at once in mode 4) and
// keeps it for 10 s after the condition becomes undetermined.
struct DelayedConditionChart
{
    enum State : uint8_t { On = 1, Pending = 2, Off = 3 };
    static constexpr uint32_t PendingRuns = 6000;
    static constexpr uint16_t ReleaseRuns = 4000;

    uint8_t state;
    uint8_t flag;
    uint16_t releaseTimer; // counted up by each call
    uint32_t pending;

    // c: 0 false, 1 true, anything else undetermined.
    void step(int32_t c, int32_t mode);
};
