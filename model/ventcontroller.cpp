/*
 * Runs the 2.5 ms breath control: it decides the phase, the pressure target that goes with it and
 * the controller's alarms. A run first judges the alarms from the records the previous run left,
 * then lets the timing chart or the manual branch choose the phase, and puts the latched settings
 * into the command record. The latched control type selects how the target is formed, pressure
 * support may add to it in expiration, and the output record is written towards the end. An early
 * end found in one run acts on the phase in the next.
 */
#include "model/ventcontroller.h"

#include "model/breathmonitor.h"
#include "model/model.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float RunSeconds = 0.0025f;

constexpr DebounceParams PMaxDebounce = symmetricDebounce(60);
constexpr DebounceParams PawLowDebounce = symmetricDebounce(80);
constexpr DebounceParams PawInspirationDebounce = symmetricDebounce(20);
constexpr DebounceParams PeepHighDebounce = symmetricDebounce(120);
constexpr uint32_t PMaxHoldRuns = 2000;
constexpr uint16_t PeepCheckRuns = 2000; // 5 s between the PEEP checks

// Phase numbers as used below: 0 stopped, 1 expiration, 3 supported breath, 4 and 5 mandatory
// inspiration. Phase 3 counts as inspiration for the low-pressure alarm, but the volume limit does
// not apply to it.
bool inspiratory(int32_t phase) { return phase == 3 || phase == 4 || phase == 5; }
bool mandatoryPhase(int32_t phase) { return phase == 4 || phase == 5; }

// Used at initialisation and when the parameter record goes inactive. The pressure adaptation is
// not cleared here; driver state 0 gives it new start values when volume control next runs.
void resetController(VentControllerState &s)
{
    ControllerOutputRecord zero{};
    s.outputs = zero;
    s.trigger = TriggerRecord{};
    s.active = 0;
    s.sequencerInvalid = 0;
    s.invalidParameters = 0;
    s.earlyEnd = 0;
    s.timing = BreathTimingChart{};
    s.branch = -1;
    s.driver = 0;
    s.correctionPending = 0;
    s.manualBreath = 0;
    s.manualCounter = 0;
    s.manualCorrection = 0.0f;
    s.manualCorrectionPending = 0;
    s.manualTimer = 0.0f;
    s.supportActive = 0;
    s.alarmBits = 0;
    s.statusC = 0;
    s.pMaxDebounce.reset();
    s.pMaxHold = 0;
    s.pawLowDebounce.reset();
    s.pawInspirationDebounce.reset();
    s.lowPressure = LowPressureConfirmChart{};
    s.peepHighDebounce.reset();
    s.peepChart = ConfirmTwiceChart{};
    s.peepCheckRuns = 0;
    s.leakValid = 0;
    s.leakConductance = 0.0f;
    s.detectorPhase = 0;
    s.noBreathDebounce.reset();
    s.apneaCounter = 0;
    s.classifier = VolumeClassifier{};
    s.classified = 0;
    s.classifyTimer = 0.0f;
}

void setBit(uint32_t &word, uint32_t bit, bool on)
{
    word = on ? (word | bit) : (word & ~bit);
}

// Runs before the sequencer, so the command, the trigger record and the output phase all still
// belong to the previous run. Switching an enable off clears its alarm bits at once, without
// waiting for a hold or release time.
void alarmDetectors(VentControllerState &s, const PatientSignals &p, const BreathRecord &b,
                    const SlowToControl &slow)
{
    const VentParameterRecord &c = s.command; // as built in the previous run
    const int32_t phase = s.outputs.ventilationPhase;

    setBit(s.alarmBits, ControllerAlarm::FrequHigh,
           c.highRateEnable && slow.totalRateState > 1 && slow.totalRate > c.highRateLimit);

    if (c.maxPressureEnable) {
        // A reading of state 3 or lower counts as 100, so a lost pressure signal raises the alarm
        // for limits up to 100. The low-pressure check further down takes 0 instead, which leans
        // towards its alarm in the same way.
        const float paw = p.airwayPressureState <= 3 ? 100.0f : p.airwayPressure;
        if (s.pMaxDebounce.step(paw > c.pressureAlarmLimit - 1.0f, PMaxDebounce)) {
            s.pMaxHold = 0;
            s.alarmBits |= ControllerAlarm::PMaxExceeded;
        } else if (s.alarmBits & ControllerAlarm::PMaxExceeded) {
            // The bit outlasts its cause: it clears 2000 runs (5 s) after the debounced output has
            // dropped, and a new excess starts the count again.
            if (++s.pMaxHold >= PMaxHoldRuns)
                s.alarmBits &= ~ControllerAlarm::PMaxExceeded;
        }
    } else {
        s.pMaxDebounce.reset();
        s.alarmBits &= ~ControllerAlarm::PMaxExceeded;
    }

    const float pawOrZero = p.airwayPressureState <= 3 ? 0.0f : p.airwayPressure;
    if (c.lowPressureEnable && phase != 0) {
        if (inspiratory(phase) && !inspiratory(s.detectorPhase))
            s.lowPressure.breathStart(s.trigger.breathType);
        if (phase == 1) {
            // In expiration the pressure-limit output is the PEEP target.
            s.pawLowDebounce.step(pawOrZero < s.outputs.pressureLimit - 5.0f, PawLowDebounce);
        } else {
            // Pressure counts as built up above PEEP + 5. Weak support may aim lower, so 5 below
            // its target is enough: PEEP 5 with support 8 gives a target of 13 and a threshold of
            // 8 instead of 10.
            const float built = phase == 3 ? std::min(c.peep + 5.0f, s.outputs.pressureLimit - 5.0f)
                                           : c.peep + 5.0f;
            s.pawInspirationDebounce.step(pawOrZero > built, PawInspirationDebounce);
        }
        s.lowPressure.step(s.pawLowDebounce.output, s.pawInspirationDebounce.output, phase == 1);
        setBit(s.alarmBits, ControllerAlarm::PawLow, s.lowPressure.flag);
    } else {
        s.pawLowDebounce.reset();
        s.pawInspirationDebounce.reset();
        s.lowPressure = LowPressureConfirmChart{};
        s.alarmBits &= ~ControllerAlarm::PawLow;
    }
    s.detectorPhase = phase;

    // Judged in expiration only: an inspiration is meant to exceed PEEP. The
    // high flag holds through the inspirations; a check every 5 s needs it
    // twice in a row.
    if (c.highPeepEnable) {
        if (phase == 1)
            s.peepHighDebounce.step(p.airwayPressure > c.peep + 5.0f, PeepHighDebounce);
        if (++s.peepCheckRuns >= PeepCheckRuns) {
            s.peepCheckRuns = 0;
            s.peepChart.check(s.peepHighDebounce.output);
        }
        setBit(s.alarmBits, ControllerAlarm::PeepHigh, s.peepChart.flag);
    } else {
        s.peepHighDebounce.reset();
        s.peepChart = ConfirmTwiceChart{};
        s.peepCheckRuns = 0;
        s.alarmBits &= ~ControllerAlarm::PeepHigh;
    }

    if (c.apneaEnable & 0xFF) {
        if (breathResetsApnoea(s.trigger, b.breathState)) {
            s.apneaCounter = 0;
            s.alarmBits &= ~ControllerAlarm::Apnea;
        } else {
            if (s.apneaCounter < UINT32_MAX)
                ++s.apneaCounter;
            // The counter gains 400 per second, so an apneaTime of 20 s is reached after 8000 runs
            // without a breath that resets it.
            if (float(s.apneaCounter) >= c.apneaTime * 400.0f)
                s.alarmBits |= ControllerAlarm::Apnea;
        }
    } else {
        s.apneaCounter = 0;
        s.alarmBits &= ~ControllerAlarm::Apnea;
    }

    // Tidal-volume charts: the last breath is judged once its volume is in.
    if (c.volumeChartsEnable) {
        s.classifier.tick(c.breathType);
        if (phase == 1) {
            s.classifyTimer += RunSeconds;
            // The volume record carries its age. It belongs to this breath once the expiration has
            // lasted longer than that: 0.3 s into expiration, an age of 4 s still means the breath
            // before. The classified flag allows one judgement per expiration.
            if (!s.classified && s.classifyTimer > b.inspired.mandatoryAge) {
                s.classifier.classify(b.inspired.mandatoryVolume, b.inspired.mandatoryState,
                                      s.peak.value, s.peak.holding ? 7 : 1, c.peep, c.breathType,
                                      c.tidalVolume);
                s.classified = 1;
            }
        } else {
            s.classifyTimer = 0.0f;
            s.classified = 0;
        }
        setBit(s.alarmBits, ControllerAlarm::VtiNotAchievable, s.classifier.low.flag);
        setBit(s.alarmBits, ControllerAlarm::Stenosis, s.classifier.lowLow.flag);
    } else {
        s.classifier = VolumeClassifier{};
        s.alarmBits &= ~(ControllerAlarm::VtiNotAchievable | ControllerAlarm::Stenosis);
    }

    // Expiration is a breath phase too: only a stopped sequencer (phase 0)
    // counts as no breath.
    setBit(s.statusC, 1u << 9, s.noBreathDebounce.step(phase == 0, DebounceSet::Ctl3100ms));
}

// Sequencer for breaths started by the accessory. manualCounter counts down the runs of
// inspiration and then those of expiration, and a press is accepted once it has reached 0.
// lastTriggerState follows the input on each call, so a press made too early is used up and the
// trigger must be released and pressed again.
void manualBranch(VentControllerState &s, const VentParameterRecord &clamped,
                  const PatientSignals &p, bool earlyEnd, int32_t &phase)
{
    const bool press = p.triggerState == 3 && s.lastTriggerState != 3;
    s.lastTriggerState = uint8_t(p.triggerState);
    if (s.manualBreath) {
        if (s.manualCounter > 0 && !earlyEnd) {
            --s.manualCounter;
            phase = 5;
            return;
        }
        s.manualBreath = 0;
        s.manualCounter = int32_t(s.te / RunSeconds);
        phase = 1;
        return;
    }
    if (s.manualCounter > 0)
        --s.manualCounter;
    if (press && s.manualCounter <= 0) {
        s.manualBreath = 1;
        // The pressing run is itself in phase 5, hence the - 1: a ti of 1 s gives 400 runs, this
        // one and 399 counted down. The settings are latched here, so a change during the breath
        // waits for the next press.
        s.manualCounter = int32_t(s.ti / RunSeconds) - 1;
        s.latchedControlType = clamped.controlType;
        s.latchedTidalVolume = clamped.tidalVolume;
        s.latchedInspiratoryPressure = clamped.inspiratoryPressure;
        s.latchedPressureLimit = clamped.pressureLimit;
        phase = 5;
        return;
    }
    phase = 1;
}

// Keeps the pressure adaptation in step with the phase: driver 0 is the start, 1 expiration, 2
// mandatory inspiration, 3 other phases. Each expiration leaves one correction pending, made from
// the volume and pressure peak of the breath just ended, before the next inspiration takes its
// target.
void volumeDriver(VentControllerState &s, const VentParameterRecord &clamped,
                  const BreathRecord &b, int32_t phase, bool entering)
{
    PressureAdaptation &a = s.adaptation;
    auto correct = [&] {
        if (!s.correctionPending)
            return;
        a.correctGain(b.inspired.mandatoryVolume, b.inspired.mandatoryState,
                      b.inspired.mandatoryAge, s.peak.value, s.peak.holding ? 7 : 1,
                      s.driverTimer);
        s.correctionPending = 0;
    };
    auto startValues = [&] {
        a.start(std::max(clamped.tidalVolume, 1.0f), clamped.peep);
        s.peepAtBreath = clamped.peep;
    };
    auto toExpiration = [&] {
        s.driver = 1;
        s.driverTimer = RunSeconds;
        s.correctionPending = 1;
    };
    auto toInspiration = [&] {
        a.updateTarget(s.latchedTidalVolume, s.latchedPressureLimit, s.timing.phaseKind);
        s.peak.reset();
        s.driver = 2;
    };

    if (entering)
        s.driver = 0;
    switch (s.driver) {
    case 0:
        startValues();
        if (phase == 1)
            toExpiration();
        else if (mandatoryPhase(phase))
            toInspiration();
        else
            s.driver = 3;
        break;
    case 1:
        if (phase == 1) {
            s.driverTimer += RunSeconds;
            if (s.driverTimer > b.inspired.mandatoryAge)
                correct();
        } else if (mandatoryPhase(phase)) {
            // If the volume has not come by now, the correction is called with the values at hand.
            // It has to precede toInspiration, which resets the pressure peak it uses.
            correct();
            toInspiration();
        } else {
            correct();
            s.driver = 3;
        }
        break;
    case 2:
        if (phase == 1) {
            toExpiration();
            // The reference takes the PEEP noted earlier, and the present one is noted for the
            // next breath. A change from 5 to 8 in between reaches the reference one breath later.
            a.peepReference = s.peepAtBreath;
            s.peepAtBreath = clamped.peep;
        } else if (!mandatoryPhase(phase)) {
            s.driver = 3;
        }
        break;
    default:
        if (phase == 1) {
            startValues();
            toExpiration();
        } else if (mandatoryPhase(phase)) {
            startValues();
            toInspiration();
        } else if (phase != 0) {
            startValues();
        }
        break;
    }
    s.adaptation.settle.tick(s.timing.phaseKind, s.adaptation.range.minimumFlag);
}

// The leak conductance from the flow that remains at the end of the
// expirations (the breath monitor's baseline) over the end-expiratory
// pressure, valid while that pressure is steady and of good quality.
void leakEstimate(VentControllerState &s, const BreathMonitorState &bm, bool peepMoving)
{
    const BreathRecord &b = bm.record;
    const float eep = b.endExpiratoryPressure;
    // The pressure bound of 1 keeps the division below away from zero. A baseline of 4 at 8 mbar
    // gives a conductance of 0.5; an invalid estimate gives 0, so no leak is taken off the flow.
    s.leakValid = b.endExpiratoryPressureState > 5 && eep > 1.0f && bm.baselineStarted && !peepMoving
                      ? 1
                      : 0;
    s.leakConductance =
        s.leakValid ? std::min(std::max(bm.baseline, 0.0f) / eep, 3.0f) : 0.0f;
}

} // namespace

// Judges the breath before this one, then clears the notes for the new one. A breath that built up
// pressure sets the count to 0; one that did not, and was low, adds 1. A spontaneous trigger type
// leaves the count alone.
void LowPressureConfirmChart::breathStart(int32_t triggerType)
{
    if (triggerType != BreathType::SpontaneousBreath) {
        if (pressureSeen)
            lowBreaths = 0;
        else if (lowSeen && lowBreaths < CountLimit)
            ++lowBreaths;
    }
    lowSeen = 0;
    pressureSeen = 0;
    lowRuns = 0;
}

// Two ways lead to the flag, both needing low pressure now: enough counted breaths, or enough low
// runs in expiration since the last breathStart. The second works without a new inspiration, when
// the breath count stands still. Clearing takes ReleaseRuns runs in a row without low pressure.
void LowPressureConfirmChart::step(bool low, bool inspirationFlag, bool expiration)
{
    if (inspirationFlag)
        pressureSeen = 1;
    if (low) {
        lowSeen = 1;
        clearRuns = 0;
        if (expiration && lowRuns < UINT16_MAX)
            ++lowRuns;
        if (lowBreaths >= ConfirmBreaths || lowRuns >= NoBreathRuns)
            flag = 1;
    } else {
        if (clearRuns < UINT16_MAX)
            ++clearRuns;
        if (clearRuns >= ReleaseRuns)
            flag = 0;
    }
}

// Scales the conductance to the present pressure: 0.5 at 20 mbar is a leak of 10. The result stays
// within 0 and 30.
float leakFlow(float conductance, bool estimateValid, float airwayPressure,
               SensorState airwayPressureState)
{
    if (!estimateValid || airwayPressureState <= 5)
        return 0.0f;
    return std::min(std::max(conductance * airwayPressure, 0.0f), 30.0f);
}

// Splits the breath period by the I:E ratio: rate 15 and ratio 0.5 give tc = 4 s, ti = 1.33 s and
// te = 2.67 s. Volume control cuts ti to the time the volume needs at the minimum flow: 500 ml at
// 30 l/min take 1 s, leaving te = 3 s. The rate bound keeps tc at 1 s or more, so te stays above 0
// even when ti is raised to 0.5 s.
void controllerBreathTimes(const VentParameterRecord &c, float &ti, float &te)
{
    const float tc = 60.0f / std::min(std::max(c.rate, 1.0f), 60.0f);
    const float r = std::max(c.ieRatio, 0.02f);
    ti = tc * r / (r + 1.0f);
    if (c.controlType == ControlType::Volume)
        ti = std::min(ti, (c.tidalVolume / 1000.0f) * 60.0f / std::max(c.minimumFlow, 1.0f));
    ti = std::max(ti, 0.5f);
    te = tc - ti;
}

void ventControllerStep(VentilationModel &m)
{
    VentControllerState &s = m.ventController;
    if (!m.ventParameters.recordActive) {
        if (s.active) {
            s.timing.exit();
            resetController(s);
        }
        m.outputs.ventilationPhase = 0;
        return;
    }
    const bool entering = !s.active;
    s.active = 1;

    const VentParameterRecord &clamped = m.ventParameters.clamped;
    const PatientSignals &p = m.patientSignals.record;
    const BreathRecord &b = m.breathMonitor.record;

    alarmDetectors(s, p, b, m.slow.toControl);
    controllerBreathTimes(clamped, s.ti, s.te);

    // Phase sequencer.
    BreathTimingInputs in{};
    in.breathType = clamped.breathType;
    in.synchronised = clamped.synchronised;
    in.effortDetected = b.breathState == BreathState::Detected;
    // Set by the previous run; both sequencers end the inspiration on it.
    const bool earlyEnd = s.earlyEnd != 0;
    in.earlyEnd = s.earlyEnd;
    in.triggerWindow = clamped.triggerWindow;
    in.ti = s.ti;
    in.te = s.te;
    // The order matters: the latched settings below are read back from positions 0, 1, 3 and 4, so
    // both places must change together.
    in.parameters[0] = float(clamped.controlType);
    in.parameters[1] = clamped.tidalVolume;
    in.parameters[2] = clamped.p8;
    in.parameters[3] = clamped.inspiratoryPressure;
    in.parameters[4] = clamped.pressureLimit;
    in.parameters[5] = clamped.p11;
    in.startPressure = breathTimingStartPressure(clamped.peep);
    in.buildUpIncrement = BreathTimingBuildUpIncrement;
    in.event = -1;
    s.timing.step(in);
    // Cleared once the chart has seen it, so a request lasts one run. The manual branch gets the
    // copy taken above, and the checks further down may set the flag again for the next run.
    s.earlyEnd = 0;

    const int32_t breathType = clamped.breathType;
    int32_t phase = 0;
    s.sequencerInvalid = 0;
    if (breathType == BreathType::Manual) {
        manualBranch(s, clamped, p, earlyEnd, phase);
    } else if (breathType == BreathType::Spontaneous || breathType == BreathType::Mandatory) {
        phase = s.timing.phaseKind;
        s.latchedControlType = int32_t(s.timing.parameters[0]);
        s.latchedTidalVolume = s.timing.parameters[1];
        s.latchedInspiratoryPressure = s.timing.parameters[3];
        s.latchedPressureLimit = s.timing.parameters[4];
    } else {
        s.sequencerInvalid = 1;
    }

    s.invalidParameters = (parameterRecordOutOfRange(m.ventParameters.record) || s.sequencerInvalid
                           || m.ventParameters.peepMargin)
                              ? 1
                              : 0;

    // Breath command record: latched settings take effect with the next breath.
    VentParameterRecord &c = s.command;
    c = clamped;
    c.controlType = s.latchedControlType;
    c.tidalVolume = s.latchedTidalVolume;
    c.inspiratoryPressure = s.latchedInspiratoryPressure;
    c.pressureLimit = s.latchedPressureLimit;
    // The chart's own times are used once they are above 0: 1 s and 3 s give a rate of 15 and a
    // ratio of 0.33. Until then the calculated times stand in.
    const float ti = s.timing.tiOut > 0.0f ? s.timing.tiOut : s.ti;
    const float te = s.timing.teOut > 0.0f ? s.timing.teOut : s.te;
    c.rate = std::max(60.0f / std::max(ti + te, 0.001f), 1.0f);
    c.ieRatio = std::min(std::max(ti / std::max(te, 0.001f), 0.02f), 10.0f);

    if (s.sequencerInvalid) {
        s.outputs = ControllerOutputRecord{};
        s.branch = -1;
        m.outputs.ventilationPhase = 0;
        triggerRecordUpdate(s.trigger, b.breathState, 0);
        return;
    }

    if (mandatoryPhase(phase) || phase == 3)
        s.peak.update(p.airwayPressure, p.airwayPressureState);
    if (mandatoryPhase(phase))
        ++s.inspirationRuns;
    else
        s.inspirationRuns = 0;

    // Adaptation by the latched control type. A limited end of the breath
    // (phase detail 2 or 3) holds the chart's outputs until the phase moves.
    const ControllerOutputRecord previous = s.outputs;
    const bool bypass = (previous.phaseDetail == 2 || previous.phaseDetail == 3)
                        && phase == previous.ventilationPhase;
    int32_t controlMode = 1;
    int32_t phaseDetail = 0;
    const float peep = clamped.peep;
    const int32_t type = s.latchedControlType;
    const bool branchEntered = entering || type != s.branch;
    s.branch = type;
    float inspiratorySet = peep;
    // This path does not write s.target, so the pressure target stays where the limited breath
    // left it.
    if (bypass) {
        controlMode = previous.controlMode;
        phaseDetail = previous.phaseDetail;
        inspiratorySet = previous.value;
    } else if (s.timing.state == BreathTimingChart::Starting) {
        s.target = s.timing.pressureSet;
    } else if (type == ControlType::Pressure) {
        inspiratorySet = s.latchedInspiratoryPressure;
        s.target = mandatoryPhase(phase) ? inspiratorySet : peep;
    } else if (type == ControlType::Volume) {
        volumeDriver(s, clamped, b, phase, branchEntered);
        inspiratorySet = s.adaptation.inspiratoryPressure;
        s.target = mandatoryPhase(phase) ? inspiratorySet : peep;
    } else if (type == ControlType::Manual) {
        inspiratorySet = s.latchedPressureLimit;
        s.target = mandatoryPhase(phase) ? inspiratorySet : peep;
        // Ends the breath on its volume, after 40 runs (100 ms) at the earliest. The sequencer
        // acts on the flag in the next run; detail 3 holds the outputs should the phase not have
        // moved by then.
        if (mandatoryPhase(phase) && s.inspirationRuns >= 40 && b.inspired.volumeState >= 4
            && b.inspired.volume > s.latchedTidalVolume + s.manualCorrection) {
            s.earlyEnd = 1;
            controlMode = 3;
            phaseDetail = 3;
        }
        // The correction takes the whole breath's volume, which the breath
        // record has once the breath ends in expiration: the flow that goes
        // on after an early end belongs to the breath.
        if (phase == 1 && s.outputs.ventilationPhase == 5) {
            // The output record still holds the previous run's phase here, so a 5 there with a 1
            // now marks the end of the breath.
            s.manualCorrectionPending = 1;
            s.manualTimer = 0.0f;
        }
        if (phase != 1) {
            s.manualCorrectionPending = 0;
        } else if (s.manualCorrectionPending) {
            s.manualTimer += RunSeconds;
            if (s.manualTimer > b.inspired.mandatoryAge) {
                s.manualCorrectionPending = 0;
                if (b.inspired.mandatoryState >= 4) {
                    // A set volume of 500 with 540 delivered gives 0.8 * -40 = -32, so the next
                    // breath is cut off at 468. The sum stays between -25 % of the set volume
                    // (-125 here) and 0, so the cut-off can move earlier but not beyond the set
                    // volume.
                    s.manualCorrection += 0.8f * (s.latchedTidalVolume - b.inspired.mandatoryVolume);
                    s.manualCorrection =
                        std::min(0.0f, std::max(-0.25f * s.latchedTidalVolume, s.manualCorrection));
                }
            }
        }
    } else {
        s.target = peep;
    }

    // Volume limit: ends a mandatory inspiration at once.
    // The monitor restarts its volume one run after the phase, so the first
    // runs still show the previous breath's volume.
    if (c.volumeLimitEnable && mandatoryPhase(phase) && s.inspirationRuns > 2
        && b.inspired.volumeState > 3
        && b.inspired.volume > c.volumeLimit)
        s.earlyEnd = 1;

    // Pressure support on the patient's own effort during expiration.
    leakEstimate(s, m.breathMonitor, m.slow.toControl.changeFlag != 0);
    // Support runs inside an expiration: the sequencer goes on giving phase 1, and 3 is put in its
    // place for the output. It ends when the sequencer moves on, the flow falls off, the time is
    // up or the setting is switched off.
    if (clamped.pressureSupportOn) {
        if (!s.supportActive && phase == 1 && p.effortFlag) {
            s.supportActive = 1;
            s.supportRuns = 0;
            s.supportPeak = 0.0f;
            s.peak.reset();
        }
        if (s.supportActive) {
            if (phase != 1) {
                s.supportActive = 0;
            } else {
                ++s.supportRuns;
                // The patient's flow: the leak at this pressure taken off.
                const float leak = leakFlow(s.leakConductance, s.leakValid != 0, p.airwayPressure,
                                            p.airwayPressureState);
                const float flow = std::max(p.totalFlow - leak, 0.0f);
                s.supportPeak = std::max(s.supportPeak, flow);
                // The fall is judged from run 80 (200 ms) on, so the rise at the start cannot end
                // the support. With a peak of 40 and p14 at 0.25 the end comes below 10. Run 1600
                // (4 s) ends it in any case.
                const bool fallen = s.supportRuns > 79 && p.totalFlowState > 5
                                    && flow < clamped.p14 * s.supportPeak;
                if (fallen || s.supportRuns > 1599) {
                    s.supportActive = 0;
                } else {
                    phase = 3;
                    // The target has been set anew for this run above, so the support is added
                    // once and does not pile up.
                    s.target += clamped.pressureSupport;
                }
            }
        }
    } else {
        s.supportActive = 0;
    }

    ControllerOutputRecord &o = s.outputs;
    o.controlMode = controlMode;
    o.ventilationPhase = phase;
    o.phaseDetail = phaseDetail;
    const float breathLimit = s.latchedPressureLimit > 0.0f ? s.latchedPressureLimit : clamped.pressureLimit;
    o.pressureLimit = std::min(s.target, breathLimit);
    // Rises by p25 * 0.0025 per run but follows a lower limit at once. With p25 at 100 the step is
    // 0.25, and going from 5 to 20 takes 60 runs (150 ms).
    o.referencePressure = std::min(o.pressureLimit, o.referencePressure + clamped.p25 * RunSeconds);
    // The adaptation's values: the breath's inspiratory set pressure, no
    // flow target (no parameter record asks for flow control), and in volume
    // control the minimum flag of the pressure range and the settle output
    // (1 settling, 2 settled; while settling the breath monitor marks its
    // record).
    const bool volume = type == ControlType::Volume;
    o.value = inspiratorySet;
    o.flowValue = 0.0f;
    o.flag = bypass ? previous.flag : volume ? int32_t(s.adaptation.range.minimumFlag) : 0;
    o.lastValue = bypass ? previous.lastValue : volume ? float(s.adaptation.settle.output) : 0.0f;
    m.outputs.ventilationPhase = phase;
    // Comes last to get the final phase, with support as 3; the alarm detectors read this record
    // in the next run.
    triggerRecordUpdate(s.trigger, b.breathState, phase);
}

void ventControllerInitialize(VentilationModel &m)
{
    resetController(m.ventController);
}
