#pragma once

#include <cstdint>

// Coefficient of a first-order lag run every 2.5 ms with time constant T
// seconds. T below 0.5 ms counts as 0.5 ms; T at or below 0 passes through.
float lagCoefficient(float timeConstant);

// First-order low-pass that restarts from its input whenever it is enabled
// again.
struct FirstOrderLag
{
    float y = 0.0f;
    uint8_t restart = 0;
    uint8_t running = 0;

    // Coefficient form: for instances with a fixed time constant.
    float step(bool enable, float u, float a);
    float stepWithTimeConstant(bool enable, float u, float timeConstant)
    {
        return step(enable, u, lagCoefficient(timeConstant));
    }
};

enum class OffsetCheckMode : uint8_t { None = 0, Measuring = 1, Idle = 2 };

// Averages a sensor channel's zero offset over 2000 samples (or until the
// request becomes 1) and grades it.
struct MeanOffsetCheck
{
    static constexpr uint32_t Samples = 2000;
    static constexpr float Limit = 0.2f;

    OffsetCheckMode mode = OffsetCheckMode::None;
    float sum = 0.0f;
    uint32_t count = 0;
    float mean = 0.0f;
    int32_t state = 0; // 3 measuring, 1 offset too large, 7 good

    void step(float x, int32_t request);
};
