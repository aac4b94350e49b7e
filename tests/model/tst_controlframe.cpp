// The 2.5 ms task frame: phases, hand-overs and controller modes.

#include "tests/model/modelfixture.h"

#include <QtTest>

#include <cstring>

// Steps the model's 2.5 ms task by direct calls to step2 and checks what each run latches,
// switches and publishes. Each test that needs a model builds its own fixture, so no phase count
// or mode carries over between tests. The tests write the supervision's hand-over data or raw
// inputs, advance by a known number of runs, then read the control state. The exact run count
// matters because on-state and published frame change hands only when the fast phase is 1.
class TestControlFrame : public QObject
{
    Q_OBJECT

private slots:
    void firstRun();
    void modeTable_data();
    void modeTable();
    void phasesWrap();
    void onStateLatchedAtFastPhase1();
    void modeSequence();
    void idleOnStatesShareOneMode();
    void measuredFramePublishedAtFastPhase1();

private:
    // Runs step2 until its next run with fastPhase 1 (inclusive).
    static void runToFastPhase1(VentilationModel &m)
    {
        // Steps before testing, so a call made at phase 1 advances four runs to the next one
        // instead of returning at once. On a new model a single run is enough.
        do
            m.step2();
        while (m.timing.counters[FastPhase] != 1);
    }
};

void TestControlFrame::firstRun()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    // Must be written before the run: the first run is already at phase 1 and takes the buffer
    // into the control inputs.
    m.handover.bufferA.freq = 9.0f;
    m.step2();
    QCOMPARE(int(m.timing.counters[FastPhase]), 1);
    QCOMPARE(int(m.timing.counters[SlowPhase]), 1);
    QCOMPARE(m.control.inputs.freq, 9.0f);
    QCOMPARE(m.control.controllerMode, ControllerMode::NoMode);
    QCOMPARE(m.control.noModeStatus.word[0], 0u);
    QCOMPARE(m.control.noModeStatus.word[1], 512u);
    QCOMPARE(m.control.noModeStatus.word[2], 0u);
    QCOMPARE(m.toSupervision.noModeStatus.word[1], 512u);
}

void TestControlFrame::modeTable_data()
{
    QTest::addColumn<int>("onState");
    QTest::addColumn<int>("mode");
    // Indexed by on-state. 3, 6 and 9 share mode 6 (idle); 0, 1, 11 and 12 have no controller and
    // give 7 (no mode), so on-state 4 expects 3.
    const int expected[] = {7, 7, 0, 6, 3, 1, 6, 2, 5, 6, 4, 7, 7};
    for (int s = 0; s <= 12; ++s)
        QTest::newRow(qPrintable(QString("on-state %1").arg(s))) << s << expected[s];
    // A value below the table must also fall back to no mode.
    QTest::newRow("negative") << -3 << 7;
}

void TestControlFrame::modeTable()
{
    QFETCH(int, onState);
    QFETCH(int, mode);
    QCOMPARE(int(controllerModeFor(onState)), mode);
    ModelFixture f;
    VentilationModel &m = f.model();
    m.fromSupervision.onState = onState;
    // One run suffices, as a new model's first run latches the on-state.
    m.step2();
    QCOMPARE(int(m.control.controllerMode), mode);
}

void TestControlFrame::phasesWrap()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    // 85 runs take the slow counter through two wraps: run 80 leaves both counters at 0, run 85
    // leaves them at 1 and 5.
    for (int run = 1; run <= 85; ++run) {
        m.step2();
        QCOMPARE(int(m.timing.counters[FastPhase]), run % 4);
        QCOMPARE(int(m.timing.counters[SlowPhase]), run % 40);
    }
}

void TestControlFrame::onStateLatchedAtFastPhase1()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.step2(); // phase 1
    m.fromSupervision.onState = ModelOnState::Ventilation;
    m.step2();
    m.step2();
    m.step2(); // phases 2, 3, 0
    QCOMPARE(m.control.controllerMode, ControllerMode::NoMode);
    m.step2(); // phase 1
    QCOMPARE(m.control.controllerMode, ControllerMode::Ventilation);
    QCOMPARE(int(m.control.ventilationActive), 1);
}

void TestControlFrame::modeSequence()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    ControlFrameState &c = m.control;

    m.fromSupervision.onState = ModelOnState::Ventilation;
    runToFastPhase1(m);
    QCOMPARE(int(c.ventilationActive), 1);
    QCOMPARE(int(c.simFrameInUse), 0);
    QCOMPARE(c.noModeStatus.word[1], 0u); // exit of no mode cleared it

    m.fromSupervision.onState = ModelOnState::SimVentilation;
    runToFastPhase1(m);
    QCOMPARE(int(c.ventilationActive), 0);
    QCOMPARE(int(c.simVentilationActive), 1);
    QCOMPARE(int(c.simFrameInUse), 1);
    QCOMPARE(int(m.toFast.lungModelEnable), 1);

    m.fromSupervision.onState = ModelOnState::RCP;
    runToFastPhase1(m);
    QCOMPARE(int(c.simVentilationActive), 0);
    QCOMPARE(int(m.toFast.lungModelEnable), 0);
    // These runs are phases 2, 3 and 0, so the mode stays and the request written by the test must
    // be cleared within the same run.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(c.rcpStatus.word[2], 128u);
        c.actuatorRequest.controlType = 4;
        m.step2();
        QCOMPARE(c.actuatorRequest.controlType, 0); // entry repeated: request cleared
    }

    // On-state 12 maps to no mode, so leaving RCP has to clear its status word while no mode sets
    // its own again.
    m.fromSupervision.onState = 12;
    runToFastPhase1(m);
    QCOMPARE(c.controllerMode, ControllerMode::NoMode);
    QCOMPARE(c.rcpStatus.word[2], 0u);
    QCOMPARE(c.noModeStatus.word[1], 512u);
}

void TestControlFrame::idleOnStatesShareOneMode()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    ControlFrameState &c = m.control;
    m.fromSupervision.onState = ModelOnState::Standby;
    runToFastPhase1(m);
    QCOMPARE(c.controllerMode, ControllerMode::Idle);
    // A copy, whereas c follows the live state; it is taken once idle is entered, so later
    // differences come from changes between idle on-states.
    const ControlFrameState before = c;
    for (int s : {ModelOnState::DeviceError, ModelOnState::SimStandby, ModelOnState::Standby}) {
        m.fromSupervision.onState = s;
        runToFastPhase1(m);
        QCOMPARE(c.controllerMode, ControllerMode::Idle);
        QCOMPARE(int(c.ventilationActive), int(before.ventilationActive));
        QCOMPARE(int(c.simVentilationActive), int(before.simVentilationActive));
        QVERIFY(std::memcmp(&c.rcpStatus, &before.rcpStatus, sizeof c.rcpStatus) == 0);
        QVERIFY(std::memcmp(&c.noModeStatus, &before.noModeStatus, sizeof c.noModeStatus) == 0);
    }
}

void TestControlFrame::measuredFramePublishedAtFastPhase1()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.step2(); // phase 1
    QCOMPARE(m.toSupervision.frame.triggerState, 1);
    m.inputs.keySpare[0] = 1;
    m.step2(); // phase 2: measured frame changes, published one stays
    // The input passes through the measured and control frames within one run; only the
    // supervision's copy waits for phase 1.
    QCOMPARE(int(m.conversion.measured.flags[0]), 1);
    QCOMPARE(int(m.control.frame.flags[0]), 1);
    QCOMPARE(int(m.toSupervision.frame.flags[0]), 0);
    m.step2();
    m.step2();
    m.step2(); // phase 1
    QCOMPARE(int(m.toSupervision.frame.flags[0]), 1);
}

// Runs the tests without an application object, so they cannot depend on an event loop.
QTEST_APPLESS_MAIN(TestControlFrame)
#include "tst_controlframe.moc"
