/*
 * Two state charts that turn a flickering condition into a steady flag. Each takes at most one
 * state change per call, treats an unknown state as idle or off, and holds its flag until a
 * release rule clears it.
 */
#include "model/conditioncharts.h"

void CountingConfirmChart::step(bool a, bool b, int32_t event, int32_t mode,
                                uint32_t countLimit, uint32_t delayLimit)
{
    if (delayTimer < UINT32_MAX)
        ++delayTimer;
    const bool hasEvent = event != -1;
    switch (state) {
    case Counting:
        if (a && !b) {
            state = Idle;
        } else if (count > countLimit) {
            // Entry already counts as 1, so with a countLimit of 3 three further events with a and
            // b lead to 4, and the call after that arrives here.
            state = Active;
            x = 2;
            y = 3;
            delayTimer = 0;
        } else if (hasEvent && event != 0) {
            if (a)
                ++count;
        } else if (event == 0) {
            state = Idle;
        }
        return;
    case Active: {
        if (event == 0) {
            flag = 0;
            x = y = 0;
            state = Idle;
            return;
        }
        if (x == 1) {
            // Release takes more than countLimit calls with a but without b. Calls without a keep
            // the count; a and b together abandon it.
            if ((!a || (a && !b)) && count > countLimit) {
                flag = 0;
                x = y = 0;
                state = Idle;
                return;
            }
            if (a && !b)
                ++count;
            else if (a && b)
                x = 2;
        } else if (x == 2) {
            if (a && !b) {
                x = 1;
                count = 1;
            }
        }
        // Evaluated after x, so it sees this call's value of x.
        if (y == 2) {
            if (a && x == 2) {
                y = 1;
                flag = 1;
            }
        } else if (y == 3) {
            if (mode == 4) {
                y = 1;
                flag = 1;
            } else if (!hasEvent && delayTimer >= delayLimit) {
                y = 2;
            }
        }
        return;
    }
    default:
        state = Idle;
        if (a && b) {
            state = Counting;
            count = 1;
        }
        return;
    }
}

void DelayedConditionChart::step(int32_t c, int32_t mode)
{
    if (releaseTimer < UINT16_MAX)
        ++releaseTimer;
    switch (state) {
    case Pending:
        // Entry counts as 1, and undetermined calls count like true ones.
        if (pending > PendingRuns) {
            state = On;
            flag = 1;
            releaseTimer = 0;
        } else if (c == 0) {
            state = Off;
        } else {
            ++pending;
        }
        return;
    case On:
        // A condition of 0 clears the flag at once. An undetermined one clears it when the timer
        // has run out, except in mode 2, where it holds the flag without limit.
        if (c == 1) {
            releaseTimer = 0;
        } else if (c == 0 || (mode != 2 && releaseTimer >= ReleaseRuns)) {
            flag = 0;
            state = Off;
        }
        return;
    default:
        state = Off;
        if (c == 1) {
            if (mode == 4) {
                state = On;
                flag = 1;
                releaseTimer = 0;
            } else {
                state = Pending;
                pending = 1;
            }
        }
        return;
    }
}
