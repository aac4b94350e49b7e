// Function-test mode: entry, test outputs, the sequence of commands 150 and
// 151 and the verdicts of the result word.

#include "tests/model/modeharness.h"

#include "model/functiontestmode.h"

#include <QtTest>

#include <vector>

namespace {

using Checks = FunctionTestModeState;

// A device that passes: blower at rest and no flow before step 4, 30 mbar
// held from step 4 to 6 and released in step 7. `stepFlow` l/min of
// reference total flow in step 4; `oxygen` l/min on the oxygen channel
// (with the same flow out of the outlet) from the second run on.
struct FunctionTestRig : ModeHarness
{
    float stepFlow = 10.0f;
    float oxygen = 0.0f;
    bool airwayStuck = false; // the airway pressure does not follow in step 7
    std::vector<int> steps; // test steps in the order entered
    int endOfStep4Verdict = -1; // delivered-volume verdict when step 4 ends

    FunctionTestRig() : ModeHarness(functionTestEnter, functionTestDuring) {}

    const FunctionTestSequence &seq() const { return m->functionTestMode.sequence; }
    const Checks &checks() const { return m->functionTestMode; }

    void plant()
    {
        SensorFrame &f = frame();
        const int step = seq().testStep;
        const bool pressurised = step >= 4 && step <= 6;
        f.airwayPressure = f.estimatedPressure = pressurised ? 30.0f : 0.0f;
        if (airwayStuck && step == 7)
            f.airwayPressure = 30.0f;
        f.totalFlow.referenceFlow = step == 4 ? stepFlow : 0.0f;
        f.oxygenFlow.sensorFlow = oxygen;
        f.outletFlow.sensorFlow = -oxygen;
    }

    void step()
    {
        const int before = seq().testStep;
        plant();
        run();
        const int after = seq().testStep;
        if (after != before) {
            steps.push_back(after);
            if (before == 4)
                endOfStep4Verdict = int(checks().verdict(Checks::DeliveredVolume));
        }
    }

    // Runs until the sequence reaches `state`; returns the runs made.
    int runToState(int state, int limit = 10000)
    {
        for (int i = 1; i <= limit; ++i) {
            step();
            if (seq().state == state)
                return i;
        }
        return -1;
    }
};

constexpr uint32_t allPassed = 0x3FFFFFF;

uint32_t withVerdict(uint32_t word, int check, uint32_t verdict)
{
    return (word & ~(3u << (2 * check))) | verdict << (2 * check);
}

} // namespace

class TestFunctionTest : public QObject
{
    Q_OBJECT

private slots:
    void entry();
    void outputs_data();
    void outputs();
    void sequence_data();
    void sequence();
    void faultsOutsideTheirStepDoNotCount();
};

void TestFunctionTest::entry()
{
    FunctionTestRig r;
    r.run();
    QCOMPARE(r.seq().testStep, 1);
    QCOMPARE(r.seq().state, 1);
    QCOMPARE(r.valve(0), 6);
    QCOMPARE(r.valve(1), 5);
    QCOMPARE(r.request().controlType, 0);
    QCOMPARE(r.checks().resultWord, 0u);
    r.run();
    QCOMPARE(r.valve(0), 0);
    QCOMPARE(r.valve(1), 0);

    // Entering again starts over.
    r.command(50);
    r.run(10);
    QCOMPARE(r.seq().testStep, 2);
    functionTestEnter(*r.m);
    QCOMPARE(r.request().controlType, 0);
    r.command(0);
    r.run();
    QCOMPARE(r.seq().testStep, 1);
    QCOMPARE(r.valve(0), 6);
}

void TestFunctionTest::outputs_data()
{
    QTest::addColumn<uint>("id");
    QTest::addColumn<uint>("argument");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");

    // Output A starts set and B clear in every row.
    QTest::newRow("52 with 1 sets B") << 52u << 1u << 1 << 1;
    QTest::newRow("52 with 0 keeps B clear") << 52u << 0u << 1 << 0;
    QTest::newRow("53 with 0 clears A") << 53u << 0u << 0 << 0;
    QTest::newRow("52 with 2 changes nothing") << 52u << 2u << 1 << 0;
    QTest::newRow("54 changes nothing") << 54u << 1u << 1 << 0;
}

void TestFunctionTest::outputs()
{
    QFETCH(uint, id);
    QFETCH(uint, argument);
    QFETCH(int, a);
    QFETCH(int, b);

    FunctionTestRig r;
    r.run();
    r.command(53, 1);
    r.run();
    QCOMPARE(int(r.request().flag1), 1);
    QCOMPARE(int(r.request().flag2), 0);
    r.command(id, argument);
    r.run();
    QCOMPARE(int(r.request().flag1), a);
    QCOMPARE(int(r.request().flag2), b);
    QCOMPARE(int(r.request().flag3), 0);

    // B set and cleared again.
    r.command(52, 1);
    r.run();
    QCOMPARE(int(r.request().flag2), 1);
    r.command(52, 0);
    r.run();
    QCOMPARE(int(r.request().flag2), 0);
}

void TestFunctionTest::sequence_data()
{
    QTest::addColumn<float>("flow");       // l/min in step 4: 3 s of it
    QTest::addColumn<uint>("second");      // argument of command 151
    QTest::addColumn<int>("step4Verdict"); // delivered volume when step 4 ends
    QTest::addColumn<bool>("airwayStuck");
    QTest::addColumn<uint>("word");

    const uint32_t firstOnly = withVerdict(allPassed, Checks::OxygenBalance, 0);
    QTest::newRow("0.5 l, no second run") << 10.0f << 0u << 1 << false << firstOnly;
    QTest::newRow("2.5 l, no second run")
        << 50.0f << 0u << 2 << false << withVerdict(firstOnly, Checks::DeliveredVolume, 2);
    QTest::newRow("0.5 l, second run with oxygen") << 10.0f << 1u << 1 << false << allPassed;
    QTest::newRow("airway pressure stuck in step 7")
        << 10.0f << 0u << 1 << true << withVerdict(firstOnly, Checks::PressureAgreement, 2);
}

void TestFunctionTest::sequence()
{
    QFETCH(float, flow);
    QFETCH(uint, second);
    QFETCH(int, step4Verdict);
    QFETCH(bool, airwayStuck);
    QFETCH(uint, word);

    FunctionTestRig r;
    r.stepFlow = flow;
    r.airwayStuck = airwayStuck;
    r.run();
    r.command(50);

    // First actuator run: valve release 0.3 s, open loop 0.5 s, then the
    // steps with their durations.
    r.step();
    QCOMPARE(r.seq().testStep, 2);
    QCOMPARE(int(r.seq().testActive), 1);
    QCOMPARE(r.request().controlType, 4);
    QCOMPARE(r.request().setValue3, 0.0f);
    r.runUntil([&] { return r.request().controlType == 1; }, 1000);
    QCOMPARE(r.runs, 1 + 1 + 120);
    const int at3 = r.runUntil([&] { return r.seq().testStep == 3; }, 1000);
    QCOMPARE(at3, 200);
    const int at4 = r.runUntil([&] { return r.seq().testStep == 4; }, 1000);
    QCOMPARE(at4, 200);
    QCOMPARE(r.request().controlType, 5);
    QCOMPARE(r.request().setValue5, 100.0f);
    QCOMPARE(r.request().setValue3, 35.0f);

    r.steps.clear();
    QCOMPARE(r.runToState(3), 1200 + 800 + 400 + 120 + 200);
    QCOMPARE(r.steps, (std::vector<int>{5, 6, 7, 1}));
    QCOMPARE(r.endOfStep4Verdict, step4Verdict);
    QCOMPARE(r.valve(0), 50);
    QCOMPARE(r.request().controlType, 0);
    QCOMPARE(int(r.seq().testActive), 0);
    r.step();
    QCOMPARE(r.valve(0), 0);

    // Command 151: a second run (oxygen check) only with the argument 1.
    r.steps.clear();
    if (second == 1) {
        r.oxygen = 5.0f;
        for (int i = 0; i < 400; ++i) // the oxygen flow settles before the run starts
            r.step();
    }
    r.command(51, second);
    QVERIFY(r.runToState(5) > 0);
    QCOMPARE(r.steps, second == 1 ? (std::vector<int>{2, 3, 4, 7, 1}) : std::vector<int>{});
    QCOMPARE(int(r.seq().done), 1);
    QCOMPARE(r.checks().resultWord, uint32_t(word));
    r.step();
    QCOMPARE(r.seq().state, 6);
    QCOMPARE(int(r.seq().done), 0);
    QCOMPARE(r.valve(0), 51);
    QCOMPARE(uint32_t(r.valve(1)), uint32_t(word));
    r.step();
    QCOMPARE(r.valve(0), 0);
    QCOMPARE(r.checks().resultWord, uint32_t(word));
}

// A fault seen while its check is not enabled leaves the verdict alone.
void TestFunctionTest::faultsOutsideTheirStepDoNotCount()
{
    FunctionTestRig r;
    r.run();
    r.frame().totalFlow.state = 5; // delivered-volume fault, but no step 4
    r.frame().airwayPressureState = 5;
    r.run(100);
    QCOMPARE(r.checks().resultWord, 0u);
    r.frame() = ModeHarness::validFrame();
    r.command(50);
    QCOMPARE(r.runToState(3), 1 + 120 + 200 + 200 + 1200 + 800 + 400 + 120 + 200);
    QCOMPARE(r.checks().verdict(Checks::DeliveredVolume), 1u);
    QCOMPARE(r.checks().verdict(Checks::AirwaySensor), 1u);

    // Within the test the same fault fails its check for good.
    r.command(51, 1);
    r.frame().airwayPressureState = 5;
    r.step();
    r.frame().airwayPressureState = 7;
    QVERIFY(r.runToState(6) > 0);
    QCOMPARE(r.checks().verdict(Checks::AirwaySensor), 2u);
}

QTEST_APPLESS_MAIN(TestFunctionTest)
#include "tst_functiontest.moc"
