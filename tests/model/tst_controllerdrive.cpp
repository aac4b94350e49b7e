// Blower drive: controller selection, failure monitor and drive voltage.

#include "tests/model/modelfixture.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct DriveRig
{
    ModelFixture f;
    VentilationModel &m = f.model();

    explicit DriveRig(int32_t type)
    {
        SensorFrame &fr = m.control.frame;
        fr.blowerSpeed = 20000.0f;
        fr.blowerSpeedState = 7;
        fr.temperature1 = 25.0f;
        fr.temperature1State = 7;
        fr.temperature2 = 25.0f;
        fr.temperature2State = 7;
        fr.ambientPressure = 1013.0f;
        fr.ambientPressureState = 7;
        fr.estimatedPressureState = 7;
        fr.airwayPressureState = 7;
        fr.busVoltage = 24.0f;
        m.control.actuatorRequest.controlType = type;
    }
    void run(int runs = 1)
    {
        for (int i = 0; i < runs; ++i)
            blowerDriveStep(m);
    }
};

} // namespace

class TestControllerDrive : public QObject
{
    Q_OBJECT

private slots:
    void directDrivePassesThrough();
    void speedFailureMonitor_data();
    void speedFailureMonitor();
    void negativePressureSetPoint();
    void driveOff();
    void driveVoltageBounded_data();
    void driveVoltageBounded();
    void driveVoltageSolvesThePower_data();
    void driveVoltageSolvesThePower();
    void statusWordHoldAndAgreement();
    void flowControl_data();
    void flowControl();
    void flowSetPointFalls_data();
    void flowSetPointFalls();
    void backEmfAdaptation_data();
    void backEmfAdaptation();
};

void TestControllerDrive::directDrivePassesThrough()
{
    DriveRig r(2);
    r.m.control.actuatorRequest.setValue1 = 17.5f;
    r.run();
    QCOMPARE(r.m.toFast.driveVoltageCommand, 17.5f);
    QCOMPARE(r.m.toFast.driveMode, 2);
}

void TestControllerDrive::speedFailureMonitor_data()
{
    QTest::addColumn<float>("offset");
    QTest::addColumn<bool>("fails");
    QTest::newRow("on speed") << 0.0f << false;
    QTest::newRow("200 rpm off") << 200.0f << true;
}

void TestControllerDrive::speedFailureMonitor()
{
    QFETCH(float, offset);
    QFETCH(bool, fails);
    DriveRig r(3);
    r.m.control.actuatorRequest.setValue2 = 20000.0f + offset;
    r.run(3998);
    QCOMPARE(r.m.blowerDrive.flagWord[1] & (1u << 15), 0u);
    r.run(10);
    QCOMPARE((r.m.blowerDrive.flagWord[1] & (1u << 15)) != 0, fails);
    QVERIFY(std::isfinite(r.m.blowerDrive.driveVoltage));
}

void TestControllerDrive::negativePressureSetPoint()
{
    DriveRig r(4);
    r.m.control.frame.estimatedPressure = -1.0f;
    r.m.control.actuatorRequest.setValue3 = -1.0f;
    r.run(5);
    // -300 / k, worked by hand at 25 degC and 1013 hPa: vapour pressure
    // 2339 Pa from the table, density 101300 / (298.15 x 287.12 /
    // (1 - 0.5 x 2339 / 101300 x 0.3778818)) = 1.178182 kg/m3,
    // k = 0.89285713 x 1.178182 = 1.051948.
    QVERIFY2(qAbs(r.m.blowerDrive.controllerOutput - -285.1851f) < 0.01f,
             qPrintable(QString::number(r.m.blowerDrive.controllerOutput)));
}

void TestControllerDrive::driveOff()
{
    DriveRig r(0);
    r.run();
    QCOMPARE(r.m.blowerDrive.controllerOutput, -5.0f);
    QCOMPARE(r.m.toFast.driveVoltageCommand, 0.0f);
}

void TestControllerDrive::driveVoltageBounded_data()
{
    QTest::addColumn<float>("emf");
    QTest::newRow("standstill") << 0.0f;
    QTest::newRow("running") << 12.0f;
    QTest::newRow("fast") << 28.0f;
}

void TestControllerDrive::driveVoltageBounded()
{
    QFETCH(float, emf);
    const float r = 0.64f;
    float previous = -1.0f;
    for (float p = -400.0f; p <= 400.0f; p += 0.5f) {
        const float v = driveVoltageFor(p, emf, r, 3.0f);
        QVERIFY(std::isfinite(v));
        QVERIFY(v >= 0.0f && v <= 50.0f);
        // The winding current (V - E) / R stays within 5.4 A unless the
        // minimum voltage holds V up.
        QVERIFY(v <= 3.0f + 1e-4f || (v - emf) / r <= 5.4f + 1e-3f);
        QVERIFY(v >= previous - 1e-5f); // rises with the requested power
        previous = v;
    }
    QVERIFY(std::isfinite(driveVoltageFor(NAN, emf, r, 0.0f)));
}

void TestControllerDrive::driveVoltageSolvesThePower_data()
{
    // Worked by hand with R = 0.64 ohm: V = E / 2 + sqrt(E^2 / 4 + P R),
    // at most E + 5.4 A x R and 50 V, at least the minimum voltage.
    QTest::addColumn<float>("power");
    QTest::addColumn<float>("emf");
    QTest::addColumn<float>("minimum");
    QTest::addColumn<float>("voltage");
    QTest::newRow("no power: the back EMF") << 0.0f << 12.0f << 3.0f << 12.0f;
    QTest::newRow("43.75 W at 12 V EMF") << 43.75f << 12.0f << 3.0f << 14.0f; // 6 + sqrt(36 + 28)
    QTest::newRow("standstill, 9 W") << 9.0f << 0.0f << 0.0f << 2.4f;        // sqrt(5.76)
    QTest::newRow("current limit") << 400.0f << 12.0f << 3.0f << 15.456f;     // 12 + 5.4 x 0.64
    QTest::newRow("minimum voltage") << 1.0f << 0.0f << 3.0f << 3.0f;        // 0.8 V wanted
    QTest::newRow("braking beyond the EMF") << -400.0f << 28.0f << 3.0f << 14.0f; // E / 2
    QTest::newRow("50 V at most") << 4000.0f << 48.0f << 3.0f << 50.0f;
}

void TestControllerDrive::driveVoltageSolvesThePower()
{
    QFETCH(float, power);
    QFETCH(float, emf);
    QFETCH(float, minimum);
    QFETCH(float, voltage);
    const float v = driveVoltageFor(power, emf, 0.64f, minimum);
    QVERIFY2(qAbs(v - voltage) < 1e-4f, qPrintable(QString::number(v, 'g', 8)));
}

void TestControllerDrive::statusWordHoldAndAgreement()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.fastOut.busVoltage = 24.0f;
    m.control.frame.totalFlow.state = 7;
    m.control.frame.temperature1State = 7;
    m.control.frame.temperature2State = 7;
    m.control.frame.temperature3State = 7;
    statusWordsStep(m);
    // A flag of one run stays in the published word for four runs.
    m.conversion.flagWord[1] = 1u << 9;
    statusWordsStep(m);
    m.conversion.flagWord[1] = 0;
    for (int i = 0; i < 3; ++i) {
        statusWordsStep(m);
        QVERIFY(m.statusWords.hold.out[0] & (1u << 9));
    }
    statusWordsStep(m);
    QCOMPARE(m.statusWords.hold.out[0] & (1u << 9), 0u);

    // Motor and drive voltage 6 V apart: bit 19 of word B on the 200th run.
    m.fastOut.motorVoltage = 6.0f;
    m.fastOut.driveVoltage = 0.0f;
    for (int i = 0; i < 199; ++i)
        statusWordsStep(m);
    QCOMPARE(m.statusWords.word[1] & (1u << 19), 0u);
    statusWordsStep(m);
    QVERIFY(m.statusWords.word[1] & (1u << 19));
    QCOMPARE(m.statusWords.word[2] & (1u << 10), 0u); // bus voltage fine
}

// At 25 degC and 1013 hPa the air density is 1.178182 kg/m3 (worked by
// hand in negativePressureSetPoint), so the pressure set point behind flow
// control rises at most (80 x 1.178182 - 18) mbar/s x 2.5 ms = 0.1906364
// mbar a run; it falls at most 0.45 mbar a run. The flow controller itself
// adds at most 10 mbar to 0.9 x the airway pressure, and its output stays
// within -5 mbar and the upper limit.
void TestControllerDrive::flowControl_data()
{
    QTest::addColumn<float>("airway");  // mbar
    QTest::addColumn<float>("flow");    // measured total flow, l/min
    QTest::addColumn<float>("setFlow"); // set value 5, l/min
    QTest::addColumn<float>("limit");   // set value 3, mbar
    QTest::addColumn<int>("runs");
    // Then, for the second part of the row (0 runs: none):
    QTest::addColumn<float>("airway2");
    QTest::addColumn<float>("flow2");
    QTest::addColumn<int>("airwayState2");
    QTest::addColumn<int>("runs2");
    QTest::addColumn<float>("pressureSet"); // the pressure controller's set point at the end
    QTest::addColumn<float>("flowSet");     // the flow controller's output; NaN: not checked
    QTest::addColumn<float>("steepestFall"); // largest fall of the set point in one run; NaN: not checked
    QTest::addColumn<bool>("invalidFlag");  // word C bit 4

    const float any = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("set point rises at the density's rate")
        << 20.0f << 0.0f << 100.0f << 30.0f << 50 << 0.0f << 0.0f << 7 << 0 << 50 * 0.1906364f << any << any
        << false;
    QTest::newRow("held at the upper limit")
        << 40.0f << 0.0f << 100.0f << 30.0f << 400 << 0.0f << 0.0f << 7 << 0 << 30.0f << 30.0f << any << false;
    QTest::newRow("too little flow: 10 mbar above 0.9 x 10")
        << 10.0f << 0.0f << 30.0f << 50.0f << 4000 << 0.0f << 0.0f << 7 << 0 << 19.0f << 19.0f << any << false;
    QTest::newRow("too much flow: 10 mbar below 0.9 x 10")
        << 10.0f << 60.0f << 30.0f << 50.0f << 4000 << 0.0f << 0.0f << 7 << 0 << -1.0f << -1.0f << any << false;
    // The flow controller's floor; the pressure set point's own is -1.
    QTest::newRow("floor") << 0.0f << 60.0f << 30.0f << 50.0f << 4000 << 0.0f << 0.0f << 7 << 0 << -1.0f
                           << -5.0f << any << false;
    QTest::newRow("falls at 0.45 mbar a run")
        << 40.0f << 0.0f << 100.0f << 30.0f << 400 << 0.0f << 200.0f << 7 << 4000 << -1.0f << -5.0f << 0.45f
        << false;
    // Without a valid airway pressure the set point holds and word C says so.
    QTest::newRow("held while the airway pressure is invalid")
        << 40.0f << 0.0f << 100.0f << 30.0f << 400 << 0.0f << 60.0f << 3 << 400 << 30.0f << 30.0f << 0.0f
        << true;
}

void TestControllerDrive::flowControl()
{
    QFETCH(float, airway);
    QFETCH(float, flow);
    QFETCH(float, setFlow);
    QFETCH(float, limit);
    QFETCH(int, runs);
    QFETCH(float, airway2);
    QFETCH(float, flow2);
    QFETCH(int, airwayState2);
    QFETCH(int, runs2);
    QFETCH(float, pressureSet);
    QFETCH(float, flowSet);
    QFETCH(float, steepestFall);
    QFETCH(bool, invalidFlag);

    DriveRig r(5);
    SensorFrame &fr = r.m.control.frame;
    fr.totalFlow.state = 7;
    fr.airwayPressure = airway;
    fr.totalFlow.bodyFlow = flow;
    r.m.control.actuatorRequest.setValue5 = setFlow;
    r.m.control.actuatorRequest.setValue3 = limit;
    const BlowerDriveState &s = r.m.blowerDrive;
    // The flow set point follows set value 5 from 0 by at most 0.25 l/min a
    // run: 0.25 x n after n runs until it gets there (exact in float).
    for (int n = 1; n <= runs; ++n) {
        r.run();
        QVERIFY2(s.flowSet == std::min(0.25f * float(n), setFlow),
                 qPrintable(QStringLiteral("run %1: %2").arg(n).arg(s.flowSet, 0, 'g', 8)));
    }
    fr.airwayPressure = airway2;
    fr.totalFlow.bodyFlow = flow2;
    fr.airwayPressureState = airwayState2;
    float fall = 0.0f;
    for (int i = 0; i < runs2; ++i) {
        const float before = s.pressureSet;
        r.run();
        fall = std::max(fall, before - s.pressureSet);
    }

    QVERIFY2(qAbs(s.pressureSet - pressureSet) < 1e-3f, qPrintable(QString::number(s.pressureSet, 'g', 8)));
    if (!std::isnan(flowSet))
        QVERIFY2(qAbs(s.flowPressureSet - flowSet) < 1e-3f, qPrintable(QString::number(s.flowPressureSet, 'g', 8)));
    if (!std::isnan(steepestFall))
        QVERIFY2(qAbs(fall - steepestFall) < 1e-4f, qPrintable(QString::number(fall, 'g', 8)));
    QCOMPARE((s.flagWord[2] & (1u << 4)) != 0, invalidFlag);
    QCOMPARE(r.m.toFast.driveMode, 5);
}

// Downwards the flow set point moves by at most 0.25 l/min a run as well:
// from 30 l/min, 30 - 0.25 x n after n runs until it reaches the new set
// value 5 (exact in float, as is the last, shorter step to 10.1).
void TestControllerDrive::flowSetPointFalls_data()
{
    QTest::addColumn<float>("setFlow"); // the new set value 5, l/min
    QTest::addColumn<int>("runs");      // until it gets there
    QTest::newRow("to 10") << 10.0f << 80;
    QTest::newRow("to 10.1, a last step of 0.15") << 10.1f << 80;
    QTest::newRow("to 0") << 0.0f << 120;
}

void TestControllerDrive::flowSetPointFalls()
{
    QFETCH(float, setFlow);
    QFETCH(int, runs);
    DriveRig r(5);
    SensorFrame &fr = r.m.control.frame;
    fr.totalFlow.state = 7;
    fr.airwayPressure = 10.0f;
    fr.totalFlow.bodyFlow = 30.0f;
    r.m.control.actuatorRequest.setValue3 = 50.0f;
    r.m.control.actuatorRequest.setValue5 = 30.0f;
    const BlowerDriveState &s = r.m.blowerDrive;
    r.run(120);
    QCOMPARE(s.flowSet, 30.0f);
    r.m.control.actuatorRequest.setValue5 = setFlow;
    for (int n = 1; n <= runs + 5; ++n) {
        r.run();
        const float expected = n < runs ? 30.0f - 0.25f * float(n) : setFlow;
        QVERIFY2(s.flowSet == expected, qPrintable(QStringLiteral("run %1: %2").arg(n).arg(s.flowSet, 0, 'g', 8)));
    }
}

// The motor model learns the back EMF from the motor's own voltage and
// current: with V = R I + c ke n at 25 degC (R = 0.64 x (1 + 0.00393 x 15)
// = 0.677728 ohm, ke = 0.00059031876 x (1 - 0.0011 x 5) = 0.000587072
// V/rpm) its factor settles at c, within 0.8 .. 1.2, and the deviation
// reads (c - 1) x 100 %. Below 1000 rpm or above 7 A it does not adapt.
void TestControllerDrive::backEmfAdaptation_data()
{
    QTest::addColumn<float>("speed");   // rpm
    QTest::addColumn<float>("current"); // A
    QTest::addColumn<float>("factor");  // of the motor
    QTest::addColumn<float>("deviation"); // %, after 2000 runs

    QTest::newRow("5 % stronger") << 20000.0f << 0.5f << 1.05f << 5.0f;
    QTest::newRow("10 % weaker") << 30000.0f << 2.0f << 0.9f << -10.0f;
    QTest::newRow("beyond the bound") << 20000.0f << 0.5f << 1.3f << 20.0f;
    QTest::newRow("too slow to learn") << 800.0f << 0.5f << 1.05f << 0.0f;
    QTest::newRow("current above 7 A") << 20000.0f << 7.5f << 1.05f << 0.0f;
}

void TestControllerDrive::backEmfAdaptation()
{
    QFETCH(float, speed);
    QFETCH(float, current);
    QFETCH(float, factor);
    QFETCH(float, deviation);

    DriveRig r(5);
    SensorFrame &fr = r.m.control.frame;
    fr.totalFlow.state = 7;
    fr.blowerSpeed = speed;
    fr.gasTemperature = 25.0f;
    fr.gasTemperatureState = 7;
    const float ohms = 0.677728f;
    const float ke = 0.000587072f;
    r.m.control.actuatorRequest.setValue5 = 0.0f;
    r.m.control.actuatorRequest.setValue3 = 50.0f;
    for (int i = 0; i < 2000; ++i) { // 5 s
        fr.motorCurrent = current;
        fr.motorVoltage = ohms * current + factor * ke * speed;
        r.run();
    }
    QVERIFY2(qAbs(r.m.blowerDrive.emfDeviation - deviation) < 0.01f,
             qPrintable(QString::number(r.m.blowerDrive.emfDeviation, 'g', 8)));
}

QTEST_APPLESS_MAIN(TestControllerDrive)
#include "tst_controllerdrive.moc"
