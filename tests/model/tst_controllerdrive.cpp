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
    const SensorFrame &f = r.m.control.frame;
    // k from the density of humid air at 25 degC and 1013 hPa.
    const float k = 0.89285713f * 1.18f;
    QVERIFY2(qAbs(r.m.blowerDrive.controllerOutput - (-300.0f / k)) < 0.01f * 300.0f / k,
             qPrintable(QString::number(r.m.blowerDrive.controllerOutput)));
    Q_UNUSED(f);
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
        QVERIFY(v <= std::max(emf + 5.4f * r, 3.0f) + 1e-4f);
        QVERIFY(v >= previous - 1e-5f); // rises with the requested power
        previous = v;
    }
    QVERIFY(std::isfinite(driveVoltageFor(NAN, emf, r, 0.0f)));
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
