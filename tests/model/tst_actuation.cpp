// The device's own ventilation actuation: mode chart, pressurising and
// holding controllers, expiratory compensation, PEEP boost, the limited,
// flow and off paths and the mode status words.

#include "tests/model/modelfixture.h"

#include <QtTest>

namespace {

// Steps the ventilation actuation alone on hand-set inputs and checks which path it takes and what
// it requests from the actuators. The rig fills the sensor frame and controller record of a fresh
// model, and each run calls the actuation step once without the ticker, so the inputs hold until a
// test changes them. Tests write through the references between runs and read the request, path
// and status back. Path, arming and learned compensation carry over from run to run, so the number
// and order of runs belong to each expected value. The compensation and boost types are also
// tested without the rig.
struct VentRig
{
    // Must stay the first member: the references below bind into its model, and members are
    // initialised in declaration order.
    ModelFixture f;
    VentilationModel &m = f.model();
    SensorFrame &fr = m.control.frame;
    ControllerOutputRecord &c = m.ventController.outputs;
    const ActuatorRequest &q = m.control.actuatorRequest;
    VentActuationState &v = m.actuation.vent;

    VentRig(float reference, float airway)
    {
        m.control.ventilationActive = 1;
        fr.airwayPressure = airway;
        fr.airwayPressureState = 7;
        fr.estimatedPressure = airway;
        fr.estimatedPressureState = 7;
        fr.pressureDrop = 0.0f;
        fr.pressureDropState = 5;
        fr.totalFlow.bodyFlow = 10.0f;
        fr.totalFlow.state = 7;
        c.controlMode = 1;
        // A new rig starts in inspiration. The tests use phases 4 and 5 for inspiration and 1 for
        // expiration.
        c.ventilationPhase = 5;
        c.referencePressure = reference;
        c.pressureLimit = 40.0f;
        c.flag = 0x1234;
        m.breathMonitor.record.breathState = BreathState::Waiting;
    }
    void run(int runs = 1)
    {
        for (int i = 0; i < runs; ++i)
            actuationStep(m);
    }
};

} // namespace

class TestActuation : public QObject
{
    Q_OBJECT

private slots:
    void pressurisingBounds();
    void holdingTarget();
    void breathChoosesPaths();
    void invalidPressuresSwitchOff();
    void otherControlModes_data();
    void otherControlModes();
    void compensationLearning_data();
    void compensationLearning();
    void expirationWithoutTrackingUnlearns();
    void compensationTracksUndershoot();
    void peepBoostBudget();
    void leavingResets();
};

void TestActuation::pressurisingBounds()
{
    // No error, steady target, pressure-drop state 5 (drop counts as 1):
    // the set point is the feed-forward a + 0.8, always within 8..13.
    VentRig r(10.0f, 10.0f);
    // The bounds are checked on every run, so an overshoot while the set point settles fails as
    // well, not just a wrong final value.
    for (int i = 0; i < 600; ++i) {
        r.run();
        QCOMPARE(r.q.controlType, 4);
        QVERIFY2(r.q.setValue3 >= 8.0f && r.q.setValue3 <= 13.0f, qPrintable(QString::number(i)));
    }
    QCOMPARE(int(r.v.path), int(ActuationPath::Pressurising));
    QVERIFY(qAbs(r.q.setValue3 - 10.8f) < 0.05f);
    // Only the low byte of the controller's flag reaches the request: 0x1234 gives 0x34.
    QCOMPARE(int(r.q.flag3), 0x34);
    QCOMPARE(r.q.setValue1, 0.0f);
    QCOMPARE(r.q.setValue5, 0.0f);
}

void TestActuation::holdingTarget()
{
    // r 5 and airway 5 in expiration: the 0.47 floor is negative, so the set
    // point is G(5) x T = 0.6 x 5 without boost (the pressure does not fall).
    VentRig r(5.0f, 5.0f);
    r.run(10); // inspiration
    r.c.ventilationPhase = 1;
    // Only the settled value is checked here, so the runs must be long enough for the set point to
    // come to rest.
    r.run(800);
    QCOMPARE(int(r.v.path), int(ActuationPath::Holding));
    QCOMPARE(r.v.peepBoost.boost, 0.0f);
    QVERIFY2(qAbs(r.q.setValue3 - 3.0f) < 0.05f, qPrintable(QString::number(r.q.setValue3)));
}

void TestActuation::breathChoosesPaths()
{
    VentRig r(15.0f, 15.0f);
    r.run(); // entry: pressure state, pressurising
    QCOMPARE(r.v.code, 2);
    r.run();
    // The flag is checked after the second run, since the first one only enters the pressure
    // state.
    QCOMPARE(int(r.v.inspirationFlag), 1);
    r.c.ventilationPhase = 1;
    r.run();
    QCOMPARE(int(r.v.path), int(ActuationPath::Holding));
    QCOMPARE(int(r.v.arming), 2);
    QCOMPARE(r.v.runs, 0u);
    // The switching run left the counter at 0. Arming stays at 2 for 199 more runs and drops to 1
    // on the 200th.
    r.run(199);
    QCOMPARE(int(r.v.arming), 2);
    r.run();
    QCOMPARE(int(r.v.arming), 1);
    // A fall of the pressure 0.6 below the reference pressurises once armed.
    r.fr.airwayPressure = 14.0f;
    r.fr.estimatedPressure = 14.0f;
    // The pressure is now 15 - 14 = 1.0 below the reference, past the 0.6 needed, and arming is
    // already 1, so the path may change within the expiration.
    r.run(100);
    QCOMPARE(int(r.v.path), int(ActuationPath::Pressurising));
    r.fr.airwayPressure = 15.0f;
    r.fr.estimatedPressure = 15.0f;
    r.run(100);
    // Next inspiration: pressurising with the inspiration flag.
    r.c.ventilationPhase = 4;
    r.run();
    QCOMPARE(int(r.v.path), int(ActuationPath::Pressurising));
    QCOMPARE(int(r.v.inspirationFlag), 1);
    QCOMPARE(int(r.v.arming), 0);
}

void TestActuation::invalidPressuresSwitchOff()
{
    VentRig r(15.0f, 15.0f);
    r.run(5);
    // One pressure state of 3 is enough to switch off, although the airway pressure stays valid.
    r.fr.estimatedPressureState = 3;
    r.run();
    QCOMPARE(r.v.code, 0);
    QCOMPARE(r.q.controlType, 4);
    QCOMPARE(r.q.setValue3, -1.0f);
    QCOMPARE(r.v.status.word[1], 2u);
    // The actuation keeps its own status word; this step carries the bit into the model's words,
    // where only that bit is tested.
    statusWordsStep(r.m);
    QVERIFY(r.m.statusWords.word[1] & 2u);
    r.fr.estimatedPressureState = 7;
    // Nothing latches: one run with a valid state clears the status and gives a set point of 0 or
    // more again.
    r.run();
    QCOMPARE(r.v.status.word[1], 0u);
    QVERIFY(r.q.setValue3 >= 0.0f);
}

void TestActuation::otherControlModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("airwayState");
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("set3");
    QTest::addColumn<float>("set5");
    // With limit 40 and airway 30 the smaller is 30, and 0.8 x 30 = 24.
    QTest::newRow("limited 0.8 x min(limit, airway)") << 3 << 7 << 4 << 24.0f << 0.0f;
    // An unusable airway pressure gives 0 here, not the -1 of the switched-off output.
    QTest::newRow("limited, airway state under 6") << 3 << 5 << 4 << 0.0f << 0.0f;
    // In this mode the third value carries the pressure limit of 40 and the fifth the flow value
    // of 25.
    QTest::newRow("flow") << 2 << 7 << 5 << 40.0f << 25.0f;
    QTest::newRow("none: lowest output") << 0 << 7 << 4 << -1.0f << 0.0f;
}

void TestActuation::otherControlModes()
{
    QFETCH(int, mode);
    QFETCH(int, airwayState);
    QFETCH(int, type);
    QFETCH(float, set3);
    QFETCH(float, set5);
    VentRig r(20.0f, 30.0f);
    r.c.flowValue = 25.0f;
    r.run(3); // starts in the pressure state, then changes mode
    r.c.controlMode = mode;
    r.fr.airwayPressureState = airwayState;
    r.run(2);
    QCOMPARE(r.q.controlType, type);
    QCOMPARE(r.q.setValue3, set3);
    QCOMPARE(r.q.setValue5, set5);
    // The rig started in inspiration, so this shows that leaving the pressure state clears the
    // flag.
    QCOMPARE(int(r.v.inspirationFlag), 0);
}

void TestActuation::compensationLearning_data()
{
    QTest::addColumn<float>("learned");
    QTest::addColumn<float>("undershoot");
    QTest::addColumn<float>("expected");
    QTest::newRow("no tracking lowers by 0.3") << 1.0f << -3.0f << 0.7f;
    // 0.2 - 0.3 would be -0.1, so the result is held at 0.
    QTest::newRow("never below 0") << 0.2f << -3.0f << 0.0f;
    // The raise is (1.1 - 0.1) x 0.7 = 0.7, so 1.0 becomes 1.7.
    QTest::newRow("undershoot 1.1 raises by 0.7") << 1.0f << 1.1f << 1.7f;
    // The same raise would give 3.9, which is cut to 3.5.
    QTest::newRow("never above 3.5") << 3.2f << 1.1f << 3.5f;
}

void TestActuation::compensationLearning()
{
    QFETCH(float, learned);
    QFETCH(float, undershoot);
    QFETCH(float, expected);
    ExpiratoryCompensation c{};
    c.state = ExpiratoryCompensation::Done;
    c.learned = learned;
    c.undershoot = undershoot;
    c.offset = 1.0f;
    // Learning also ends the cycle: it clears the offset and returns the state to Waiting for the
    // next expiration.
    c.learn();
    QVERIFY(qAbs(c.learned - expected) < 1e-5f);
    QCOMPARE(c.offset, 0.0f);
    QCOMPARE(int(c.state), int(ExpiratoryCompensation::Waiting));
}

void TestActuation::expirationWithoutTrackingUnlearns()
{
    VentRig r(10.0f, 10.0f);
    r.run(10);
    r.c.ventilationPhase = 1;
    r.run();
    QCOMPARE(int(r.v.compensation.state), int(ExpiratoryCompensation::Early));
    // Set after the run that starts the expiration; the change is then learned on the first run of
    // the next inspiration, 1.0 - 0.3 = 0.7.
    r.v.compensation.learned = 1.0f;
    r.run(100); // steady pressure: nothing falls
    r.c.ventilationPhase = 5;
    r.run();
    QCOMPARE(int(r.v.compensation.state), int(ExpiratoryCompensation::Waiting));
    QVERIFY(qAbs(r.v.compensation.learned - 0.7f) < 1e-5f);
}

void TestActuation::compensationTracksUndershoot()
{
    // Expiration to a target of 10: the pressure falls from 20 to 8 at 0.1
    // per run, stays, then rises: the undershoot of about 2 is learned.
    VentRig r(10.0f, 20.0f);
    r.fr.estimatedPressure = 3.0f; // well below half the airway pressure
    r.run(10);
    r.c.ventilationPhase = 1;
    r.v.compensation.learned = 1.0f;
    bool applied = false;
    bool tracked = false;
    // The fall from 20 to 8 takes about 120 runs, and the remaining 50 or so hold at 8. Tracking
    // must last through that plateau, as only a rise ends it.
    for (int i = 0; i < 170; ++i) {
        r.fr.airwayPressure = std::max(8.0f, r.fr.airwayPressure - 0.1f);
        r.run();
        // The offset and the state change during the fall, so both are remembered across the loop.
        applied = applied || r.v.compensation.offset == 1.0f;
        tracked = tracked || r.v.compensation.state == ExpiratoryCompensation::Tracking;
    }
    QVERIFY(applied);
    QVERIFY(tracked);
    QCOMPARE(int(r.v.compensation.state), int(ExpiratoryCompensation::Tracking));
    r.fr.airwayPressure = 9.5f;
    r.run(5);
    QCOMPARE(int(r.v.compensation.state), int(ExpiratoryCompensation::Done));
    QCOMPARE(r.v.compensation.offset, 0.0f);
    const float u = r.v.compensation.undershoot;
    QVERIFY2(u > 1.8f && u < 2.0f, qPrintable(QString::number(u)));
    r.c.ventilationPhase = 5;
    r.run();
    // Uses the measured undershoot, not the ideal 2.0. For u = 1.9 the result is 1.0 + 1.8 x 0.7 =
    // 2.26, well under the 3.5 cap.
    QVERIFY(qAbs(r.v.compensation.learned - (1.0f + (u - 0.1f) * 0.7f)) < 1e-5f);
}

void TestActuation::peepBoostBudget()
{
    PeepBoost p{};
    float pressure = 20.0f;
    for (int i = 0; i < 20; ++i)
        p.step(true, 5.0f, pressure);
    QCOMPARE(p.boost, 0.0f); // steady
    float total = 0.0f;
    for (int i = 0; i < 400; ++i) {
        pressure -= 0.5f;
        p.step(true, 5.0f, pressure);
        // No single run may add more than 1.5, however much budget is left.
        QVERIFY(p.boost <= 1.5f);
        total += p.boost;
    }
    // 210 of budget, refilled at 0.105 per run.
    QVERIFY(total < 210.0f + 420 * 0.105f + 0.01f);
    // The lower bound shows that the budget is really spent; the upper one alone would pass with
    // no boost at all.
    QVERIFY(total > 200.0f);
    // At the cap a run drains 1.5 - 0.105 = 1.395 net, so 210 lasts about 151 runs. After 400 only
    // the refill is left to give.
    QVERIFY(qAbs(p.boost - 0.105f) < 1e-4f);
    p.step(false, 5.0f, pressure);
    QCOMPARE(p.boost, 0.0f);
    QCOMPARE(int(p.running), 0);
}

void TestActuation::leavingResets()
{
    VentRig r(15.0f, 5.0f);
    r.fr.estimatedPressureState = 3;
    r.run(3);
    QCOMPARE(r.v.status.word[1], 2u);
    r.m.control.ventilationActive = 0;
    // A single inactive run clears the path, the status bit and the entered mark.
    r.run();
    QCOMPARE(int(r.v.path), int(ActuationPath::None));
    QCOMPARE(r.v.status.word[1], 0u);
    QCOMPARE(int(r.v.entered), 0);
    // Entered again: the pressurising path restarts its filters, so the
    // first set point has no derivative kick.
    r.m.control.ventilationActive = 1;
    r.fr.estimatedPressureState = 7;
    r.c.referencePressure = 5.0f;
    r.fr.airwayPressure = 4.5f; // the expiratory target a = r - 0.5
    r.run();
    QCOMPARE(int(r.v.path), int(ActuationPath::Pressurising));
    // Airway and target are both 4.5, so only the feed-forward remains: 4.5 + 0.8 = 5.3. The
    // tolerance is tight because this is the first run, with no time to settle.
    QVERIFY2(qAbs(r.q.setValue3 - 5.3f) < 1e-4f, qPrintable(QString::number(r.q.setValue3)));
}

QTEST_GUILESS_MAIN(TestActuation)
#include "tst_actuation.moc"
