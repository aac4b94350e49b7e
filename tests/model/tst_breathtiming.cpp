// Breath timing chart, control-type watch and spontaneous-effort timing.

#include "model/breathtiming.h"

#include <QtTest>

namespace {

// The defaults describe a breath of 1 s in and 2 s out, which is 400 and 800 runs. The parameters
// are numbered 1 to 6, so a copied value shows which entry it came from.
BreathTimingInputs inputs(int32_t breathType, float ti = 1.0f, float te = 2.0f)
{
    BreathTimingInputs in{};
    in.breathType = breathType;
    in.ti = ti;
    in.te = te;
    in.triggerWindow = 0.2f;
    in.startPressure = breathTimingStartPressure(8.0f);
    in.buildUpIncrement = BreathTimingBuildUpIncrement;
    in.event = -1;
    for (int i = 0; i < BreathTimingParameterCount; ++i)
        in.parameters[i] = float(i + 1);
    return in;
}

// Enters and runs until the first breath starts; returns the runs taken.
int runToFirstBreath(BreathTimingChart &c, const BreathTimingInputs &in)
{
    // The chart is cleared first, and the entering step is not counted. Build-up and hold take
    // about 1600 runs, so the limit of 10000 stops only a chart that never starts.
    c = BreathTimingChart{};
    c.step(in);
    int runs = 0;
    while (c.state != BreathTimingChart::Running && runs < 10000) {
        c.step(in);
        ++runs;
    }
    return runs;
}

// Runs until the phase kind changes; returns the runs taken.
int runToPhaseChange(BreathTimingChart &c, const BreathTimingInputs &in)
{
    // The run that makes the change is included in the count, so a full inspiration returns 400.
    const int32_t kind = c.phaseKind;
    int runs = 0;
    while (c.phaseKind == kind && runs < 100000) {
        c.step(in);
        ++runs;
    }
    return runs;
}

} // namespace

// Each test drives its own chart one run at a time with fixed inputs, at 400 runs per second, and
// checks run counts exactly.
class TestBreathTiming : public QObject
{
    Q_OBJECT

private slots:
    void buildUpAndHold_data();
    void buildUpAndHold();
    void mandatoryCycle();
    void triggerWindow_data();
    void triggerWindow();
    void earlyEndLengthensExpiration_data();
    void earlyEndLengthensExpiration();
    void spontaneousAndChangeToMandatory();
    void manualAndOff();
    void controlTypeWatch();
    void spontaneousEffortTiming();
};

void TestBreathTiming::buildUpAndHold_data()
{
    QTest::addColumn<float>("peep");
    QTest::addColumn<float>("buildUpPressure");
    QTest::newRow("PEEP 8") << 8.0f << 8.0f;
    // The build-up pressure has a floor of 5, so PEEP 2 builds up at 5 while PEEP 8 is used as it
    // is.
    QTest::newRow("PEEP 2") << 2.0f << 5.0f;
}

void TestBreathTiming::buildUpAndHold()
{
    QFETCH(float, peep);
    QFETCH(float, buildUpPressure);
    BreathTimingInputs in = inputs(2);
    in.startPressure = breathTimingStartPressure(peep);
    BreathTimingChart c{};
    c.step(in);
    // The first step only enters the starting state and its outputs; phase kind 0 means that no
    // breath has begun.
    QCOMPARE(int(c.state), int(BreathTimingChart::Starting));
    QCOMPARE(c.controlType, 3);
    QCOMPARE(c.request, 2);
    QCOMPARE(c.furtherSet, 30.0f);
    QCOMPARE(c.pressureSet, buildUpPressure);
    QCOMPARE(c.phaseKind, 0);

    int run = 0;
    int doneAt = -1;
    while (c.startSubstate == BreathTimingChart::BuildUp && run < 5000) {
        c.step(in);
        ++run;
        if (c.buildUpDone && doneAt < 0)
            doneAt = run;
        // The run that leaves build-up already sets the hold pressure, so the build-up pressure is
        // checked only while the substate lasts.
        if (c.startSubstate == BreathTimingChart::BuildUp)
            QCOMPARE(c.pressureSet, buildUpPressure);
    }
    // 3 s of build-up: the done flag on run 1200 (the run timer past 1199),
    // the hold on the next run.
    QCOMPARE(doneAt, 1200);
    // The done flag needs one more run to take effect, so the substate ends at 1201, and the flag
    // is cleared again on leaving.
    QCOMPARE(run, 1201);
    QCOMPARE(c.controlType, 2);
    QCOMPARE(c.request, 1);
    // The hold goes back to the PEEP itself; for PEEP 2 the pressure drops from 5 to 2.
    QCOMPARE(c.pressureSet, peep);
    QCOMPARE(int(c.buildUpDone), 0);

    // One second of hold at the start pressure, then the first mandatory
    // inspiration.
    const int hold = runToPhaseChange(c, in);
    QCOMPARE(hold, 400);
    QCOMPARE(c.phaseKind, int(BreathTimingChart::PhaseMandatory));
    QCOMPARE(c.timingState, 2);
    QCOMPARE(c.controlType, 1);
    QCOMPARE(c.request, 0);
    QCOMPARE(c.pressureSet, 0.0f);
    QCOMPARE(c.tiOut, 1.0f);
    QCOMPARE(c.teOut, 2.0f);
    // The sixth input parameter is 6, so the breath runs with the caller's values and not with the
    // defaults.
    QCOMPARE(c.parameters[5], 6.0f);
}

void TestBreathTiming::mandatoryCycle()
{
    const BreathTimingInputs in = inputs(2);
    BreathTimingChart c{};
    runToFirstBreath(c, in);
    QCOMPARE(c.phaseKind, int(BreathTimingChart::PhaseMandatory));
    // Repeating the cycle shows that the counters reload without drift: each breath takes 400 +
    // 800 runs.
    for (int breath = 0; breath < 3; ++breath) {
        QCOMPARE(runToPhaseChange(c, in), 400);
        QCOMPARE(c.phaseKind, int(BreathTimingChart::PhaseExpiration));
        QCOMPARE(runToPhaseChange(c, in), 800);
        QCOMPARE(c.phaseKind, int(BreathTimingChart::PhaseMandatory));
    }
}

void TestBreathTiming::triggerWindow_data()
{
    QTest::addColumn<int>("runsBeforeEnd");
    QTest::addColumn<bool>("triggers");
    QTest::newRow("300 before the end") << 300 << false;
    // The window is a share of the expiration: 0.2 * 800 = 160 runs before its end. The rows at
    // 161 and 159 sit on either side of that edge.
    QTest::newRow("161 before the end") << 161 << false;
    QTest::newRow("159 before the end") << 159 << true;
    QTest::newRow("100 before the end") << 100 << true;
}

void TestBreathTiming::triggerWindow()
{
    QFETCH(int, runsBeforeEnd);
    QFETCH(bool, triggers);
    BreathTimingInputs in = inputs(2);
    BreathTimingChart c{};
    runToFirstBreath(c, in);
    runToPhaseChange(c, in); // into expiration; counter 799
    // The counter runs down, so this stops at the wanted distance from the end of expiration.
    while (c.expirationCounter > runsBeforeEnd)
        c.step(in);
    in.effortDetected = 1;
    c.step(in);
    QCOMPARE(c.phaseKind == BreathTimingChart::PhaseTriggered, triggers);
    if (!triggers)
        QCOMPARE(c.phaseKind, int(BreathTimingChart::PhaseExpiration));

    // Without a window no effort triggers.
    in.triggerWindow = 0.0f;
    BreathTimingChart d{};
    runToFirstBreath(d, in);
    runToPhaseChange(d, in);
    // The effort input stays on from the first part of the test, yet with a zero window expiration
    // lasts down to its final run.
    while (d.expirationCounter > 1)
        d.step(in);
    QCOMPARE(d.phaseKind, int(BreathTimingChart::PhaseExpiration));
}

void TestBreathTiming::earlyEndLengthensExpiration_data()
{
    QTest::addColumn<bool>("synchronised");
    QTest::newRow("plain") << false;
    QTest::newRow("synchronised") << true;
}

void TestBreathTiming::earlyEndLengthensExpiration()
{
    QFETCH(bool, synchronised);
    BreathTimingInputs in = inputs(2);
    in.synchronised = synchronised;
    BreathTimingChart c{};
    runToFirstBreath(c, in);
    runToPhaseChange(c, in);
    // A triggered inspiration 100 runs before the end of expiration.
    while (c.expirationCounter > 100)
        c.step(in);
    in.effortDetected = 1;
    c.step(in);
    QCOMPARE(c.phaseKind, int(BreathTimingChart::PhaseTriggered));
    // The effort must be withdrawn, or it could trigger again in the expiration measured below.
    in.effortDetected = 0;
    // Cut 50 runs early.
    while (c.inspirationCounter > 50)
        c.step(in);
    in.earlyEnd = 1;
    c.step(in);
    in.earlyEnd = 0;
    QCOMPARE(c.phaseKind, int(BreathTimingChart::PhaseExpiration));
    const int expiration = runToPhaseChange(c, in);
    // The 50 runs cut from inspiration are added to expiration, giving 850. When synchronised, the
    // 100 runs the trigger took from the previous expiration are returned too, giving 950.
    QCOMPARE(expiration, 800 + 50 + (synchronised ? 100 : 0));
}

void TestBreathTiming::spontaneousAndChangeToMandatory()
{
    BreathTimingInputs in = inputs(1);
    BreathTimingChart c{};
    runToFirstBreath(c, in);
    // Spontaneous breathing starts in expiration with no inspiratory time and an expiratory time
    // of 60, not the 1 and 2 from the inputs.
    QCOMPARE(c.phaseKind, int(BreathTimingChart::PhaseExpiration));
    QCOMPARE(c.timingState, 1);
    QCOMPARE(c.tiOut, 0.0f);
    QCOMPARE(c.teOut, 60.0f);
    // 3000 runs are well past the 800 of a mandatory expiration, so no timed breath may come in
    // between.
    for (int i = 0; i < 3000; ++i)
        c.step(in);
    QCOMPARE(c.phaseKind, int(BreathTimingChart::PhaseExpiration));
    in.breathType = 2;
    // The change to mandatory takes effect on the very next run, and the inspiration it starts has
    // its full length of 400.
    c.step(in);
    QCOMPARE(c.phaseKind, int(BreathTimingChart::PhaseMandatory));
    QCOMPARE(runToPhaseChange(c, in), 400);
}

void TestBreathTiming::manualAndOff()
{
    BreathTimingInputs in = inputs(4);
    BreathTimingChart c{};
    c.step(in);
    // Breath type 4 skips build-up and hold and is in the manual state after the first step.
    QCOMPARE(int(c.state), int(BreathTimingChart::Manual));
    QCOMPARE(c.timingState, 4);
    QCOMPARE(c.phaseKind, 1);
    QCOMPARE(c.controlType, 4);
    QCOMPARE(int(c.manualFlag), 1);
    QCOMPARE(c.expirationLength, 800);
    // Leaving the chart must clear the manual flag, which would otherwise outlast the state.
    c.exit();
    QCOMPARE(int(c.manualFlag), 0);

    // A breath type of 0 while starting turns the chart off with the
    // default parameter snapshot.
    in = inputs(2);
    BreathTimingChart d{};
    d.step(in);
    // Ten runs are far short of the build-up time, so the chart is still starting when the type
    // drops to 0.
    for (int i = 0; i < 10; ++i)
        d.step(in);
    in.breathType = 0;
    d.step(in);
    QCOMPARE(int(d.state), int(BreathTimingChart::Off));
    QCOMPARE(int(d.offFlag), 1);
    QCOMPARE(d.controlType, 1);
    QCOMPARE(d.phaseKind, 0);
    QCOMPARE(d.tiOut, 0.0f);
    // These differ from the 1 to 6 in the inputs, so a snapshot left over from the caller would be
    // noticed.
    const float defaults[BreathTimingParameterCount] = {0, 0, 0.05f, 0, 5.0f, 0};
    for (int i = 0; i < BreathTimingParameterCount; ++i)
        QCOMPARE(d.parameters[i], defaults[i]);
}

void TestBreathTiming::controlTypeWatch()
{
    ControlTypeWatch w{};
    w.step(3, -1);
    QCOMPARE(int(w.state), 1);
    // One pass of event -1 followed by a normal run is not enough; the watch settles after the
    // second pass.
    w.step(3, 0);
    QCOMPARE(int(w.settled), 0);
    w.step(3, -1);
    w.step(3, 0);
    QCOMPARE(int(w.settled), 1);
    // A different control type changes the state and drops the settled flag at once. Going back to
    // type 3 does not restore it.
    w.step(2, 0);
    QCOMPARE(int(w.state), 2);
    QCOMPARE(int(w.settled), 0);
    w.step(3, 0);
    QCOMPARE(int(w.state), 1);
    QCOMPARE(int(w.settled), 0);
}

void TestBreathTiming::spontaneousEffortTiming()
{
    SpontaneousEffortTiming t{};
    t.step(12.0f, 10.0f);
    // At 12 breaths a minute a period is 60 / 12 * 400 = 2000 runs. The effort takes 0.4 of it,
    // and rise and fall take 0.4 and 0.2 of the effort.
    QCOMPARE(t.period, 2000.0f);
    QCOMPARE(t.effort, 800.0f);
    QCOMPARE(t.rise, 320.0f);
    QCOMPARE(t.fall, 160.0f);
    QCOMPARE(t.riseSlope, 10.0f / 320.0f);
    QCOMPARE(t.fallSlope, 10.0f / 160.0f);
    // The same rate keeps the timing; a new rate recomputes it.
    t.step(12.0f, 20.0f);
    // The new amplitude of 20 is not picked up while the rate stays at 12.
    QCOMPARE(t.riseSlope, 10.0f / 320.0f);
    t.step(24.0f, 20.0f);
    QCOMPARE(t.period, 1000.0f);
    // At rate 24 the period halves, so the rise takes 160 runs and the slope now uses the
    // amplitude of 20.
    QCOMPARE(t.riseSlope, 20.0f / 160.0f);
    // No own breathing at rate 0.
    t.step(0.0f, 20.0f);
    // A rate of 0 must give zeros, not a division by zero.
    QCOMPARE(t.period, 0.0f);
    QCOMPARE(t.riseSlope, 0.0f);
}

QTEST_APPLESS_MAIN(TestBreathTiming)
#include "tst_breathtiming.moc"
