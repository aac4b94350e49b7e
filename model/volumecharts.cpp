/*
 * Turns the flow and phase of each 2.5 ms run into per-breath volumes and judges breaths with
 * small state machines. InspiredVolumeChart integrates flow from the start of an inspiration until
 * early expiration has settled, then files the result under the mandatory or the support words.
 * The judging charts are independent of each other, except that VolumeClassifier feeds two
 * BreathAlarmCharts. State 0 means not started: a judging chart enters its first working state at
 * its next event, step or check, so zeroed memory is a valid start. Times are counted in runs, so
 * calling a timed method at another rate changes its times.
 */
#include "model/volumecharts.h"

#include <algorithm>

namespace {

// 1 l/min is 1000 ml in 60 s, or 16.667 ml/s, and 0.0025 s of that is 0.041667 ml. A flow of 60
// l/min thus adds 2.5 ml per run.
constexpr float MlPerRun = 0.041666668f; // l/min over one 2.5 ms run, in ml
constexpr float RunSeconds = 0.0025f;

// Only the reported word is mapped to 0; lowest keeps the raw state, so the minimum over the
// breath still works.
int32_t reportedState(int32_t s) { return s > 7 ? 0 : s; }

} // namespace

InspiredVolumeWords InspiredVolumeChart::disabledWords()
{
    InspiredVolumeWords w{};
    w.volumeState = 1;
    w.mandatoryState = 1;
    w.mandatoryAge = MaxAge;
    w.supportState = 1;
    w.supportAge = MaxAge;
    return w;
}

// volume, lowest, endCounter and lastSetValue may keep old values: the first three are set again
// before use, and settingSeen = 0 stops a comparison with the old setting.
void InspiredVolumeChart::disable()
{
    active = 0;
    integratorState = 2;
    breathState = 0;
    kind = 0;
    expiring = 0;
    markSetting = 0;
    ageRunning[0] = ageRunning[1] = 0;
    settingSeen = 0;
    out = disabledWords();
}

void InspiredVolumeChart::startIntegrator(float flow, SensorState flowState)
{
    integratorState = 1;
    // Assigned, not added: this drops the previous breath's volume and counts the flow of the
    // starting run.
    volume = flow * MlPerRun;
    lowest = flowState;
    out.volume = std::max(volume, 0.0f);
    out.volumeState = reportedState(lowest);
}

void InspiredVolumeChart::integrate(float flow, SensorState flowState)
{
    volume += flow * MlPerRun;
    // One poor sample lowers the state of the whole breath.
    lowest = std::min(lowest, flowState);
    if (markSetting) {
        // A setting changed during the breath: the volume is marked.
        if (lowest > 5)
            lowest = 6;
        // One mark is enough, because lowest can only fall until the next breath starts. A state
        // of 7 becomes 6 and stays there, while 4 remains 4.
        markSetting = 0;
    }
    out.volumeState = reportedState(lowest);
    // Only the output stops at zero. The integrator may go negative, so later inflow first makes
    // up for the backflow.
    out.volume = std::max(volume, 0.0f);
}

void InspiredVolumeChart::step(int32_t phase, float totalFlow, SensorState flowState,
                               float setValue)
{
    enum : uint8_t { Integrating = 1, Stopped = 2 };
    enum : uint8_t { Waiting = 1, Recording = 2 };
    enum : uint8_t { KindA = 1, KindB = 2 };

    if (phase == 0) {
        disable();
        return;
    }
    if (!active) {
        active = 1;
        integratorState = Stopped;
        breathState = Waiting;
    }

    float *ages[2] = {&out.mandatoryAge, &out.supportAge};
    int32_t *ageStates[2] = {&out.mandatoryState, &out.supportState};
    for (int i = 0; i < 2; ++i) {
        if (!ageRunning[i])
            continue;
        *ages[i] += RunSeconds;
        // Reached after about 8000 runs. The volume word keeps its value; state 1 tells readers
        // that it has expired.
        if (*ages[i] >= MaxAge) {
            *ages[i] = MaxAge;
            ageRunning[i] = 0;
            *ageStates[i] = 1;
        }
    }

    if (phase == 1) {
        // Settings are compared in phase 1 only, so a change made during inspiration is noticed
        // when expiration begins, while the integrator still runs. A change after the breath has
        // settled marks nothing.
        if (settingSeen && setValue != lastSetValue && integratorState == Integrating)
            markSetting = 1;
        lastSetValue = setValue;
        settingSeen = 1;
    }

    // Runs before the end of the breath is decided, so the filed volume includes this run's flow.
    if (integratorState == Integrating)
        integrate(totalFlow, flowState);

    const bool inspiratory = phase == 3 || phase == 4 || phase == 5;
    if (breathState == Recording) {
        // A breath that began in phase 3 and reaches phase 4 or 5 is filed as mandatory; it does
        // not change back.
        if (kind == KindA && (phase == 4 || phase == 5))
            kind = KindB;
        bool end = false;
        if (!expiring) {
            if (phase == 1) {
                expiring = 1;
                endCounter = 0;
            }
        } else if (phase != 1) {
            // The next inspiration began before this breath had settled.
            end = true;
        } else {
            // Counting starts in the run after the first one of phase 1. The breath settles once
            // flow is below 2.5 l/min, or after 200 runs (0.5 s) if it stays higher.
            ++endCounter;
            end = totalFlow < 2.5f || endCounter >= EndRuns;
        }
        if (!end)
            return;
        integratorState = Stopped;
        const int i = kind == KindB ? 0 : 1;
        if (i == 0) {
            out.mandatoryVolume = out.volume;
            out.mandatoryState = out.volumeState;
        } else {
            out.supportVolume = out.volume;
            out.supportState = out.volumeState;
        }
        *ages[i] = 0.0f;
        // The age counts from the end of the breath, not from its start.
        ageRunning[i] = 1;
        breathState = Waiting;
        expiring = 0;
    }
    // Reached in the same run that ended a breath, so an inspiration that cut the previous one
    // short is recorded without losing a run.
    if (breathState == Waiting && inspiratory) {
        breathState = Recording;
        kind = phase == 3 ? KindA : KindB;
        expiring = 0;
        markSetting = 0;
        startIntegrator(totalFlow, flowState);
    }
}

// Moves on judged breaths, not on time. With set event 3 and clear event 0, the sequence 3, 3
// raises the flag at the second event, while 3, 0, 3 only ends in Suspected. Breath type 4 skips
// Suspected. Other event values change nothing.
void BreathAlarmChart::event(int32_t e, int32_t setEvent, int32_t clearEvent, int32_t breathType)
{
    if (state == 0) {
        state = Clear;
        flag = 0;
    }
    switch (state) {
    case Clear:
        if (e == setEvent) {
            if (breathType == 4) {
                state = Set;
                flag = 1;
                timer = 0;
            } else {
                state = Suspected;
            }
        }
        break;
    case Suspected:
        if (e == clearEvent) {
            state = Clear;
        } else if (e == setEvent) {
            state = Set;
            flag = 1;
            timer = 0;
        }
        break;
    case Set:
        // A renewed confirmation restarts the hold time.
        if (e == setEvent) {
            timer = 0;
        } else if (e == clearEvent) {
            state = Clear;
            flag = 0;
        }
        break;
    default: break;
    }
}

void BreathAlarmChart::tick(int32_t breathType)
{
    if (state != Set)
        return;
    // Stops at the maximum instead of wrapping, since for breath types other than 4 the timer runs
    // on without releasing the alarm.
    if (timer < UINT16_MAX)
        ++timer;
    if (breathType == 4 && timer > ManualHoldRuns - 1) {
        state = Clear;
        flag = 0;
    }
}

void VolumeClassifier::classify(float volume, SensorState volumeState, float pressure,
                                SensorState pressureState, float referencePressure,
                                int32_t breathType, float setVolume)
{
    // A volume with a state below 4 is not judged and acts as a clear event for both alarms. With
    // a set volume of 500 ml, lowLow reacts below 100 ml and low below 475 ml.
    const bool judged = volumeState >= 4;
    lowLow.event((judged && volume < 0.2f * setVolume) ? 2 : 1, 2, 1, breathType);

    int32_t e = 0;
    const bool lowVolume = judged && volume < 0.95f * setVolume;
    // Without a usable pressure, or for breath type 4, there is no rise to compare, so the stored
    // one is reset. Type 4 is then judged by volume alone; other types send the clear event.
    if (breathType == 4 || pressureState <= 3) {
        storedPressure = 0.0f;
        if (breathType == 4 && lowVolume)
            e = 3;
    } else {
        const float rise = pressure - referencePressure;
        // Low volume although the pressure did not rise: the volume cannot
        // be reached.
        if (lowVolume && rise - storedPressure <= 1.0f)
            e = 3;
        // Each breath is compared with the one before. If 10 mbar is stored, a low volume at a
        // rise of 10.5 sends event 3, but at 12 it sends 0 because the pressure is still climbing.
        storedPressure = rise;
    }
    low.event(e, 3, 0, breathType);
}

void VolumeClassifier::tick(int32_t breathType)
{
    lowLow.tick(breathType);
    low.tick(breathType);
}

// From state 1 a single event 2 sets the flag. After an event 0 the chart is in state 2, where
// event 2 only leads back to 1, so 0, 2, 2 sets the flag at the second 2; breath type 4 sets it at
// the first. Event 0 releases the flag for all types, event 1 only for types 1 and 4.
void EventLatchChart::step(int32_t e, int32_t breathType)
{
    if (state == 0)
        state = 1;
    switch (state) {
    case 1:
        if (e == 0) {
            state = 2;
        } else if (e == 2) {
            state = 3;
            flag = 1;
        }
        break;
    case 2:
        if (e == 2) {
            if (breathType == 4) {
                state = 3;
                flag = 1;
            } else {
                state = 1;
            }
        }
        break;
    case 3:
        if (e == 0) {
            flag = 0;
            state = 2;
        } else if (e == 1 && (breathType == 1 || breathType == 4)) {
            flag = 0;
            state = 1;
        }
        break;
    default: break;
    }
}

// The state numbers are not in order: 2 is idle, 1 is met once, 3 is confirmed. A single failed
// check returns to 2 from either of the others.
void ConfirmTwiceChart::check(bool condition)
{
    if (state == 0)
        state = 2;
    if (condition) {
        if (state == 2) {
            state = 1;
        } else if (state == 1) {
            state = 3;
            flag = 1;
        }
    } else {
        if (state == 1) {
            state = 2;
        } else if (state == 3) {
            flag = 0;
            state = 2;
        }
    }
}

void NoEventTimeoutChart::step(int32_t e, uint16_t limit)
{
    if (state == 0) {
        state = 2;
        timer = 0;
    }
    // Once timed out, only event 0 leads back to counting, and the count starts from zero.
    if (state == 1) {
        if (e == 0) {
            flag = 0;
            state = 2;
            timer = 0;
        }
        return;
    }
    if (e == 0) {
        timer = 0;
        return;
    }
    if (timer < UINT16_MAX)
        ++timer;
    if (timer >= limit) {
        state = 1;
        flag = 1;
    }
}

// For the first 8000 runs without the condition, copy and value hold what they last had. At the
// fallback copy takes the input once more, then both stay frozen until the condition returns.
void HoldOffChart::step(bool condition, float input, float reference)
{
    if (state == 0)
        state = 1;
    if (state == 2) {
        if (condition) {
            state = 1;
            timer = 0;
        } else {
            return;
        }
    }
    if (condition) {
        copy = input;
        value = reference;
        timer = 0;
        return;
    }
    if (timer < UINT16_MAX)
        ++timer;
    if (timer >= FallbackRuns) {
        copy = input;
        value = 1.0f;
        state = 2;
    }
}

bool pressureLimitExceeded(float pressure, float setMaximum, int32_t setMode, float secondLimit)
{
    // With a set maximum of 40 and a second limit of 45, the limit is 45, but 40 in set mode 3. A
    // pressure equal to the limit does not exceed it.
    float limit = setMaximum + 5.0f;
    if (setMode == 3)
        limit = std::min(limit, secondLimit - 5.0f);
    return pressure > limit;
}
