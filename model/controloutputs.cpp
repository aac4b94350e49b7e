/*
 * Closes each run by turning the results of the earlier stages into outputs. Frame values pass
 * through a filter bank and go to the supervision at fast phase 1; breath starts are logged in
 * each run and handed to the 100 ms task at slow phase 1. It also generates the simulated
 * patient's effort, fills the inputs of the 0.25 ms task and estimates oxygen flow and fraction
 * while recording is active. controlOutputsInitialize has to run before the first step.
 */
#include "model/controloutputs.h"

#include "model/blocks_lookup.h"
#include "model/model.h"

#include <algorithm>

namespace {

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

void publishSlow(ModelOutputs &out, SlowSensorId id, float value, int32_t state)
{
    out.slow(id).value = value;
    out.slow(id).state = state;
}

// Inputs up to 0.2 become 0 and inputs from 1.0 on stay as they are. With linear interpolation in
// between, 0.6 gives 0.5, so the curve has no jump. Both arrays must keep the same length.
const float DeadBandBp[4] = {0.0f, 0.2f, 1.0f, 200.0f};
const float DeadBandTable[4] = {0.0f, 0.0f, 1.0f, 200.0f};

// Leaves the outputs at no flow and the 0.21 of air, both graded Invalid; they are published like
// this while recording is inactive.
void resetOxygen(OxygenEstimates &o)
{
    o.setFlow = 0.0f;
    o.setFlowState = SensorGrade::Invalid;
    o.measured = 0.0f;
    o.measuredFiltered = 0.0f;
    o.estimate = 0.21f;
    o.fraction = 0.21f;
    o.fractionState = SensorGrade::Invalid;
    o.pressureStarted = 0;
}

// Derives a demand from the minute volume, compares it with the measured oxygen flow and obtains a
// fraction from that balance. The breath monitor's own fraction replaces the estimate in manual
// mode or when its state is good enough.
void oxygenEstimates(VentilationModel &m, OxygenEstimates &o)
{
    const SensorFrame &f = m.control.frame;
    const SettingInputs &in = m.control.inputs;
    const BreathRecord &b = m.breathMonitor.record;
    const bool manual = in.ventilationMode == 8;
    const float ambient = f.ambientPressure;

    // A well-graded measurement comes first, then a fixed 6.0 in modes 2 and 3, then the set
    // values: a vt of 500 with a freq of 12 also gives 6.0.
    float vmin;
    if (b.minuteVolumeState >= 6)
        vmin = b.minuteVolume;
    else if (in.ventilationMode == 2 || in.ventilationMode == 3)
        vmin = 6.0f;
    else
        vmin = in.vt / 1000.0f * in.freq;
    // At an ambient pressure of 1013 and a vmin of 6.0 this comes to about 5.34.
    const float demand = (ambient - 62.97f) * vmin * 0.0032242464f * 0.29040217f;
    if (manual) {
        const float t1 = f.temperature1 + 273.15f;
        const float x = (ambient - 62.97f) * in.vt / 1000.0f * 0.0032242464f * t1
                        / std::max(ambient, 100.0f);
        // The larger of two lines applies: the first for x up to about 0.34, the steeper second
        // above that. The lower bounds of 200 and 100 keep the divisors away from zero.
        const float manualDemand = ambient / std::max(t1, 200.0f) * 0.29040217f
                                   * std::max(9.230769f * x, 24.0f * (2.0f * x - 0.55f));
        o.setFlow = clampf(manualDemand, 0.0f, 15.0f);
        o.setFlowState = lowestState(f.ambientPressureState, f.temperature1State);
    } else {
        o.setFlow = clampf(demand, 0.0f, 15.0f);
        // The state of the minute volume goes in even when a substitute value was used for vmin.
        o.setFlowState = lowestState(lowestState(f.totalFlow.state, f.ambientPressureState),
                                     b.minuteVolumeState);
    }

    // Measured oxygen flow, with the flow that fills the circuit's volume.
    float pressureChange = 0.0f;
    if (f.estimatedPressureState > 4) {
        if (!o.pressureStarted) {
            o.pressureFiltered = f.estimatedPressure;
            o.pressureStarted = 1;
        } else {
            o.pressureFiltered += 0.07995558f * (f.estimatedPressure - o.pressureFiltered);
        }
        pressureChange = o.pressureFiltered - o.pressurePrevious;
        o.pressurePrevious = o.pressureFiltered;
    }
    // With a flow state below 5 the last filtered value stays. A step in the flow reaches about 63
    // % after 120 runs, 0.3 s.
    if (f.oxygenFlow.state >= 5)
        o.measuredFiltered += 0.008298695f
                              * (f.oxygenFlow.sensorFlow + 0.72f * pressureChange - o.measuredFiltered);
    o.measured = lookup1dHinted(o.measuredFiltered, DeadBandBp, DeadBandTable, o.deadBandHint, 3);

    const float c = m.patientSignals.concentration;
    const float d = std::max(demand, 0.001f);
    // Oxygen flow counts with the supply concentration and the rest of the demand as air. A demand
    // of 5, a measured flow of 1 and c of 1.0 give 1 + 4 * 0.21 = 1.84, a fraction of 0.368.
    const float delivered = std::min(o.measured * c + (demand - o.measured) * 0.21f, demand);
    const float fraction = clampf(std::max(delivered, 0.21f * d) / d, 0.21f, std::max(c, 0.21f));
    // Stretches the range 0.21 to c onto 0.20 to c + 0.01, one band width beyond each end. The
    // estimate trails the target by 0.01, so it can still reach 0.21 when falling and c when
    // rising. The 0.02 guards the division when c is close to 0.21.
    const float target = (c - 0.19f) / std::max(c - 0.21f, 0.02f) * (fraction - 0.21f) + 0.2f;
    // The estimate moves only when the target is more than 0.01 away, which keeps small ripple
    // out. Coming from 0.21, a target of 0.362 takes it to 0.352.
    if (o.estimate > target + 0.01f)
        o.estimate = target + 0.01f;
    else if (o.estimate < target - 0.01f)
        o.estimate = target - 0.01f;
    if (manual || b.oxygenFractionState > 5) {
        // Capped at the supply concentration, as the mixture cannot be richer than its source.
        o.fraction = std::min(b.oxygenFraction, c);
        o.fractionState = b.oxygenFractionState;
    } else {
        o.fraction = o.estimate;
        o.fractionState = o.setFlowState;
    }
}

} // namespace

// Needs a rate above zero, which step ensures. A rate of 15 gives a cycle of 1600 runs: rising
// until 256, holding until 512, falling until 640, then waiting.
void PatientEffortGenerator::compute(float rate, float amplitude)
{
    cycle = 24000.0f / rate;
    inspiration = 0.4f * cycle;
    rise = 0.4f * inspiration;
    riseStep = amplitude / rise;
    fall = 0.2f * inspiration;
    fallStep = amplitude / fall;
    lastRate = rate;
}

float PatientEffortGenerator::step(float rate, float amplitude)
{
    // The negated comparisons also catch NaN, so such an input stops the effort instead of
    // reaching the divisions in compute.
    if (!(rate >= 1.0f) || !(amplitude > 0.0f)) {
        cycling = 0;
        sub = Waiting;
        effort = 0.0f;
        return effort;
    }
    // A changed rate moves the phase limits at once while the counter runs on; if the counter is
    // already past the new cycle, the next breath starts in this run.
    if (!cycling || rate != lastRate)
        compute(rate, amplitude);
    if (!cycling) {
        cycling = 1;
        counter = 1.0f;
        effort = riseStep;
        sub = Rising;
        return effort;
    }
    counter += 1.0f;
    if (counter >= cycle) {
        // A new cycle.
        compute(rate, amplitude);
        counter = 1.0f;
        effort = riseStep;
        sub = Rising;
        return effort;
    }
    switch (sub) {
    case Rising:
        if (counter >= rise) {
            // Set directly rather than summed, so the rounding of the many additions does not
            // remain in the plateau.
            effort = amplitude;
            sub = Holding;
        } else {
            effort += riseStep;
        }
        break;
    case Holding:
        if (counter >= inspiration - fall) {
            effort -= fallStep;
            sub = Falling;
        }
        break;
    case Falling:
        if (counter >= inspiration) {
            effort = 0.0f;
            sub = Waiting;
        } else {
            // Bounded at 0 because rounding, or steps computed for another amplitude, could carry
            // the effort below it.
            effort = std::max(effort - fallStep, 0.0f);
        }
        break;
    default: break;
    }
    return effort;
}

float SlowValueFilter::step(float u)
{
    // Output and both new states are computed from the old pair, hence the temporaries; writing x1
    // early would falsify x2. For a constant input x1 settles at 0 and x2 at u, so y ends at u
    // with a gain of 1.
    y = 0.16716675f * x1 + 0.9582083f * x2 + 0.04179169f * u;
    const float n1 = 0.337334f * x1 - 0.3343335f * x2 + 0.3343335f * u;
    const float n2 = 0.3343335f * x1 + 0.9164166f * x2 + 0.08358338f * u;
    x1 = n1;
    x2 = n2;
    return y;
}

void BreathEventLog::step(int32_t phaseState)
{
    if (!entered) {
        *this = BreathEventLog{};
        entered = 1;
        // Starting at 10000 puts a time stamp of 0 more than 25 s in the past. The assumed last
        // state 1 lets a breath already under way in the first call be logged as a start.
        counter = 10000;
        lastPhaseState = 1;
    }
    ++counter;
    // Only the change from 1 counts, so a move between 2 and 3 adds no entry. The ring keeps 16
    // starts: index 15 is followed by 0.
    if (lastPhaseState == 1 && (phaseState == 2 || phaseState == 3)) {
        index = uint8_t((index + 1) & 15);
        times[index] = counter;
        kinds[index] = phaseState;
    }
    lastPhaseState = uint8_t(phaseState);
}

// Pairs the filter outputs with the unfiltered states of the current frame, so a state change
// shows at once while the value still settles. Temperatures bypass the filters.
void feedSlowSensors(VentilationModel &m)
{
    const SlowValueFilter *y = m.controlOutputs.filters;
    const SensorFrame &fr = m.control.frame;
    SupervisionFeed &feed = m.supervision.feed;
    auto put = [&feed](SlowSensorId id, float value, SensorState state) {
        feed.at(id) = SlowSensorValue{value, state};
    };
    put(SlowSensorId::pAw_slow, y[SlowAirwayPressure].y, fr.airwayPressureState);
    put(SlowSensorId::pAmb_slow, y[SlowAmbientDeviation].y, fr.ambientPressureState);
    feed.ambientPressure = y[SlowAmbientDeviation].y;
    put(SlowSensorId::nBlow_slow, y[SlowBlowerSpeed].y, fr.blowerSpeedState);
    put(SlowSensorId::pBlow_slow, y[SlowEstimatedPressure].y, fr.estimatedPressureState);
    put(SlowSensorId::pDiffOut_slow, y[SlowDiffPressure1].y, fr.diffPressure1State);
    put(SlowSensorId::pDiffO2_slow, y[SlowDiffPressure2].y, fr.diffPressure2State);
    put(SlowSensorId::flowOutSTPD_slow, y[SlowOutletReferenceFlow].y, fr.outletFlow.state);
    put(SlowSensorId::flowOutATPD_slow, y[SlowOutletSensorFlow].y, fr.outletFlow.state);
    put(SlowSensorId::flowO2STPD_slow, y[SlowOxygenSensorFlow].y, fr.oxygenFlow.state);
    put(SlowSensorId::vBlower_slow, y[SlowMotorVoltage].y, 7);
    put(SlowSensorId::iBlower_slow, y[SlowMotorCurrent].y, 7);
    put(SlowSensorId::tempGasOut_slow, fr.gasTemperature, fr.gasTemperatureState);
    // Channel 1 sits in the intake, channel 2 on the motor (its winding
    // resistance follows it), the barometer on the board.
    put(SlowSensorId::tempGasIn_slow, fr.temperature1, fr.temperature1State);
    put(SlowSensorId::tempMotor_slow, fr.temperature2, fr.temperature2State);
    put(SlowSensorId::tempDevice_slow, fr.barometerTemperature, fr.barometerTemperatureState);
}

void controlOutputsStep(VentilationModel &m)
{
    ControlOutputsState &s = m.controlOutputs;
    const SettingInputs &in = m.control.inputs;

    // Slow-value filter bank, in output order.
    const SensorFrame &fr = m.control.frame;
    // The order has to match the channel constants that feedSlowSensors uses as indices. Ambient
    // pressure goes in as its deviation from 1013: 1000 becomes -13.
    const float inputs[SlowValueChannels] = {
        fr.estimatedPressure,       fr.blowerSpeed,          fr.totalFlow.bodyFlow,
        fr.oxygenFlow.sensorFlow,   fr.outletFlow.sensorFlow, fr.outletFlow.referenceFlow,
        fr.airwayPressure,          fr.ambientPressure - 1013.0f, fr.diffPressure2,
        fr.pressureDrop,            fr.busVoltage,           fr.motorVoltage,
        fr.motorCurrent,            fr.diffPressure1};
    for (int i = 0; i < SlowValueChannels; ++i)
        s.filters[i].step(inputs[i]);
    // Placed after the filter loop, so the feed carries the outputs of this run.
    if (m.timing.counters[FastPhase] == 1)
        feedSlowSensors(m);

    // Back-EMF deviation averaged over 40 runs while the drive may run.
    const int32_t onState = m.control.supervision.onState;
    const bool driveMayRun = onState == 2 || onState == 4 || onState == 5 || onState == 7;
    m.toFast.driveOutputEnable = driveMayRun ? 1 : 0;
    if (driveMayRun) {
        s.emfSum += m.blowerDrive.emfDeviation;
        // Each average covers 40 runs, 100 ms, and stands until the next block is full. When the
        // drive may no longer run, sum and count are dropped, so no average mixes runs from before
        // and after a pause.
        if (++s.emfRuns >= 40) {
            s.emfAverage = s.emfSum / 40.0f;
            s.emfValid = 1;
            s.emfSum = 0.0f;
            s.emfRuns = 0;
        }
    } else {
        s.emfSum = 0.0f;
        s.emfRuns = 0;
        s.emfAverage = 0.0f;
        s.emfValid = 0;
    }
    publishSlow(m.outputs, SlowSensorId::PMBlow_slow, m.blowerDrive.electricalPowerFiltered, 7);
    publishSlow(m.outputs, SlowSensorId::PLossBlow_slow, m.blowerDrive.loadFiltered, 7);

    // Breath starts for the breath rates of the 100 ms task.
    s.log.step(m.breathMonitor.record.phaseState);
    if (m.timing.counters[SlowPhase] == 1) {
        ControlToSlow &h = m.slow.fromControl;
        std::copy(s.log.times, s.log.times + 16, h.times);
        std::copy(s.log.kinds, s.log.kinds + 16, h.kinds);
        h.newest = s.log.index;
        // Uses the same run count as the logged times, so now minus a time is the age of a breath
        // in runs.
        h.now = s.log.counter;
        h.rateEnable = m.ventParameters.recordActive;
        // Mode 2 with a window no rate can exceed: the reported rate is the
        // rate of all breaths in every ventilation mode, never below the
        // spontaneous one. A window of the upper rate limit would cap the
        // rate at that limit and silence the high-rate alarm in the
        // mandatory modes.
        h.rateWindow = ReportedRateWindow;
        h.rateMode = 2;
        // The detector watches the end-expiratory pressure: a move of more
        // than 0.5 mbar within 0.5 s marks a PEEP that is not steady.
        h.watchEnable = m.ventParameters.recordActive;
        h.watchedValue = m.breathMonitor.record.endExpiratoryPressure;
        h.watchedQuality = m.breathMonitor.record.endExpiratoryPressureState;
        h.smoothingInput = s.emfAverage;
        h.smoothingEnable = s.emfValid;
        publishSlow(m.outputs, SlowSensorId::keDev_slow, m.slow.toControl.smoothed, 7);
        // These results stem from an earlier hand-over; they cannot yet contain the values written
        // just above.
        const SlowToControl &r = m.slow.toControl;
        publishSlow(m.outputs, SlowSensorId::fTotal_slow, r.totalRate, r.totalRateState);
        publishSlow(m.outputs, SlowSensorId::fSpont_slow, r.spontaneousRate,
                    r.spontaneousRateState);
    }

    const float effort = s.effort.step(in.spontaneousRate, in.patientInput1);

    // Lung-model inputs of the 0.25 ms task.
    ControlToFast &t = m.toFast;
    t.oxygenFlow = clampf(in.o2Flow, 0.0f, 20.0f);
    t.blowerCommand = m.control.simFrameInUse ? m.actuation.blowerCommand : 0.0f;
    t.leakConductance = clampf(in.patientInput5, 0.0f, 1.0f);
    t.blowerCeiling = in.patientInput6;
    t.resistance = clampf(in.lungResistance, 1.0f, 200.0f);
    // The limits keep the divisor above zero and the elastance between 0.005 and 2.
    t.elastance = 1.0f / clampf(in.lungCompliance, 0.5f, 200.0f);
    t.musclePressure = effort;
    t.writeCondition(0, in.patientInput2);
    t.writeCondition(1, in.patientInput4);
    t.writeCondition(2, in.patientInput3);

    // The effective gas type is the next run's gain index of channel 1.
    m.conversion.gainIndex1 = m.patientSignals.oxygen.effectiveGasType;

    // Slow outputs of the breath monitoring.
    const BreathRecord &b = m.breathMonitor.record;
    ModelOutputs &out = m.outputs;
    publishSlow(out, SlowSensorId::mvi_slow, b.minuteVolume, b.minuteVolumeState);
    publishSlow(out, SlowSensorId::vtiMand_slow, b.inspired.mandatoryVolume,
                b.inspired.mandatoryState);
    OxygenEstimates &ox = s.oxygen;
    if (m.ventParameters.recordActive) {
        ox.active = 1;
        oxygenEstimates(m, ox);
    } else if (ox.active) {
        ox.active = 0;
        resetOxygen(ox);
    }
    publishSlow(out, SlowSensorId::flowO2Set_slow, ox.setFlow, ox.setFlowState);
    publishSlow(out, SlowSensorId::fiO2_slow, ox.fraction, ox.fractionState);
}

void controlOutputsInitialize(VentilationModel &m)
{
    m.controlOutputs.effort = PatientEffortGenerator{};
    // controlOutputsStep publishes these fields even before recording has ever been active, so
    // they need defined values from the start. resetOxygen does not touch deadBandHint, which is
    // why it is set separately.
    resetOxygen(m.controlOutputs.oxygen);
    m.controlOutputs.oxygen.deadBandHint = UINT32_MAX;
    // Two places start at the oxygen fraction of air.
    m.outputs.slow(SlowSensorId::fiO2_slow).value = 0.21f;
}
