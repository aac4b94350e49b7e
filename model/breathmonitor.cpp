/*
 * Follows the patient's breathing once per 2.5 ms run, using the phase the controller put out in
 * the run before. breathMonitorStep smooths the flow, subtracts a slowly following baseline and
 * feeds the difference to EffortChart, whose breath state then steers the segment recording in
 * s.blocks and the phase chart. Minute volume and oxygen fraction are read back from those blocks
 * in the same run, so the order of the calls matters. While monitoring is inactive the charts are
 * held reset, and the next active run starts the recording afresh.
 */
#include "model/breathmonitor.h"

#include "model/model.h"

#include <algorithm>

namespace {

// One 2.5 ms run in minutes, which turns l/min into litres per run: 24 l/min adds 0.001 l.
constexpr float RunMinutes = 0.000041666666f;
constexpr uint32_t MonitoringStart = 10000;
constexpr uint16_t EepTimeoutRuns = 8000; // 20 s
constexpr uint16_t EepCounterMax = 8191;

bool inspiratory(int32_t phase) { return phase == 3 || phase == 4 || phase == 5; }

// Leaves the end-expiratory pressure, the phase state and the slow values of the record as they
// are.
void resetRecord(BreathMonitorState &s)
{
    BreathRecord &r = s.record;
    r.breathState = BreathState::NotMonitoring;
    r.minuteVolume = 0.0f;
    r.minuteVolumeState = SensorGrade::Invalid;
    r.oxygenFraction = 0.21f;
    r.oxygenFractionState = SensorGrade::Invalid;
    r.inspired = InspiredVolumeChart::disabledWords();
}

void minuteVolume(BreathMonitorState &s)
{
    const BlockWindowOutput &w = s.blocks.window;
    const float v = std::max(w.totalVolume, 0.0f);
    const float o = std::max(w.oxygenVolume, 0.0f);
    // An empty window has both times at 0; the floor of 1 avoids a division by zero. For example,
    // 3 l over 12000 runs is 3 / 0.5 = 6 l/min.
    const uint32_t n = std::max<uint32_t>(w.newestEnd - w.oldestStart, 1u);
    const float vv = std::max(v, 0.00001f);
    s.record.minuteVolume = v / (float(n) * RunMinutes);
    // Keeps the fraction between 0.21 and 1; with no volume, vv is 0.00001 and the result is 0.21.
    s.record.oxygenFraction = std::max(std::min(o, v), 0.21f * vv) / vv;
    // The window changes only when a block closes, so the lowest state since the last publication
    // is included to show a sensor loss at once.
    s.record.minuteVolumeState =
        std::min<int32_t>(int32_t(w.states & 0xFF), s.blocks.lowestTotal);
    s.record.oxygenFractionState =
        std::min<int32_t>(int32_t((w.states >> 8) & 0xFF), s.blocks.lowestOxygen);
}

void endExpiratoryPressure(BreathMonitorState &s, const PatientSignals &p, int32_t phase,
                           bool starting)
{
    if (starting) {
        s.smoothedPressure = p.airwayPressure;
        s.eepCounter = 0;
        s.eepWaiting = 0;
    } else {
        s.smoothedPressure += 0.048770547f * (p.airwayPressure - s.smoothedPressure);
    }
    if (s.eepCounter < EepCounterMax)
        ++s.eepCounter;
    // Only the entry into phase 4 or 5 captures a value. The test needs the phase of the run
    // before, so the caller updates lastPhase after this call.
    if (phase != s.lastPhase && (phase == 4 || phase == 5)) {
        s.record.endExpiratoryPressure = s.smoothedPressure;
        s.record.endExpiratoryPressureState = p.airwayPressureState;
        s.eepCounter = 0;
        s.eepWaiting = 0;
    } else if (!s.eepWaiting && s.eepCounter > EepTimeoutRuns - 1) {
        // No inspiration for 20 s: the value is no end-expiratory pressure.
        s.record.endExpiratoryPressure = s.smoothedPressure;
        s.record.endExpiratoryPressureState = SensorGrade::Invalid;
        // Keeps the time-out from firing again in each run until the next capture or restart.
        s.eepWaiting = 1;
    }
}

// Leaves 1 for 2 or 3 and then holds that choice until the breath state is Waiting in phase 1, so
// a phase 5 that follows a detected effort does not turn 2 into 3.
void phaseChart(BreathMonitorState &s, int32_t breathState, int32_t phase,
                const TriggerRecord &trigger)
{
    if (s.phaseChart == 0)
        s.phaseChart = 1;
    if (breathState == BreathState::Waiting && phase == 1) {
        s.phaseChart = 1;
        return;
    }
    if (s.phaseChart != 1)
        return;
    if ((trigger.breathType == BreathType::SpontaneousBreath && breathState == BreathState::Detected)
        || phase == 3 || phase == 4)
        s.phaseChart = 2;
    else if (phase == 5)
        s.phaseChart = 3;
}

} // namespace

void EffortChart::reset()
{
    state = Idle;
    sub = 0;
    runCounter = 0;
    breathInProgress = 0;
    effortVolume = 0.0f;
    breathState = BreathState::NotMonitoring;
}

// Phase 0 returns the chart to Idle, and an inspiratory phase overrides whatever sub-state the
// flow had reached.
int32_t EffortChart::step(int32_t previousPhase, float ms, float referenceVolume)
{
    if (!entered) {
        entered = 1;
        reset();
        return breathState;
    }
    if (state == Idle) {
        if (previousPhase != 0) {
            state = Monitoring;
            sub = Waiting;
            breathState = BreathState::Waiting;
        }
        return breathState;
    }
    if (previousPhase == 0) {
        reset();
        return breathState;
    }
    if (runCounter < 255)
        ++runCounter;
    if (inspiratory(previousPhase)) {
        sub = Mandatory;
        breathState = BreathState::Mandatory;
        breathInProgress = 1;
        // Held at 0 during inspiration, so that Mandatory can time out 200 runs (0.5 s) after it,
        // even if the flow stays at 3 l/min or more.
        runCounter = 0;
        return breathState;
    }
    switch (sub) {
    case Waiting:
        if (ms > 3.0f) {
            sub = Rising;
            runCounter = 0;
            effortVolume = ms * RunMinutes;
            breathState = BreathState::Rising;
        } else {
            breathState = BreathState::Waiting;
        }
        break;
    // Detection needs 20 runs (50 ms), a flow above 5 l/min and 20 % of the reference volume: for
    // 500 ml that is 0.1 l, which 24 l/min moves in about 100 runs.
    case Rising:
        if (ms < 3.0f) {
            sub = Waiting;
            breathState = BreathState::Waiting;
        } else if (runCounter > 19 && ms > 5.0f
                   && effortVolume > 0.2f * 0.001f * referenceVolume) {
            sub = Decaying;
            breathState = BreathState::Detected;
            breathInProgress = 1;
        } else {
            effortVolume += ms * RunMinutes;
            breathState = BreathState::Rising;
        }
        break;
    // Decaying and Settling swap around 5 l/min, and the breath ends only below 3 l/min after at
    // least 20 runs in Settling, so a short dip does not split it.
    case Decaying:
        if (ms < 5.0f) {
            sub = Settling;
            runCounter = 0;
            breathState = BreathState::Decaying;
        } else {
            breathState = BreathState::Detected;
        }
        break;
    case Settling:
        if (ms > 5.0f) {
            sub = Decaying;
            breathState = BreathState::Detected;
        } else if (ms < 3.0f && runCounter > 19) {
            sub = Waiting;
            breathInProgress = 0;
            breathState = BreathState::Waiting;
        } else {
            breathState = BreathState::Decaying;
        }
        break;
    case Mandatory:
        if (ms < 3.0f || runCounter >= 200) {
            sub = Waiting;
            breathInProgress = 0;
            breathState = BreathState::Waiting;
        } else {
            breathState = BreathState::Mandatory;
        }
        break;
    default: sub = Waiting; break;
    }
    return breathState;
}

// Phase 4 or 5 is stored as the breath type itself and replaces a spontaneous entry; a detected
// effort is entered only while the type is 0.
void triggerRecordUpdate(TriggerRecord &r, int32_t breathState, int32_t phase)
{
    if (phase == 5 || phase == 4) {
        r.breathType = phase;
        return;
    }
    if (phase == 0) {
        r.breathType = 0;
        return;
    }
    if (breathState == BreathState::Detected && r.breathType == 0)
        r.breathType = BreathType::SpontaneousBreath;
    else if (breathState == BreathState::Waiting && phase == 1)
        r.breathType = 0;
}

bool breathResetsApnoea(const TriggerRecord &r, int32_t breathState)
{
    return breathState == BreathState::Mandatory
           || (breathState == BreathState::Detected && r.breathType != 4);
}

void breathMonitorStep(VentilationModel &m)
{
    BreathMonitorState &s = m.breathMonitor;
    const PatientSignals &p = m.patientSignals.record;
    const ControllerOutputRecord &prev = m.ventController.outputs;
    const int32_t phase = prev.ventilationPhase;

    if (m.timing.counters[SlowPhase] == 1) {
        const SlowToControl &slow = m.slow.toControl;
        s.record.slowValue1 = slow.breathValue1;
        s.record.slowWord1 = slow.breathWord1;
        s.record.slowWord2 = slow.breathWord2;
        s.record.slowValue2 = slow.breathValue2;
    }

    const bool active = m.ventParameters.recordActive;
    if (!active) {
        if (s.active) {
            s.active = 0;
            s.effort.reset();
            s.blocks.stop();
            s.phaseChart = 1;
        }
        s.monitoringCounter = MonitoringStart;
        s.inspired.disable();
        resetRecord(s);
        // Followed here too, so that activation in the middle of an inspiration is not taken for
        // its start.
        s.lastPhase = phase;
        return;
    }
    const bool starting = !s.active;
    if (starting) {
        s.active = 1;
        s.monitoringCounter = MonitoringStart;
    } else if (s.monitoringCounter < UINT32_MAX) {
        ++s.monitoringCounter;
    }

    // Smoothed flow and baseline; the baseline holds during a breath.
    if (p.totalFlowState >= 4) {
        // After a gap the filter restarts from the first good sample instead of creeping up from
        // an old value.
        if (!s.smoothedFlowStarted) {
            s.smoothedFlow = p.totalFlow;
            s.smoothedFlowStarted = 1;
        } else {
            s.smoothedFlow += 0.11750311f * (p.totalFlow - s.smoothedFlow);
        }
        // A baseline that followed the flow during a breath would absorb the effort and end its
        // detection early. Its time constant is about 0.5 s, against 20 ms for the smoothed flow.
        if (!s.effort.breathInProgress) {
            if (!s.baselineStarted) {
                s.baseline = s.smoothedFlow;
                s.baselineStarted = 1;
            } else {
                s.baseline += 0.004987538f * (s.smoothedFlow - s.baseline);
            }
        }
    } else {
        s.smoothedFlowStarted = 0;
    }
    s.flowAboveBaseline = s.smoothedFlow - std::min(std::max(s.baseline, -4.0f), 30.0f);

    // Uses the mandatory volume of the previous run, because s.inspired is stepped further down.
    const int32_t breathState =
        s.effort.step(phase, s.flowAboveBaseline, s.record.inspired.mandatoryVolume);
    s.record.breathState = breathState;

    // Volumes of this run.
    const SensorState cap = prev.lastValue == 1.0f ? SensorGrade::MarkedLow : SensorGrade::Valid;
    const SensorState totalState = lowestState(p.totalFlowState, cap);
    const SensorState oxygenState = lowestState(totalState, p.oxygenFlowState);
    BreathRunIncrement &inc = s.increment;
    inc.runTime = s.monitoringCounter;
    inc.totalVolume = p.totalFlow * RunMinutes;
    inc.oxygenVolume = p.oxygenFlow * RunMinutes;
    inc.totalState = uint8_t(std::max(0, std::min(255, int(totalState))));
    inc.oxygenState = uint8_t(std::max(0, std::min(255, int(oxygenState))));

    // After 25 s without a breath the segment takes no volume.
    BreathRunIncrement apnoea = inc;
    apnoea.totalVolume = 0.0f;
    apnoea.oxygenVolume = 0.0f;

    if (starting)
        s.blocks.start(inc);
    else
        s.blocks.step(inc, breathState, apnoea);
    minuteVolume(s);

    s.inspired.step(phase, p.totalFlow, p.totalFlowState, prev.pressureLimit);
    s.record.inspired = s.inspired.out;

    endExpiratoryPressure(s, p, phase, starting);
    phaseChart(s, breathState, phase, m.ventController.trigger);
    s.record.phaseState = s.phaseChart;
    s.lastPhase = phase;
}

void breathMonitorInitialize(VentilationModel &m)
{
    BreathMonitorState &s = m.breathMonitor;
    s.monitoringCounter = MonitoringStart;
    s.phaseChart = 1;
    s.blocks.event = BreathEvent::None;
    s.inspired.disable();
    resetRecord(s);
    s.record.phaseState = 1;
    s.record.endExpiratoryPressureState = SensorGrade::Invalid;
}
