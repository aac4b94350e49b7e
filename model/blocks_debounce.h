#pragma once

#include <cstdint>

// Saturating debounce accumulator: the output turns on once the condition
// has outweighed its absence for ceiling / increment steps and turns off
// when the accumulator drains from the ceiling to the release level.
struct DebounceParams
{
    uint32_t increment;
    uint32_t decrement;
    uint32_t ceiling;
    uint32_t release;
};

// The parameter sets in use, named by owning task and on-time.
namespace DebounceSet {
constexpr DebounceParams Fast100ms{10737418u, 565127u, 4294967200u, 4068916400u};
constexpr DebounceParams Ctl1s{10737418u, 2684355u, 4294967200u, 3221225200u};
constexpr DebounceParams Ctl500ms{21474836u, 1130255u, 4294967200u, 4068916200u};
constexpr DebounceParams Ctl1sSlowDrain{10737418u, 1193046u, 4294967200u, 3817748800u};
constexpr DebounceParams Ctl10s{1073742u, 119305u, 4294967295u, 3817747295u};
constexpr DebounceParams Ctl3100ms{3463683u, 384854u, 4294966920u, 3817747960u};
constexpr DebounceParams Ctl100ms{107374182u, 26843546u, 4294967280u, 3221225440u};
constexpr DebounceParams Ctl100msSlowDrain{107374182u, 1084588u, 4294967280u, 4251583760u};
constexpr DebounceParams Ctl200ms{53687091u, 53687091u, 4294967280u, 0u};
constexpr DebounceParams Sup30s{1431656u, 954437u, 4294967295u, 1431656295u};
constexpr DebounceParams Sup5s{8589935u, 5726623u, 4294967295u, 1431655795u};
constexpr DebounceParams Sup600s{71583u, 47722u, 4294967295u, 1431647295u};
constexpr DebounceParams Sup5sSymmetric{8589935u, 8589935u, 4294967295u, 0u};
} // namespace DebounceSet

// Set after `runs` steps of the condition, released after as many without.
constexpr DebounceParams symmetricDebounce(uint32_t runs)
{
    return DebounceParams{4294967280u / runs, 4294967280u / runs, (4294967280u / runs) * runs, 0u};
}

enum class DebounceMode : uint8_t { None = 0, On = 1, Off = 2 };

struct DebounceIntegrator
{
    uint32_t accumulator = 0;
    uint8_t active = 0;
    DebounceMode mode = DebounceMode::None;
    bool output = false;

    bool step(bool condition, const DebounceParams &p);
    void reset() { *this = DebounceIntegrator(); }
};

enum class HysteresisMode : uint8_t { None = 0, On = 1, Off = 2 };

struct HysteresisSwitch
{
    uint8_t active = 0;
    HysteresisMode mode = HysteresisMode::None;
    bool output = false;

    bool step(float u, float onLevel, float offLevel);
};

// Pulses for one step when two rising edges fall within the window.
struct EdgePairDetector
{
    static constexpr uint32_t DefaultWindow = 24000;

    uint32_t window = 0;
    uint8_t active = 0;
    bool inputHigh = false;
    bool output = false;

    bool step(bool x, uint32_t windowLength = DefaultWindow);
};

// Pulses for one step on the third event within the first event's window.
struct EventTripleWindow
{
    static constexpr uint32_t DefaultWindow = 72000;

    uint32_t window1 = 0;
    uint32_t window2 = 0;
    bool output = false;

    bool step(bool e, uint32_t windowLength = DefaultWindow);
};
