/*
 * Turns noisy conditions, levels and events into steady outputs or single pulses. The blocks work
 * on call counts, so their times hold only when step runs at a fixed rate. Integrator and switch
 * keep their output between calls, while the two window blocks compute a pulse anew on each call.
 */
#include "model/blocks_debounce.h"

bool DebounceIntegrator::step(bool condition, const DebounceParams &p)
{
    if (!active) {
        active = 1;
        mode = DebounceMode::Off;
        accumulator = 0;
    }
    if (condition) {
        // The sum is formed in 64 bits because the ceilings lie close to the 32-bit maximum and
        // would wrap.
        if (uint64_t(accumulator) + p.increment >= p.ceiling) {
            accumulator = p.ceiling;
            if (mode == DebounceMode::Off) {
                mode = DebounceMode::On;
                output = true;
            }
            return output;
        }
        accumulator += p.increment;
    } else {
        if (accumulator <= p.decrement) {
            accumulator = 0;
            if (mode == DebounceMode::On) {
                output = false;
                mode = DebounceMode::Off;
            }
            return output;
        }
        accumulator -= p.decrement;
    }
    // With Ctl500ms, 200 steps without the condition drain the ceiling to the release level.
    // Clearing the accumulator then makes the next turn-on take its full time again.
    if (mode == DebounceMode::On && accumulator <= p.release) {
        output = false;
        mode = DebounceMode::Off;
        accumulator = 0;
    }
    return output;
}

bool HysteresisSwitch::step(float u, float onLevel, float offLevel)
{
    if (!active) {
        active = 1;
        if (u >= onLevel) {
            mode = HysteresisMode::On;
            output = true;
        } else {
            // A first input between the two levels starts as off. Later such inputs keep the
            // present mode.
            mode = HysteresisMode::Off;
        }
    } else if (mode == HysteresisMode::On) {
        if (u <= offLevel) {
            output = false;
            mode = HysteresisMode::Off;
        }
    } else if (u >= onLevel) {
        output = true;
        mode = HysteresisMode::On;
    }
    return output;
}

bool EdgePairDetector::step(bool x, uint32_t windowLength)
{
    if (!active) {
        active = 1;
        window = 0;
        output = false;
        // The first call ignores x, so an input already high counts as a rising edge on the second
        // call.
        inputHigh = false;
        return output;
    }
    // The window is shortened before the test, so a second edge exactly windowLength steps after
    // the first opens a new pair instead of pulsing.
    if (window != 0)
        --window;
    if (x && !inputHigh) {
        inputHigh = true;
        if (window != 0) {
            output = true;
            window = 0;
        } else {
            window = windowLength;
            output = false;
        }
    } else {
        inputHigh = x;
        output = false;
    }
    return output;
}

bool EventTripleWindow::step(bool e, uint32_t windowLength)
{
    if (window1 != 0)
        --window1;
    if (window2 != 0)
        --window2;
    output = false;
    // Each step with e true counts as an event. The two windows remember the last two events, so
    // the span slides: with 72000 steps, events at 0, 50000, 80000 and 100000 pulse at the last
    // one, after the first has expired.
    if (e) {
        if (window1 == 0) {
            window1 = windowLength;
        } else if (window2 == 0) {
            window2 = windowLength;
        } else {
            output = true;
            window1 = 0;
            window2 = 0;
        }
    }
    return output;
}
