// Blower drive: controller selection, failure monitor and drive voltage.

#include "tests/model/modelfixture.h"

#include <QtTest>

#include <cmath>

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

QTEST_APPLESS_MAIN(TestControllerDrive)
#include "tst_controllerdrive.moc"
