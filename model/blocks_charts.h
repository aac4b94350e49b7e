#pragma once

#include <cstddef>
#include <cstdint>

// Verdict of a check that only moves forward.
enum class FaultVerdict : int32_t { None = 0, Pending = 1, Failed = 2, Passed = 3 };

struct FaultLatchChart
{
    enum State : uint8_t { Failed = 1, Passed = 2, PendingState = 3, Idle = 4 };
    enum Substate : uint8_t { EnableGone = 1, Enabled = 2 };

    uint8_t active = 0;
    uint8_t state = 0;
    uint8_t substate = 0;
    FaultVerdict verdict = FaultVerdict::None;

    FaultVerdict step(bool enable, bool fault, bool done);
};

// Validity grade of a sensor signal: 7 valid, 1 after 400 steps without a
// valid reading.
struct SignalValidityChart
{
    static constexpr uint16_t InvalidSteps = 400;

    uint16_t counter = 0;
    uint8_t active = 0;
    uint8_t substate = 0;
    int32_t state = 0;

    int32_t step(bool valid);
    // Same chart with another wait and counter ceiling (the barometer waits
    // 20000 steps with a counter that saturates at 32767).
    int32_t step(bool valid, uint16_t invalidSteps, uint16_t counterLimit);
};

// Index 0, 1, .., top, .., 1, 0, .. one level every 200 steps while enabled.
struct StaircaseChart
{
    static constexpr uint8_t DwellSteps = 200;
    enum State : uint8_t { IdleState = 1, Running = 2 };
    enum Direction : uint8_t { Down = 1, Up = 2 };

    uint8_t active = 0;
    uint8_t state = 0;
    uint8_t direction = 0;
    uint8_t dwell = 0;
    int16_t level = 0;

    int16_t step(bool enable, int16_t topLevel = 11);
};

// Two pulses of 64 steps on and 64 off, then done for good.
struct PulsePairChart
{
    enum Mode : uint8_t { Done = 1, Pause = 2, Pulse = 3 };

    int16_t pulseCount = 0;
    int16_t pulseLimit = 0;
    uint8_t active = 0;
    uint8_t mode = 0;
    uint8_t dwell = 0;
    bool pulse = false;
    bool done = false;

    void step();
};

// Bitwise OR of the last N samples of three status words.
template<size_t N>
struct StatusHoldWindow
{
    uint16_t index = 0;
    uint32_t slots[N > 0 ? N : 1][3] = {};
    uint32_t out[3] = {};

    void clear()
    {
        for (auto &s : slots)
            s[0] = s[1] = s[2] = 0;
        out[0] = out[1] = out[2] = 0;
    }

    void step(uint32_t a, uint32_t b, uint32_t c)
    {
        if (N == 0) {
            out[0] = out[1] = out[2] = 0;
            return;
        }
        index = uint16_t(index + 1);
        if (index >= N)
            index = 0;
        slots[index][0] = a;
        slots[index][1] = b;
        slots[index][2] = c;
        out[0] = out[1] = out[2] = 0;
        for (size_t i = 0; i < N; ++i) {
            out[0] |= slots[i][0];
            out[1] |= slots[i][1];
            out[2] |= slots[i][2];
        }
    }
};

// 16-slot ring of two values per step.
struct History16
{
    uint8_t index = 0;
    uint32_t first[16] = {};
    uint32_t second[16] = {};

    void step(uint32_t a, uint32_t b)
    {
        index = uint8_t((index + 1) & 15);
        first[index] = a;
        second[index] = b;
    }
    void clear()
    {
        for (int i = 0; i < 16; ++i)
            first[i] = second[i] = 0;
    }
};
