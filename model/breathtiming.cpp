/*
 * Steps the breath timing as a state chart, one call per 2.5 ms run. From Off, breath type 1 or 2
 * leads through build-up and hold into Running, and type 4 leads to Manual. In Running, type 1
 * rewrites the spontaneous outputs in each run, while type 2 counts inspiration and expiration
 * down in turn. Outputs live in the chart's fields, so a branch that returns early keeps the last
 * values.
 */
#include "model/breathtiming.h"

#include <algorithm>

namespace {

constexpr float RunSeconds = 0.0025f;
const float DefaultParameters[BreathTimingParameterCount] = {0.0f, 0.0f, 0.05f, 0.0f, 5.0f, 0.0f};

// The cast drops fractions of a run: 1 s gives 400 runs, a time shorter than one run gives 0.
int32_t runsOf(float seconds) { return int32_t(seconds / RunSeconds); }

bool isCycleType(int32_t t) { return t == 1 || t == 2; }

} // namespace

void BreathTimingChart::copyParameters(const BreathTimingInputs &in)
{
    std::copy(in.parameters, in.parameters + BreathTimingParameterCount, parameters);
}

void BreathTimingChart::clearRequest()
{
    request = 0;
    pressureSet = 0.0f;
    furtherSet = 0.0f;
    extra[0] = extra[1] = extra[2] = 0.0f;
}

void BreathTimingChart::enterOff()
{
    state = Off;
    offFlag = 1;
    phaseKind = PhaseNone;
    timingState = 0;
    controlType = 1;
    clearRequest();
    tiOut = 0.0f;
    teOut = 0.0f;
    std::copy(DefaultParameters, DefaultParameters + BreathTimingParameterCount, parameters);
}

void BreathTimingChart::enterManual(const BreathTimingInputs &in)
{
    state = Manual;
    offFlag = 0;
    timingState = 4;
    phaseKind = PhaseExpiration;
    controlType = 4;
    clearRequest();
    manualFlag = 1;
    expirationLength = runsOf(in.te);
    expirationCounter = 0;
    inspirationCounter = 0;
    tiOut = in.ti;
    teOut = in.te;
    copyParameters(in);
}

void BreathTimingChart::enterStarting(const BreathTimingInputs &in)
{
    state = Starting;
    offFlag = 0;
    startSubstate = BuildUp;
    buildUpSubstate = 1;
    buildUpDone = 0;
    runTimer = 0;
    ramp = BreathTimingRampStart;
    phaseKind = PhaseNone;
    timingState = 0;
    controlType = 3;
    clearRequest();
    request = 2;
    furtherSet = 30.0f;
    pressureSet = std::max(5.0f, in.startPressure);
    tiOut = in.ti;
    teOut = in.te;
    copyParameters(in);
}

void BreathTimingChart::enter(const BreathTimingInputs &in)
{
    runTimer = 0;
    if (isCycleType(in.breathType))
        enterStarting(in);
    else if (in.breathType == 4)
        enterManual(in);
    else
        enterOff();
}

void BreathTimingChart::exit()
{
    runningSubstate = 0;
    if (state == Manual)
        manualFlag = 0;
}

void BreathTimingChart::startMandatoryInspiration(const BreathTimingInputs &in)
{
    timingState = 2;
    phaseKind = PhaseMandatory;
    teOut = in.te;
    expirationLength = runsOf(in.te);
    expirationCounter = 0;
    // The starting run is the first of the inspiration, hence the minus 1: a ti of 1 s sets 399,
    // 399 runs count it down and the next one switches to expiration, 400 runs in all.
    inspirationCounter = runsOf(in.ti) - 1;
    tiOut = in.ti;
    runningSubstate = Inspiration;
    copyParameters(in);
}

void BreathTimingChart::startSpontaneous(const BreathTimingInputs &in)
{
    runningSubstate = 0;
    phaseKind = PhaseExpiration;
    timingState = 1;
    tiOut = 0.0f;
    teOut = 60.0f;
    copyParameters(in);
}

// Takes ti and the parameters over only when an inspiration starts and te only when an expiration
// starts, so a changed setting leaves the phase in progress alone.
void BreathTimingChart::mandatoryCycle(const BreathTimingInputs &in)
{
    timingState = 2;
    if (runningSubstate == Expiration) {
        int32_t kind = PhaseNone;
        // The elapsed time is tested before the effort, so a breath that is due anyway counts as
        // mandatory. With an expiration of 800 runs and a triggerWindow of 0.25, an effort
        // triggers once fewer than 200 runs remain.
        if (expirationCounter <= 0)
            kind = PhaseMandatory;
        else if (in.effortDetected
                 && float(expirationLength) * in.triggerWindow > float(expirationCounter))
            kind = PhaseTriggered;
        else
            --expirationCounter;
        if (kind != PhaseNone) {
            phaseKind = kind;
            runningSubstate = Inspiration;
            inspirationCounter = runsOf(in.ti) - 1;
            tiOut = in.ti;
            copyParameters(in);
        }
        return;
    }
    if (inspirationCounter > 0 && !in.earlyEnd) {
        --inspirationCounter;
        return;
    }
    // The runs an early end or a trigger left over go into this expiration.
    phaseKind = PhaseExpiration;
    runningSubstate = Expiration;
    const int32_t f = runsOf(in.te);
    expirationLength = f;
    teOut = in.te;
    // Runs cut off by an early end are added in both branches; runs a trigger left in
    // expirationCounter are kept only when synchronised. With a te of 2 s and a trigger 150 runs
    // early, the counter becomes 150 + 0 + 799 = 949 instead of 799.
    if (in.synchronised)
        expirationCounter += inspirationCounter + f - 1;
    else
        expirationCounter = inspirationCounter + f - 1;
}

void BreathTimingChart::step(const BreathTimingInputs &in)
{
    if (state == NotEntered) {
        enter(in);
        return;
    }
    if (runTimer < UINT16_MAX)
        ++runTimer;

    switch (state) {
    case Off:
        // A valid breath type starts ventilation again.
        if (isCycleType(in.breathType) || in.breathType == 4)
            enter(in);
        return;
    case Manual:
        // ti, te and the parameters keep the values copied on entry for as long as manual lasts.
        if (in.breathType == 4)
            return;
        exit();
        enter(in);
        return;
    case Starting: {
        // Type 4 also goes to Off first; the next run then enters Manual from there.
        if (!isCycleType(in.breathType)) {
            enterOff();
            return;
        }
        timingState = 0;
        // Build-up ends when the falling ramp is clamped to 0, so it relies on a negative
        // increment; with zero or a positive one the chart would stay in build-up.
        ramp = std::min(3.0f, std::max(0.0f, ramp + in.buildUpIncrement));
        copyParameters(in);
        if (startSubstate == BuildUp) {
            if (ramp > 0.0f) {
                pressureSet = std::max(5.0f, in.startPressure);
                if (buildUpSubstate == 1 && in.event == -1 && runTimer > 1199) {
                    buildUpDone = 1;
                    buildUpSubstate = 2;
                }
                return;
            }
            startSubstate = Hold;
            buildUpDone = 0;
            ramp = 0.0f;
            phaseKind = PhaseNone;
            runTimer = 0;
            controlType = 2;
            clearRequest();
            request = 1;
            pressureSet = in.startPressure;
            return;
        }
        pressureSet = in.startPressure;
        // runTimer was cleared on entering the hold, so 400 stands for 1 s of hold.
        if (runTimer < 400)
            return;
        state = Running;
        controlType = 1;
        clearRequest();
        if (in.breathType == 2)
            startMandatoryInspiration(in);
        else
            startSpontaneous(in);
        return;
    }
    case Running:
        if (in.breathType == 4) {
            exit();
            enterManual(in);
            return;
        }
        if (!isCycleType(in.breathType)) {
            exit();
            enterOff();
            return;
        }
        if (in.breathType == 1) {
            startSpontaneous(in);
            return;
        }
        if (runningSubstate == 0) {
            // From spontaneous breathing: at once a mandatory inspiration.
            startMandatoryInspiration(in);
            return;
        }
        mandatoryCycle(in);
        return;
    default: enterOff(); return;
    }
}

// The run that first sees control type 3 only arms the watch and ignores its event. The two runs
// with event 0 need not be adjacent, as other events leave the progress as it is.
void ControlTypeWatch::step(int32_t controlType, int32_t event)
{
    if (controlType != 3) {
        state = 2;
        substate = 0;
        settled = 0;
        return;
    }
    if (state != 1) {
        state = 1;
        substate = 2;
        settled = 0;
        return;
    }
    if (event != 0)
        return;
    if (substate == 2)
        substate = 1;
    else
        settled = 1;
}

void SpontaneousEffortTiming::step(float spontaneousRate, float amplitude)
{
    // A new amplitude alone leaves the slopes as they are; it is taken in with the next change of
    // rate.
    if (computed && spontaneousRate == rate)
        return;
    computed = 1;
    rate = spontaneousRate;
    // A rate of zero or less means no own breathing rather than an
    // infinite period.
    period = spontaneousRate > 0.0f ? 24000.0f / spontaneousRate : 0.0f;
    // 24000 runs make one minute, so a rate of 15 gives a period of 1600 runs, an effort of 640, a
    // rise of 256 and a fall of 128.
    effort = 0.4f * period;
    rise = 0.4f * effort;
    fall = 0.2f * effort;
    riseSlope = rise > 0.0f ? amplitude / rise : 0.0f;
    fallSlope = fall > 0.0f ? amplitude / fall : 0.0f;
}
