/*
 * Sets the pressure above PEEP from breath to breath so that the measured volume approaches the
 * set one. updateTarget multiplies the set volume by a gain before the breath, and correctGain
 * revises that gain from what the breath delivered, so the two form a loop whose shared values
 * start must preset. A new target drives the range chart first and the settling chart second,
 * because settling reads the minimum flag. FlowTrendChart shares no state with this loop.
 */
#include "model/adaptation.h"

#include <algorithm>
#include <cmath>

// Two events 2 in a row are needed to raise minimumFlag, through states 2, 3 and 1. An event 3 in
// between starts the count over, and in state 1 it clears the flag.
void PressureRangeChart::event(int32_t e)
{
    if (state == 0)
        state = 2; // neutral until the first event says otherwise
    switch (state) {
    case 2:
        if (e == 2)
            state = 3;
        break;
    case 3:
        if (e == 2) {
            state = 1;
            minimumFlag = 1;
        } else if (e == 3) {
            state = 2;
        }
        break;
    case 1:
        if (e == 3) {
            state = 2;
            minimumFlag = 0;
        }
        break;
    default: state = 2; break;
    }
}

// Settled: output 2 until breathing stops or the target sits at its minimum.
bool AdaptationSettleChart::leaveSettled(bool running)
{
    // False tells the caller that the chart was not settled and its own logic must run; true means
    // this call is already dealt with.
    if (state != 1)
        return false;
    output = 2;
    if (!running) {
        state = 2;
        substate = 2;
        output = 1;
        timer = 0;
    }
    return true;
}

void AdaptationSettleChart::update(int32_t changeEvent, int32_t phaseKind, bool minimumFlag)
{
    const bool running = phaseKind != 0 && !minimumFlag;
    if (leaveSettled(running))
        return;
    if (substate == 2) {
        output = 1;
        if (changeEvent == 1)
            substate = 1;
        return;
    }
    if (running && changeEvent == 1) {
        state = 1;
        output = 2;
        return;
    }
    substate = 2;
    output = 1;
}

void AdaptationSettleChart::tick(int32_t phaseKind, bool minimumFlag)
{
    const bool running = phaseKind != 0 && !minimumFlag;
    if (leaveSettled(running))
        return;
    if (timer < UINT32_MAX)
        ++timer;
    // The timer also counts while running is false, so a chart that has already waited 24000 runs
    // settles on the first tick with running true.
    if (timer >= SettleRuns && running) {
        state = 1;
        output = 2;
    }
}

void PressureAdaptation::start(float vt, float peep)
{
    setVolume = std::max(vt, 1.0f);
    gain = measuredGain = 10.0f / setVolume;
    target = 10.0f;
    previousTarget = 10.0f;
    peepReference = peep;
    inspiratoryPressure = peep + target;
    invalidBreaths = 0;
    range = PressureRangeChart{};
    settle = AdaptationSettleChart{};
}

void PressureAdaptation::updateTarget(float vt, float pressureLimit, int32_t phaseKind)
{
    // A raised volume lowers the gain, so the pressure grows only with the square root: from 400
    // to 625 ml a gain of 0.02 becomes 0.016 and the target 10 instead of 12.5 mbar. setVolume
    // must still hold the old value here.
    if (vt > 1.1f * setVolume && range.state == 2)
        gain = gain * std::sqrt(setVolume / std::max(vt, 1.0f));
    setVolume = vt;
    float t = vt * gain;
    if (t < 3.0f) {
        range.event(2);
        t = 3.0f;
    } else {
        range.event(3);
    }
    // The limit is applied after the 3 mbar floor, so it wins when the two conflict.
    t = std::min(t, pressureLimit - peepReference);
    target = t;
    changeEvent = std::fabs(target - previousTarget) < 1.0f ? 1 : 0;
    previousTarget = target;
    settle.update(changeEvent, phaseKind, range.minimumFlag);
    inspiratoryPressure = peepReference + target;
}

void PressureAdaptation::correctGain(float volume, int32_t volumeState, float volumeAge,
                                     float pressure, int32_t pressureState, float cycleElapsed)
{
    const bool usable = volumeAge <= cycleElapsed && volumeState > 5 && pressureState > 5;
    if (!usable) {
        if (invalidBreaths < INT32_MAX)
            ++invalidBreaths;
        gain = std::min(GainMax, std::max(GainMin, gain));
        return;
    }
    if (!(setVolume > 1.0f))
        return;
    const float previousGm = measuredGain;
    measuredGain = std::min(GainMax, std::max(GainMin, std::max(0.0f, pressure - peepReference)
                                                              / std::max(1.0f, volume)));
    // A measured gain within 15 % of the previous one allows a move of 6 mbar, a jumping one only
    // 2.
    const float step =
        (measuredGain > 0.85f * previousGm && measuredGain < 1.15f * previousGm) ? 6.0f : 2.0f;

    float f;
    // With 500 ml set, a measured 400 ml gives f = 1 + 0.8 * 0.25 = 1.2, and a measured 625 ml
    // gives 1 / 1.2 in the normal range.
    if (setVolume > volume) {
        if (volume > 1.0f) {
            const float e = setVolume / volume - 1.0f;
            f = 1.0f + 0.8f * e;
        } else {
            f = 1.4f;
        }
    } else {
        const float e = 1.0f - volume / setVolume;
        if (e > 0.0f) {
            f = 1.0f + 0.8f * e;
        } else if (range.state == 2) {
            f = 1.0f / (1.0f - 0.8f * e);
        } else {
            // The volume is reached although the target is already low, so the gain drops to its
            // minimum; below 900 ml set volume that puts the next target on the 3 mbar floor.
            invalidBreaths = 0;
            gain = GainMin;
            return;
        }
    }
    // Target 15, f 1.2 and step 2 ask for 18 but get 17 mbar, a gain of 0.034 at 500 ml.
    const float pressureNew = std::min(target + step, std::max(target - step, target * f));
    gain = std::min(GainMax, std::max(GainMin, std::min(1.15f * measuredGain, pressureNew / setVolume)));
    invalidBreaths = 0;
}

void FlowTrendChart::step(float x, int32_t trendFlag, uint8_t source, float totalFlow,
                          int32_t totalFlowState, int32_t estimatedPressureState,
                          int32_t thirdPressureState)
{
    switch (state) {
    case 2:
        if (trendFlag == 1 || (x > 0.6f && source == 1) || x > 1.5f)
            state = 1;
        break;
    case 1:
        if (trendFlag == 0) {
            state = 2;
        } else if (x < -0.6f && totalFlow < 3.0f) {
            if (totalFlowState > 5 || x < -1.5f)
                state = 2;
        } else if (x < -1.5f && totalFlowState <= 5) {
            state = 2;
        }
        break;
    case 3:
        if (estimatedPressureState >= 4 && thirdPressureState >= 4) {
            invalid = 0;
            state = 2;
        }
        break;
    default: state = 2; break;
    }
    // Tested after the switch so that a bad pressure state overrides the transition just taken and
    // gives output 0 in the same step.
    if (thirdPressureState < 4 || estimatedPressureState <= 3) {
        state = 3;
        invalid = 1;
    }
    output = state == 1 ? 2 : state == 2 ? 1 : 0;
}

void FlowTrendChart::enter()
{
    state = 1;
    invalid = 0;
    output = 2;
}

void FlowTrendChart::leave()
{
    state = 2;
    invalid = 0;
    output = 1;
}
