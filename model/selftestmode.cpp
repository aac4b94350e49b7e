/*
 * Runs the self-test mode: each call to selfTestDuring advances the start-up check, the
 * sensor-waiting chart and the blower test, then turns their outcome into one result, a status
 * word and an actuator request. selfTestEnter zeroes the shared mode state, so the first run
 * afterwards starts both charts afresh. The result stays Running until the start-up check is done,
 * the chart has reached BlowerTest and the blower test has ended. selfTestExit clears what was
 * published.
 */
#include "model/selftestmode.h"

#include "model/model.h"

#include <algorithm>

namespace {

bool sensorsUsable(const SensorFrame &f)
{
    // The worst of the four states decides, so a single one at 3 or below makes the whole set
    // unusable.
    const SensorState lowest = std::min({f.ambientPressureState, f.outletFlow.state,
                                         f.oxygenFlow.state, f.airwayPressureState});
    return lowest > 3;
}

uint32_t modeStatusWord(const SelfTestModeState &s)
{
    const uint8_t *fail = s.blowerTest.failure;
    return uint32_t(fail[0]) << 21 | uint32_t(fail[1]) << 22 | uint32_t(fail[2]) << 23
           | uint32_t(s.timeout) << 24 | uint32_t(fail[3]) << 25 | uint32_t(fail[4]) << 26
           | uint32_t(fail[5]) << 27 | uint32_t(s.result == SelfTestResult::Failed) << 8;
}

void runChart(SelfTestModeState &s, bool usable)
{
    // The entry run only sets up. Sensors are first judged on the next run, when the timer counts
    // from 0 again.
    if (!s.entered) {
        s.entered = 1;
        s.blowerTest.testSpeed = 0.0f;
        s.testTimer = 0;
        s.state = SelfTestChartState::Initial;
        s.blowerTest.enter();
        s.result = SelfTestResult::Running;
        return;
    }
    switch (s.state) {
    case SelfTestChartState::WaitingForSensors:
        // Usability is not checked again here: once the sensors were usable, four further runs
        // lead to BlowerTest.
        if (s.testTimer >= SelfTestModeState::SensorSettleRuns) {
            s.state = SelfTestChartState::BlowerTest;
            s.path = SelfTestPath::ThroughWaiting;
        }
        break;
    case SelfTestChartState::BlowerTest:
        break;
    default:
        if (usable) {
            s.state = SelfTestChartState::WaitingForSensors;
            s.testTimer = 0;
        } else if (s.testTimer >= SelfTestModeState::SensorTimeoutRuns) {
            // A timeout still lets the blower test finish, but the flag later turns even a passed
            // test into Failed.
            s.timeout = 1;
            s.state = SelfTestChartState::BlowerTest;
            s.path = SelfTestPath::ThroughTimeout;
        }
        break;
    }
}

} // namespace

void selfTestEnter(VentilationModel &m)
{
    m.selfTestMode = SelfTestModeState{};
}

void selfTestExit(VentilationModel &m)
{
    SelfTestModeState &s = m.selfTestMode;
    s.status = ModeStatusWords{};
    s.checkEntered = 0;
    s.result = SelfTestResult::None;
    s.statusByte = 0;
    m.toSupervision.selfTestResult = SelfTestResult::None;
    m.toFast.zeroingRequest = 0;
}

void selfTestDuring(VentilationModel &m)
{
    SelfTestModeState &s = m.selfTestMode;
    const SensorFrame &frame = m.conversion.measured;

    if (!s.checkEntered) {
        s.checkEntered = 1;
        s.startupCheck = PulsePairChart{};
    }
    s.startupCheck.step();
    s.checkReady = s.startupCheck.pulse ? 1 : 0;
    s.checkDone = s.startupCheck.done ? 1 : 0;

    const bool usable = sensorsUsable(frame);

    // Counting stops at 8191, above both limits of 4 and 6000, so the timer cannot wrap and
    // restart a wait.
    if (s.testTimer < 8191)
        ++s.testTimer;
    s.blowerTest.countTimers();

    runChart(s, usable);
    // The blower test runs from the chart's entry on: its monitors judge the
    // blower at rest while the chart still waits for the sensors.
    s.blowerTest.run(frame);

    if (s.result == SelfTestResult::Running && s.checkDone
        && s.state == SelfTestChartState::BlowerTest && s.blowerTest.ended()) {
        const bool passed = s.blowerTest.result == BlowerTestChart::Passed && !s.timeout;
        s.result = passed ? SelfTestResult::Passed : SelfTestResult::Failed;
    }

    s.status.word[0] = 0;
    // Built after the result is settled, so bit 8 shows a failure in the same run.
    s.status.word[1] = modeStatusWord(s);
    s.status.word[2] = 0;

    ActuatorRequest &r = m.control.actuatorRequest;
    r = ActuatorRequest{};
    r.controlType = 3;
    r.setValue2 = s.blowerTest.testSpeed;
    r.flag1 = r.flag2 = r.flag3 = s.checkReady;
    m.control.valveRequest[0] = 0;
    m.control.valveRequest[1] = 0;

    s.statusByte = s.blowerTest.result;
    m.toFast.zeroingRequest = s.blowerTest.startFlag;
    if (m.timing.counters[FastPhase] == 1)
        m.toSupervision.selfTestResult = s.result;
}
