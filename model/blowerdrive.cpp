/*
 * Computes the blower's drive voltage every 2.5 ms from the requested control type. The speed or
 * pressure controller first writes a power demand; flow control sits in front of the pressure
 * controller and supplies its set value. The motor model then adds the shaft load, turns the sum
 * into a voltage and stores the electrical power that results. The controllers read that power on
 * the next run to correct their integrators, so the order of the two stages matters. Without a
 * valid blower speed the motor model is bypassed.
 */
#include "model/blowerdrive.h"

#include "model/blocks_lookup.h"
#include "model/model.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float RunSeconds = 0.0025f;
constexpr float MaxSpeed = 48989.793f;

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// At 2.5 ms per run these are 10 s for speed and 1 s for pressure, both to set and to release.
constexpr DebounceParams SpeedFailureDebounce = symmetricDebounce(4000);
constexpr DebounceParams PressureFailureDebounce = symmetricDebounce(400);

const float VapourBp[23] = {-35, -30, -25, -20, -15, -10, -5, 0,  5,  10, 15, 20,
                            25,  30,  35,  40,  45,  50,  55, 60, 65, 70, 75};
const float VapourPa[23] = {20,    31,    51,    81,    125,   191,   286,   421,
                            611,   872,   1228,  1705,  2339,  3169,  4245,  5626,
                            7381,  9590,  12345, 15761, 19946, 25041, 31201};
const float GainSpeedBp[4] = {0, 1000, 5000, 50000};
const float GainSpeed[4] = {0, 0, 1, 1};
const float GainCurrentBp[4] = {0, 6, 7, 8};
const float GainCurrent[4] = {1, 1, 0, 0};
const float GainChangeBp[3] = {0, 0.5f, 1};
const float GainChange[3] = {1, 0, 0};
// Power the bus takes back at most while the drive brakes the blower, W,
// by bus voltage.
const float BrakingBp[3] = {0, 10, 15};
// At 12.5 V, for example, the limit is 25 W.
const float BrakingPower[3] = {10, 10, 40};

float airDensity(const SensorFrame &f)
{
    // The clamps matter because pressureControl uses the density for its ramp even when the sensor
    // states are poor. Pressure is converted from mbar to Pa, and the vapour share is taken at
    // half of es.
    const float t = clampf(f.temperature1, -25.0f, 70.0f);
    const float es = lookup1d(t, VapourBp, VapourPa, 22);
    const float p = clampf(f.ambientPressure, 500.0f, 1500.0f) * 100.0f;
    return p / ((t + 273.15f) * 287.12f / (1.0f - 0.5f * es / p * 0.3778818f));
}

// Shaft power of the blower. Stand-in: the blower's measured characteristic
// (25 speeds x 14 flows) is not at hand, so this formula only keeps its
// known corners: 0 at standstill, 57.85 W at full speed and 163 l/min,
// rising with speed (cubic, as a fan's) and with flow. Replace it by the
// measured table when that is available.
float shaftPower(float flow, float speed)
{
    const float n = clampf(speed / MaxSpeed, 0.0f, 1.0f);
    const float q = clampf(flow / 163.0f, 0.0f, 1.0f);
    return 57.85f * n * n * n * (0.35f + 0.65f * q);
}

void speedControl(BlowerDriveState &s, const SensorFrame &f, float setSpeed, bool entering)
{
    // Presetting both filters avoids a false error on entry. Set and measured speed then pass
    // through the same 20 ms lag, so the filtering itself adds no difference between them.
    if (entering || !s.speedStarted) {
        s.setSpeedFiltered = setSpeed;
        s.speedFiltered = f.blowerSpeed;
        s.speedStarted = 1;
    } else {
        s.setSpeedFiltered += 0.11750311f * (setSpeed - s.setSpeedFiltered);
        s.speedFiltered += 0.11750311f * (f.blowerSpeed - s.speedFiltered);
    }
    const float e = (s.setSpeedFiltered - s.speedFiltered) / 60.0f;
    const bool failing = std::fabs(s.setSpeedFiltered - s.speedFiltered) > 100.0f;
    if (s.speedFailure.step(failing, SpeedFailureDebounce))
        s.flagWord[1] |= 1u << 15;
    if (f.blowerSpeedState < 6)
        s.flagWord[0] |= 1u << 24;
    const float y = (e - s.speedErrorPrevious) * 0.06f + e * 0.008f + s.speedIntegrator;
    // The floor of 10 revolutions per second keeps the later division by rps finite and leaves a
    // stopped blower up to 5 W to start with.
    const float rps = std::max(f.blowerSpeed, 600.0f) / 60.0f;
    s.controllerOutput = clampf(y, -0.5f, 0.5f) * rps;
    // Integration pauses while the error exceeds 5000 rpm or the speed is not valid. The
    // drivePower term compares the previous run's electrical power with the demand y and pulls the
    // integrator towards what the motor received.
    if (std::fabs(s.setSpeedFiltered - s.speedFiltered) <= 5000.0f && f.blowerSpeedState > 5)
        s.speedIntegrator = clampf(
            s.speedIntegrator + ((s.drivePower / rps - y) * 125.0f + e) * 0.03f * RunSeconds, -0.2f,
            0.2f);
    s.speedErrorPrevious = e;
}

void pressureControl(BlowerDriveState &s, const SensorFrame &f, float set)
{
    const float rho = airDensity(f);
    // The upward ramp depends on air density: 1.2 gives 78 per second, or 0.195 per run. Downward
    // the set value may move 0.45 per run, which is 180 per second.
    const float rate = clampf(80.0f * rho - 18.0f, 35.0f, 80.0f);
    float target = std::min(set, s.pressureSet + rate * RunSeconds);
    target = std::max(target, s.pressureSet - 0.45f);
    s.pressureSet = clampf(target, -1.0f, 80.0f);

    const float e = s.pressureSet - f.estimatedPressure;
    if (s.pressureFailure.step(std::fabs(e) > 3.0f, PressureFailureDebounce))
        s.flagWord[2] |= 1u << 8;
    if (f.estimatedPressureState < 6 || f.blowerSpeedState < 6)
        s.flagWord[1] |= 1u << 2;
    const float v = (e - s.pressureErrorPrevious) * 150.0f + e * 60.0f + s.pressureIntegrator;
    const bool densityValid = f.ambientPressureState >= 6 && f.temperature1State >= 6;
    // k is 1 at a density of 1.12, so thinner air gets more power for the same v. The integrator
    // term below multiplies drivePower by k to bring it back to the scale of v.
    const float k = densityValid ? 0.89285713f * rho : 1.0f;
    if (s.pressureSet >= 0.0f) {
        s.controllerOutput = clampf(v, -300.0f, 300.0f) / k;
        s.pressureIntegrator = clampf(
            s.pressureIntegrator + (e + (k * s.drivePower - v) / 60.0f) * 3000.0f * RunSeconds,
            -15.0f, 15.0f);
    } else {
        // A negative set value asks for full braking and leaves the integrator as it was.
        s.controllerOutput = -300.0f / k;
    }
    s.pressureErrorPrevious = e;
}

float flowControl(BlowerDriveState &s, const SensorFrame &f, const ActuatorRequest &r)
{
    // With an unusable pressure or flow the last pressure set value is held, and filters and
    // integrator stand still.
    if (f.airwayPressureState <= 3 || f.totalFlow.state <= 3) {
        s.flagWord[2] |= 1u << 4;
        return s.flowPressureSet;
    }
    if (!s.flowStarted) {
        s.flowPressureFiltered = f.airwayPressure;
        s.flowStarted = 1;
    } else {
        s.flowPressureFiltered += 0.07995558f * (f.airwayPressure - s.flowPressureFiltered);
    }
    // Most of the pressure comes from this feedforward of the airway pressure, so the flow
    // controller only has to add the remainder, at most 10 either way.
    const float ff = 0.9f * s.flowPressureFiltered;
    s.flowSet += clampf(r.setValue5 - s.flowSet, -0.25f, 0.25f);
    const float e = s.flowSet - f.totalFlow.bodyFlow;
    s.flowErrorFiltered += 0.012422204f * (e - s.flowErrorFiltered);
    const float u = clampf((s.flowErrorFiltered - s.flowErrorPrevious) * 4.0f
                               + s.flowErrorFiltered * 0.35f + s.flowIntegrator,
                           -10.0f, 10.0f);
    s.flowErrorPrevious = s.flowErrorFiltered;
    s.flowPressureSet = clampf(u + ff, -5.0f, r.setValue3);
    // The bracket differs from the plain error only while the limits above cut u + ff. If
    // setValue3 cuts off 2, it subtracts 2 * 2.857 = 5.7 from the error, which stops the
    // integrator from winding up.
    s.flowIntegrator = clampf(
        s.flowIntegrator + (s.flowErrorFiltered + (s.flowPressureSet - ff - u) * 2.857143f) * 1.5f
                               * RunSeconds,
        -10.0f, 10.0f);
    return s.flowPressureSet;
}

void motorModel(BlowerDriveState &s, const SensorFrame &f)
{
    const bool tempValid = f.temperature2State >= 2;
    const float r = tempValid ? 0.64f * (1.0f + 0.00393f * (f.temperature2 - 10.0f)) : 0.64f;
    float ke = 0.00059031876f;
    if (tempValid)
        ke *= 1.0f - 0.0011f * (f.temperature2 - 20.0f);
    const float speed = f.blowerSpeed;

    const float change = f.motorCurrent - s.currentPrevious;
    s.currentPrevious = f.motorCurrent;
    s.currentChangeFiltered += 0.11750311f * (change - s.currentChangeFiltered);
    // The EMF factor is learned only while the motor turns, draws moderate current and runs
    // steadily. 3000 rpm and 6.5 A at constant current give 0.5 * 0.5 * 1 = 0.25, while below 1000
    // rpm or above 7 A nothing is learned.
    const float g = lookup1d(speed, GainSpeedBp, GainSpeed, 3)
                    * lookup1d(std::fabs(f.motorCurrent), GainCurrentBp, GainCurrent, 3)
                    * lookup1d(std::fabs(s.currentChangeFiltered), GainChangeBp, GainChange, 2);
    s.emfFactor = clampf(
        s.emfFactor + g * (f.motorVoltage - r * f.motorCurrent - ke * s.emfFactor * speed) * RunSeconds,
        0.8f, 1.2f);
    s.emfFactorValid = s.emfFactor;
    const float emf = ke * s.emfFactor * speed;
    s.emfDeviation = (s.emfFactor - 1.0f) * 100.0f;

    // If one of these states is poor, the load counts as 0 and the controller output alone sets
    // the power.
    float load = 0.0f;
    if (f.outletFlow.state > 3 && f.ambientPressureState > 3 && f.gasTemperatureState > 3)
        load = shaftPower(f.outletFlow.referenceFlow, speed)
               * (1.0f - 0.0015625f * (f.gasTemperature - 20.0f));
    const float power = s.controllerOutput + load;
    // The lowest drive voltage is the one at which the turning motor gives
    // the bus its braking power: P = -Pb solved for V. At rest that is 0,
    // so a blower asked to stand still does.
    const float braking = lookup1d(f.busVoltage, BrakingBp, BrakingPower, 2);
    // With an EMF of 17.7 V, 0.64 ohm and 40 W this gives about 16.1 V, at which the motor returns
    // 40 W.
    const float vmin = emf / 2.0f + std::sqrt(std::max(emf * emf / 4.0f - braking * r, 0.0f));
    s.driveVoltage = driveVoltageFor(power, emf, r, vmin);
    // Computed from the limited voltage, not from the demand, so that the controllers see on the
    // next run what the limits left over.
    s.electricalPower = s.driveVoltage * (s.driveVoltage - emf) / r;
    s.electricalPowerFiltered += 0.008298695f * (s.electricalPower - s.electricalPowerFiltered);
    s.loadFiltered += 0.008298695f * (load - s.loadFiltered);
    s.drivePower = s.electricalPower;
}

} // namespace

float driveVoltageFor(float power, float backEmf, float resistance, float minimumVoltage)
{
    const float r = std::max(resistance, 0.01f);
    const float e = std::isfinite(backEmf) ? backEmf : 0.0f;
    const float p = std::isfinite(power) ? power : 0.0f;
    // A negative power beyond what the back EMF returns has no real root:
    // the radicand is held at 0, which gives the lowest voltage E / 2.
    const float radicand = std::max(e * e / 4.0f + p * r, 0.0f);
    // Solves P = V * (V - E) / R for V. With E = 16 V, R = 0.64 ohm and P = 56.25 W the root is 10
    // and V is 18.
    float v = e / 2.0f + std::sqrt(radicand);
    // Limits the motor current to 5.4 A and the voltage to 50 V. The minimum voltage is applied
    // afterwards and therefore wins over the current limit.
    v = std::min(v, std::min(e + 5.4f * r, 50.0f));
    v = std::max(v, std::min(minimumVoltage, 50.0f));
    return clampf(v, 0.0f, 50.0f);
}

void blowerDriveStep(VentilationModel &m)
{
    BlowerDriveState &s = m.blowerDrive;
    const ActuatorRequest &r = m.control.actuatorRequest;
    const SensorFrame &f = m.control.frame;

    // Hand-over to the 0.25 ms task.
    m.toFast.driveMode = r.controlType;
    m.toFast.openLoopRatio = r.setValue4;

    // The flags are rebuilt on each run, so a bit stays set only as long as its cause is found
    // again.
    s.flagWord[0] = s.flagWord[1] = s.flagWord[2] = 0;
    const int32_t type = r.controlType;
    const bool entering = type != s.lastType;
    s.lastType = type;

    if (type == 2) {
        s.driveVoltage = r.setValue1;
        m.toFast.driveVoltageCommand = s.driveVoltage;
        return;
    }
    if (type < 3 || type > 5) {
        s.controllerOutput = -5.0f;
        s.driveVoltage = 0.0f;
        // Clearing the start marks makes the speed and flow filters preset themselves when control
        // resumes.
        s.speedStarted = 0;
        s.flowStarted = 0;
        m.toFast.driveVoltageCommand = 0.0f;
        return;
    }
    // The ramp starts from the pressure present now, so taking over or switching between types 4
    // and 5 causes no jump in the set value.
    if (entering && (type == 4 || type == 5))
        s.pressureSet = f.estimatedPressure;
    if (type == 3) {
        speedControl(s, f, r.setValue2, entering);
    } else {
        const float set = type == 5 ? flowControl(s, f, r) : r.setValue3;
        pressureControl(s, f, set);
    }
    if (f.blowerSpeedState > 5)
        motorModel(s, f);
    else
        s.driveVoltage = driveVoltageFor(s.controllerOutput, 0.0f, 0.64f, 0.0f);
    m.toFast.driveVoltageCommand = s.driveVoltage;
}

void blowerDriveInitialize(VentilationModel &m)
{
    // The factor scales the back EMF, so 1 means the nominal motor. A lastType of -1 matches none
    // of the handled types, so the first run in one of them counts as entering.
    m.blowerDrive.emfFactor = 1.0f;
    m.blowerDrive.emfFactorValid = 1.0f;
    m.blowerDrive.lastType = -1;
}
