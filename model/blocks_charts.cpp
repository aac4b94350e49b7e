/*
 * Small state machines that are stepped once per run and keep their whole state in their own
 * struct. On the first call the active flag is still clear, and each chart then enters its
 * starting state instead of making a normal transition. Times are counted in calls, so a skipped
 * call stretches them.
 */
#include "model/blocks_charts.h"

FaultVerdict FaultLatchChart::step(bool enable, bool fault, bool done)
{
    // Shared by the first call and the idle state: a fault present at enabling fails at once,
    // without a pending step. The done input is not looked at until the next step.
    auto fromIdle = [&] {
        if (!enable) {
            state = Idle;
            verdict = FaultVerdict::None;
        } else if (fault) {
            state = Failed;
            verdict = FaultVerdict::Failed;
        } else {
            state = PendingState;
            substate = Enabled;
            verdict = FaultVerdict::Pending;
        }
    };

    if (!active) {
        active = 1;
        fromIdle();
        return verdict;
    }
    switch (state) {
    case Idle:
        if (enable)
            fromIdle();
        break;
    case PendingState:
        if (substate == Enabled) {
            // A fault wins over done when both arrive in the same step.
            if (fault) {
                state = Failed;
                verdict = FaultVerdict::Failed;
            } else if (done) {
                state = Passed;
                verdict = FaultVerdict::Passed;
            } else if (!enable) {
                substate = EnableGone;
            }
        } else if (done) {
            state = Passed;
            verdict = FaultVerdict::Passed;
        } else if (enable) {
            substate = Enabled;
        }
        break;
    default: // failed and passed are final
        break;
    }
    return verdict;
}

int32_t SignalValidityChart::step(bool valid)
{
    return step(valid, InvalidSteps, 511);
}

int32_t SignalValidityChart::step(bool valid, uint16_t invalidSteps, uint16_t counterLimit)
{
    // The counter saturates, so counterLimit must be at least invalidSteps or the wait would never
    // end.
    if (counter < counterLimit)
        ++counter;
    if (!active) {
        active = 1;
        if (valid) {
            state = 7;
            substate = 2;
        } else {
            // A signal that is invalid on the very first call gets grade 1 without any wait.
            state = 1;
        }
        return state;
    }
    if (state == 1) {
        if (valid) {
            state = 7;
            substate = 2;
        }
    } else if (substate == 2) {
        if (!valid) {
            substate = 1;
            // The grade stays 7 during the wait that starts here. With 400 steps it falls to 1 on
            // the 400th call after this one, and a single valid reading before that cancels the
            // wait.
            counter = 0;
        }
    } else if (valid) {
        substate = 2;
    } else if (counter >= invalidSteps) {
        state = 1;
        substate = 0;
    }
    return state;
}

int16_t StaircaseChart::step(bool enable, int16_t topLevel)
{
    // Saturation keeps the 8-bit counter from wrapping while the chart idles.
    if (dwell < 255)
        ++dwell;
    if (!active) {
        active = 1;
        state = IdleState;
        level = 0;
        return level;
    }
    if (state == IdleState) {
        if (enable) {
            state = Running;
            direction = Up;
            dwell = 0;
            level = 0;
        }
    } else if (!enable) {
        state = IdleState;
        level = 0;
    } else if (dwell >= DwellSteps) {
        if (direction == Up) {
            ++level;
            // Only the direction turns here, so the top level is held for one dwell like the
            // others. With topLevel 2 the sequence is 0, 1, 2, 1, 0, 1.
            if (level >= topLevel)
                direction = Down;
        } else {
            --level;
            if (level <= 0)
                direction = Up;
        }
        dwell = 0;
    }
    return level;
}

void PulsePairChart::step()
{
    if (dwell < 127)
        ++dwell;
    if (!active) {
        active = 1;
        pulseCount = 0;
        done = false;
        pulseLimit = 2;
        mode = Pulse;
        dwell = 0;
        pulseCount = 1;
        pulse = true;
        return;
    }
    switch (mode) {
    case Pulse:
        pulse = true;
        // The entering call sets dwell to 0 and counts as the first of the 64 steps, hence the
        // test against 63.
        if (dwell > 63) {
            mode = Pause;
            dwell = 0;
            pulse = false;
        }
        break;
    case Pause:
        pulse = false;
        if (dwell > 63) {
            // Tested at the end of the pause, so the last pulse also gets its full pause: counted
            // from the first call, done rises on call 257.
            if (pulseCount >= pulseLimit) {
                mode = Done;
                done = true;
            } else {
                mode = Pulse;
                dwell = 0;
                if (pulseCount < 14999)
                    ++pulseCount;
                pulse = true;
            }
        }
        break;
    default:
        pulse = false;
        break;
    }
}
