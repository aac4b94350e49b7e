/*
 * First-order smoothing and a zero-offset measurement for values sampled every run. A lag
 * coefficient may be computed once by lagCoefficient and passed to step, which assumes the 2.5 ms
 * rate.
 */
#include "model/blocks_filters.h"

#include <algorithm>
#include <cmath>

float lagCoefficient(float timeConstant)
{
    // The negated test also sends a NaN to the pass-through. For comparison, T = 0.02 s gives 1 -
    // exp(-0.125) = 0.1175.
    if (!(timeConstant > 0.0f))
        return 1.0f;
    const float x = -0.0025f / std::max(0.0005f, timeConstant);
    // The exponential in double, rounded once, keeps the published
    // coefficients bit for bit.
    return 1.0f - float(std::exp(double(x)));
}

float FirstOrderLag::step(bool enable, float u, float a)
{
    // While disabled the last output is held and u is ignored.
    if (!enable) {
        running = 0;
        return y;
    }
    if (!running) {
        restart = 1;
        running = 1;
    }
    if (restart)
        y = u;
    else
        y = y + a * (u - y);
    restart = 0;
    return y;
}

void MeanOffsetCheck::step(float x, int32_t request)
{
    if (mode != OffsetCheckMode::Measuring) {
        if (request == 0) {
            mode = OffsetCheckMode::Measuring;
            sum = x;
            count = 1;
            state = 3;
        }
        return;
    }
    // The sample of the closing call is not added, so a full measurement ends on call 2001. If
    // request is still 0 afterwards, the next call starts a new one.
    if (count <= Samples - 1 && request != 1) {
        sum = sum + x;
        ++count;
        return;
    }
    mean = sum / float(count);
    state = (mean > Limit || mean < -Limit) ? 1 : 7;
    mode = OffsetCheckMode::Idle;
    count = 0;
}
