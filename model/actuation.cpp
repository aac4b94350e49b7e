/*
 * Turns the controller's outputs and the sensor frame into a blower pressure request, once per
 * run. In ventilation, a mode chart picks a code, the code picks a path, and the path's control
 * law computes the set value; detectors for settled tracking, falling pressure and undershoot
 * adjust that law on the way. The charts and filters keep their state in VentActuationState and
 * advance by one run per call, so their order within a run matters. The set value is kept for the
 * next run, where it decides whether the integrators may move. With a simulated frame, a much
 * simpler formula gives the blower command instead and the request is cleared except for its flag.
 */
#include "model/actuation.h"

#include "model/blocks_lookup.h"
#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Share of the remaining distance a first-order filter covers in one run, so the filters' speed
// depends on how often the step is called.
constexpr float PressureLag = 0.11750311f;
constexpr float AirwayLag = 0.07995558f;
constexpr float SlowLag = 0.048770547f;

float clampf(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

// Boost gain over the target: the lower the target, the more boost.
float boostGain(float target)
{
    // Negative on purpose: the filtered rate it multiplies in PeepBoost::step is never above zero,
    // so the product becomes a positive boost.
    static const float bp[] = {0.0f, 20.0f, 60.0f};
    static const float table[] = {-30.0f, -10.0f, -10.0f};
    return lookup1d(target, bp, table, 2);
}

// Holding controller gain over its target.
float holdingGain(float target)
{
    // holding() divides by this gain to undo it, so no entry may be zero.
    static const float bp[] = {0.0f, 5.0f, 60.0f};
    static const float table[] = {1.0f, 0.6f, 0.6f};
    return lookup1d(target, bp, table, 2);
}

void runTrend(VentActuationState &v, const SensorFrame &f)
{
    v.trend.step(v.error, v.event, v.arming, f.totalFlow.bodyFlow, f.totalFlow.state,
                 f.estimatedPressureState, f.airwayPressureState);
    v.code = v.trend.output;
}

// Modes other than 1 keep the code set here until the mode changes. Mode 1 only starts with code
// 2; from the next run on the trend's output replaces it.
void enterChart(VentActuationState &v, int32_t mode)
{
    v.chartMode = mode;
    switch (mode) {
    case 1:
        v.code = 2;
        v.inspiration = 0;
        v.arming = 1;
        v.trend.enter();
        break;
    case 2: v.code = 3; break;
    case 3: v.code = 4; break;
    default: v.code = 0; break;
    }
}

// A run that enters or changes a mode returns early without stepping the trend. On a change of
// phase the trend is stepped twice: once with the event set, then again at the end with event -1.
void modeChart(VentActuationState &v, int32_t mode, int32_t phase, const SensorFrame &f)
{
    if (!v.chartEntered) {
        v.chartEntered = 1;
        enterChart(v, mode);
        return;
    }
    if (mode != v.chartMode) {
        if (v.chartMode == 1) {
            v.trend.leave();
            v.inspiration = 0;
            v.inspirationFlag = 0;
        }
        enterChart(v, mode);
        return;
    }
    if (mode != 1)
        return;
    if (!v.inspiration) {
        if (phase == 3 || phase == 4 || phase == 5) {
            v.event = 1;
            runTrend(v, f);
            // Cleared only after the event step, so the trend still sees whether it was armed when
            // inspiration began.
            v.arming = 0;
            v.inspiration = 1;
            v.inspirationFlag = 1;
            v.event = -1;
        } else if (v.arming == 2 && v.runs > 199) {
            // runs is zeroed at the switch to expiration and counted up before this chart, so
            // rearming comes on the 200th run after the switch. An inspiration that starts sooner
            // is seen with arming still at 2.
            v.arming = 1;
        }
    } else if (phase == 1) {
        v.event = 0;
        runTrend(v, f);
        v.inspirationFlag = 0;
        v.inspiration = 0;
        v.arming = 2;
        v.runs = 0;
        v.event = -1;
    }
    runTrend(v, f);
}

// Compares the estimated pressure with the set value of the previous run, as this run's is not
// computed yet. One close run leads to settling and 20 more in a row to tracking; a single
// deviating run drops back at once. The integrators of both pressure paths move only while
// tracking is set.
void trackingChart(VentActuationState &v, const SensorFrame &f)
{
    if (v.trackingCounter < 31)
        ++v.trackingCounter;
    if (v.trackingState == 0) {
        v.trackingState = 1;
        return;
    }
    const float delta = std::fabs(v.previousSetValue - f.estimatedPressure);
    const bool close = delta < 1.5f && f.estimatedPressureState > 5;
    switch (v.trackingState) {
    case 1:
        if (close) {
            v.trackingState = 3;
            v.trackingCounter = 0;
        }
        break;
    case 3:
        if (!close)
            v.trackingState = 1;
        else if (v.trackingCounter > 19) {
            v.trackingState = 2;
            v.tracking = 1;
        }
        break;
    default:
        if (!close) {
            v.trackingState = 1;
            v.tracking = 0;
        }
        break;
    }
}

void fallingDetector(FallingPressureDetector &d, bool expiring, const SensorFrame &f)
{
    // Written as a negated less-than so that a NaN in either pressure also resets the detector.
    if (!expiring || !(f.estimatedPressure < 0.5f * f.airwayPressure)) {
        d.reset();
        return;
    }
    if (!d.running) {
        d.running = 1;
        // Both lags start at the present pressure, so the first run shows no false fall.
        d.f1 = f.airwayPressure;
        d.f2 = f.airwayPressure;
        d.d = 0.0f;
    } else {
        d.f1 += AirwayLag * (f.airwayPressure - d.f1);
        const float before = d.f2;
        d.f2 += AirwayLag * (d.f1 - d.f2);
        d.d = d.f2 - before;
    }
    d.falling = d.d < -0.02f ? 1 : 0;
}

void compensationChart(VentActuationState &v, bool expiring, int32_t phase, float t)
{
    ExpiratoryCompensation &c = v.compensation;
    if (c.k < 255)
        ++c.k;
    if (c.q < 1023)
        ++c.q;
    const float pf = v.pf;
    if (c.state == ExpiratoryCompensation::Idle) {
        if (phase != 0) {
            c.state = ExpiratoryCompensation::Waiting;
            c.learned = 0.0f;
            c.offset = 0.0f;
        }
        return;
    }
    if (phase == 0) {
        c.state = ExpiratoryCompensation::Idle;
        c.learned = 0.0f;
        c.offset = 0.0f;
        return;
    }
    if (c.state == ExpiratoryCompensation::Waiting) {
        if (expiring) {
            c.state = ExpiratoryCompensation::Early;
            // Stays in place if the expiration never reaches Tracking; learn() then lowers the
            // learned value by 0.3 instead of raising it.
            c.undershoot = -3.0f;
            c.q = 0;
            c.k = 0;
            c.applied = 0;
        }
        return;
    }
    // Reached from Early, Tracking and Done alike, so an expiration that was started is learned
    // from once, when it ends.
    if (!expiring) {
        if (c.state == ExpiratoryCompensation::Tracking)
            c.undershoot = c.minTarget - c.minPressure;
        c.learn();
        return;
    }
    switch (c.state) {
    case ExpiratoryCompensation::Early:
        if (c.q > 599) {
            c.state = ExpiratoryCompensation::Done;
            c.offset = 0.0f;
        } else if (!c.applied && v.detector.falling && c.k > 19) {
            // The offset learned in earlier expirations is applied once per expiration, when the
            // pressure is falling and at least 20 runs have passed.
            c.applied = 1;
            c.offset = c.learned;
        } else if (c.applied && t + c.offset + 2.0f > pf) {
            c.state = ExpiratoryCompensation::Tracking;
            c.minTarget = t;
            c.minPressure = pf;
            c.k = 0;
        }
        break;
    case ExpiratoryCompensation::Tracking:
        c.minTarget = std::min(c.minTarget, t);
        c.minPressure = std::min(c.minPressure, pf);
        // The undershoot is over when the pressure has turned up by more than 0.1 from its lowest
        // value while still below the offset target; otherwise tracking stops after 200 runs.
        if ((pf > c.minPressure + 0.1f && t + c.offset > pf) || c.k > 199) {
            c.state = ExpiratoryCompensation::Done;
            c.undershoot = c.minTarget - c.minPressure;
            c.offset = 0.0f;
        }
        break;
    default: break;
    }
}

// Two lags in series on the error; returns the increment of the second.
float errorFilters(PathController &c, float e, float a1, float a2)
{
    // Starting both lags at the current error returns a zero increment, so a path change causes no
    // derivative kick.
    if (c.restart) {
        c.restart = 0;
        c.e1 = e;
        c.e2 = e;
        return 0.0f;
    }
    c.e1 += a1 * (e - c.e1);
    const float before = c.e2;
    c.e2 += a2 * (c.e1 - c.e2);
    return c.e2 - before;
}

float pressurising(VentActuationState &v, const SensorFrame &f, float r, float a)
{
    PathController &c = v.pressurising;
    const SensorState pdState = f.pressureDropState;
    const float pd = (pdState == 4 || pdState == 6 || pdState == 7) ? f.pressureDrop : 1.0f;
    float delta = 0.0f;
    // Must be read before errorFilters, which clears the flag.
    if (c.restart) {
        c.targetFilter = a;
    } else {
        const float before = c.targetFilter;
        c.targetFilter += 0.39346933f * (a - c.targetFilter);
        delta = c.targetFilter - before;
    }
    const float ff = a + 5.0f * delta + 0.8f * pd;
    const float d = errorFilters(c, a - f.airwayPressure, AirwayLag, PressureLag);
    c.integrator = clampf(c.integrator, -10.0f, 10.0f);
    const float y = 0.3f * d + 0.22f * c.e1 + c.integrator;
    const float u = clampf(y, -100.0f, 100.0f) + ff;
    // Keeps the set value near the reference: with r = 15 and pd = 1 the margin is 2 and the range
    // 13 to 18; with r = 30 the margin is 3 and the range 27 to 34.
    const float margin = std::max(0.1f * r, 2.0f);
    const float upper = r + margin + pd;
    const float s = u > upper ? upper : std::max(u, std::max(r - margin, 0.0f));
    if (v.tracking) {
        c.integratorBefore = c.integrator;
        // When no limit acts, s - ff - y is zero and the filtered error alone is integrated. When
        // s is limited, the difference pulls the integrator back so it does not wind up. 4.5454545
        // is 1 / 0.22, the inverse of the gain on e1, and must change with it.
        c.integrator = clampf(c.integrator + (c.e1 + (s - ff - y) * 4.5454545f) * 10.0f * 0.0025f,
                              -10.0f, 10.0f);
    }
    return s;
}

float holding(VentActuationState &v, const SensorFrame &f, float r, float target)
{
    PathController &c = v.holding;
    const float d = errorFilters(c, target - f.airwayPressure, SlowLag, 0.22119921f);
    c.integrator = clampf(c.integrator, -15.0f, 15.0f);
    const float y = d + 0.35f * c.e1 + c.integrator;
    const float u = clampf(y, -100.0f, 100.0f) + target;
    const float g = holdingGain(target);
    // Stops the request from collapsing while the airway is still full: with r = 5 and an airway
    // pressure of 20 it is at least 5.4, while the cap r + 3 holds it to 8 even with boost.
    const float floor = 0.47f * std::max(r, f.airwayPressure) - 4.0f;
    const float s = std::min(r + 3.0f,
                             std::max(std::max(floor, g * u), 0.0f) + v.peepBoost.boost);
    if (v.tracking) {
        c.integratorBefore = c.integrator;
        // Same anti-windup as in pressurising; s is divided by g first to bring it back to the
        // scale of y, and 2.857143 is 1 / 0.35.
        c.integrator = clampf(c.integrator + (c.e1 + (s / g - target - y) * 2.857143f) * 6.0f * 0.0025f,
                              -15.0f, 15.0f);
    }
    return s;
}

// Null for paths without filters or integrator, which selectPath has to allow for.
PathController *pathController(VentActuationState &v, uint8_t path)
{
    if (path == ActuationPath::Pressurising)
        return &v.pressurising;
    if (path == ActuationPath::Holding)
        return &v.holding;
    return nullptr;
}

// Codes and paths are numbered differently: code 2 is path 0 and code 1 is path 2. An unlisted
// code switches to Off.
uint8_t pathFor(int32_t code)
{
    switch (code) {
    case 2: return ActuationPath::Pressurising;
    case 1: return ActuationPath::Holding;
    case 4: return ActuationPath::Limited;
    case 3: return ActuationPath::Flow;
    default: return ActuationPath::Off;
    }
}

// Does nothing while the path stays the same, so filters and integrator carry on from run to run.
void selectPath(VentActuationState &v, uint8_t next)
{
    if (next == v.path)
        return;
    if (PathController *old = pathController(v, v.path))
        old->integrator = old->integratorBefore;
    v.path = next;
    if (PathController *now = pathController(v, next)) {
        now->integrator = 0.0f;
        now->integratorBefore = 0.0f;
        now->restart = 1;
    }
}

} // namespace

void ExpiratoryCompensation::learn()
{
    ExpiratoryCompensation &c = *this;
    // An undershoot of 0.1 leaves the learned value as it is, 1.1 adds 0.7, and the preset -3
    // would take off 2.17 but is held to 0.3.
    c.learned = clampf(c.learned + std::max((c.undershoot - 0.1f) * 0.7f, -0.3f), 0.0f, 3.5f);
    c.offset = 0.0f;
    c.state = ExpiratoryCompensation::Waiting;
}

void PeepBoost::step(bool expiring, float t, float airway)
{
    PeepBoost &p = *this;
    if (!expiring) {
        p.reset();
        return;
    }
    const float g = boostGain(t);
    float h = 0.0f;
    if (!p.running) {
        p.running = 1;
        p.budget = 210.0f;
        p.pressureFilter = airway;
        p.rateFilter = clampf(0.0375f, -1.25f, 0.0f);
    } else {
        const float before = p.pressureFilter;
        p.pressureFilter += AirwayLag * (airway - p.pressureFilter);
        h = p.pressureFilter - before;
        // Only a fall faster than 0.0375 per run counts; slower falls and rises are clamped to
        // zero and let the boost fade.
        p.rateFilter += SlowLag * (clampf(h + 0.0375f, -1.25f, 0.0f) - p.rateFilter);
    }
    p.boost = std::min(clampf(g * p.rateFilter, 0.0f, 1.5f), p.budget);
    // At the full boost of 1.5 the net drain is 1.395 per run, so a full budget lasts about 150
    // runs. Leaving expiration resets it.
    p.budget = clampf(p.budget - p.boost + 0.105f, 0.0f, 210.0f);
}

void ventActuationStep(VentilationModel &m)
{
    VentActuationState &v = m.actuation.vent;
    const SensorFrame &f = m.control.frame;
    const ControllerOutputRecord &c = m.ventController.outputs;
    const float r = c.referencePressure;

    // Starting at the measured pressure keeps the first error free of a climb from zero.
    if (!v.entered)
        v.filteredPressure = f.airwayPressure;
    else
        v.filteredPressure += PressureLag * (f.airwayPressure - v.filteredPressure);
    v.error = r - v.filteredPressure;
    v.event = -1;
    // Held at the maximum, since a wrap to zero would make a long expiration look freshly started.
    if (v.runs < 0xFFFFFFFFu)
        ++v.runs;

    modeChart(v, c.controlMode, c.ventilationPhase, f);

    // Uses the flag modeChart has just set. In expiration with r = 10, pressurising aims at a =
    // 9.5 and holding at t = 10; in inspiration they are 10 and 10.5.
    const float a = v.inspirationFlag ? r : r - 0.5f;
    const float t = a + 0.5f;

    trackingChart(v, f);

    const bool expiring = f.airwayPressureState > 4 && f.estimatedPressureState > 4
                          && m.breathMonitor.record.breathState == BreathState::Waiting
                          && c.ventilationPhase == 1 && t > 0.5f;
    // Runs before compensationChart, which reads the falling flag of the same run.
    fallingDetector(v.detector, expiring, f);

    if (!v.pfRunning) {
        v.pfRunning = 1;
        v.pf = f.airwayPressure;
    } else {
        v.pf += AirwayLag * (f.airwayPressure - v.pf);
    }
    if (!v.entered)
        v.compensation.state = c.ventilationPhase != 0 ? ExpiratoryCompensation::Waiting
                                                       : ExpiratoryCompensation::Idle;
    else
        compensationChart(v, expiring, c.ventilationPhase, t);
    const float holdTarget = t + v.compensation.offset;

    v.peepBoost.step(expiring, t, f.airwayPressure);

    ActuatorRequest &q = m.control.actuatorRequest;
    // Fields the chosen path does not set must read as zero, not as the last run's values.
    std::memset(&q, 0, sizeof q);
    q.flag3 = uint8_t(c.flag & 0xFF);
    q.controlType = 4;
    // Comes before the switch so that a newly chosen path sees its restart flag.
    selectPath(v, pathFor(v.code));
    switch (v.path) {
    case ActuationPath::Pressurising: q.setValue3 = pressurising(v, f, r, a); break;
    case ActuationPath::Holding: q.setValue3 = holding(v, f, r, holdTarget); break;
    case ActuationPath::Limited:
        q.setValue3 = f.airwayPressureState >= 6
                          ? std::max(0.8f * std::min(c.pressureLimit, f.airwayPressure), 0.0f)
                          : 0.0f;
        break;
    case ActuationPath::Flow:
        q.controlType = 5;
        q.setValue5 = c.flowValue;
        q.setValue3 = c.pressureLimit;
        break;
    default: q.setValue3 = -1.0f; break;
    }
    v.previousSetValue = q.setValue3;
    v.entered = 1;

    v.status.word[0] = 0;
    v.status.word[1] = v.trend.invalid ? 2u : 0u;
    v.status.word[2] = 0;
}

namespace {

void leaveVentilation(VentActuationState &v)
{
    // Everything restarts on the next entry; only the path is remembered as
    // none, so the first path then restarts its filters.
    v = VentActuationState{};
    v.path = ActuationPath::None;
}

} // namespace

float simulatedBlowerCommand(const ControllerOutputRecord &c, float airwayPressure,
                             float totalBodyFlow, uint8_t &law)
{
    // Remains zero for modes other than 1 and 3.
    float command = 0.0f;
    if (c.controlMode == 1) {
        law = BlowerLaw::Pressure;
        const float r = c.referencePressure;
        // With r = 20, airway 18 and a flow of 30 l/min this gives 3 + 2.7 + 20 = 25.7; in phase 1
        // the last term shrinks to about 11.8 and the sum to 17.5.
        command = (r - airwayPressure) * 1.5f + totalBodyFlow / 60.0f * 5.4f
                  + r * (c.ventilationPhase == 1 ? 0.5882353f : 1.0f);
    } else if (c.controlMode == 3) {
        law = BlowerLaw::Limited;
        command = 0.8f * std::min(c.pressureLimit, airwayPressure);
    } else {
        law = BlowerLaw::None;
    }
    return std::min(std::max(command, 0.0f), 60.0f);
}

// The simulated branch comes last because it overwrites the request ventActuationStep may just
// have filled. Both the ventilation state and the simulated outputs are reset once, on the first
// run after their mode ends.
void actuationStep(VentilationModel &m)
{
    ActuationState &s = m.actuation;
    if (m.control.ventilationActive)
        ventActuationStep(m);
    else if (s.vent.entered)
        leaveVentilation(s.vent);

    if (!m.control.simFrameInUse) {
        if (s.simActive) {
            s.simActive = 0;
            s.law = BlowerLaw::Inactive;
            s.blowerCommand = 0.0f;
        }
        return;
    }
    s.simActive = 1;
    const SensorFrame &f = m.control.frame;
    const ControllerOutputRecord &c = m.ventController.outputs;
    s.blowerCommand = simulatedBlowerCommand(c, f.airwayPressure, f.totalFlow.bodyFlow, s.law);
    // The actuator request carries only the controller's flag in this mode.
    std::memset(&m.control.actuatorRequest, 0, sizeof m.control.actuatorRequest);
    m.control.actuatorRequest.flag3 = uint8_t(c.flag & 0xFF);
}

void actuationInitialize(VentilationModel &m)
{
    // Zero would mean BlowerLaw::Pressure, so the inactive state has to be set explicitly.
    m.actuation.law = BlowerLaw::Inactive;
}
