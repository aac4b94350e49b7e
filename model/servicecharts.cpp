/*
 * Steps the state machines that answer service blower commands, test the blower and sequence the
 * function test. Each keeps its state in its own members and offers its requests as plain fields,
 * such as startFlag, testSpeed or controlType. The two tests need enter() first, then
 * countTimers() and run() once per cycle. Durations are numbers of runs, so they follow the call
 * rate.
 */
#include "model/servicecharts.h"

namespace {

template<typename T>
void countUp(T &timer, T limit)
{
    // Stopping at the limit keeps a long wait from wrapping to 0. Each limit passed in lies above
    // the largest threshold its timer is compared with, such as 4095 against 4000.
    if (timer < limit)
        ++timer;
}

// Blower mode selected by identifiers 23..28; 0 for any other identifier.
int32_t blowerModeFor(uint32_t id)
{
    switch (id) {
    case 23: return 2;
    case 24: return 5;
    case 25: return 4;
    case 26: return 3;
    case 28: return 8;
    default: return 0;
    }
}

// Monitor state codes differ between monitor A and the other two.
constexpr uint8_t RunningCode[BlowerTestChart::MonitorCount] = {3, 2, 2};
constexpr uint8_t PassedCode[BlowerTestChart::MonitorCount] = {2, 1, 1};
constexpr uint8_t FailedCode[BlowerTestChart::MonitorCount] = {1, 3, 3};

} // namespace

// ---------------------------------------------------------------------------

void ServiceBlowerModeChart::step(uint32_t id, float argument)
{
    const int32_t selected = blowerModeFor(id);
    const bool plainMode = mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 5
                           || mode == 8;
    // Identifier 21 takes over from any mode and reloads the set value in each run that carries
    // it.
    if (id == 21) {
        mode = ModeSetPoint;
        subState = SetPoint;
        setPointFlag = 1;
        setValue = argument;
        return;
    }
    // A plain mode persists until a blower command replaces it; other identifiers, such as 27,
    // leave mode and set value alone.
    if (plainMode) {
        if (id == 20) {
            mode = ModeOff;
            setValue = 0.0f;
        } else if (selected != 0) {
            mode = selected;
            setValue = argument;
        }
        return;
    }
    if (id == 20 || selected != 0) {
        mode = id == 20 ? ModeOff : selected;
        setValue = id == 20 ? 0.0f : argument;
        setPointFlag = 0;
        subState = Other;
    } else if (subState != Waiting) {
        // First run without a blower command after a set point: mode 6 and its value stay and only
        // the hold drops, which lets the pressure controller count towards settled.
        setPointFlag = 0;
        subState = Waiting;
    }
}

// ---------------------------------------------------------------------------

void BlowerTestChart::countTimers()
{
    countUp<uint16_t>(stepTimer, 2047);
    for (int i = 0; i < MonitorCount; ++i) {
        countUp<uint16_t>(passTimer[i], 2047);
        countUp<uint16_t>(timeoutTimer[i], 4095);
    }
}

void BlowerTestChart::enter()
{
    for (int i = 0; i < MonitorCount; ++i) {
        monitorState[i] = RunningCode[i];
        passTimer[i] = 0;
        timeoutTimer[i] = 0;
    }
    for (auto &f : failure)
        f = 0;
    step = WaitMonitors;
    startSub = 0;
    checkSub = 0;
    result = NoResult;
    startFlag = 0;
    testSpeed = 0.0f;
    stepTimer = 0;
}

bool BlowerTestChart::monitorRunning(int monitor) const
{
    return monitorState[monitor] == RunningCode[monitor];
}

bool BlowerTestChart::monitorFailed(int monitor) const
{
    return monitorState[monitor] == FailedCode[monitor];
}

void BlowerTestChart::finish(uint8_t withResult, int failureFlag)
{
    result = withResult;
    if (failureFlag >= 0)
        failure[failureFlag] = 1;
    startFlag = 0;
    testSpeed = 0.0f;
    step = Ended;
}

void BlowerTestChart::run(const SensorFrame &frame)
{
    if (step == NotEntered || step == Ended)
        return;

    // The order matches Monitor and the first three Failure flags, because one index serves the
    // conditions, the states and the flags.
    const bool condition[MonitorCount] = {
        frame.blowerSpeed <= 1.0f && frame.blowerSpeedState > 5,
        frame.motorVoltage <= 0.5f,
        frame.flags[0] == 0,
    };
    for (int i = 0; i < MonitorCount; ++i) {
        if (!monitorRunning(i))
            continue;
        // The condition must hold without a break: one bad run restarts the 1200 runs (3 s at 2.5
        // ms), while the 4000-run timeout (10 s) keeps counting. If both are reached in the same
        // run, the pass wins.
        if (!condition[i])
            passTimer[i] = 0;
        if (passTimer[i] >= PassRuns) {
            monitorState[i] = PassedCode[i];
        } else if (timeoutTimer[i] >= TimeoutRuns) {
            monitorState[i] = FailedCode[i];
            failure[i] = 1;
        }
    }

    switch (step) {
    case WaitMonitors: {
        bool running = false;
        bool failed = false;
        for (int i = 0; i < MonitorCount; ++i) {
            running = running || monitorRunning(i);
            failed = failed || monitorFailed(i);
        }
        // A failed monitor does not end the step early. The others are awaited, so the failure
        // flags cover each monitor that timed out.
        if (running)
            break;
        if (failed) {
            finish(MonitorFailed, -1);
            break;
        }
        startFlag = 1;
        stepTimer = 0;
        step = Start;
        startSub = WaitDriveBusy;
        break;
    }
    case Start:
        // stepTimer is not reset between the two substates, so the 400 runs (1 s) cover the wait
        // for busy and the wait for done together.
        if (stepTimer >= StartRuns) {
            finish(NotStarted, StartFailed);
        } else if (startSub == WaitDriveBusy) {
            if (frame.zeroState == 3)
                startSub = WaitDriveDone;
        } else if (frame.zeroState != 3) {
            // State 3 had to be seen first, so a value of 7 or more left from before the request
            // does not count as this start's success.
            if (frame.zeroState >= 7) {
                testSpeed = TestSpeed;
                startFlag = 0;
                stepTimer = 0;
                step = SpeedCheck;
                checkSub = Settling;
            } else {
                finish(NotStarted, StartFailed);
            }
        }
        break;
    case SpeedCheck:
        // The speed is not judged while settling; the 1200 checking runs start from a fresh timer
        // after it.
        if (checkSub == Settling) {
            if (stepTimer >= SettleRuns) {
                checkSub = Checking;
                stepTimer = 0;
            }
        } else if (frame.blowerSpeedState < 7) {
            finish(SpeedInvalid, SpeedInvalidFailed);
        } else if (frame.blowerSpeed < SpeedLow || frame.blowerSpeed > SpeedHigh) {
            // The speed checks come before the pass, so a bad value in the last run still fails.
            // 4750 and 5250 themselves are accepted.
            finish(SpeedOutOfRange, SpeedRangeFailed);
        } else if (stepTimer >= CheckRuns) {
            finish(Passed, -1);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------

void FunctionTestSequence::enter()
{
    *this = FunctionTestSequence{};
    state = 1;
    entered = 1;
    actuatorState = ActuatorIdle;
    valveState = ValveIdle;
    testStep = 1;
    valveRequest[0] = 6;
    valveRequest[1] = 5;
    event = NoEvent;
}

void FunctionTestSequence::countTimers()
{
    countUp<uint16_t>(runTimer, 2047);
    countUp<uint8_t>(valveTimer, 255);
}

void FunctionTestSequence::run(uint32_t id, uint32_t argument, uint32_t previousResult)
{
    if (!entered)
        return;
    const Command c{id, argument, previousResult};
    event = NoEvent;
    // Going from sequence to valve lets a start command reach all three charts in one run.
    // Completion travels the other way, through nested send() calls that begin in runValve.
    runSequence(c);
    runActuator(c);
    runValve(c);
}

void FunctionTestSequence::send(int32_t e, ChartRun chart, const Command &c)
{
    // The woken chart runs inside this call and may send events of its own. Restoring the caller's
    // event keeps it from acting on one meant for another chart.
    const int32_t saved = event;
    event = e;
    if (entered)
        (this->*chart)(c);
    event = saved;
}

void FunctionTestSequence::runSequence(const Command &c)
{
    // Only the plain run clears the requests. EventRunDone arrives late in a run, by way of
    // runValve, so the 50 it sets stays readable until the next run.
    if (event == NoEvent) {
        valveRequest[0] = 0;
        valveRequest[1] = 0;
    }
    switch (state) {
    case 1:
        if (c.id == 50) {
            send(EventStart, &FunctionTestSequence::runActuator, c);
            // The transition stands only if the event left the chart where it was.
            if (state == 1) {
                state = 2;
                firstRunBusy = 1;
            }
        }
        break;
    case 2:
        if (event == EventRunDone) {
            valveRequest[0] = 50;
            firstRunBusy = 0;
            state = 3;
        }
        break;
    case 3:
        if (c.id == 51) {
            if (c.argument == 1) {
                send(EventStart, &FunctionTestSequence::runActuator, c);
                state = 4;
                secondRunBusy = 1;
            } else {
                state = 5;
                done = 1;
            }
        }
        break;
    case 4:
        if (event == EventRunDone) {
            secondRunBusy = 0;
            state = 5;
            done = 1;
        }
        break;
    case 5:
        // Reached one run after done was set, which limits done to a single run.
        done = 0;
        valveRequest[0] = 51;
        valveRequest[1] = int32_t(c.previousResult);
        state = 6;
        break;
    default:
        break;
    }
}

void FunctionTestSequence::setFlowRequest(float pressureLimit)
{
    controlType = 5;
    setValue[4] = 100.0f;
    setValue[2] = pressureLimit;
}

void FunctionTestSequence::enterStep7(const Command &c)
{
    testStep = 7;
    runTimer = 0;
    send(EventValve, &FunctionTestSequence::runValve, c);
}

void FunctionTestSequence::runActuator(const Command &c)
{
    if (actuatorState != ActuatorRunning) {
        if (event == EventStart) {
            actuatorState = ActuatorRunning;
            testActive = 1;
            testStep = 2;
            send(EventValve, &FunctionTestSequence::runValve, c);
        }
        return;
    }
    // Timers advance a step only in the plain run; a call woken by an event looks at that event
    // alone.
    const bool timed = event == NoEvent;
    // The first run takes a valve cycle of 120 + 200 runs, then 200 + 1200 + 800 + 400, then a
    // second valve cycle: 3240 runs, or 8.1 s. The second run skips steps 5 and 6 and takes 2040
    // runs, or 5.1 s.
    switch (testStep) {
    case 2:
        if (event == EventValveDone) {
            testStep = 3;
            runTimer = 0;
        }
        break;
    case 3:
        if (timed && runTimer >= 200) {
            testStep = 4;
            runTimer = 0;
            setFlowRequest(35.0f);
        }
        break;
    case 4:
        if (timed && runTimer >= 1200) {
            if (state == 4) {
                enterStep7(c);
            } else {
                testStep = 5;
                runTimer = 0;
                setFlowRequest(26.0f);
            }
        }
        break;
    case 5:
        if (timed && runTimer >= 800) {
            testStep = 6;
            runTimer = 0;
            setFlowRequest(35.0f);
        }
        break;
    case 6:
        if (timed && runTimer >= 400)
            enterStep7(c);
        break;
    case 7:
        if (event == EventValveDone) {
            // The chart goes idle before it reports, so the receiver could start it again at once.
            // The outputs are cleared only if that did not happen.
            actuatorState = ActuatorIdle;
            testActive = 0;
            send(EventRunDone, &FunctionTestSequence::runSequence, c);
            if (actuatorState == ActuatorIdle) {
                controlType = 0;
                for (auto &v : setValue)
                    v = 0.0f;
                testStep = 1;
            }
        }
        break;
    default:
        break;
    }
}

void FunctionTestSequence::runValve(const Command &c)
{
    // This chart writes the same controlType and setValue as runActuator, which waits in step 2 or
    // 7 during a valve cycle and so does not overwrite them.
    const bool timed = event == NoEvent;
    switch (valveState) {
    case ValveIdle:
        if (event == EventValve) {
            valveState = ValveRelease;
            controlType = 4;
            setValue[2] = 0.0f;
            valveTimer = 0;
        }
        break;
    case ValveRelease:
        if (timed && valveTimer >= 120) {
            valveState = ValveOpenLoop;
            controlType = 1;
            setValue[3] = 0.0f;
            valveTimer = 0;
        }
        break;
    case ValveOpenLoop:
        if (timed && valveTimer >= 200) {
            // Idle is set before the event goes out, so the chart can already accept another
            // EventValve while the actuator chart reacts.
            valveState = ValveIdle;
            send(EventValveDone, &FunctionTestSequence::runActuator, c);
        }
        break;
    default:
        break;
    }
}
