// Service mode: blower-mode chart, blower kinds and their requests, the
// staircases, the differential-pressure control and the switch regions.

#include "tests/model/modeharness.h"
#include "tests/model/modelfixture.h"

#include "model/servicemode.h"

#include <QtTest>

#include <cstring>

namespace {

// Checks how service commands become blower modes, actuator requests and valve outputs. Most tests
// use a rig that runs the service mode's enter and during functions alone: a command is set with
// its argument as float bits, the mode is run a counted number of times, and its state and request
// are compared. The command stays in force through later runs, and the mode state carries over, so
// the steps of a test build on each other. The last test sends the commands through the whole
// model instead, where their identifiers are 100 higher.
uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct ServiceRig : ModeHarness
{
    // The first run is made here, so a test starts from a mode that has already produced a request
    // without a command.
    ServiceRig() : ModeHarness(serviceModeEnter, serviceModeDuring) { run(); }

    ServiceModeState &s() { return m->serviceMode; }

    // A command as a level for `runs` runs.
    // Service set points travel as the bits of a 32-bit float.
    void send(uint32_t id, float argument, int runs = 1)
    {
        // Set before the runs, so the first of them already acts on it; it also remains set for
        // any later run() of the test.
        command(id, floatBits(argument));
        run(runs);
    }
};

} // namespace

class TestServiceMode : public QObject
{
    Q_OBJECT

private slots:
    void blowerModeChart();
    void kinds_data();
    void kinds();
    void pressureStaircase();
    void flowStaircase();
    void staircaseSwitchOffWhileOff();
    void diffPressureSettles();
    void diffPressureRelease();
    void startupCheck();
    void outputFlags();
    void commandsThroughTheModel();
};

void TestServiceMode::blowerModeChart()
{
    ServiceRig r;
    // Mode 1 is the resting mode: no control type and, after command 20, a set value of 0.
    QCOMPARE(r.s().blowerMode.mode, 1);
    QCOMPARE(r.request().controlType, 0);

    r.send(26, 40);
    QCOMPARE(r.s().blowerMode.mode, 3);
    QCOMPARE(r.s().blowerMode.setValue, 40.0f);
    QCOMPARE(r.request().controlType, 1);
    QCOMPARE(r.request().setValue4, 40.0f);
    // The same identifier with a new argument must update the set value without leaving the mode.
    r.send(26, 50);
    QCOMPARE(r.s().blowerMode.mode, 3);
    QCOMPARE(r.s().blowerMode.setValue, 50.0f);
    r.send(29, 1); // other identifiers leave the mode alone
    QCOMPARE(r.s().blowerMode.mode, 3);
    QCOMPARE(r.s().blowerMode.setValue, 50.0f);
    // The argument 7 is ignored: this command goes back to mode 1 with set value 0.
    r.send(20, 7);
    QCOMPARE(r.s().blowerMode.mode, 1);
    QCOMPARE(r.s().blowerMode.setValue, 0.0f);
    QCOMPARE(r.request().controlType, 0);

    // Set-point mode: the flag holds while 21 is the command of the run;
    // any other identifier clears it and waits.
    r.send(21, 12, 3);
    QCOMPARE(r.s().blowerMode.mode, 6);
    QCOMPARE(int(r.s().blowerMode.setPointFlag), 1);
    QCOMPARE(int(r.s().blowerMode.subState), int(ServiceBlowerModeChart::SetPoint));
    r.send(32, 0);
    QCOMPARE(r.s().blowerMode.mode, 6);
    QCOMPARE(int(r.s().blowerMode.setPointFlag), 0);
    QCOMPARE(int(r.s().blowerMode.subState), int(ServiceBlowerModeChart::Waiting));
    QCOMPARE(r.s().blowerMode.setValue, 12.0f);
    // A mode command is also taken while waiting; the chart goes directly from mode 6 to 5.
    r.send(24, 30);
    QCOMPARE(r.s().blowerMode.mode, 5);
    QCOMPARE(int(r.s().blowerMode.subState), int(ServiceBlowerModeChart::Other));
}

void TestServiceMode::kinds_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("controlType");
    QTest::addColumn<int>("word"); // set-value word holding 10, 0 for none

    // Mode, kind, control type and word are numbered independently, so each row spells out all
    // four: mode 2 is kind 0, control type 4 and setValue3. Mode 6, kind 4, is covered by the
    // differential-pressure tests.
    QTest::newRow("mode 2: pressure") << 2 << 0 << 4 << 3;
    QTest::newRow("mode 3: open loop") << 3 << 1 << 1 << 4;
    QTest::newRow("mode 4: direct drive") << 4 << 2 << 2 << 1;
    QTest::newRow("mode 5: speed") << 5 << 3 << 3 << 2;
    QTest::newRow("mode 7: off") << 7 << 6 << 0 << 0;
    QTest::newRow("mode 8: flow") << 8 << 5 << 5 << 5;
    // An unknown mode must end as off, with no control type and no set value.
    QTest::newRow("mode 9: invalid") << 9 << 6 << 0 << 0;
    QTest::newRow("mode 1: off") << 1 << 6 << 0 << 0;
}

void TestServiceMode::kinds()
{
    QFETCH(int, mode);
    QFETCH(int, kind);
    QFETCH(int, controlType);
    QFETCH(int, word);

    QCOMPARE(int(serviceBlowerKindFor(mode)), kind);
    ServiceRig r;
    // Written straight into the chart's state. With no command pending the next run keeps it and
    // derives kind and request from it.
    r.s().blowerMode.mode = mode;
    r.s().blowerMode.setValue = 10.0f;
    r.run();
    QCOMPARE(int(r.s().kind), kind);
    const ActuatorRequest &q = r.request();
    QCOMPARE(q.controlType, controlType);
    const float words[5] = {q.setValue1, q.setValue2, q.setValue3, q.setValue4, q.setValue5};
    for (int w = 1; w <= 5; ++w) {
        // The four other words must be 0, so a set value placed in the wrong word fails the test.
        float expected = w == word ? 10.0f : 0.0f;
        if (kind == 5 && w == 3)
            expected = 50.0f; // pressure limit of the flow function
        QCOMPARE(words[w - 1], expected);
    }
    QCOMPARE(r.valve(0), 0);
    QCOMPARE(r.valve(1), 0);
}

// 0, 5, .., 50, 45, .., 0, 5 at 0.5 s a step.
void TestServiceMode::pressureStaircase()
{
    ServiceRig r;
    // Gives a constant set value first; the staircase overrides it and must give it back at the
    // end.
    r.send(23, 17);
    QCOMPARE(r.request().setValue3, 17.0f);
    r.send(31, 1);
    QCOMPARE(r.request().controlType, 4);
    // 24 levels go past the 20-level cycle, so the restart is checked too. Level 13 has index 20 -
    // 13 = 7 and expects 35; level 20 is back at 0.
    for (int level = 0; level < 24; ++level) {
        const int k = level % 20;
        const int index = k <= 10 ? k : 20 - k;
        const float expected = index * 5.0f;
        QCOMPARE(r.request().setValue3, expected);
        // A level lasts 200 runs. The run that brought it in is the first, so 199 more still show
        // it and the next one changes it.
        r.run(199);
        QCOMPARE(r.request().setValue3, expected);
        r.run();
    }
    QCOMPARE(r.request().setValue3, 20.0f); // level 24 of the cycle: 4 x 5
    r.send(31, 0);
    QCOMPARE(r.request().setValue3, 17.0f);
}

void TestServiceMode::flowStaircase()
{
    ServiceRig r;
    r.send(28, 25);
    QCOMPARE(r.request().setValue5, 25.0f);
    r.send(31, 1);
    const float expected[] = {0, 10, 30, 10, 0, 10};
    for (float e : expected) {
        QCOMPARE(r.request().setValue5, e);
        QCOMPARE(r.request().setValue3, 50.0f);
        // Flow levels last 800 runs, four times as long as the pressure levels. The cycle is 0,
        // 10, 30, 10 and then starts again.
        r.run(799);
        QCOMPARE(r.request().setValue5, e);
        r.run();
    }
}

void TestServiceMode::staircaseSwitchOffWhileOff()
{
    ServiceRig r;
    r.send(25, 9);
    const ActuatorRequest before = r.request();
    // Switching off a staircase that is not running must not disturb the direct-drive set value;
    // 500 runs are longer than two pressure levels.
    r.send(31, 0, 500);
    QCOMPARE(int(r.s().staircaseOn), 0);
    QCOMPARE(r.request().controlType, before.controlType);
    QCOMPARE(r.request().setValue1, 9.0f);
}

void TestServiceMode::diffPressureSettles()
{
    ServiceRig r;
    r.frame().diffPressure1 = 20.0f;
    r.frame().diffPressure1State = 7;
    // The measured value equals the set value, so only the flag keeps the settle counter at 0
    // during these 50 runs.
    r.send(21, 20, 50); // the set-point flag holds the controller
    QCOMPARE(int(r.s().kind), 4);
    QCOMPARE(r.s().diffPressure.settleCount, uint16_t(0));
    QCOMPARE(r.request().controlType, 3);

    // Set without a run, so that the count below starts with the first released run.
    r.command(32, 0); // releases the hold
    const int settled = r.runUntil([&] { return r.valve(0) != 0; }, 1000);
    QCOMPARE(settled, 200);
    // Settling shows at both valve outputs for one run only; the next run takes them back to 0.
    QCOMPARE(r.valve(0), 21);
    QCOMPARE(r.valve(1), 1);
    QCOMPARE(int(r.s().diffPressure.settledFlag), 1);
    r.run();
    QCOMPARE(r.valve(0), 0);
    QCOMPARE(r.valve(1), 0);
    QCOMPARE(int(r.s().diffPressure.settledFlag), 0);
    // Twice the settling time without a second pulse: the settled state stays, only its one-run
    // flag is gone.
    r.run(400);
    QCOMPARE(r.valve(0), 0);
    QCOMPARE(int(r.s().diffPressure.settled), 1);

    // An error above 0.5 % of the set value keeps it from settling; the
    // speed request rises with the integrated error.
    ServiceRig off;
    // The error is 1 against an allowed 0.5 % of 20, which is 0.1.
    off.frame().diffPressure1 = 19.0f;
    off.frame().diffPressure1State = 7;
    off.send(21, 20);
    off.send(32, 0, 10);
    const float early = off.request().setValue2;
    QVERIFY(early > 0.0f);
    // -1 means the valve never switched within 1000 runs, five times the settling time.
    QCOMPARE(off.runUntil([&] { return off.valve(0) != 0; }, 1000), -1);
    QVERIFY(off.request().setValue2 > early);

    // An invalid differential pressure gives no speed.
    off.frame().diffPressure1State = 3;
    // One run is enough: the speed built up by the integrator is dropped at once, not ramped down.
    off.run();
    QCOMPARE(off.request().setValue2, 0.0f);
    QCOMPARE(int(off.s().diffPressure.integratorActive), 0);
}

void TestServiceMode::diffPressureRelease()
{
    ServiceRig r;
    r.frame().diffPressure1 = 5.0f;
    r.frame().diffPressure1State = 7;
    r.send(21, 20, 100);
    // The integrator is already active while the set-point flag is still up; the flag holds back
    // only the settling.
    QCOMPARE(int(r.s().diffPressure.integratorActive), 1);
    r.send(20, 0);
    QCOMPARE(int(r.s().kind), 6);
    QCOMPARE(int(r.s().diffPressure.integratorActive), 0);
    QCOMPARE(r.s().diffPressure.unsaturatedOutput, 0.0f);
    QCOMPARE(r.request().controlType, 0);

    // Leaving the service mode releases it too and marks the kind as left.
    r.send(21, 20, 10);
    // Called without a further run, so the exit function itself has to release the controller.
    serviceModeExit(*r.m);
    QCOMPARE(int(r.s().diffPressure.integratorActive), 0);
    QCOMPARE(int(r.s().kind), int(ServiceBlowerKind::Left));
}

void TestServiceMode::startupCheck()
{
    ServiceRig r;
    r.send(27, 1);
    QCOMPARE(int(r.s().checkRequested), 1);
    QCOMPARE(int(r.request().flag1), 1);
    QCOMPARE(int(r.request().flag2), 1);
    QCOMPARE(int(r.request().flag3), 0);
    // With the run inside send() this is run 65, the first in which flag1 is checked to be off
    // again.
    r.run(64);
    QCOMPARE(int(r.request().flag1), 0);
    const int done = r.runUntil([&] { return r.s().checkDone != 0; }, 1000);
    // The check ends in run 257 counted from the command; 65 of those runs are already done.
    QCOMPARE(done, 257 - 65);
    QCOMPARE(int(r.s().checkRequested), 0);
    // The command stays 27, but a finished check is not requested again.
    r.run(300);
    QCOMPARE(int(r.s().checkRequested), 0);
    QCOMPARE(int(r.request().flag1), 0);
}

void TestServiceMode::outputFlags()
{
    ServiceRig r;
    r.send(29, 1);
    // Any non-zero argument switches on: 5 is stored as 1. Identifiers 29, 30 and 32 belong to
    // flags 0, 1 and 2.
    r.send(30, 5);
    r.send(32, 1);
    QCOMPARE(int(r.s().outputFlag[0]), 1);
    QCOMPARE(int(r.s().outputFlag[1]), 1);
    QCOMPARE(int(r.s().outputFlag[2]), 1);
    r.send(30, 0);
    QCOMPARE(int(r.s().outputFlag[1]), 0);
    QCOMPARE(int(r.s().outputFlag[0]), 1);

    // Entering again clears the switches and the blower mode.
    r.send(26, 40);
    // Command 26 is still set, yet the run after entry must show mode 1 and not mode 3.
    serviceModeEnter(*r.m);
    r.run();
    QCOMPARE(int(r.s().outputFlag[0]), 0);
    QCOMPARE(r.s().blowerMode.mode, 1);
    QCOMPARE(r.s().blowerMode.setValue, 0.0f);
}

// Service commands as the device sends them: the self test fails on the
// simulator's inputs, the device error state allows the service state.
void TestServiceMode::commandsThroughTheModel()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    // Waits at most 300 x 100 ms, 30 s of model time; the comparison after the loop fails if the
    // state was not reached.
    for (int i = 0; i < 300 && f.out().onState != ModelOnState::DeviceError; ++i)
        f.runMs(100);
    QCOMPARE(f.out().onState, ModelOnState::DeviceError);
    f.queueCommand(106, ModelOnState::Service);
    f.runMs(50);
    QCOMPARE(m.control.controllerMode, ControllerMode::Service);
    QCOMPARE(m.serviceMode.blowerMode.mode, 1);

    // 126 arrives in the service mode as 26, and 120 below as 20.
    f.queueCommand(126, floatBits(40.0f));
    f.runMs(50);
    QCOMPARE(m.serviceMode.blowerMode.mode, 3);
    QCOMPARE(m.serviceMode.blowerMode.setValue, 40.0f);
    // The same identifier queued again must still get through, or a set value could not be changed
    // within a mode.
    f.queueCommand(126, floatBits(50.0f));
    f.runMs(50);
    QCOMPARE(m.serviceMode.blowerMode.mode, 3);
    QCOMPARE(m.serviceMode.blowerMode.setValue, 50.0f);
    f.queueCommand(120, 0);
    f.runMs(50);
    QCOMPARE(m.serviceMode.blowerMode.mode, 1);
    QCOMPARE(m.serviceMode.blowerMode.setValue, 0.0f);
}

QTEST_APPLESS_MAIN(TestServiceMode)
#include "tst_servicemode.moc"
