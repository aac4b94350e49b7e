#include "model/supervision.h"

#include "model/model.h"

namespace {
constexpr int32_t ManualVentilationMode = 8; // the accessory triggers each breath
} // namespace

void WatchdogChart::enter()
{
    active = 1;
    timer = 0;
    state = WatchdogRegion::Waiting;
    pulseState = HeartbeatState::Running;
    pulsePhase = HeartbeatPhase::Low;
    pulseTimer = 0;
}

void WatchdogChart::step(uint32_t commandId)
{
    if (!enable) {
        if (enabledBefore) {
            enabledBefore = 0;
            watchdogFault = 0;
            heartbeatPulse = 0;
        }
        return;
    }
    if (!enabledBefore) {
        enabledBefore = 1;
        expired = 0;
        pulse = 0;
        enter();
    } else {
        if (timer < 2047)
            ++timer;
        if (pulseTimer < 63)
            ++pulseTimer;
        if (!active) {
            enter();
        } else {
            switch (state) {
            case WatchdogRegion::Waiting:
                if (commandId == 3) {
                    state = WatchdogRegion::Enabled;
                    timer = 0;
                } else if (commandId == 4) {
                    state = WatchdogRegion::Disabled;
                } else if (timer > 1999) {
                    state = WatchdogRegion::Expired;
                    expired = 1;
                }
                break;
            case WatchdogRegion::Enabled:
                if (commandId == 4) {
                    state = WatchdogRegion::Disabled;
                } else if (commandId == 3 || timer > 199) {
                    // A second 103 counts as a fault, like a missed feed.
                    state = WatchdogRegion::Expired;
                    expired = 1;
                } else if (commandId == 5) {
                    timer = 0;
                }
                break;
            case WatchdogRegion::Disabled:
                if (commandId == 3) {
                    state = WatchdogRegion::Enabled;
                    timer = 0;
                }
                break;
            default:
                break;
            }

            if (pulseState == HeartbeatState::Running) {
                if (commandId == 8) {
                    pulseState = HeartbeatState::Stopped;
                    pulse = 0;
                } else if (pulsePhase == HeartbeatPhase::High) {
                    pulsePhase = HeartbeatPhase::Low;
                    pulse = 0;
                    pulseTimer = 0;
                } else if (pulseTimer >= 49) {
                    pulsePhase = HeartbeatPhase::High;
                    pulse = 1;
                }
            }
        }
    }
    heartbeatPulse = pulse;
    watchdogFault = expired;
}

void supervisionInitializeState(SupervisionState &s)
{
    s.system.stateOutput[2] = 1;
    supplyInitialize(s.supply);
    outputStageInitialize(s.output);
}

void supervisionRun(SupervisionState &s, const SupervisionIo &io)
{
    // 1. Watchdog.
    s.watchdog.step(io.in.commandId);
    // 2. Mains and blower running time.
    mainsSection(s, io);
    blowerRunningSection(s, io);
    // 3., 4. Battery and charging.
    batterySourceSection(s, io);
    chargeSection(s, io);
    // 5. System state, on/off key, shutdown request.
    systemStateSection(s, io);
    // 6., 7. Battery LED and the power outputs.
    batteryLedSection(s, io);
    powerOutputSection(s, io);
    // 8. Temperature monitors, latch and error words.
    monitorSection(s, io);
    // 9. On-state.
    onStateSection(s, io);
    // 10. Filters, slow sensors, samples and battery block.
    outputFilterSection(s, io);
    // 11. Status LEDs.
    statusLedSection(s, io);
    io.out.statusLedA = s.system.statusLedA;
    io.out.statusLedB = s.system.statusLedB;
    // 12. Alarm word.
    alarmWordSection(s, io);
    io.out.alarmWord = s.monitors.alarmWord;
    // 13. Supply monitor and battery status words.
    supplyMonitorSection(s, io);

    // 14. End of run and hand-over to the 2.5 ms task.
    outputEndOfRun(s);
    s.supply.previousStateOutput4 = s.system.stateOutput[3];
    s.watchdog.enable = s.system.systemState == SystemStateValue::On ? 1 : 0;

    SupervisionToControl &t = io.toControl;
    t.onState = s.system.onState;
    t.normalMode = s.system.normalMode;
    t.simMode = s.system.simMode;
    t.rcpMode = s.system.rcpMode;
    for (int i = 0; i < 3; ++i)
        t.errorWord[i] = s.monitors.errorWord[i];
    t.batteryStatus[0] = s.supply.statusA;
    t.batteryStatus[1] = s.supply.statusB;
    t.batteryStatus[2] = s.supply.statusC;
    t.statusWordCopy = s.output.statusWordCopy;
    // Manual ventilation needs the trigger accessory: its absence is an alarm.
    t.triggerDisconnected =
        io.in.ventilationMode == ManualVentilationMode && io.control.triggerState == 1 ? 1 : 0;
    // Nothing in this task detects a disconnected patient or a frozen volume
    // control yet; the controller passes the flags on as they stand.
    t.patientDisconnected = 0;
    t.volumeControlFrozen = 0;
    t.pairFlag[0] = s.supply.supplyLow;
    t.pairFlag[1] = s.watchdog.watchdogFault;
}

void supervisionInitialize(VentilationModel &m)
{
    supervisionInitializeState(m.supervision);
}

void supervisionStep(VentilationModel &m)
{
    const SupervisionIo io{m.inputs, m.fastOut, m.toSupervision, m.outputs, m.fromSupervision};
    supervisionRun(m.supervision, io);
}
