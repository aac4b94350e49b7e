/*
 * Runs once per slow step on the inputs the 2.5 ms task has handed over: a fourth-order smoothing
 * filter, a change detector and the breath rates, with the results left in `toControl`. For the
 * rates, the breath log is walked from the newest entry backwards, once for both breath kinds
 * together and once for kind 2 alone. Filter states, detector history and the start of the rate
 * measurement persist in `SlowTaskState` between runs.
 */
#include "model/slowtask.h"

#include "model/model.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t RateWindowSteps = 10000; // 25 s

// Counts intervals between breath starts, so `visit` must be called from newest to oldest; a
// single breath gives no interval and hence rate 0.
struct Walk
{
    bool haveNewest = false;
    uint32_t newest = 0;
    uint32_t oldest = 0;
    uint32_t intervals = 0;
    bool stopped = false;
    bool noRate = false;

    void visit(uint32_t t, uint32_t now)
    {
        if (stopped)
            return;
        // The newest breath is itself 25 s old or more: the walk ends before any interval is
        // counted, and the rate is 0.
        if (haveNewest && now >= newest + RateWindowSteps) {
            stopped = true;
            return;
        }
        if (now - t > RateWindowSteps) {
            if (intervals > 0) {
                stopped = true;
                return;
            }
            // One interval may reach back beyond the window if it is itself no longer than 25 s.
            // With breaths 4000 and 12000 steps ago, the 8000 between them still count and give 3
            // a minute.
            if (haveNewest && newest - t > RateWindowSteps) {
                stopped = true;
                noRate = true;
                return;
            }
        }
        if (!haveNewest) {
            haveNewest = true;
            newest = oldest = t;
        } else {
            ++intervals;
            oldest = t;
        }
    }
    float rate() const
    {
        if (noRate || intervals == 0 || newest == oldest)
            return 0.0f;
        // 24000 steps of 2.5 ms are one minute: 4 intervals over 6400 steps give 15 a minute.
        return float(intervals) * 24000.0f / float(newest - oldest);
    }
};

} // namespace

BreathRates estimateBreathRates(const uint32_t *times, const int32_t *kinds, uint8_t newest,
                                uint32_t now)
{
    Walk all;
    Walk kind2;
    for (int i = 0; i < BreathLogSize; ++i) {
        // The mask wraps negative indices to the end of the log: newest 2 and i 3 give 15.
        const int idx = (newest - i) & (BreathLogSize - 1);
        const int32_t kind = kinds[idx];
        if (kind != 2 && kind != 3)
            continue;
        all.visit(times[idx], now);
        if (kind == 2)
            kind2.visit(times[idx], now);
        if (all.stopped && kind2.stopped)
            break;
    }
    return BreathRates{all.rate(), kind2.rate()};
}

float reportedBreathRate(float total, float kind2, int32_t rateMode, float rateWindow)
{
    // Total 18, kind-2 rate 6 and window 5 report 11.
    const float r = rateMode == 2 ? std::min(std::max(total, kind2), kind2 + rateWindow) : kind2;
    return std::round(r);
}

bool SlowChangeDetector::step(bool enable, float value, int32_t quality)
{
    if (!enable) {
        running = 0;
        flag = 0;
        return false;
    }
    if (!running) {
        index = 0;
        for (int i = 0; i < 5; ++i) {
            values[i] = 0.0f;
            qualities[i] = 1;
        }
        counter = 0;
        mode = 0;
        flag = 0;
        running = 1;
        primed = 0;
    }
    // The slot about to be overwritten holds the value of five runs ago. Slots start with quality
    // 1, so the first five runs can't report a change.
    const bool change = std::fabs(value - values[index]) > 0.5f && quality > 4
                        && qualities[index] > 4;
    if (counter < 15)
        ++counter;
    if (!primed) {
        primed = 1;
        mode = 2;
    } else if (mode == 1) {
        if (change) {
            counter = 0;
            flag = 1;
        } else if (counter >= 10) {
            // Released in the tenth run after the last change; each new change restarts the count.
            flag = 0;
            mode = 2;
        }
    } else if (change) {
        flag = 1;
        mode = 1;
        counter = 0;
    }
    values[index] = value;
    qualities[index] = quality;
    index = uint8_t(index >= 4 ? 0 : index + 1);
    return flag;
}

void slowTaskStep(VentilationModel &m)
{
    SlowTaskState &s = m.slow;
    const ControlToSlow &in = s.fromControl;
    SlowToControl &out = s.toControl;

    // Slow smoothing filter.
    if (in.smoothingEnable) {
        const float v = in.smoothingInput;
        float *x = s.x;
        out.smoothed = 0.0825968f * x[0] + 0.04080177f * x[1] + 0.07075215f * x[2]
                       + 0.025325194f * x[3] + 9.692911e-9f * v;
        // All four new states are computed from the old ones before any is stored, since each pair
        // is cross-coupled.
        const float x1 = 0.98680645f * x[0] + 0.01638601f * x[1] - 0.072652094f * v;
        const float x2 = -0.01638601f * x[0] + 0.98680645f * x[1] - 0.36680374f * v;
        const float x3 = 0.9820528f * x[2] + 0.0053216047f * x[3] - 0.19891757f * v;
        const float x4 = -0.0053216047f * x[2] + 0.9820528f * x[3] + 1.3836417f * v;
        x[0] = x1;
        x[1] = x2;
        x[2] = x3;
        x[3] = x4;
        s.smoothingWasEnabled = 1;
    } else {
        out.smoothed = 0.0f;
        s.smoothingWasEnabled = 0;
    }

    out.changeFlag = s.detector.step(in.watchEnable, in.watchedValue, in.watchedQuality) ? 1 : 0;

    // Breath rates.
    if (!s.rateActive) {
        s.rateActive = 1;
        s.rateMode = 1;
    }
    if (!in.rateEnable) {
        s.rateMode = 1;
        out.totalRate = out.spontaneousRate = 0.0f;
        out.totalRateState = out.spontaneousRateState = SensorGrade::Invalid;
    } else {
        // Enabling the rates or changing the window restarts the 25 s during which they are marked
        // low.
        if (s.rateMode != 2 || in.rateWindow != s.previousWindow) {
            s.rateStart = in.now;
            s.rateMode = 2;
        }
        const BreathRates r = estimateBreathRates(in.times, in.kinds, in.newest, in.now);
        const SensorState state =
            in.now - s.rateStart > RateWindowSteps ? SensorGrade::Valid : SensorGrade::MarkedLow;
        out.spontaneousRate = std::round(r.kind2);
        out.totalRate = reportedBreathRate(r.total, r.kind2, in.rateMode, in.rateWindow);
        out.spontaneousRateState = state;
        out.totalRateState = state;
    }
    s.previousWindow = in.rateWindow;
}

void slowTaskInitialize(VentilationModel &m)
{
    // Until the first step has run, a reader finds both rates invalid rather than a plausible 0.
    m.slow.toControl.totalRateState = SensorGrade::Invalid;
    m.slow.toControl.spontaneousRateState = SensorGrade::Invalid;
}
