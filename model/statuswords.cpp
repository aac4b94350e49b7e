#include "model/statuswords.h"

#include "model/blocks_lookup.h"
#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

constexpr DebounceParams DriveAgreementDebounce = symmetricDebounce(200);
constexpr DebounceParams HoseDebounce = symmetricDebounce(80);
constexpr DebounceParams FrameFlagDebounce = symmetricDebounce(400);
// Set after 41 runs, released after 40.
constexpr DebounceParams BlowerPressureDebounce{4294967280u / 41, 4294967280u / 41 * 41 / 40 + 1,
                                                4294967280u / 41 * 41, 0u};
constexpr uint16_t HoseClearRuns = 800;

// Oxygen inlet and hose-resistance charts: a fault seen for more than 80
// runs under pressure starts the confirmation, which raises the flag 1120
// runs later if the fault still stands; 80 runs without it release the
// flag. The inlet chart starts afresh after 6000 runs (15 s) without
// pressure, when nothing can be judged. The hose check has no limits of its
// own and uses the inlet's.
constexpr uint32_t FaultCountRuns = 80;
constexpr uint32_t FaultConfirmRuns = 1120;
constexpr uint32_t InletQuietRuns = 6000;
constexpr int32_t RunEvent = 1;
constexpr int32_t ResetEvent = 0;

const float HoseFlowBp[8] = {18.0f, 36.0f, 54.0f, 72.0f, 90.0f, 108.0f, 136.0f, 150.0f};
const float HoseDrop[8] = {1.1f, 1.6f, 2.0f, 2.3f, 2.7f, 3.6f, 5.4f, 5.8f};
const float BlowerPressureBp[6] = {2.0f, 3.0f, 5.0f, 10.0f, 15.0f, 16.0f};
const float BlowerFlow[6] = {3.5f, 15.5f, 49.0f, 103.0f, 143.0f, 150.0f};

// One run of a confirmation chart. While it counts, every run is an event
// that it counts; afterwards runs pass without event, so that its delay
// runs.
void confirmRun(CountingConfirmChart &c, bool context, bool fault)
{
    const int32_t event = c.state == CountingConfirmChart::Counting ? RunEvent : -1;
    c.step(context, fault, event, 0, FaultCountRuns, FaultConfirmRuns);
}

void restartConfirm(CountingConfirmChart &c)
{
    c.step(false, false, ResetEvent, 0, FaultCountRuns, FaultConfirmRuns);
}

// Set when the measured oxygen flow reaches twice the set flow and at least
// 2 l/min more; cleared 1 l/min below that.
void oxygenOverdose(StatusWordsState &s, const OxygenEstimates &o, SensorState measuredState)
{
    if (measuredState <= 4 || o.setFlowState <= 4) {
        s.overdoseEntered = 0;
        s.overdoseFlag = 0;
        return;
    }
    const float margin = o.measured - std::max(2.0f * o.setFlow, o.setFlow + 2.0f);
    if (!s.overdoseEntered) {
        s.overdoseEntered = 1;
        s.overdoseFlag = margin >= 0.0f ? 1 : 0;
    } else if (margin >= 0.0f) {
        s.overdoseFlag = 1;
    } else if (margin <= -1.0f) {
        s.overdoseFlag = 0;
    }
}

// Oxygen inlet open: gas leaves through the oxygen inlet while the blower
// holds pressure.
void oxygenInlet(StatusWordsState &s, const SensorFrame &f)
{
    const bool pressure = f.estimatedPressure > 2.0f && f.oxygenFlow.state > 3
                          && f.estimatedPressureState > 3;
    const bool reverse = std::max(0.05f * f.estimatedPressure, 0.6f) < -f.oxygenFlow.sensorFlow;
    if (pressure) {
        s.inletQuietRuns = 0;
    } else if (++s.inletQuietRuns >= InletQuietRuns) {
        s.inletQuietRuns = 0;
        restartConfirm(s.inlet);
    }
    confirmRun(s.inlet, pressure, reverse);
}

// Hose resistance: judged in inspiration, when the blower drives flow.
void hoseResistance(StatusWordsState &s, const SensorFrame &f, int32_t phase)
{
    const bool statesValid = f.outletFlow.state > 3 && f.totalFlow.state > 3
                             && f.oxygenFlow.state > 3 && f.estimatedPressureState > 3
                             && f.airwayPressureState > 3 && f.pressureDropState > 3;
    if (!statesValid || (phase != 3 && phase != 4 && phase != 5))
        return;
    const float flow = f.totalFlow.sensorFlow + (f.totalFlow.state == 4 ? 30.0f : 0.0f);
    const float hoseDrop = f.estimatedPressure - f.airwayPressure;
    const bool pressure = f.estimatedPressure > 2.0f;
    // An obstruction: far more drop than the flow explains, and less flow
    // than the blower's pressure drives through an open hose.
    const bool obstructed = hoseDrop > 5.0f * expectedHoseDrop(flow)
                            && f.totalFlow.sensorFlow < 0.8f * expectedBlowerFlow(f.estimatedPressure);
    confirmRun(s.hoseResistance, pressure, obstructed);
}

// Hose, frame-flag and blower-pressure monitors; adds their bits.
void deviceMonitors(StatusWordsState &s, const SensorFrame &f, int32_t onState, int32_t phase,
                    uint32_t &a, uint32_t &b, uint32_t &c)
{
    const bool valid = f.pressureDropState > 4 && f.airwayPressureState > 4
                       && f.estimatedPressureState > 4;
    const bool hose = hoseInconsistent(f.estimatedPressure, f.pressureDrop, f.airwayPressure);
    const bool validEarlier = s.validRing[s.validIndex] != 0; // written 40 runs ago
    const bool hoseEarlier = s.hoseRing[s.hoseIndex] != 0;    // written 20 runs ago

    const bool ventilating = onState == ModelOnState::Ventilation || onState == ModelOnState::FcnTest;
    if (ventilating) {
        if (valid && validEarlier)
            s.hoseDebounce.step(hoseEarlier, HoseDebounce);
        if (s.hoseDebounce.output) {
            s.hoseFlag = 1;
            s.hoseClearRuns = 0;
        } else if (s.hoseFlag && ++s.hoseClearRuns >= HoseClearRuns) {
            s.hoseFlag = 0;
        }
        if (s.hoseFlag && onState == ModelOnState::Ventilation)
            a |= 1u << 19;

        const bool first = s.frameFlag[0].step(f.flags[0] != 0, FrameFlagDebounce);
        if (s.frameWindow.step(first && !s.frameFlagHigh))
            s.frameEvent = 1;
        s.frameFlagHigh = first ? 1 : 0;
        if (first)
            b |= 1u << 20;
        if (s.frameEvent)
            a |= 1u << 20;
        if (s.frameFlag[1].step(f.flags[1] != 0, FrameFlagDebounce))
            c |= 1u << 11;
    } else {
        s.hoseDebounce.reset();
        s.hoseFlag = 0;
        s.hoseClearRuns = 0;
        s.frameFlag[0].reset();
        s.frameFlag[1].reset();
        s.frameWindow = EventTripleWindow{};
        s.frameEvent = 0;
        s.frameFlagHigh = 0;
    }

    if (onState == ModelOnState::Ventilation) {
        oxygenInlet(s, f);
        if (s.inlet.flag)
            a |= 1u << 22;
        hoseResistance(s, f, phase);
        if (s.hoseResistance.flag) {
            a |= 1u << 19;
            c |= 1u << 17;
        }
    } else {
        s.inlet = CountingConfirmChart{};
        s.hoseResistance = CountingConfirmChart{};
        s.inletQuietRuns = 0;
    }

    if (onState == ModelOnState::Ventilation) {
        if (s.blowerPressure.step(f.estimatedPressure > 70.0f && f.estimatedPressureState > 4,
                                  BlowerPressureDebounce))
            b |= 1u << 11;
    } else {
        s.blowerPressure.reset();
    }

    s.validRing[s.validIndex] = valid ? 1 : 0;
    s.validIndex = uint8_t((s.validIndex + 1) % 40);
    s.hoseRing[s.hoseIndex] = hose ? 1 : 0;
    s.hoseIndex = uint8_t((s.hoseIndex + 1) % 20);
}

} // namespace

bool calibrationIncomplete(const CalibrationInputs &c)
{
    return !c.flowCalibration[0].valid || !c.flowCalibration[1].valid
           || !c.airwayPressureOffsetValid || !c.ambientOffsetValid;
}

float expectedHoseDrop(float totalFlow)
{
    return lookup1d(totalFlow, HoseFlowBp, HoseDrop, 7);
}

float expectedBlowerFlow(float estimatedPressure)
{
    return lookup1d(estimatedPressure, BlowerPressureBp, BlowerFlow, 5);
}

bool hoseInconsistent(float p, float d, float q)
{
    if (q > std::max(1.1f * p, 0.9f * p) + 2.0f - (std::min(1.2f * d, 0.8f * d) - 1.0f))
        return true;
    return std::min(1.1f * p, 0.9f * p) - 2.0f - (std::max(1.2f * d, 0.8f * d) + 1.0f) > q;
}

void statusWordsStep(VentilationModel &m)
{
    StatusWordsState &s = m.statusWords;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;

    a |= m.conversion.flagWord[1] & (1u << 9); // oxygen channel limit
    c |= (m.conversion.flagWord[0] | m.conversion.flagWord[1]) & (1u << 16);
    if (m.control.frame.totalFlow.state < 6)
        c |= 1u << 5;

    const SensorFrame &f = m.control.frame;
    if (f.temperature1State == 1)
        b |= 1u << 7;
    if (f.temperature2State == 1)
        b |= 1u << 6;
    if (f.temperature3State == 1)
        b |= 1u << 5;

    // The drive loop's voltage and the measured motor voltage agree.
    const bool disagree = std::fabs(m.fastOut.motorVoltage - m.fastOut.driveVoltage) > 5.0f;
    if (s.driveAgreement.step(disagree, DriveAgreementDebounce))
        b |= 1u << 19;

    const float bus = m.fastOut.busVoltage;
    if (!s.busLevelEntered) {
        s.busLevelEntered = 1;
        s.busLevelHigh = bus > 6.0f ? 1 : 0;
    } else if (bus >= 9.0f) {
        s.busLevelHigh = 1;
    } else if (bus <= 6.0f) {
        s.busLevelHigh = 0;
    }
    if (!s.busLevelHigh)
        c |= 1u << 10;

    deviceMonitors(s, f, m.control.supervision.onState, m.ventController.outputs.ventilationPhase,
                   a, b, c);

    // The calibration of the initial input set is a stand-in until the
    // 10 ms task has handed over the device's own.
    if (m.control.calibrationReceived && calibrationIncomplete(m.control.calibration))
        a |= 1u << 25;

    // Taken over from the 100 ms task's side: the previous run's estimates.
    oxygenOverdose(s, m.controlOutputs.oxygen, f.oxygenFlow.state);

    if (m.ventParameters.recordActive) {
        a |= m.ventController.alarmBits;
        c |= m.ventController.statusC;
        if (s.overdoseFlag)
            a |= 1u << 12;
        const SupervisionToControl &sup = m.control.supervision;
        if (sup.triggerDisconnected)
            a |= 1u << 11;
        if (sup.patientDisconnected)
            a |= 1u << 13;
        if (sup.volumeControlFrozen)
            a |= 1u << 17;
    }
    a |= m.blowerDrive.flagWord[0];
    b |= m.blowerDrive.flagWord[1];
    c |= m.blowerDrive.flagWord[2];
    // Each controller mode's own three words; only the active mode's are set.
    for (const ModeStatusWords *w : {&m.selfTestMode.status, &m.actuation.vent.status,
                                     &m.control.rcpStatus, &m.control.noModeStatus}) {
        a |= w->word[0];
        b |= w->word[1];
        c |= w->word[2];
    }
    a |= m.ventParameters.statusWord[0];
    b |= m.ventParameters.statusWord[1];
    c |= m.ventParameters.statusWord[2];

    // The 10 ms task's battery status words, as taken over at fastPhase 1.
    const SupervisionToControl &sup = m.control.supervision;
    a |= sup.batteryStatus[0];
    b |= sup.batteryStatus[1];
    c |= sup.batteryStatus[2];
    // A flag of the 10 ms task that rose within the last 60 s (bits 16, 17),
    // and rose a second time within them (bits 3, 4: a device error).
    for (int i = 0; i < 2; ++i) {
        EdgePairDetector &d = s.flagPair[i];
        if (d.step(sup.pairFlag[i] != 0))
            b |= 1u << (3 + i);
        if (d.window != 0)
            b |= 1u << (16 + i);
    }
    // The fast task's tachometer and drive-loop bits. Word A takes the
    // irregular tachometer, a device error; bits 14 and 18 of word A are
    // alarms, so the noticed irregularity and the drive stall go to word B.
    a |= m.fastOut.speedErrorWord1 & (1u << 23);
    b |= m.fastOut.speedErrorWord2 & (1u << 14);
    b |= m.fastOut.driveErrorWord & (1u << 18);

    s.word[0] = a;
    s.word[1] = b;
    s.word[2] = c;
    if (!s.entered) {
        s.entered = 1;
        s.hold.clear();
    }
    s.hold.step(a, b, c);
    if (m.timing.counters[FastPhase] == 1) {
        ControlToSupervision &t = m.toSupervision;
        for (int i = 0; i < 3; ++i)
            t.statusWord[i] = s.hold.out[i];
        t.batteryErrorFlag = (s.hold.out[0] & (1u << 1 | 1u << 4)) != 0 ? 1 : 0;
        t.deviceErrorWord = (s.hold.out[0] & DeviceErrorMask1) | (s.hold.out[1] & DeviceErrorMask2);
        t.invalidParameters = m.ventController.invalidParameters;
        // The temperatures the 10 ms task watches: T1 the motor, T2 the
        // intake, both from the measured frame, since they watch the
        // device's own hardware also while a simulated frame is in use.
        const SensorFrame &measured = m.conversion.measured;
        t.monitoredTemperature1 = measured.temperature2;
        t.monitoredTemperature1State = measured.temperature2State;
        t.monitoredTemperature2 = measured.temperature1;
        t.monitoredTemperature2State = measured.temperature1State;
    }
}
