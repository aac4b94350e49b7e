// The tasks together under the caller's tick rule, from the simulator's
// defaults.

#include "tests/model/modelfixture.h"

#include <QtTest>

#include <cmath>

// Runs the model through ModelFixture: mode commands and inputs are queued, a stretch of simulated
// time is run, and the outputs and the control state are checked. Each test builds its own
// fixture, so no model state passes from one to the other.
class TestModelTasks : public QObject
{
    Q_OBJECT

private slots:
    void simulatedVentilationUsesLungModel();
    void outputsStayFinite();
};

void TestModelTasks::simulatedVentilationUsesLungModel()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    f.queueCommand(106, ModelOnState::SimStandby);
    // Both mode commands are queued before any time runs, so the 100 ms below must be enough to
    // end in SimVentilation.
    f.queueCommand(106, ModelOnState::SimVentilation);
    f.runMs(100);
    QCOMPARE(m.outputs.onState, ModelOnState::SimVentilation);
    QCOMPARE(m.control.controllerMode, ControllerMode::SimVentilation);
    QCOMPARE(int(m.control.simFrameInUse), 1);
    QCOMPARE(int(m.fast.lungEntered), 1);
    QCOMPARE(m.control.frame.ambientPressure, 1013.0f);
    QCOMPARE(m.control.frame.outletFlow.state, 7);

    // Back to normal operation: the measured frame again.
    f.queueCommand(106, ModelOnState::Standby);
    f.runMs(100);
    QCOMPARE(int(m.control.simFrameInUse), 0);
    QCOMPARE(int(m.toFast.lungModelEnable), 0);
}

void TestModelTasks::outputsStayFinite()
{
    ModelFixture f;
    f.in().tachoRunning = 1000;
    for (uint32_t &p : f.in().tachoPeriods)
        p = 1400000;
    f.queueCommand(106, ModelOnState::SimStandby);
    f.queueCommand(106, ModelOnState::SimVentilation);
    f.runMs(5000);
    const ModelOutputs &o = f.out();
    for (const SlowSensorValue &s : o.slowSensors)
        QVERIFY(std::isfinite(s.value));
    QVERIFY(std::isfinite(o.pAwSample));
    QVERIFY(std::isfinite(o.pDiffOutSample));
    // Reads the frame as consecutive floats, words 1 to 49. Word 0 is left out of the check, and
    // the message names the first word that fails.
    const float *frame = reinterpret_cast<const float *>(&f.model().control.frame);
    for (int w = 1; w < 50; ++w)
        QVERIFY2(std::isfinite(frame[w]), qPrintable(QString("frame word %1").arg(w)));
}

QTEST_APPLESS_MAIN(TestModelTasks)
#include "tst_tasks.moc"
