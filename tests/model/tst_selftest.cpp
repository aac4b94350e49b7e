// Self-test mode and its blower test: sensor wait, timeout, blower test
// outcomes, published result and status word.

#include "tests/model/modeharness.h"
#include "tests/model/modelfixture.h"

#include "model/selftestmode.h"

#include <QtTest>

namespace {

// The blower test chart on a frame the test controls.
struct BlowerTestRig
{
    BlowerTestChart chart{};
    SensorFrame frame = ModeHarness::validFrame();

    // The chart is entered before any run, so the first run() is already run 1 of its monitors.
    BlowerTestRig() { chart.enter(); }

    void run(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            // Timers count before the chart looks at them, so a limit of n runs is met in the n-th
            // run itself. The exact run numbers in these tests depend on this order.
            chart.countTimers();
            chart.run(frame);
        }
    }

    // Monitors pass, zeroing runs for two runs, blower settles at 5000 rpm.
    void runToChecking()
    {
        // Takes exactly the runs the monitors need with the blower at rest. A speed set earlier
        // would hold the chart in its first step.
        run(BlowerTestChart::PassRuns);
        frame.zeroState = 3;
        run(2);
        frame.zeroState = 7;
        run();
        // Must follow the run that saw state 7: until then the chart's test speed is 0, and the
        // blower would be set to rest instead of 5000 rpm.
        frame.blowerSpeed = chart.testSpeed;
        run(BlowerTestChart::SettleRuns);
    }
};

// Returns a reference into the harness's model, so callers read the live state after each run.
SelfTestModeState &selfTest(ModeHarness &h) { return h.m->selfTestMode; }

// A blower that follows the test: the zeroing takes ten runs and the speed
// settles at the request plus `offset`.
void followBlower(ModeHarness &h, float offset, int &zeroRuns)
{
    // Called before a run, this answers what the chart asked for in the run before, as a real
    // blower would follow with a delay.
    const BlowerTestChart &b = selfTest(h).blowerTest;
    SensorFrame &f = h.frame();
    // zeroRuns advances only while the start flag is set: values 0 to 9 report busy (3), after
    // that done (7). The caller keeps the count because it has to last from run to run.
    if (b.startFlag)
        f.zeroState = zeroRuns++ < 10 ? 3 : 7;
    // With no speed requested the offset is left out, since the blower must read at rest for the
    // monitors to pass.
    f.blowerSpeed = b.testSpeed > 0.0f ? b.testSpeed + offset : 0.0f;
}

} // namespace

// The tests work at three levels: BlowerTestRig steps the blower chart alone, ModeHarness steps
// the self-test mode around it, and ModelFixture runs the whole model.
class TestSelfTest : public QObject
{
    Q_OBJECT

private slots:
    void blowerTestPasses();
    void speedCheck_data();
    void speedCheck();
    void startFailures_data();
    void startFailures();
    void monitors();

    void sensorWait_data();
    void sensorWait();
    void invalidAmbientTimesOut();
    void blowerTestRunsFromEntry_data();
    void blowerTestRunsFromEntry();
    void outcome_data();
    void outcome();
    void startupCheckDrivesFlagBytes();

    void defaultInputsEndFailed();
};

void TestSelfTest::blowerTestPasses()
{
    BlowerTestRig r;
    // One run short of the monitors' time, to pin the step change to the next run exactly.
    r.run(BlowerTestChart::PassRuns - 1);
    QCOMPARE(int(r.chart.step), int(BlowerTestChart::WaitMonitors));
    r.run();
    QCOMPARE(int(r.chart.step), int(BlowerTestChart::Start));
    QCOMPARE(int(r.chart.startFlag), 1);
    // While zeroing is asked for, no speed is requested yet.
    QCOMPARE(r.chart.testSpeed, 0.0f);

    r.frame.zeroState = 3;
    // The busy state holds the chart in Start for as long as it lasts, within the timeout tested
    // in startFailures().
    r.run(5);
    QCOMPARE(int(r.chart.step), int(BlowerTestChart::Start));
    r.frame.zeroState = 7;
    r.run();
    QCOMPARE(int(r.chart.step), int(BlowerTestChart::SpeedCheck));
    QCOMPARE(int(r.chart.startFlag), 0);
    QCOMPARE(r.chart.testSpeed, 5000.0f);

    // Settling: a speed far off does not count yet.
    r.frame.blowerSpeed = 100.0f;
    // 100 rpm is far outside the range, yet the chart goes on to Checking without a failure.
    r.run(BlowerTestChart::SettleRuns);
    QCOMPARE(int(r.chart.checkSub), int(BlowerTestChart::Checking));
    // The lower edge of the range, 5000 - 250, still counts as good.
    r.frame.blowerSpeed = 4750.0f;
    r.run(BlowerTestChart::CheckRuns - 1);
    QVERIFY(!r.chart.ended());
    r.run();
    QVERIFY(r.chart.ended());
    QCOMPARE(int(r.chart.result), int(BlowerTestChart::Passed));
    // The speed request goes back to 0 when the test ends, whatever it was during the check.
    QCOMPARE(r.chart.testSpeed, 0.0f);
    for (uint8_t f : r.chart.failure)
        QCOMPARE(int(f), 0);
}

void TestSelfTest::speedCheck_data()
{
    QTest::addColumn<float>("speed");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("result");
    // Index of the one failure byte expected to be set, or -1 for none.
    QTest::addColumn<int>("failure");
    // Counted from the first checking run, starting at 1.
    QTest::addColumn<int>("endRun");

    // 5251 is 251 above the requested 5000 with 250 allowed. One such run is enough: the test ends
    // in run 600, where it occurs, not at the end of the check.
    QTest::newRow("5251 rpm once") << 5251.0f << 7 << 3 << int(BlowerTestChart::SpeedRangeFailed) << 600;
    QTest::newRow("4749 rpm once") << 4749.0f << 7 << 3 << int(BlowerTestChart::SpeedRangeFailed) << 600;
    // Exactly 250 off still passes, so the check lasts its full 1200 runs.
    QTest::newRow("5250 rpm is in range") << 5250.0f << 7 << 4 << -1 << 1200;
    // The speed itself is perfect; only its state is below 7. That has a result and a failure byte
    // of its own, apart from a speed out of range.
    QTest::newRow("speed state 6 once") << 5000.0f << 6 << 2 << int(BlowerTestChart::SpeedInvalidFailed) << 600;
}

// 1200 checking runs at 5000 rpm with one run (the 600th) at the row's values.
void TestSelfTest::speedCheck()
{
    QFETCH(float, speed);
    QFETCH(int, state);
    QFETCH(int, result);
    QFETCH(int, failure);
    QFETCH(int, endRun);

    BlowerTestRig r;
    r.runToChecking();
    QCOMPARE(int(r.chart.checkSub), int(BlowerTestChart::Checking));
    // Remains -1 if the chart doesn't end within the checking time.
    int ended = -1;
    for (int i = 1; i <= BlowerTestChart::CheckRuns && ended < 0; ++i) {
        const bool odd = i == 600;
        r.frame.blowerSpeed = odd ? speed : 5000.0f;
        r.frame.blowerSpeedState = odd ? state : 7;
        r.run();
        if (r.chart.ended())
            ended = i;
    }
    QCOMPARE(ended, endRun);
    QCOMPARE(int(r.chart.result), result);
    // Looks at every byte, so a second failure reported along with the expected one is caught too.
    // With failure at -1 no index matches and all must be 0.
    for (int i = 0; i < BlowerTestChart::FailureCount; ++i)
        QCOMPARE(int(r.chart.failure[i]), i == failure ? 1 : 0);
}

void TestSelfTest::startFailures_data()
{
    QTest::addColumn<int>("busyRuns"); // runs with zeroing busy (3) first
    QTest::addColumn<int>("after");    // drive state after those runs
    QTest::addColumn<int>("endRun");

    // Neither busy nor done is ever reported, so the start gives up after 400 runs, 1 s at 2.5 ms
    // each.
    QTest::newRow("drive state stays 0") << 0 << 0 << 400;
    // 1000 busy runs are more than the 400 allowed, so the busy state doesn't extend the timeout.
    QTest::newRow("zeroing never ends") << 1000 << 3 << 400;
    // Ten busy runs, then state 1 in run 11 ends the test at once instead of waiting for the
    // timeout.
    QTest::newRow("zeroing ends bad") << 10 << 1 << 11;
}

void TestSelfTest::startFailures()
{
    QFETCH(int, busyRuns);
    QFETCH(int, after);
    QFETCH(int, endRun);

    BlowerTestRig r;
    r.run(BlowerTestChart::PassRuns);
    QCOMPARE(int(r.chart.step), int(BlowerTestChart::Start));
    int ended = -1;
    for (int i = 1; i <= 1000 && ended < 0; ++i) {
        // Set before the run, so run i sees the value chosen for i.
        r.frame.zeroState = i <= busyRuns ? 3 : after;
        r.run();
        if (r.chart.ended())
            ended = i;
    }
    QCOMPARE(ended, endRun);
    // The three ways to fail share one result and one failure byte; they differ only in when the
    // test ends.
    QCOMPARE(int(r.chart.result), int(BlowerTestChart::NotStarted));
    QCOMPARE(int(r.chart.failure[BlowerTestChart::StartFailed]), 1);
    // The flag is withdrawn on failure as well, so no zeroing request stays behind.
    QCOMPARE(int(r.chart.startFlag), 0);
    QCOMPARE(r.chart.testSpeed, 0.0f);
}

void TestSelfTest::monitors()
{
    // One run off the condition restarts that monitor's 3 s.
    BlowerTestRig r;
    // 999 runs at rest, one at 2 rpm, then 1199 at rest again: 2199 runs in all, but neither
    // stretch reaches the 1200 that the at-rest monitor needs.
    r.run(999);
    r.frame.blowerSpeed = 2.0f;
    r.run();
    r.frame.blowerSpeed = 0.0f;
    r.run(1199);
    QVERIFY(r.chart.monitorRunning(BlowerTestChart::AtRest));
    // The other monitor was not disturbed and finished at run 1200. Start needs both.
    QVERIFY(!r.chart.monitorRunning(BlowerTestChart::DriveIdle));
    r.run();
    QCOMPARE(int(r.chart.step), int(BlowerTestChart::Start));

    // A blower that keeps turning fails monitor A after 10 s: result 5.
    BlowerTestRig turning;
    turning.frame.blowerSpeed = 100.0f;
    // 10 s are 4000 runs of 2.5 ms; the test must still be open one run before that.
    turning.run(BlowerTestChart::TimeoutRuns - 1);
    QVERIFY(!turning.chart.ended());
    turning.run();
    QVERIFY(turning.chart.ended());
    QCOMPARE(int(turning.chart.result), int(BlowerTestChart::MonitorFailed));
    QCOMPARE(int(turning.chart.failure[BlowerTestChart::AtRestFailed]), 1);
    // The drive was idle all along, so only the at-rest monitor is blamed.
    QCOMPARE(int(turning.chart.failure[BlowerTestChart::DriveIdleFailed]), 0);
    QCOMPARE(int(turning.chart.startFlag), 0);
}

void TestSelfTest::sensorWait_data()
{
    QTest::addColumn<int>("ambient");
    QTest::addColumn<int>("airway");
    // Run in which the blower test state is reached, or -1 if that doesn't happen within 100 runs.
    QTest::addColumn<int>("reachedAt");

    QTest::newRow("all valid") << 7 << 7 << 6;
    // State 4 is already good enough and costs no extra runs compared with 7.
    QTest::newRow("states at 4") << 4 << 4 << 6;
    // One sensor below 4 is enough to keep the chart waiting, even with a fully valid ambient
    // pressure.
    QTest::newRow("airway at 3") << 7 << 3 << -1;
}

// The first run enters the chart; with usable sensors the blower test
// follows five runs later.
void TestSelfTest::sensorWait()
{
    QFETCH(int, ambient);
    QFETCH(int, airway);
    QFETCH(int, reachedAt);

    ModeHarness h(selfTestEnter, selfTestDuring);
    h.frame().ambientPressureState = ambient;
    h.frame().airwayPressureState = airway;
    const int reached = h.runUntil(
        [&] { return selfTest(h).state == SelfTestChartState::BlowerTest; }, 100);
    QCOMPARE(reached, reachedAt);
    QCOMPARE(selfTest(h).result, SelfTestResult::Running);
    // Bit 24 marks a wait that timed out, so it must be clear on the normal way and while still
    // waiting.
    QCOMPARE(selfTest(h).status.word[1] & (1u << 24), 0u);
    if (reached > 0)
        QCOMPARE(int(selfTest(h).blowerTest.step), int(BlowerTestChart::WaitMonitors));
}

void TestSelfTest::invalidAmbientTimesOut()
{
    ModeHarness h(selfTestEnter, selfTestDuring);
    h.frame().ambientPressureState = 1;
    // 6000 runs of 2.5 ms are 15 s. The chart is still in its first state here and moves on in run
    // 6001.
    h.run(6000);
    QCOMPARE(selfTest(h).state, SelfTestChartState::Initial);
    QCOMPARE(h.m->selfTestMode.status.word[1] & (1u << 24), 0u);
    h.run();
    QCOMPARE(selfTest(h).state, SelfTestChartState::BlowerTest);
    // The state alone doesn't tell how it was reached; path keeps the difference for the final
    // result.
    QCOMPARE(selfTest(h).path, SelfTestPath::ThroughTimeout);
    // The blower test has run meanwhile (and found no drive here).
    QCOMPARE(selfTest(h).status.word[1] & (1u << 24), 1u << 24);
    QCOMPARE(selfTest(h).status.word[0], 0u);
    QCOMPARE(selfTest(h).status.word[2], 0u);
}

void TestSelfTest::blowerTestRunsFromEntry_data()
{
    QTest::addColumn<int>("ambient");
    QTest::addColumn<int>("startAt");

    // The monitors' timers start with the chart's entry in run 1 and pass
    // the blower at rest 1200 runs later, whatever the sensor wait does.
    QTest::newRow("sensors usable") << 7 << 1201;
    QTest::newRow("ambient invalid, waiting for the timeout") << 1 << 1201;
}

void TestSelfTest::blowerTestRunsFromEntry()
{
    QFETCH(int, ambient);
    QFETCH(int, startAt);

    ModeHarness h(selfTestEnter, selfTestDuring);
    h.frame().ambientPressureState = ambient;
    // The limit of 10000 lies beyond the 6001 runs of the sensor timeout, so a blower test that
    // started only after the wait would show up as a wrong number, not as -1.
    const int started = h.runUntil([&] { return selfTest(h).blowerTest.startFlag != 0; }, 10000);
    QCOMPARE(started, startAt);
    QCOMPARE(int(selfTest(h).blowerTest.step), int(BlowerTestChart::Start));
    // The start flag reaches the fast task as its zeroing request within the same run.
    QCOMPARE(int(h.m->toFast.zeroingRequest), 1);
}

void TestSelfTest::outcome_data()
{
    QTest::addColumn<bool>("timeout");
    QTest::addColumn<float>("offset");
    QTest::addColumn<int>("result");
    QTest::addColumn<uint>("word");

    QTest::newRow("sensors usable, blower good") << false << 0.0f << 3 << 0u;
    // 5000 + 300 = 5300 rpm is above the 5250 allowed. Bit 27 stands for that failure; bit 8 is
    // set in both failing rows.
    QTest::newRow("sensors usable, blower fast") << false << 300.0f << 1 << (1u << 27 | 1u << 8);
    // The blower passes here, but the timed-out sensor wait alone makes the whole self test fail.
    QTest::newRow("timeout, blower good") << true << 0.0f << 1 << (1u << 24 | 1u << 8);
}

void TestSelfTest::outcome()
{
    QFETCH(bool, timeout);
    QFETCH(float, offset);
    QFETCH(int, result);
    QFETCH(uint, word);

    ModeHarness h(selfTestEnter, selfTestDuring);
    // A state of 2 is too low to count as usable, so the wait for the sensors has to time out.
    if (timeout)
        h.frame().outletFlow.state = 2;
    int zeroRuns = 0;
    bool sawRequest = false;
    bool sawZeroing = false;
    int runs = 0;
    do {
        // Must come before the run, so that the frame matches the chart's latest request.
        followBlower(h, offset, zeroRuns);
        h.run();
        ++runs;
        const ActuatorRequest &r = h.request();
        QCOMPARE(r.controlType, 3);
        QCOMPARE(r.setValue2, selfTest(h).blowerTest.testSpeed);
        // Remembers that 5000 rpm was really requested; the comparison above would also hold if
        // both sides stayed 0 throughout.
        sawRequest = sawRequest || r.setValue2 == 5000.0f;
        QCOMPARE(int(h.m->toFast.zeroingRequest), int(selfTest(h).blowerTest.startFlag));
        sawZeroing = sawZeroing || h.m->toFast.zeroingRequest;
    } while (selfTest(h).result == SelfTestResult::Running && runs < 20000);
    QVERIFY(sawRequest);
    QVERIFY(sawZeroing);
    QCOMPARE(selfTest(h).result, result);
    QCOMPARE(selfTest(h).status.word[1], word);
    // The byte carries the blower test's own result, not the overall one. In the timeout row it
    // reports a pass while the self test fails.
    QCOMPARE(int(selfTest(h).statusByte), int(selfTest(h).blowerTest.result));
}

void TestSelfTest::startupCheckDrivesFlagBytes()
{
    ModeHarness h(selfTestEnter, selfTestDuring);
    // The check moves in blocks of 64 runs after this first one: flag1 falls by run 65, flag2 is
    // up at run 129, and the check is done at 1 + 256 = 257.
    h.run();
    QCOMPARE(int(h.request().flag1), 1);
    QCOMPARE(int(h.request().flag3), 1);
    h.run(64);
    QCOMPARE(int(h.request().flag1), 0);
    h.run(64);
    QCOMPARE(int(h.request().flag2), 1);
    h.run(127);
    QCOMPARE(int(selfTest(h).checkDone), 0);
    h.run();
    QCOMPARE(int(selfTest(h).checkDone), 1);
    QCOMPARE(int(h.request().flag1), 0);
}

// The simulator's fixed inputs: no valid ambient offset, so the sensors
// never become usable, and a tachometer that reads a blower at rest.
void TestSelfTest::defaultInputsEndFailed()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    bool leftSelfTest = false;
    uint32_t wordAtEnd = 0;
    uint64_t blowerTestAt = 0;
    f.onTask([&](VentilationModel &vm, int task) {
        // 0 means not seen yet, so only the first time is kept.
        if (task == 2 && !blowerTestAt && vm.selfTestMode.state == SelfTestChartState::BlowerTest)
            blowerTestAt = f.elapsedTicks();
        // None also differs from Selftest and has to be excluded, or it would be taken for the end
        // of the self test.
        if (task == 3 && !leftSelfTest && vm.outputs.onState != ModelOnState::Selftest
            && vm.outputs.onState != ModelOnState::None) {
            leftSelfTest = true;
            // Read inside the hook because leaving the mode clears the word soon after.
            wordAtEnd = vm.selfTestMode.status.word[1];
        }
    });
    // Gives up after 300 x 100 ms = 30 s of simulated time.
    for (int i = 0; i < 300 && !leftSelfTest; ++i)
        f.runMs(100);
    QVERIFY(leftSelfTest);
    QCOMPARE(f.out().onState, ModelOnState::DeviceError);
    // The tachometer reads 0 while 5000 rpm are requested.
    QCOMPARE(int(m.selfTestMode.blowerTest.result), int(BlowerTestChart::SpeedOutOfRange));
    // Bit 24 for the sensor timeout and bit 27 for the speed: both failures are reported together.
    QCOMPARE(wordAtEnd, 1u << 24 | 1u << 27 | 1u << 8);
    // A tick is 0.25 ms, so 4000 make a second. The bound of 14 s leaves a second of slack below
    // the full wait.
    QVERIFY(blowerTestAt >= 14 * 4000); // the 15 s wait for the sensors

    // Leaving clears the words, the published result and the zeroing request.
    f.runMs(20);
    QCOMPARE(m.control.controllerMode, ControllerMode::Idle);
    QCOMPARE(m.selfTestMode.status.word[1], 0u);
    QCOMPARE(m.toSupervision.selfTestResult, 0);
    QCOMPARE(int(m.toFast.zeroingRequest), 0);

    // Service, then back: the self test starts again from its first state.
    f.queueCommand(106, ModelOnState::Service);
    f.runMs(50);
    QCOMPARE(f.out().onState, ModelOnState::Service);
    // Standby is requested, but the device goes through the self test first.
    f.queueCommand(106, ModelOnState::Standby);
    f.runMs(50);
    QCOMPARE(f.out().onState, ModelOnState::Selftest);
    QCOMPARE(m.control.controllerMode, ControllerMode::SelfTest);
    QCOMPARE(m.selfTestMode.state, SelfTestChartState::Initial);
    QCOMPARE(int(m.selfTestMode.timeout), 0);
    QCOMPARE(m.selfTestMode.result, SelfTestResult::Running);
}

QTEST_APPLESS_MAIN(TestSelfTest)
#include "tst_selftest.moc"
