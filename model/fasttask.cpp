/*
 * Runs one 0.25 ms tick of the motor, drive and simulated breathing calculations. fastTaskStep
 * samples the zeroing and enable requests every tenth tick, limits the raw inputs, then runs
 * current zeroing, speed measurement, the drive loop and the lung model in that order. These
 * helpers leave unfiltered results in FastTaskState, which also carries their state from tick to
 * tick; the filter bank runs last, so that its outputs include the results of the same tick. The
 * closed drive loop and the lung model start afresh whenever they are switched on, through entry
 * markers kept in that state.
 */
#include "model/fasttask.h"

#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Both sets rest at x1 = 0 and x2 = u: the weights of x2 and u add up to 1 for the output and the
// next x2, and to 0 for the next x1. A changed set has to keep these sums, or the gain at rest is
// no longer 1 and x2 no longer a fitting substitute for a bad input.
const SecondOrderFilter::Coefficients SecondOrderFilter::Fast = {
    0.084516205f, 0.99154836f, 0.00845162f,  //
    0.69032407f,  -0.16903241f, 0.16903241f, //
    0.16903241f,  0.9830968f,  0.01690324f};
const SecondOrderFilter::Coefficients SecondOrderFilter::Slow = {
    0.023948051f, 0.9994013f,    0.0005987013f, //
    0.91584414f,  -0.047896102f, 0.047896102f,  //
    0.047896102f, 0.9988026f,    0.0011974026f};

float SecondOrderFilter::step(float u, const Coefficients &c)
{
    // A non-finite input would poison the states for good: the filter then
    // takes its resting value instead.
    if (!std::isfinite(u))
        u = x2;
    const float y = c.y1 * x1 + c.y2 * x2 + c.yu * u;
    // Both next states are computed from the old pair before either is stored; assigning x1
    // directly would feed the new value into the x2 row.
    const float n1 = c.a11 * x1 + c.a12 * x2 + c.a1u * u;
    const float n2 = c.a21 * x1 + c.a22 * x2 + c.a2u * u;
    x1 = n1;
    x2 = n2;
    return y;
}

namespace {

// A mean period as long as the window gives 840000000 / 8400000 = 100 rpm, the same value that
// serves as the floor of the irregularity quotient.
constexpr uint32_t TachoWindow = 8400000u;
constexpr uint32_t SpeedNumerator = 840000000u;
constexpr float SpeedLimit = 65000.0f;
// The three coefficients are first-order lag factors, 1 - exp(-0.25 ms / T), with T about 10 s
// here, 0.15 ms for the command filter and 10 ms for the blower lag. They hold for this tick
// length only.
constexpr float IrregularityCoefficient = 0.000024974346f;
constexpr float CommandFilterCoefficient = 0.8111244f;
constexpr float BlowerLagCoefficient = 0.024690092f;

float limit(float x, float lo, float hi)
{
    // NaN falls to the lower limit.
    if (!(x >= lo))
        return lo;
    return x > hi ? hi : x;
}

// Motor-current zeroing; returns the conditioned current.
float runZeroing(FastTaskState &f, float sample, bool request)
{
    MeanOffsetCheck &check = f.zeroCheck;
    // Taken before the check is stepped, so that the comparison after the branches sees the one
    // tick in which the averaging ends.
    const bool averaging = check.mode == OffsetCheckMode::Measuring;

    if (!f.zeroingActive) {
        f.zeroingActive = 1;
        f.zeroState = 2;
        if (request) {
            check.step(sample, 0);
            f.zeroState = 3;
            f.zeroingRequestState = ZeroingRequestState::Seen;
        } else {
            f.zeroingRequestState = ZeroingRequestState::Waiting;
        }
    } else if (f.zeroingRequestState == ZeroingRequestState::Waiting && request) {
        // A request that rises again while an average is still running continues that average
        // instead of starting another.
        f.zeroingRequestState = ZeroingRequestState::Seen;
        if (averaging) {
            check.step(sample, 2);
        } else {
            check.step(sample, 0);
            f.zeroState = 3;
        }
    } else if (averaging) {
        const bool fell = f.zeroingRequestState == ZeroingRequestState::Seen && !request;
        if (fell)
            f.zeroingRequestState = ZeroingRequestState::Waiting;
        // The tick in which the request falls passes 1 to the check instead of 2; a request starts
        // the check with 0.
        check.step(sample, fell ? 1 : 2);
    } else if (f.zeroingRequestState == ZeroingRequestState::Seen && !request) {
        f.zeroingRequestState = ZeroingRequestState::Waiting;
    }
    if (averaging && check.mode != OffsetCheckMode::Measuring) {
        // The new offset applies from this very sample on; until then the previous offset stays in
        // use, even while averaging.
        f.currentOffset = check.mean;
        f.zeroState = check.state;
    }

    const float raw = sample - f.currentOffset;
    const float current = limit(raw, -8.0f, 8.0f);
    // Written as a negated range test so that NaN counts as limited too. A limited current lowers
    // only the reported state, for example from 7 to 4; zeroState itself stays, and the report
    // recovers once the current is back within 8 either way.
    const bool limited = !(raw >= -8.0f && raw <= 8.0f);
    f.zeroStateReported = (limited && f.zeroState > 4) ? 4 : f.zeroState;
    return current;
}

void runSpeed(FastTaskState &f, const ModelInputs &in)
{
    if (!f.speedActive) {
        f.speedActive = 1;
        f.speedChart = BlowerSpeedChart::Stopped;
        f.blowerSpeed = 0.0f;
        f.speedLimited = 0;
    } else if (f.speedChart == BlowerSpeedChart::Stopped) {
        // This tick only changes the chart state; the speed stays 0 until the next tick evaluates
        // the periods. A running time exactly equal to the window causes no change in either
        // direction.
        if (in.tachoRunning < TachoWindow)
            f.speedChart = BlowerSpeedChart::Running;
    } else if (in.tachoRunning > TachoWindow) {
        f.speedChart = BlowerSpeedChart::Stopped;
        f.blowerSpeed = 0.0f;
        f.speedLimited = 0;
    } else {
        uint64_t sum = 0;
        uint32_t used = 0;
        // Adds up to six periods but stops once they fill the window, so a slow blower is averaged
        // over fewer. With periods of 3000000 the sum reaches 9000000 after three, and the mean
        // gives 280 rpm. At least one period is always taken, so used is not 0 in the division.
        while (used < 6 && sum < TachoWindow)
            sum += in.tachoPeriods[used++];
        const uint64_t mean = sum / used;
        // A mean period of 0 would divide by zero: it is the fastest
        // possible reading and counts as limited.
        if (mean == 0) {
            f.blowerSpeed = SpeedLimit;
            f.speedLimited = 1;
        } else {
            // Integer division drops the fraction before the limit is tested: a mean of 12923
            // gives 65000 and passes, 12922 gives 65005 and is limited.
            const uint64_t rpm = SpeedNumerator / mean;
            f.speedLimited = rpm > uint64_t(SpeedLimit) ? 1 : 0;
            f.blowerSpeed = f.speedLimited ? SpeedLimit : float(rpm);
        }
    }

    uint32_t delta = in.tachoTimestamp - f.lastTimestamp;
    // A timestamp that went backwards, by wrapping or restarting, counts as a single step instead
    // of a huge unsigned difference.
    if (in.tachoTimestamp < f.lastTimestamp)
        delta = 1;
    f.lastTimestamp = in.tachoTimestamp;
    // A minute has 240000 ticks of 0.25 ms, so x is the timestamp advance per blower revolution.
    // The floor of 100 rpm avoids dividing by zero at standstill.
    const float x = float(delta) * 240000.0f / std::max(f.blowerSpeed, 100.0f);
    if (f.irregularityReset) {
        f.irregularity = x;
        f.irregularityReset = 0;
    } else {
        f.irregularity = f.irregularity + IrregularityCoefficient * (x - f.irregularity);
    }

    if (f.irregularity > 0.5f)
        f.speedState = SensorGrade::Invalid;
    else if (f.speedLimited || f.blowerSpeed < 0.0f)
        f.speedState = SensorGrade::OutOfRange;
    else if (f.irregularity <= 0.1f)
        f.speedState = SensorGrade::Valid;
    else
        f.speedState = SensorGrade::Marked;
}

DriveLoopKind loopKindFor(int32_t driveMode)
{
    if (driveMode == 1)
        return DriveLoopKind::OpenLoop;
    if (driveMode >= 2 && driveMode <= 5)
        return DriveLoopKind::ClosedLoop;
    return DriveLoopKind::Off;
}

void runDriveLoop(FastTaskState &f, FastTaskSignals &out, const ControlToFast &ctl, float motorVoltage,
                  float bus)
{
    const DriveLoopKind kind = loopKindFor(ctl.driveMode);
    if (kind != DriveLoopKind::ClosedLoop) {
        if (f.loopKind == DriveLoopKind::ClosedLoop) {
            // Takes back the integrator's last update. Only this leaving tick clears the error
            // word, as nothing writes it while the loop stays open or off.
            f.integrator = f.integratorBefore;
            out.driveErrorWord = 0;
        }
        if (kind == DriveLoopKind::OpenLoop) {
            f.ratio = ctl.openLoopRatio;
            f.driveVoltage = bus * f.ratio;
        } else {
            f.ratio = 0.0f;
            f.driveVoltage = 0.0f;
        }
        f.loopKind = kind;
        return;
    }

    if (f.loopKind != DriveLoopKind::ClosedLoop) {
        // Entry into the closed loop clears what an earlier run left behind; the two markers let
        // the error history and the command filter start from their first values.
        f.stallWatch.reset();
        f.driveStall = 0;
        f.integrator = 0.0f;
        f.integratorBefore = 0.0f;
        f.commandDelay[0] = f.commandDelay[1] = f.commandDelay[2] = 0.0f;
        f.commandFilterReset = 1;
        f.firstClosedLoopTick = 1;
        f.loopKind = DriveLoopKind::ClosedLoop;
    }

    const float command = limit(ctl.driveVoltageCommand, 0.0f, 50.0f);
    const float e = command - motorVoltage;
    if (f.firstClosedLoopTick) {
        // With the previous error equal to the present one, the 0.3 term is 0 on the first tick
        // and entry causes no jump from it.
        f.previousError = e;
        f.firstClosedLoopTick = 0;
    }
    // Incremental and proportional error terms plus the integrator, on top of the command as
    // feedforward. On a first tick with command 20 and motor voltage 18, e = 2 and u = 0.5 + 20 =
    // 20.5; a bus of 24 then gives a ratio of about 0.854.
    const float u = 0.3f * (e - f.previousError) + 0.25f * e + f.integrator + command;
    f.ratio = std::min(std::max(u, 0.0f) / std::max(9.0f, bus), 10.0f);
    f.driveVoltage = bus * f.ratio;
    f.integratorBefore = f.integrator;
    // The factor 4 term acts when limiting made the drive voltage differ from u, and keeps the
    // integrator from winding up. With a bus of 6 and u = 18 the divisor is 9, the ratio 2 and the
    // drive voltage 12, so the term is 4 * -6 = -24 and, at e = 0, moves the integrator by -2.1
    // before its limit.
    f.integrator = limit(f.integrator + (e + 4.0f * (f.driveVoltage - u)) * 350.0f * 0.00025f, -2.0f,
                         2.0f);
    f.previousError = e;

    // Stall watch on the delayed and smoothed command.
    const float delayed = f.commandDelay[2];
    // Shifted from the oldest entry down, after the oldest is read: the watch compares the motor
    // voltage with the command of three ticks ago.
    f.commandDelay[2] = f.commandDelay[1];
    f.commandDelay[1] = f.commandDelay[0];
    f.commandDelay[0] = command;
    if (f.commandFilterReset) {
        f.commandFiltered = delayed;
        f.commandFilterReset = 0;
    } else {
        f.commandFiltered = f.commandFiltered + CommandFilterCoefficient * (delayed - f.commandFiltered);
    }
    const bool deviating = std::fabs(f.commandFiltered - motorVoltage) > 3.0f;
    f.driveStall = f.stallWatch.step(deviating, DebounceSet::Fast100ms) ? 1 : 0;
    out.driveErrorWord = f.driveStall ? (1u << 18) : 0u;
}

// Breathing circuit and lung of simulated ventilation, one tick.
void runLungModel(FastTaskState &f, const ControlToFast &ctl)
{
    if (!ctl.lungModelEnable) {
        // lungOut keeps its last values while the model is off, and the filter bank goes on
        // reading them. The cleared marker makes the next enabled tick start from zero pressures.
        f.lungEntered = 0;
        return;
    }
    if (!f.lungEntered) {
        f.lungEntered = 1;
        f.circuitPressure = 0.0f;
        f.limitedCommand = 0.0f;
        f.lungPressure = 0.0f;
        f.mouthPressure = 0.0f;
        f.pilotPressure = 0.0f;
        f.sensedPressure = 0.0f;
        f.blowerFilterReset = 1;
    }

    const uint32_t m1 = ctl.condition(0);
    const uint32_t m2 = ctl.condition(1);
    const uint32_t m3 = ctl.condition(2);
    // The 2.5 ms task hands these over limited already; limiting them again
    // keeps a bad value from dividing by zero or poisoning the states.
    const float r = limit(ctl.resistance, 1.0f, 200.0f);
    const float c = limit(ctl.elastance, 1.0f / 200.0f, 2.0f);
    const float a = limit(ctl.oxygenFlow, 0.0f, 20.0f);
    const float k0 = limit(ctl.leakConductance, 0.0f, 1.0f);
    const float p0 = std::isfinite(ctl.musclePressure) ? ctl.musclePressure : 0.0f;

    float &I = f.circuitPressure;
    float &V = f.lungPressure;
    float &P = f.mouthPressure;
    float &Lb = f.pilotPressure;

    const float D = m1 == 2 ? 1004.4f : 5.4f;
    // The circuit is also held at zero for one tick after condition 0 leaves 1, since the update
    // at the end of the previous tick may have moved I.
    if (m1 == 1 || f.m1WasOne)
        I = 0.0f;
    f.m1WasOne = m1 == 1 ? 1 : 0;

    float q = limit(ctl.blowerCommand, 0.0f, ctl.blowerCeiling);
    // The command may fall three times as fast as it rises: 0.045 against 0.015 per tick, or 180
    // against 60 per second.
    q = limit(q, f.limitedCommand - 0.045f, f.limitedCommand + 0.015f);
    f.limitedCommand = q;
    if (f.blowerFilterReset) {
        f.blowerPressure = q;
        f.blowerFilterReset = 0;
    } else {
        f.blowerPressure = f.blowerPressure + BlowerLagCoefficient * (q - f.blowerPressure);
    }
    const float s = f.blowerPressure;

    const float F = (s - I) / D;
    const float d = V - p0;
    const float k = k0 + (m2 == 1 ? 0.03f : 0.0f);
    const float G = m1 != 1 ? std::max(s, I) : 0.0f;

    float L;
    // Lb sets the opening threshold L of the outlet path: 2 holds the last value, 1 drops it to
    // zero, and otherwise it follows the blower or the circuit.
    if (m3 == 2) {
        L = 1.7f * Lb;
    } else if (m3 == 1) {
        Lb = 0.0f;
        L = 0.0f;
    } else {
        Lb = m1 == 2 ? s : I;
        L = 1.7f * Lb;
    }

    float Q;
    float A;
    // The four cases solve the flow balance at the mouth without iterating, choosing by the mouth
    // pressure of the previous tick. P > L opens an outlet of resistance 6, and G > P connects the
    // circuit. Here only the outlet is open: with L = 0, k = 0, r = 10 and d = 20, Q = -20 / 16 =
    // -1.25, the mouth is at 7.5, and 7.5 / 6 = 1.25 leaves through the outlet.
    if (P > L && G <= P) {
        const float g = 1.0f / 6.0f + k;
        A = 0.0f;
        Q = ((L / 6.0f) / g - d) / (1.0f / g + r);
    } else if (P > L) {
        Q = (I - d) / r;
        A = (I - L) / 6.0f + k * I + Q;
    } else if (P < G) {
        Q = (I - d) / r;
        A = k * I + Q;
    } else {
        // Neither path is open, so the lung loses flow only through the leak; with k = 0 the flow
        // is 0 and the mouth pressure equals d.
        A = 0.0f;
        Q = -(k * d) / (k * r + 1.0f);
    }

    const float mouth = r * Q + d;
    // Condition 1 reads as zero and 2 freezes the last sensed value; the mouth pressure used by
    // the model itself is not affected.
    if (m2 == 1)
        f.sensedPressure = 0.0f;
    else if (m2 != 2)
        f.sensedPressure = mouth;

    f.lungOut[0] = s;
    f.lungOut[1] = I;
    f.lungOut[2] = F;
    f.lungOut[3] = A;
    f.lungOut[4] = a / 60.0f;
    f.lungOut[5] = f.sensedPressure;

    // The states advance only after the outputs are copied, so lungOut holds the circuit pressure
    // the flows were computed from. An elastance of 0.05 and Q = 0.4 raise the lung pressure by
    // 0.25 * 0.05 * 0.4 = 0.005 per tick.
    I = I + (F + a / 60.0f - A) / 2.8f;
    V = V + 0.25f * c * Q;
    P = mouth;
}

} // namespace

void fastTaskStep(VentilationModel &m)
{
    FastTaskState &f = m.fast;
    FastTaskSignals &out = m.fastOut;
    const ModelInputs &in = m.inputs;
    const ControlToFast &ctl = m.toFast;

    uint16_t &tick10 = m.timing.counters[FastTick10];
    uint16_t &tick40 = m.timing.counters[FastTick40];
    tick10 = uint16_t(tick10 + 1 >= 10 ? 0 : tick10 + 1);
    tick40 = uint16_t(tick40 + 1 >= 40 ? 0 : tick40 + 1);
    // A counter at 1 marks the section: once every 10 ticks for 2.5 ms, once every 40 for 10 ms.
    const bool section2_5ms = tick10 == 1;
    const bool section10ms = tick40 == 1;

    if (section2_5ms) {
        f.zeroingRequestSample = ctl.zeroingRequest ? 1 : 0;
        f.enableBefore = f.enableSample;
        f.enableSample = ctl.driveOutputEnable ? 1 : 0;
    }

    const float motorVoltage = limit(in.motorVoltageRaw, 0.0f, 52.5f);
    // A non-finite sample must not reach the offset sum.
    const float currentSample = std::isfinite(in.motorCurrentRaw) ? in.motorCurrentRaw : 0.0f;
    const float current = runZeroing(f, currentSample, f.zeroingRequestSample != 0);
    const float bus = limit(in.busVoltageRaw, 0.0f, 82.5f);

    runSpeed(f, in);
    if (section2_5ms) {
        out.speedErrorWord1 = f.irregularity > 0.5f ? (1u << 23) : 0u;
        out.speedErrorWord2 = f.irregularity > 0.1f ? (1u << 14) : 0u;
        out.blowerSpeed = f.blowerSpeed;
        out.tachoIrregularity = f.irregularity;
        out.blowerSpeedState = f.speedState;
        out.zeroState = f.zeroStateReported;
    }
    if (section10ms)
        out.blowerSpeedStateSlow = f.speedState;

    runDriveLoop(f, out, ctl, motorVoltage, bus);
    // After the enable falls, the ratio output is set to zero once and then left alone until the
    // next enable.
    if (f.enableSample)
        m.outputs.driveRatioOut = f.ratio;
    else if (f.enableBefore) {
        m.outputs.driveRatioOut = 0.0f;
        f.enableBefore = 0;
    }

    runLungModel(f, ctl);

    using C = SecondOrderFilter;
    out.motorCurrent = f.fCurrent.step(current, C::Fast);
    out.motorVoltage = f.fVoltage.step(motorVoltage, C::Fast);
    out.busVoltage = f.fBus.step(bus, C::Fast);
    out.motorVoltage2 = f.fVoltage2.step(motorVoltage, C::Fast);
    out.busVoltage2 = f.fBus2.step(bus, C::Fast);
    out.driveVoltage = f.fDrive.step(f.driveVoltage, C::Fast);
    out.blowerPressureRise = f.fLung[0].step(f.lungOut[0], C::Fast);
    out.circuitPressure = f.fLung[1].step(f.lungOut[1], C::Fast);
    out.blowerFlow = f.fLung[2].step(f.lungOut[2], C::Fast);
    out.totalFlow = f.fLung[3].step(f.lungOut[3], C::Fast);
    out.oxygenFlow = f.fLung[4].step(f.lungOut[4], C::Fast);
    out.airwayPressure = f.fLung[5].step(f.lungOut[5], C::Fast);

    out.mainsSenseFiltered = f.fMains.step(in.mainsSense, C::Slow);
    out.supplyVoltage = f.fSupply.step(in.supplyVoltageRaw, C::Slow);
    out.auxSupply = f.fAux.step(in.auxVoltageRaw, C::Slow);
    out.motorPower = f.fPower.step(motorVoltage * current, C::Slow);
    out.blowerSpeedFiltered = f.fSpeed.step(f.blowerSpeed, C::Slow);
}
