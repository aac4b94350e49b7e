/*
 * Runs the service mode: a command changes the stored mode, switches or set value, and the mode
 * then picks the one blower kind that fills the actuator request. The first run after
 * serviceModeEnter only sets up; later runs read the command, step the startup check, select the
 * kind and publish the requests. Staircases can replace the commanded value, and the
 * differential-pressure controller turns it into a speed. serviceModeExit has to follow, since it
 * withdraws the output switches and releases the controller.
 */
#include "model/servicemode.h"

#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Set-value tables of the staircase functions, by blower kind.
constexpr float PressureSteps[] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50};
constexpr float DriveSteps[] = {0, 4, 7, 10, 13, 16, 18, 20, 21, 22, 23, 24};
// From 3000 on, the squares of the speeds rise in equal steps of about 159.1 million, from 9
// million to 1600 million.
constexpr float SpeedSteps[] = {0.0f,        3000.0f,     12965.3389f, 18088.6699f,
                                22052.2109f, 25404.7246f, 28363.709f,  31041.9062f,
                                33506.7148f, 35802.2344f, 37959.1875f, 40000.0f};
constexpr float FlowSteps[] = {0, 10, 30};

template<size_t N>
float tableValue(const float (&table)[N], int level)
{
    // A level past the end holds the last entry: level 5 in FlowSteps gives 30.
    return table[std::clamp(level, 0, int(N) - 1)];
}

// The staircase's table value while the staircase is on, else `value`.
template<typename Chart, size_t N>
float staircaseValue(Chart &chart, bool on, const float (&table)[N], float value)
{
    // The chart is stepped while off as well, so that it sees the switch-off.
    const int level = chart.step(on);
    return on ? tableValue(table, level) : value;
}

float clampIntegrator(float x)
{
    return std::clamp(x, 0.0f, DiffPressureController::IntegratorMax);
}

// The power switches of commands 129, 130 and 132 as the 10 ms task reads
// them: the battery LED's test pattern, charging off, power electronics off.
void publishOutputFlags(VentilationModel &m)
{
    const ServiceModeState &s = m.serviceMode;
    m.toSupervision.ledSpecial = s.outputFlag[0];
    m.toSupervision.chargeInhibit = s.outputFlag[1];
    m.toSupervision.ledInhibit = s.outputFlag[2];
}

} // namespace

uint8_t serviceBlowerKindFor(int32_t blowerMode)
{
    switch (blowerMode) {
    case 2: return ServiceBlowerKind::PressureStaircase;
    case 3: return ServiceBlowerKind::OpenLoop;
    case 4: return ServiceBlowerKind::DirectDrive;
    case 5: return ServiceBlowerKind::Speed;
    case 6: return ServiceBlowerKind::DiffPressure;
    case 7: return ServiceBlowerKind::Off;
    case 8: return ServiceBlowerKind::Flow;
    default: return ServiceBlowerKind::Off;
    }
}

int16_t SlowStaircase::step(bool enable)
{
    if (dwell < 0xFFFF)
        ++dwell;
    // Switching off drops to level 0 at once, and the next enable begins a new climb. While
    // enabled, the level goes up to TopLevel and back to 0 repeatedly, one level per DwellRuns.
    if (!enable) {
        running = 0;
        level = 0;
        return level;
    }
    if (!running) {
        running = 1;
        up = 1;
        dwell = 0;
        level = 0;
        return level;
    }
    if (dwell >= DwellRuns) {
        dwell = 0;
        if (up) {
            ++level;
            if (level >= TopLevel)
                up = 0;
        } else {
            --level;
            if (level <= 0)
                up = 1;
        }
    }
    return level;
}

void DiffPressureController::release()
{
    settleCount = publishedCount;
    // Takes back the last run's integrator update. With integratorActive cleared, the next run
    // with a valid measurement starts from 0 anyway.
    integrator = integratorAtRunStart;
    integratorActive = 0;
    unsaturatedOutput = 0.0f;
}

void DiffPressureController::run(float setValue, float measured, int32_t state, bool hold,
                                 bool first)
{
    // Shift the history before the integrator changes: integratorPreviousRun now holds the value
    // from the start of the previous run.
    integratorPreviousRun = integratorAtRunStart;
    integratorAtRunStart = integrator;

    const float e = setValue - measured;
    if (first) {
        error1.running = 0;
        error2.running = 0;
    }
    const float e1 = error1.step(true, e, ErrorCoefficient);
    const float e2 = error2.step(true, e1, ErrorCoefficient);

    // The band is 0.5 % of the set value but at least 0.1: a set value of 10 gives 0.1, one of 40
    // gives 0.2. The error is filtered twice first, so a brief spike need not restart the count.
    const bool notSettled = state < 4 || std::fabs(e2) > std::max(0.005f * setValue, 0.1f);
    // Counting needs two successive runs inside the band and no hold; a single run outside starts
    // it again.
    if (notSettled || notSettledPrev || hold)
        settleCount = 0;
    else if (settleCount < SettleRuns)
        ++settleCount;
    const bool nowSettled = settleCount >= SettleRuns;

    // The valves are told once, in the run that settles.
    if (!hold && nowSettled && !settled) {
        valveRequest[0] = 21;
        valveRequest[1] = 1;
        settledFlag = 1;
    } else {
        valveRequest[0] = 0;
        valveRequest[1] = 0;
        settledFlag = 0;
    }
    settled = nowSettled ? 1 : 0;
    notSettledPrev = notSettled ? 1 : 0;

    if (state >= 4) {
        if (!integratorActive) {
            integratorActive = 1;
            integrator = 0.0f;
        }
        integrator = clampIntegrator(integrator);
        const float u = 80.0f * e + integrator;
        const float us = std::clamp(u, 0.0f, IntegratorMax);
        // The factor 0.0125 is 1/80, which turns the clipped part of u back into an error. With e
        // = -1 and an integrator of 0, u is -80 and us is 0, so the sum is -1 + 1 = 0 and nothing
        // winds up. Unclipped, an error of 0.01 adds 1500 per run.
        integrator = clampIntegrator(integrator + (e + (us - u) * 0.0125f) * 6e7f * 0.0025f);
        unsaturatedOutput = u;
        // The controller works in squared speed, so 25 million becomes a request of 5000.
        speedRequest = std::sqrt(us);
    } else {
        if (integratorActive) {
            integratorActive = 0;
            // Undo the last update made before the measurement became invalid.
            integrator = integratorPreviousRun;
        }
        speedRequest = 0.0f;
    }
    publishedCount = settleCount;
}

void serviceModeInitialize(VentilationModel &m)
{
    // serviceBlowerKindFor does not return Left, so the first service run counts as the first of
    // its kind.
    m.serviceMode.kind = ServiceBlowerKind::Left;
}

void serviceModeEnter(VentilationModel &m)
{
    ServiceModeState &s = m.serviceMode;
    s.entered = 0;
    s.checkRequested = 0;
    s.outputFlag[0] = s.outputFlag[1] = s.outputFlag[2] = 0;
    s.staircaseOn = 0;
    s.blowerMode = ServiceBlowerModeChart{};
}

void serviceModeExit(VentilationModel &m)
{
    ServiceModeState &s = m.serviceMode;
    // Leaving the service state gives charging and the LEDs back.
    s.outputFlag[0] = s.outputFlag[1] = s.outputFlag[2] = 0;
    publishOutputFlags(m);
    s.checkRequested = 0;
    s.checkWasRequested = 0;
    s.checkReady = 0;
    s.checkDone = 0;
    s.startupCheck = PulsePairChart{};
    if (s.kind == ServiceBlowerKind::DiffPressure)
        s.diffPressure.release();
    s.kind = ServiceBlowerKind::Left;
}

void serviceModeDuring(VentilationModel &m)
{
    ServiceModeState &s = m.serviceMode;
    const SettingInputs &in = m.control.inputs;
    const SensorFrame &f = m.conversion.measured;

    if (!s.entered) {
        s.entered = 1;
        s.checkRequested = 0;
        s.outputFlag[0] = s.outputFlag[1] = s.outputFlag[2] = 0;
        s.staircaseOn = 0;
        s.blowerMode.mode = ServiceBlowerModeChart::ModeOff;
    } else {
        // Service set points arrive as the bits of a 32-bit float.
        float setPoint;
        // Copying the bits avoids a numeric conversion: 0x40A00000 becomes 5.0.
        std::memcpy(&setPoint, &in.commandArgument, sizeof setPoint);
        s.blowerMode.step(in.commandId, setPoint);
        const uint8_t on = in.commandArgument != 0 ? 1 : 0;
        switch (in.commandId) {
        case 27:
            // checkDone stays set until serviceModeExit, so the check runs to its end at most once
            // per stay.
            if (!s.checkDone)
                s.checkRequested = 1;
            break;
        case 29: s.outputFlag[0] = on; break;
        case 30: s.outputFlag[1] = on; break;
        case 31: s.staircaseOn = on; break;
        case 32: s.outputFlag[2] = on; break;
        default: break;
        }
    }

    if (s.checkRequested) {
        // A new request starts the chart from its initial state.
        if (!s.checkWasRequested)
            s.startupCheck = PulsePairChart{};
        s.startupCheck.step();
        s.checkReady = s.startupCheck.pulse ? 1 : 0;
        s.checkDone = s.startupCheck.done ? 1 : 0;
        // A finished check ends its request.
        if (s.checkDone)
            s.checkRequested = 0;
    }
    s.checkWasRequested = s.checkRequested;

    const uint8_t kind = serviceBlowerKindFor(s.blowerMode.mode);
    // Must come before s.kind is overwritten, because the old kind tells whether the controller
    // was in use.
    if (s.kind == ServiceBlowerKind::DiffPressure && kind != ServiceBlowerKind::DiffPressure)
        s.diffPressure.release();
    const bool firstOfKind = kind != s.kind;
    s.kind = kind;

    // Starting from zero keeps set values of the previous kind out of the request.
    ActuatorRequest r{};
    int32_t valve[2] = {0, 0};
    const bool stairs = s.staircaseOn != 0;
    float value = s.blowerMode.setValue;
    // Only the selected kind's staircase is stepped; the others keep their position until their
    // kind returns.
    switch (kind) {
    case ServiceBlowerKind::PressureStaircase: {
        // 10 is the index of the last entry in PressureSteps.
        const int level = s.staircasePressure.step(stairs, 10);
        value = stairs ? tableValue(PressureSteps, level) : value;
        r.controlType = 4;
        r.setValue3 = value;
        break;
    }
    case ServiceBlowerKind::OpenLoop:
        r.controlType = 1;
        r.setValue4 = value;
        break;
    case ServiceBlowerKind::DirectDrive:
        value = staircaseValue(s.staircaseDrive, stairs, DriveSteps, value);
        r.controlType = 2;
        r.setValue1 = value;
        break;
    case ServiceBlowerKind::Speed:
        value = staircaseValue(s.staircaseSpeed, stairs, SpeedSteps, value);
        r.controlType = 3;
        r.setValue2 = value;
        break;
    case ServiceBlowerKind::DiffPressure:
        s.diffPressure.run(value, f.diffPressure1, f.diffPressure1State,
                           s.blowerMode.setPointFlag != 0, firstOfKind);
        // The controller's result goes out as an ordinary speed request, the same control type as
        // the Speed kind.
        r.controlType = 3;
        r.setValue2 = s.diffPressure.speedRequest;
        valve[0] = s.diffPressure.valveRequest[0];
        valve[1] = s.diffPressure.valveRequest[1];
        break;
    case ServiceBlowerKind::Flow:
        value = staircaseValue(s.staircaseFlow, stairs, FlowSteps, value);
        r.controlType = 5;
        r.setValue5 = value;
        // Control type 5 also uses the third set value, which setFlowRequest fills with its
        // pressure limit.
        r.setValue3 = 50.0f;
        break;
    default:
        // Off leaves control type 0 and reports a set value of 0, whatever the last command
        // stored.
        value = 0.0f;
        break;
    }
    s.setValue = value;

    r.flag1 = r.flag2 = s.checkReady;
    r.flag3 = 0;
    m.control.actuatorRequest = r;
    m.control.valveRequest[0] = valve[0];
    m.control.valveRequest[1] = valve[1];
    publishOutputFlags(m);
}
