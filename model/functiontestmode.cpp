/*
 * Runs the function test once every 2.5 ms: it passes operator commands to the test sequence,
 * turns the sequence's outputs into actuator and valve requests, and judges the measured values
 * against the step in progress. functionTestEnter clears all state first; each functionTestDuring
 * then advances the sequence, filters the sensors, integrates volumes and updates the fault
 * checks. The verdicts are packed into a result word, which the sequence receives in the next run,
 * so the two halves form a loop with one run of delay.
 */
#include "model/functiontestmode.h"

#include "model/model.h"

#include <cmath>

namespace {

constexpr float RunSeconds = 0.0025f;

// l/min over one run, in litres.
float litresPerRun(float flow) { return flow / 60.0f * RunSeconds; }

// Checks that the airway pressure follows when the estimated pressure decays in step 7. Once
// started, waiting and counting go on even if the step changes.
void runPressureDecay(FunctionTestModeState &s, const SensorFrame &f, float filteredAirway,
                      int32_t step, int32_t previousStep)
{
    const bool statesValid = f.airwayPressureState == 7 && f.estimatedPressureState == 7;
    switch (s.decayState) {
    case PressureDecayState::Ready:
        if (step == 7 && previousStep != 7) {
            if (statesValid) {
                s.decayAirway = filteredAirway;
                s.decayEstimated = f.estimatedPressure;
                s.decayState = PressureDecayState::Waiting;
            } else {
                s.decayState = PressureDecayState::Failed;
            }
        }
        break;
    case PressureDecayState::Waiting:
        if (!statesValid) {
            // Failed has no way out here; only functionTestEnter resets it, so one failure lasts
            // for the whole test.
            s.decayState = PressureDecayState::Failed;
        } else if (f.estimatedPressure < s.decayFraction * s.decayEstimated) {
            // With a starting estimate of 30 and the fraction 0.6, counting begins below 18. The
            // count starts at 1 and fails above 52, which leaves the airway pressure 52 runs, or
            // 130 ms, to fall more than 2 below its starting value.
            s.decayCount = 1;
            s.decayState = PressureDecayState::Counting;
        }
        break;
    case PressureDecayState::Counting:
        if (!statesValid || s.decayCount > s.decayLimit) {
            s.decayState = PressureDecayState::Failed;
        } else if (f.airwayPressure < s.decayAirway - 2.0f) {
            s.decayState = PressureDecayState::Passed;
        } else if (s.decayCount < 0xFFFF) {
            ++s.decayCount;
        }
        break;
    case PressureDecayState::Passed:
        // Waits until step 7 is left, so that one pass through the step is judged once.
        if (step != 7)
            s.decayState = PressureDecayState::Ready;
        break;
    case PressureDecayState::Failed:
        break;
    }
}

void setOutput(uint8_t &output, uint32_t argument)
{
    // Other arguments leave the output as it is.
    if (argument == 1)
        output = 1;
    else if (argument == 0)
        output = 0;
}

} // namespace

void functionTestEnter(VentilationModel &m)
{
    FunctionTestModeState &s = m.functionTestMode;
    s = FunctionTestModeState{};
    s.decayLimit = 52;
    s.decayFraction = 0.6f;
    m.control.actuatorRequest = ActuatorRequest{};
    m.control.valveRequest[0] = 0;
    m.control.valveRequest[1] = 0;
}

void functionTestExit(VentilationModel &m)
{
    // Each filter restarts from its next valid input.
    for (auto &f : m.functionTestMode.filter)
        f.running = 0;
}

void functionTestDuring(VentilationModel &m)
{
    using S = FunctionTestModeState;
    S &s = m.functionTestMode;
    FunctionTestSequence &seq = s.sequence;
    const SensorFrame &f = m.conversion.measured;
    const SettingInputs &in = m.control.inputs;

    // Saved before the sequence runs, because the word is rebuilt at the end of this function.
    s.previousResultWord = s.resultWord;

    seq.countTimers();
    if (!seq.entered)
        seq.enter();
    else
        seq.run(in.commandId, in.commandArgument, s.previousResultWord);
    if (in.commandId == 53)
        setOutput(s.outputA, in.commandArgument);
    else if (in.commandId == 52)
        setOutput(s.outputB, in.commandArgument);

    ActuatorRequest &r = m.control.actuatorRequest;
    // Rebuilt from zero in each run, so a field not set below cannot keep an old request.
    r = ActuatorRequest{};
    r.flag1 = s.outputA;
    r.flag2 = s.outputB;
    r.controlType = seq.controlType;
    r.setValue1 = seq.setValue[0];
    r.setValue2 = seq.setValue[1];
    r.setValue3 = seq.setValue[2];
    r.setValue4 = seq.setValue[3];
    r.setValue5 = seq.setValue[4];
    m.control.valveRequest[0] = seq.valveRequest[0];
    m.control.valveRequest[1] = seq.valveRequest[1];

    // Each value is filtered only while its sensor is fully valid.
    const float input[S::FilterCount] = {f.outletFlow.sensorFlow, f.totalFlow.sensorFlow,
                                         f.oxygenFlow.sensorFlow, f.estimatedPressure,
                                         f.airwayPressure};
    const SensorState inputState[S::FilterCount] = {f.outletFlow.state, f.totalFlow.state,
                                                    f.oxygenFlow.state, f.estimatedPressureState,
                                                    f.airwayPressureState};
    for (int i = 0; i < S::FilterCount; ++i) {
        if (inputState[i] > 6)
            s.filter[i].step(true, input[i], S::FilterCoefficient);
    }
    // While a sensor is not valid its filter stands still and y keeps the last value, which is why
    // the checks below test the sensor state as well.
    const float outletFlow = s.filter[S::OutletFlow].y;
    const float oxygenFlow = s.filter[S::OxygenFlowFilter].y;
    const float estimated = s.filter[S::EstimatedPressure].y;
    const float airway = s.filter[S::AirwayPressure].y;

    const int32_t step = seq.testStep;
    const int32_t previous = s.previousStep;
    // True only in the first run after step 4 is left. inStep4 includes that run, since a check
    // judged at the end of the step must still be enabled then.
    const bool endStep4 = previous == 4 && step != 4;
    const bool inStep4 = step == 4 || endStep4;
    const bool endStep7 = previous == 7 && step != 7;
    const bool inStep7 = step == 7 || endStep7;
    const bool step3 = step == 3;
    const bool active = seq.testActive != 0;
    const bool flowCheck = seq.firstRunBusy != 0;
    const bool oxygenCheck = seq.secondRunBusy != 0;

    if (step == 4) {
        if (previous != 4) {
            s.oxygenVolume4 = 0.0f;
            s.pressureSum4 = 0.0f;
            s.totalVolume4 = 0.0f;
        }
        // The sign is turned so that reverse oxygen flow adds a positive volume: -6 l/min over 400
        // runs, or 1 s, adds 0.1 l.
        s.oxygenVolume4 += -litresPerRun(f.oxygenFlow.sensorFlow);
        s.pressureSum4 += estimated * RunSeconds;
        s.totalVolume4 += litresPerRun(f.totalFlow.referenceFlow);
    }
    if (step == 5 && previous != 5)
        s.airwayAtStep5 = airway;
    if (step == 7) {
        if (previous != 7)
            s.totalVolume7 = 0.0f;
        s.totalVolume7 += -litresPerRun(f.totalFlow.referenceFlow);
    }

    runPressureDecay(s, f, airway, step, previous);

    const uint32_t errorA = m.control.supervision.errorWord[0];
    const uint32_t errorB = m.control.supervision.errorWord[1];
    const bool pressuresValid = f.airwayPressureState >= 7 && f.estimatedPressureState >= 7;

    bool enable[S::CheckCount] = {};
    bool faultNow[S::CheckCount] = {};

    // The limits on speed, current and voltage apply in step 3 only; the error bits and the flag
    // count in every step while the test is active.
    enable[S::BlowerAtRest] = active;
    faultNow[S::BlowerAtRest] =
        (step3
         && (f.blowerSpeed > 1.0f || f.blowerSpeedState < 6 || std::fabs(f.motorCurrent) > 0.15f
             || std::fabs(f.motorVoltage) > 0.5f))
        || (errorB & (1u << 19 | 1u << 20)) != 0 || f.flags[0] != 0;

    enable[S::BlowerRunning] = active;
    faultNow[S::BlowerRunning] =
        f.blowerSpeedState != 7 || (endStep4 && (airway < 25.0f || f.airwayPressureState < 7));

    enable[S::OutletFlowZero] = active;
    faultNow[S::OutletFlowZero] =
        f.outletFlow.state < 7 || (step3 && flowCheck && std::fabs(outletFlow) > 3.0f);

    enable[S::OxygenFlow] = active;
    faultNow[S::OxygenFlow] = f.oxygenFlow.state < 7 || (oxygenCheck && oxygenFlow < 4.0f)
                              || (step3 && flowCheck && std::fabs(oxygenFlow) > 1.0f);

    enable[S::PressureZero] = active;
    faultNow[S::PressureZero] =
        !pressuresValid || (errorA & (1u << 19)) != 0
        || (step3 && (std::fabs(estimated) > 3.0f || std::fabs(airway) > 3.0f));

    enable[S::PressureAgreement] = active;
    // At the end of step 4 the airway may lie at most 10 below the estimate; a failed decay check
    // counts as disagreement too.
    faultNow[S::PressureAgreement] =
        (endStep4 && (estimated - 10.0f > airway || !pressuresValid))
        || s.decayState == PressureDecayState::Failed;

    enable[S::OutletFlowLeak] = inStep4 && flowCheck;
    faultNow[S::OutletFlowLeak] =
        endStep4 && (std::fabs(outletFlow) > 4.0f || f.outletFlow.state < 7);

    enable[S::OxygenBackflow] = inStep4 && flowCheck;
    // The backflow allowed grows with the pressure applied over time: a sum of 50 allows 0.04 l.
    // The floor of 1 keeps the quotient defined at the start of the step, where 0.0008 l is the
    // limit.
    faultNow[S::OxygenBackflow] = s.oxygenVolume4 / std::fmax(1.0f, s.pressureSum4) > 0.0008f
                                  || f.oxygenFlow.state <= 6 || f.estimatedPressureState <= 6;

    enable[S::PressureHold] = step == 5;
    // Compares with the filtered pressure stored on entry to step 5, so that block has to run
    // before this one.
    faultNow[S::PressureHold] =
        f.airwayPressureState < 7 || s.airwayAtStep5 - airway > 5.0f;

    enable[S::DeliveredVolume] = inStep4;
    faultNow[S::DeliveredVolume] =
        f.totalFlow.state < 7
        || (endStep4 && (s.totalVolume4 < 0.1f || s.totalVolume4 > 2.0f));

    // The volume is judged once, in the run after step 7, while an invalid flow sensor is a fault
    // throughout the step.
    enable[S::ReturnedVolume] = inStep7;
    faultNow[S::ReturnedVolume] =
        f.totalFlow.state <= 6
        || (endStep7 && (s.totalVolume7 < -0.09f || s.totalVolume7 > 0.11f));

    enable[S::OxygenBalance] = inStep4 && oxygenCheck;
    faultNow[S::OxygenBalance] =
        endStep4
        && (std::fabs(outletFlow + oxygenFlow) > 5.0f || f.outletFlow.state < 7
            || f.oxygenFlow.state <= 6);

    enable[S::AirwaySensor] = active;
    faultNow[S::AirwaySensor] = f.airwayPressureState < 7;

    uint32_t word = 0;
    for (int i = 0; i < S::CheckCount; ++i) {
        // A fault counts only while its check is enabled, and then for good.
        if (enable[i] && faultNow[i])
            s.fault[i] = 1;
        const FaultVerdict v = s.check[i].step(enable[i], s.fault[i] != 0, seq.done != 0);
        // Each verdict takes two bits, check 3 for instance bits 6 and 7, so the word has room for
        // 16 checks.
        word |= uint32_t(v) << (2 * i);
    }
    s.resultWord = word;
    // Stored last, since the step changes above are found by comparing with it.
    s.previousStep = step;
}
