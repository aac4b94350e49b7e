/*
 * Turns each 2.5 ms sensor frame into an effort flag, an oxygen reservoir model and a
 * range-limited patient record. Flow smoothing and the pressure detectors run in every step; the
 * oxygen model and the record run only while ventilation or a simulated frame is active, and are
 * reset once when that ends. Order matters within a step: the drop detector reads the pressure
 * filter's derivative, the plateau detector the smoothed pressure. Phase and reference pressure
 * are those the controller left in the previous run.
 */
#include "model/patientsignals.h"

#include "model/blocks_lookup.h"
#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float RunMinutes = 0.000041666666f; // one 2.5 ms run in minutes
constexpr float ReservoirFull = 0.55f;

const float ThresholdBp[4] = {0.0f, 50.0f, 1200.0f, 2000.0f};
const float ThresholdTable[4] = {2.0f, 2.0f, 10.0f, 10.0f};
const float DeadBandBp[4] = {0.0f, 0.2f, 1.0f, 200.0f};
const float DeadBandTable[4] = {0.0f, 0.0f, 1.0f, 200.0f};

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

int32_t toFixed(float p)
{
    // Truncation toward zero; values past the 32-bit range saturate.
    const double v = double(p) * 1048576.0;
    // The negated test also catches NaN, which yields 0. With the scale of 2^20, 1.5 mbar becomes
    // 1572864, and 2048 mbar or more saturates.
    if (!(v < 2147483647.0))
        return v != v ? 0 : INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

void restartPressureFilter(PatientSignalsState &s)
{
    std::memset(s.ring, 0, sizeof s.ring);
    s.ringIndex = 0;
    s.ringSum = 0;
    s.x1 = s.x2 = s.prevA = s.prevB = 0.0f;
}

void pressureFilter(PatientSignalsState &s, float pressure, bool valid)
{
    if (!valid) {
        s.derivative = 0.0f;
        s.pressureFilterRestart = 1;
        return;
    }
    // After a gap the ring holds zeros while the mean still divides by 20, so a steady 20 mbar
    // reads as 1 mbar in the first run and as 20 mbar only after 20 runs, or 50 ms.
    if (s.pressureFilterRestart) {
        restartPressureFilter(s);
        s.pressureFilterRestart = 0;
    }
    const int32_t sample = toFixed(pressure);
    // The running sum wraps like the 32-bit integer it is.
    s.ringSum = int32_t(uint32_t(s.ringSum) + uint32_t(sample) - uint32_t(s.ring[s.ringIndex]));
    // The oldest sample may be overwritten only now that the sum has subtracted it.
    s.ring[s.ringIndex] = sample;
    s.ringIndex = uint8_t(s.ringIndex + 1 >= 20 ? 0 : s.ringIndex + 1);
    const float mean = float(s.ringSum) * 9.5367431640625e-07f * 0.05f;

    const float y = 0.023948051f * s.x1 + 0.9994013f * s.x2 + 0.0005987013f * mean;
    // At 400 runs per second, two differences, each scaled by 400, give the second derivative of
    // the filter output in mbar/s^2. Steady pressure settles to 0.
    const float a = 400.0f * y;
    const float b = 400.0f * (a - s.prevA);
    s.derivative = b - s.prevB;
    const float x1 = 0.91584414f * s.x1 - 0.047896102f * s.x2 + 0.047896102f * mean;
    const float x2 = 0.047896102f * s.x1 + 0.9988026f * s.x2 + 0.0011974026f * mean;
    s.x1 = x1;
    s.x2 = x2;
    s.prevA = a;
    s.prevB = b;
}

void dropDetector(PatientSignalsState &s, bool valid, int32_t scalingClass)
{
    enum : uint8_t { Armed = 1, Dropped = 2 };
    if (!s.dropEntered) {
        s.dropEntered = 1;
        s.dropState = Armed;
        s.dropFlag = 0;
        return;
    }
    if (s.dropState == Armed) {
        if (s.derivative <= -25.0f && valid) {
            s.dropState = Dropped;
            s.dropFlag = 1;
        }
        return;
    }
    // Release level: once dropped, the flag stays set until the derivative climbs to this limit or
    // the pressure turns invalid. Falling back above -25 is not enough.
    const float limit = scalingClass == 1 ? 500.0f : scalingClass == 3 ? 25.0f : 100.0f;
    if (s.derivative >= limit || !valid) {
        s.dropState = Armed;
        s.dropFlag = 0;
    }
}

void plateauDetector(PatientSignalsState &s, bool valid, int32_t previousPhase,
                     float previousReference)
{
    enum : uint8_t { Waiting = 1, Expiring = 2 };
    enum : uint8_t { Checking = 1, Settling = 2, Confirmed = 3 };
    if (!s.plateauEntered) {
        s.plateauEntered = 1;
        s.plateauState = Waiting;
        s.plateauFlag = 0;
        return;
    }
    if (s.plateauState == Waiting) {
        if (previousPhase == 1) {
            s.plateauState = Expiring;
            s.plateauRuns = 1;
            s.plateauSubstate = Checking;
        }
        return;
    }
    if (previousPhase != 1) {
        s.plateauFlag = 0;
        s.plateauState = Waiting;
        s.plateauSubstate = 0;
        return;
    }
    if (s.plateauRuns < UINT32_MAX)
        ++s.plateauRuns;
    switch (s.plateauSubstate) {
    case Checking:
        // Met when the smoothed pressure is below 3 mbar or less than 1 mbar above the reference,
        // for example below 6 with a reference of 5. Invalid pressure also counts. A later rise
        // does not cancel the settling.
        if (!valid || previousReference + 1.0f > s.smoothedPressure || s.smoothedPressure < 3.0f) {
            s.plateauSubstate = Settling;
            s.plateauConfirm = 1;
        }
        break;
    case Settling:
        if (s.plateauConfirm < UINT32_MAX)
            ++s.plateauConfirm;
        // Both counters start at 1, so this needs 200 runs (500 ms) since phase entry and 100 runs
        // (250 ms) of settling. Settling entered at run 150 confirms at run 250; entered at run 2,
        // it waits until run 201.
        if (s.plateauRuns > 200 && s.plateauConfirm >= 101) {
            s.plateauSubstate = Confirmed;
            s.plateauFlag = 1;
        }
        break;
    default: break;
    }
}

void resetOxygen(PatientSignalsState &s)
{
    s.oxygen.effectiveGasType = 2;
    s.concentration = 1.0f;
    s.oxygen.sensorFlow = 0.0f;
    s.oxygen.bodyFlow = 0.0f;
    s.oxygen.referenceFlow = 0.0f;
    s.oxygen.temperature = 0.0f;
    s.oxygen.state = SensorGrade::Invalid;
}

void resetRecord(PatientSignals &r)
{
    r.triggerState = 1;
    r.effortFlag = 0;
    r.totalFlow = 0.0f;
    r.totalFlowState = SensorGrade::Invalid;
    r.oxygenFlow = 0.0f;
    r.oxygenFlowState = SensorGrade::Invalid;
    r.airwayPressure = 0.0f;
    r.airwayPressureState = SensorGrade::Invalid;
}

void oxygenSupply(PatientSignalsState &s, const SensorFrame &f, int32_t gasType)
{
    if (!s.oxygenActive) {
        s.oxygenActive = 1;
        s.reservoir = 0.0f;
    }
    const float fa = lookup1dHinted(f.totalFlow.referenceFlow, DeadBandBp, DeadBandTable,
                                    s.totalHint, 3);
    const float fo = lookup1dHinted(f.oxygenFlow.referenceFlow, DeadBandBp, DeadBandTable,
                                    s.oxygenHint, 3);
    s.concentration = oxygenSourceConcentration(gasType);
    const float c = s.concentration;

    float delivered;
    float v = s.reservoir;
    // The branch depends on the content left by the last run. Only a full reservoir reports the
    // source's gas type; a partly filled one still delivers the source concentration but reports
    // type 2.
    if (v >= ReservoirFull) {
        v = ReservoirFull;
        delivered = fa * c;
        s.oxygen.effectiveGasType = gasType;
    } else if (v <= 0.0f) {
        v = 0.0f;
        // With the reservoir empty, demand beyond the source flow is met with air. A total of 30
        // and a source of 10 at concentration 1.0 give 10 + 20 * 0.21 = 14.2 l/min of oxygen.
        delivered = fo * c + (fa - fo) * 0.21f;
        s.oxygen.effectiveGasType = 2;
    } else {
        delivered = fa * c;
        s.oxygen.effectiveGasType = 2;
    }
    // Surplus source flow fills the reservoir, excess demand drains it. A deficit of 60 l/min
    // takes 0.0025 l per run, so a full reservoir lasts 220 runs, or 0.55 s.
    s.reservoir = clampf(v - (fa - fo) * RunMinutes, 0.0f, ReservoirFull);
    s.reservoirCopy = s.reservoir;

    // The floors keep the divisor pa - 62.97 at 37.03 or more and ta away from zero.
    const float pa = std::max(f.absolutePressure, 100.0f);
    const float ta = std::max(f.totalFlow.temperature + 273.15f, 200.0f);
    s.oxygen.sensorFlow = delivered;
    s.oxygen.bodyFlow = pa / ta / (pa - 62.97f) * 310.15f * delivered;
    s.oxygen.referenceFlow = delivered * pa / ta * 0.29040217f;
    s.oxygen.temperature = f.totalFlow.temperature;
    const SensorState lowest = lowestState(lowestState(f.totalFlow.state, f.oxygenFlow.state),
                                           f.absolutePressureState);
    s.oxygen.state = capState(lowest, s.oxygenStateLimit ? SensorGrade::MarkedLow
                                                         : SensorGrade::Valid);
}

} // namespace

float patientFlowThreshold(float vt, int32_t scalingClass)
{
    // At a vt of 1200 the table gives 10; class 1 turns that into 6.67, class 3 into 15.
    float t = lookup1d(vt, ThresholdBp, ThresholdTable, 3);
    if (scalingClass == 1)
        t = t * 2.0f / 3.0f;
    else if (scalingClass == 3)
        t = t * 1.5f;
    return t;
}

float oxygenSourceConcentration(int32_t gasType)
{
    return gasType == 1 ? 0.93f : gasType == 2 ? 0.21f : 1.0f;
}

void patientSignalsStep(VentilationModel &m)
{
    PatientSignalsState &s = m.patientSignals;
    const SensorFrame &f = m.control.frame;
    const SettingInputs &in = m.control.inputs;
    const ControllerOutputRecord &prev = m.ventController.outputs;

    if (m.timing.counters[SlowPhase] == 1)
        s.oxygenStateLimit = m.slow.toControl.oxygenStateLimit;

    // Smoothed total flow and baseline.
    if (f.totalFlow.state > 5) {
        if (!s.smoothedFlowStarted) {
            s.smoothedFlow = f.totalFlow.bodyFlow;
            s.smoothedFlowStarted = 1;
        } else {
            // The factor is 1 - exp(-1/8), a time constant of 20 ms at 2.5 ms per run; the
            // baseline factor below corresponds to 200 ms.
            s.smoothedFlow = s.smoothedFlow + 0.11750311f * (f.totalFlow.bodyFlow - s.smoothedFlow);
        }
    } else {
        // The last smoothed flow is held and the baseline keeps moving toward it; the next usable
        // sample restarts the smoothing at its own value.
        s.smoothedFlowStarted = 0;
    }
    if (!s.baselineStarted) {
        s.baseline = s.smoothedFlow;
        s.baselineStarted = 1;
    } else {
        s.baseline = s.baseline + 0.012422204f * (s.smoothedFlow - s.baseline);
    }
    // Only the subtracted value is limited, not the stored baseline: a flow of 40 over a baseline
    // of 35 counts as 10, not 5.
    s.flowAboveBaseline = s.smoothedFlow - clampf(s.baseline, -4.0f, 30.0f);
    s.flowThreshold = patientFlowThreshold(in.vt, in.extraSetting3);

    // Airway pressure: derivative filter, smoothing and the two detectors.
    const bool pressureValid = f.airwayPressureState > 5;
    pressureFilter(s, f.airwayPressure, pressureValid);
    if (pressureValid) {
        if (!s.smoothedPressureStarted) {
            s.smoothedPressure = f.airwayPressure;
            s.smoothedPressureStarted = 1;
        } else {
            s.smoothedPressure =
                s.smoothedPressure + 0.048770547f * (f.airwayPressure - s.smoothedPressure);
        }
    } else {
        s.smoothedPressureStarted = 0;
    }
    dropDetector(s, pressureValid, in.extraSetting3);
    plateauDetector(s, pressureValid, prev.ventilationPhase, prev.referencePressure);

    s.effortFlag = (s.flowThreshold <= s.flowAboveBaseline && f.totalFlow.state > 5 && s.dropFlag
                    && s.plateauFlag)
                       ? 1
                       : 0;

    const bool active = m.control.ventilationActive || m.control.simFrameInUse;
    if (active) {
        oxygenSupply(s, f, in.gasType);
        PatientSignals &r = s.record;
        r.triggerState = f.triggerState;
        r.effortFlag = s.effortFlag;
        r.totalFlow = clampf(f.totalFlow.bodyFlow, -5.0f, 300.0f);
        r.totalFlowState = f.totalFlow.state;
        r.oxygenFlow = clampf(s.oxygen.bodyFlow, -5.0f, 300.0f);
        r.oxygenFlowState = s.oxygen.state;
        r.airwayPressure = clampf(f.airwayPressure, -10.0f, 100.0f);
        r.airwayPressureState = f.airwayPressureState;
        s.recordActive = 1;
        return;
    }
    if (s.oxygenActive) {
        s.oxygenActive = 0;
        resetOxygen(s);
    }
    if (s.recordActive) {
        s.recordActive = 0;
        resetRecord(s.record);
    }
}

void patientSignalsInitialize(VentilationModel &m)
{
    PatientSignalsState &s = m.patientSignals;
    s.pressureFilterRestart = 1;
    s.totalHint = UINT32_MAX;
    s.oxygenHint = UINT32_MAX;
    // The step resets these only after an active run, so without both calls an idle start would
    // publish zeros, such as grade Unknown instead of Invalid.
    resetOxygen(s);
    resetRecord(s.record);
}
