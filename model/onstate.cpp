/*
 * Decides whether the system is on, which on-state it is in and how the two status LEDs blink.
 * systemStateSection advances the timers and then runs the key, shutdown and system charts;
 * onStateSection builds on the resulting systemState, and statusLedSection shows its fault states.
 * All of them share SystemCharts, so the sections belong in that order if each is to see this
 * run's result. Times are counted in runs of the 10 ms task, so a threshold of 200 means 2 s.
 */
#include "model/onstate.h"

#include "model/supervision.h"

namespace {

namespace SS = SystemStateValue;
namespace OS = ModelOnState;

// Stopping at the limit keeps a timer from wrapping to 0, which would make an expired wait look
// new.
template<typename T>
void saturatingIncrement(T &v, T limit)
{
    if (v < limit)
        ++v;
}

// Turns the raw key into single-run OnKey and OffKey events. Switching on takes a short press,
// switching off a long one, so that a brief touch cannot end operation.
void onOffKeyChart(SystemCharts &c, bool pressed)
{
    switch (c.keyState) {
    case OnOffKeyState::Released:
        if (pressed) {
            c.keyState = OnOffKeyState::Pressed;
            c.keyTimer = 0;
        }
        break;
    // While the system is off, OnKey comes once the timer reaches 18, about 180 ms after the
    // press; a release before that cancels it. In other states the key must stay down until the
    // timer reaches 200, or 2 s, to give OffKey.
    case OnOffKeyState::Pressed:
        if (c.keyTimer < 200 && c.keyTimer > 17 && c.systemState == SS::Off)
            c.keyState = OnOffKeyState::OnKey;
        else if (c.keyTimer < 200 && !pressed)
            c.keyState = OnOffKeyState::Released;
        else if (c.keyTimer >= 200 && c.systemState == SS::Off)
            c.keyState = OnOffKeyState::OnKey;
        else if (c.keyTimer >= 200)
            c.keyState = OnOffKeyState::OffKey;
        break;
    // The event lasts one run, which suffices because systemChart reads it later in the same run
    // that set it.
    case OnOffKeyState::OffKey:
    case OnOffKeyState::OnKey:
        c.keyState = OnOffKeyState::WaitRelease;
        c.keyTimer = 0;
        break;
    // The key must stay released until the timer reaches 18; any contact in between restarts the
    // count, so bounce cannot pass as a new press.
    case OnOffKeyState::WaitRelease:
        if (pressed)
            c.keyTimer = 0;
        else if (c.keyTimer > 17)
            c.keyState = OnOffKeyState::Released;
        break;
    default:
        break;
    }
}

// Tracks the shutdown handshake. Command 1 confirms it; otherwise it times out when the timer
// reaches 800, after 8 s. The outcome is kept until the system is on again, so systemChart can
// still read it in later runs.
void shutdownChart(SystemCharts &c, uint32_t commandId)
{
    if (c.shutdownState == ShutdownState::Waiting) {
        if (commandId == 1) {
            c.shutdownState = ShutdownState::Confirmed;
            c.shutdownRequest = 0;
        } else if (c.shutdownTimer > 799) {
            c.shutdownState = ShutdownState::TimedOut;
            c.shutdownRequest = 0;
        }
    } else if (c.shutdownState == ShutdownState::Confirmed
               || c.shutdownState == ShutdownState::TimedOut) {
        // Back on: ready for the next switch-off.
        if (c.systemState == SS::On)
            c.shutdownState = ShutdownState::Idle;
    }
}

// Starts the handshake from Idle. If an outcome is still stored, the call changes nothing and that
// outcome stands.
void requestShutdown(SystemCharts &c, uint32_t commandId)
{
    if (c.shutdownState == ShutdownState::Idle) {
        c.shutdownState = ShutdownState::Waiting;
        c.shutdownRequest = 1;
        c.shutdownTimer = 0;
    } else if (c.shutdownState == ShutdownState::Waiting && commandId == 1) {
        c.shutdownState = ShutdownState::Confirmed;
        c.shutdownRequest = 0;
    }
}

// Output 0 is left as it is. Outputs 3 and 4 are held at 1 until settling ends, when they start to
// follow mains and the charge flag.
void enterOff(SystemCharts &c)
{
    c.systemState = SS::Off;
    c.subState = SysSubState::Settling;
    c.settleTimer = 0;
    c.stateOutput[1] = c.stateOutput[2] = 0;
    c.stateOutput[3] = c.stateOutput[4] = 1;
}

void systemChart(SystemCharts &c, const SupervisionIo &io, uint8_t mainsPresent, uint8_t chargeFlag,
                 uint8_t watchdogFault)
{
    const uint32_t commandId = io.in.commandId;
    const uint32_t request = io.in.systemRequest;
    switch (c.systemState) {
    // Switching on is tested before settling, so it also works during the settling time.
    case SS::Off:
        if (c.keyState == OnOffKeyState::OnKey || request == 6) {
            c.systemState = SS::On;
            c.subState = SysSubState::None;
            c.stateOutput[1] = c.stateOutput[2] = c.stateOutput[3] = c.stateOutput[4] = 1;
            break;
        }
        if (c.subState == SysSubState::Settling) {
            // The timer was zeroed on entry and grows by one per run, so settling ends on the
            // fifth run after it.
            if (c.settleTimer < 5) {
                c.stateOutput[1] = c.stateOutput[2] = 0;
                break;
            }
            c.subState = SysSubState::Settled;
        }
        c.stateOutput[3] = mainsPresent;
        c.stateOutput[4] = chargeFlag;
        break;
    case SS::On:
        c.stateOutput[1] = c.stateOutput[2] = 1;
        // The order sets the priority: halt first, then switch-off, then fault. Halted has no case
        // of its own and thus no way out.
        if (commandId == 7) {
            c.systemState = SS::Halted;
            c.stateOutput[0] = 0;
        } else if (c.keyState == OnOffKeyState::OffKey || request == 1) {
            c.systemState = SS::SwitchingOff;
            requestShutdown(c, commandId);
        } else if (watchdogFault || request == 3) {
            c.systemState = SS::Fault;
            requestShutdown(c, commandId);
        }
        break;
    // shutdownChart ran earlier in this run, so a confirmation leads to Off at once. A timeout
    // takes one more run through OffTimedOut.
    case SS::SwitchingOff:
        if (c.shutdownState == ShutdownState::Confirmed)
            enterOff(c);
        else if (c.shutdownState == ShutdownState::TimedOut)
            c.systemState = SS::OffTimedOut;
        break;
    case SS::OffTimedOut:
        enterOff(c);
        break;
    // Output 2 stays on until the handshake has ended, whether by confirmation or by timeout.
    case SS::Fault:
        if (c.shutdownState == ShutdownState::Confirmed
            || c.shutdownState == ShutdownState::TimedOut) {
            c.systemState = SS::FaultHalted;
            c.stateOutput[2] = 0;
        }
        break;
    case SS::FaultHalted:
        c.stateOutput[2] = 0;
        // A long key press is the way out of this state. Output 2 is already 0, so the outputs end
        // up as enterOff would leave them.
        if (c.keyState == OnOffKeyState::OffKey) {
            c.systemState = SS::Off;
            c.subState = SysSubState::Settling;
            c.settleTimer = 0;
            c.stateOutput[1] = 0;
            c.stateOutput[3] = c.stateOutput[4] = 1;
        }
        break;
    default: // halted for good
        break;
    }
}

// Words 1 and 2 count here; the third error word has no part in the decision.
bool hasDeviceError(uint32_t errorWord1, uint32_t errorWord2)
{
    return (errorWord1 & DeviceErrorMask1) != 0 || (errorWord2 & DeviceErrorMask2) != 0;
}

// Leaves the operational and sim sub-states alone, so a caller coming from one of those must clear
// it first.
void enterSelfTest(SystemCharts &c)
{
    c.top = OnStateTop::Normal;
    c.normal = OnStateNormal::SelfTest;
    c.onState = OS::Selftest;
    c.normalMode = 1;
}

// Moves between the states under Normal, one transition per run. Device errors from the error
// words are acted on in Operational alone; the self-test uses its own result instead.
void normalChart(SystemCharts &c, int32_t request, int32_t selfTestResult, bool deviceError)
{
    switch (c.normal) {
    case OnStateNormal::SelfTest:
        // Result 1 leads to DeviceError and 3 lets the device go on; with any other value the
        // self-test state stays.
        if (selfTestResult == 1) {
            c.normal = OnStateNormal::DeviceError;
            c.onState = OS::DeviceError;
        } else if (selfTestResult == 3 && request == OS::Service) {
            c.normal = OnStateNormal::Service;
            c.onState = OS::Service;
        } else if (selfTestResult == 3) {
            c.normal = OnStateNormal::Operational;
            c.operational = OnStateOperational::Standby;
            c.onState = OS::Standby;
        }
        break;
    case OnStateNormal::Operational:
        // Tested first, so an error wins over any mode change requested in the same run.
        if (request == OS::DeviceError || deviceError) {
            c.normal = OnStateNormal::DeviceError;
            c.operational = OnStateOperational::None;
            c.onState = OS::DeviceError;
        } else if (request == OS::Service) {
            c.normal = OnStateNormal::Service;
            c.operational = OnStateOperational::None;
            c.onState = OS::Service;
        } else if (c.operational == OnStateOperational::Standby) {
            // Ventilation and the function test can be entered from Standby alone. A request to go
            // from one straight to the other has no effect until Standby has been requested.
            if (request == OS::Ventilation) {
                c.operational = OnStateOperational::Ventilation;
                c.onState = OS::Ventilation;
            } else if (request == OS::FcnTest) {
                c.operational = OnStateOperational::FunctionTest;
                c.onState = OS::FcnTest;
            }
        } else if (request == OS::Standby) {
            c.operational = OnStateOperational::Standby;
            c.onState = OS::Standby;
        }
        break;
    case OnStateNormal::DeviceError:
        // Service is the one request that leaves this state here.
        if (request == OS::Service) {
            c.normal = OnStateNormal::Service;
            c.onState = OS::Service;
        }
        break;
    case OnStateNormal::Service:
        if (request == OS::DeviceError) {
            c.normal = OnStateNormal::DeviceError;
            c.onState = OS::DeviceError;
        } else if (request != OS::Service && request != 1) {
            // Leaving Service for normal use goes through the self-test again. A pending
            // Ventilation request survives this: the self-test passes, Standby follows, and the
            // next run enters Ventilation.
            enterSelfTest(c);
        }
        break;
    default:
        break;
    }
}

} // namespace

void StatusLedPattern::enter()
{
    state = LedPatternState::OnPhase;
    timer = 0;
    // The first on-phase already counts as one.
    count = 1;
    // A negative limit makes the pattern repeat without end.
    limit = -1;
    output = 1;
}

void StatusLedPattern::step(uint8_t timerMax, uint8_t onAfter, uint8_t offAfter)
{
    // timerMax must be greater than both onAfter and offAfter, or the timer stops short and the
    // phase never ends. The timer is raised before the test, so an onAfter of 49 gives 50 runs.
    saturatingIncrement(timer, timerMax);
    if (state == LedPatternState::OnPhase) {
        if (timer > onAfter) {
            state = LedPatternState::OffPhase;
            timer = 0;
            output = 0;
        }
    } else if (state == LedPatternState::OffPhase) {
        if (timer > offAfter) {
            if (limit < 0 || count < limit) {
                saturatingIncrement(count, int16_t(14999));
                state = LedPatternState::OnPhase;
                timer = 0;
                output = 1;
            } else {
                state = LedPatternState::Done;
                output = 0;
            }
        }
    }
}

void systemStateSection(SupervisionState &s, const SupervisionIo &io)
{
    SystemCharts &c = s.system;
    // Timers advance before the charts run, so one zeroed by a chart reads 1 in the next run. Each
    // limit lies above the highest value its chart tests: 7 over 5, 255 over 200 and 1023 over
    // 799.
    saturatingIncrement(c.settleTimer, uint8_t(7));
    saturatingIncrement(c.keyTimer, uint8_t(255));
    saturatingIncrement(c.shutdownTimer, uint16_t(1023));

    // startOn, the on/off key and the resuscitation request pass the 2.5 ms
    // task unchanged; at this rate reading them from the inputs is the same.
    if (!c.active) {
        // The first run just sets the start states; the charts begin with the next one.
        c.keyState = OnOffKeyState::Released;
        c.keyActive = 1;
        c.shutdownState = ShutdownState::Idle;
        c.shutdownActive = 1;
        c.active = 1;
        if (!io.in.startOn) {
            c.systemState = SS::Off;
            c.subState = SysSubState::Settling;
            c.settleTimer = 0;
            const uint8_t outs[5] = {1, 0, 0, 1, 1};
            for (int i = 0; i < 5; ++i)
                c.stateOutput[i] = outs[i];
        } else {
            c.systemState = SS::On;
            for (auto &o : c.stateOutput)
                o = 1;
        }
        return;
    }

    const bool pressed = io.control.keySignalA != 0 || io.in.onOffKey != 0;
    // This order matters: the key event is gone after one run, and systemChart needs both it and
    // the latest shutdown outcome.
    onOffKeyChart(c, pressed);
    shutdownChart(c, io.in.commandId);
    systemChart(c, io, s.supply.mainsPresent, s.supply.chargeFlag, s.watchdog.watchdogFault);
}

void onStateSection(SupervisionState &s, const SupervisionIo &io)
{
    SystemCharts &c = s.system;
    // Anything but On resets the on-state charts, so every switch-on starts again from the entry
    // below.
    if (c.systemState != SS::On) {
        if (c.onActive) {
            c.onActive = 0;
            c.top = OnStateTop::None;
            c.normal = OnStateNormal::None;
            c.operational = OnStateOperational::None;
            c.sim = OnStateSim::None;
        }
        c.onState = OS::None;
        c.normalMode = c.simMode = c.rcpMode = 0;
        return;
    }

    if (!c.onActive) {
        c.onActive = 1;
        // Request 1 stands for nothing pending; it also discards a request left from the previous
        // on-period.
        c.pendingRequest = 1;
        // The resuscitation request is read here, in the first run after switch-on, and not again
        // while the system stays on.
        if (io.in.rcpRequest) {
            c.top = OnStateTop::Resuscitation;
            c.rcpMode = 1;
            c.onState = OS::RCP;
        } else {
            enterSelfTest(c);
        }
        return;
    }

    // Commands are levels: a request already met falls back to the pending
    // one, so an unmet request is retried every run until met or replaced.
    int32_t request = 0;
    const bool onStateCommand = io.in.commandId == 6;
    if (onStateCommand)
        request = io.in.commandArgument < 11 ? int32_t(io.in.commandArgument) : 0;
    // Without a new unmet command, the stored request is used, and it returns to 1 once its state
    // has been reached.
    if (!onStateCommand || request == c.onState) {
        request = c.pendingRequest;
        if (c.pendingRequest == c.onState) {
            c.pendingRequest = 1;
            request = 1;
        }
    } else {
        c.pendingRequest = request;
    }

    switch (c.top) {
    case OnStateTop::Normal:
        // Tested before normalChart, so simulation can be entered from any normal state, device
        // error included. Both requests go to SimStandby first; SimVentilation stays pending and
        // is reached in the next run.
        if (request == OS::SimStandby || request == OS::SimVentilation) {
            c.top = OnStateTop::Simulation;
            c.normal = OnStateNormal::None;
            c.operational = OnStateOperational::None;
            c.sim = OnStateSim::Standby;
            c.onState = OS::SimStandby;
            c.normalMode = 0;
            c.simMode = 1;
        } else {
            // The error words come from monitorSection and are as fresh as its last call.
            normalChart(c, request, io.control.selfTestResult,
                        hasDeviceError(s.monitors.errorWord[0], s.monitors.errorWord[1]));
        }
        break;
    case OnStateTop::Simulation:
        if (c.sim == OnStateSim::Standby && request == OS::SimVentilation) {
            c.sim = OnStateSim::Ventilation;
            c.onState = OS::SimVentilation;
        } else if (c.sim == OnStateSim::Ventilation && request == OS::SimStandby) {
            c.sim = OnStateSim::Standby;
            c.onState = OS::SimStandby;
        } else if (request != OS::SimStandby && request != OS::SimVentilation && request != 1) {
            // Any request other than 1 or the two simulation states ends the simulation. The sim
            // fields are cleared here because enterSelfTest does not do it.
            c.sim = OnStateSim::None;
            c.simMode = 0;
            enterSelfTest(c);
        }
        break;
    default: // resuscitation has no exit
        break;
    }
}

void statusLedSection(SupervisionState &s, const SupervisionIo &io)
{
    SystemCharts &c = s.system;
    const bool fault = c.systemState == SS::Fault || c.systemState == SS::FaultHalted;
    if (fault) {
        // Both patterns start together with their on-phase on the first fault run and are stepped
        // from the second run on.
        if (!c.patternsActive) {
            c.patternsActive = 1;
            c.patternA.enter();
            c.patternB.enter();
        } else {
            c.patternA.step(63, 49, 49);  // 500 ms on, 500 ms off
            c.patternB.step(15, 12, 11);  // 130 ms on, 120 ms off
        }
    } else if (c.patternsActive) {
        c.patternsActive = 0;
        c.patternA.output = 0;
        c.patternB.output = 0;
    }
    // Forcing affects the output alone; the pattern keeps its own timing underneath and shows
    // again when the force ends.
    c.statusLedA = io.control.statusLedForce[0] ? 1 : c.patternA.output;
    c.statusLedB = io.control.statusLedForce[1] ? 1 : c.patternB.output;
}
