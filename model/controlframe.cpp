/*
 * Runs the 2.5 ms task: it advances the phase counters, takes over data from the slower tasks,
 * sets the controller mode from the latched on-state and then calls the stages in a fixed order.
 * All stages work on the same model, so each sees what the earlier ones wrote in this run and what
 * the later ones left in the previous run.
 */
#include "model/controlframe.h"

#include "model/model.h"

#include <cstring>

ControllerMode controllerModeFor(int32_t onState)
{
    switch (onState) {
    case ModelOnState::Selftest: return ControllerMode::SelfTest;
    case ModelOnState::FcnTest: return ControllerMode::FunctionTest;
    case ModelOnState::Service: return ControllerMode::Service;
    case ModelOnState::Ventilation: return ControllerMode::Ventilation;
    case ModelOnState::SimVentilation: return ControllerMode::SimVentilation;
    case ModelOnState::RCP: return ControllerMode::Resuscitation;
    case ModelOnState::Standby:
    case ModelOnState::DeviceError:
    case ModelOnState::SimStandby: return ControllerMode::Idle;
    // An on-state without a case of its own ends up here and runs with its requests zeroed.
    default: return ControllerMode::NoMode;
    }
}

namespace {

// Idle, Resuscitation and NoMode repeat this in each run through duringMode, so the requests are
// zero again before the later stages start.
void enterIdle(VentilationModel &m)
{
    std::memset(&m.control.actuatorRequest, 0, sizeof m.control.actuatorRequest);
    m.control.valveRequest[0] = 0;
    m.control.valveRequest[1] = 0;
}

// Has to bear repetition for the modes that duringMode passes on to it; the entries of SelfTest,
// FunctionTest and Service run once per mode change.
void enterMode(VentilationModel &m, ControllerMode mode)
{
    ControlFrameState &c = m.control;
    switch (mode) {
    case ControllerMode::SelfTest: selfTestEnter(m); break;
    case ControllerMode::FunctionTest: functionTestEnter(m); break;
    case ControllerMode::Service: serviceModeEnter(m); break;
    case ControllerMode::Ventilation: c.ventilationActive = 1; break;
    case ControllerMode::SimVentilation: c.simVentilationActive = 1; break;
    case ControllerMode::Resuscitation:
        c.rcpStatus.word[0] = 0;
        c.rcpStatus.word[1] = 0;
        c.rcpStatus.word[2] = 128;
        enterIdle(m);
        break;
    case ControllerMode::Idle: enterIdle(m); break;
    case ControllerMode::NoMode:
        c.noModeStatus.word[0] = 0;
        c.noModeStatus.word[1] = 512;
        c.noModeStatus.word[2] = 0;
        enterIdle(m);
        break;
    }
}

void exitMode(VentilationModel &m, ControllerMode mode)
{
    ControlFrameState &c = m.control;
    switch (mode) {
    case ControllerMode::SelfTest: selfTestExit(m); break;
    case ControllerMode::FunctionTest: functionTestExit(m); break;
    case ControllerMode::Service: serviceModeExit(m); break;
    case ControllerMode::Ventilation: c.ventilationActive = 0; break;
    case ControllerMode::SimVentilation: c.simVentilationActive = 0; break;
    case ControllerMode::Resuscitation: c.rcpStatus = ModeStatusWords{}; break;
    case ControllerMode::Idle: break;
    case ControllerMode::NoMode: c.noModeStatus = ModeStatusWords{}; break;
    }
}

void duringMode(VentilationModel &m, ControllerMode mode)
{
    switch (mode) {
    case ControllerMode::SelfTest: selfTestDuring(m); break;
    case ControllerMode::FunctionTest: functionTestDuring(m); break;
    case ControllerMode::Service: serviceModeDuring(m); break;
    default:
        // The other modes repeat their entry action while they last.
        enterMode(m, mode);
        break;
    }
}

void runControllerMode(VentilationModel &m)
{
    ControlFrameState &c = m.control;
    const ControllerMode next = controllerModeFor(c.supervision.onState);
    if (next == c.controllerMode) {
        duringMode(m, next);
        return;
    }
    // exitMode needs the old mode, so it comes before the assignment, and the old mode's flag is
    // cleared before the new mode sets its own.
    exitMode(m, c.controllerMode);
    c.controllerMode = next;
    enterMode(m, next);
    // These three have a during action of their own, which would otherwise start one run late; for
    // the other modes the entry has already done that work.
    if (next == ControllerMode::SelfTest || next == ControllerMode::FunctionTest
        || next == ControllerMode::Service)
        duringMode(m, next);
}

} // namespace

void controlTaskStep(VentilationModel &m)
{
    ControlFrameState &c = m.control;
    uint16_t &fastPhase = m.timing.counters[FastPhase];
    uint16_t &slowPhase = m.timing.counters[SlowPhase];

    fastPhase = uint16_t(fastPhase + 1);
    // Counts 0 to 3, so phase 1 returns every 4 runs or 10 ms; slowPhase counts 0 to 39 and
    // returns every 100 ms.
    if (fastPhase > 3)
        fastPhase = 0;
    slowPhase = uint16_t(slowPhase + 1);
    if (slowPhase > 39)
        slowPhase = 0;

    // Copied ahead of sensorConversionStep, so the conversion finds the new blocks in the same
    // run; the copies then stay for four runs.
    if (fastPhase == 1) {
        c.inputs = m.handover.bufferA;
        c.calibration = m.handover.bufferB;
        c.gasTypeCopy = m.handover.gasType;
        c.calibrationReceived = m.handover.written;
    }

    sensorConversionStep(m);

    // Latched right before runControllerMode, so a new on-state changes the mode in this very run,
    // while the conversion above still ran with the previous latch.
    if (fastPhase == 1)
        c.supervision = m.fromSupervision;

    runControllerMode(m);

    selectSensorFrame(m);
    // Follows runControllerMode, so the words handed over already reflect a mode change of this
    // run.
    if (fastPhase == 1) {
        m.toSupervision.rcpStatus = c.rcpStatus;
        m.toSupervision.noModeStatus = c.noModeStatus;
    }
    patientSignalsStep(m);
    ventParametersStep(m);
    breathMonitorStep(m);
    ventControllerStep(m);
    actuationStep(m);
    blowerDriveStep(m);

    statusWordsStep(m);
    controlOutputsStep(m);
}
