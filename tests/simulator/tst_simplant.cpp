// The simulated blower and sensors behind the model's raw inputs, on a bare
// model record: the test writes the co-processor's request itself.

#include <QtTest>
#include <cmath>
#include <cstring>
#include <memory>

// Brings the model record in with Qt's "slots" keyword kept intact.
#include "simulator/simiomanager.h"
#include "simulator/simplant.h"

namespace {

std::unique_ptr<VentilationModel> bareModel()
{
    auto m = std::make_unique<VentilationModel>();
    std::memset(static_cast<void*>(m.get()), 0, sizeof *m);
    return m;
}

void stepFor(SimPlant& plant, VentilationModel& m, int runs)
{
    for (int i = 0; i < runs; ++i)
        plant.step(m, 0.010f);
}

uint16_t bridgeWord(int counts)
{
    return uint16_t(0x8000 | counts);
}

} // namespace

class TestSimPlant : public QObject
{
    Q_OBJECT
private slots:
    void restingInputs();
    void speedFollowsTheRequest_data();
    void speedFollowsTheRequest();
    void tachometerAndPressureWords_data();
    void tachometerAndPressureWords();
};

void TestSimPlant::restingInputs()
{
    auto m = bareModel();
    SimPlant plant;
    plant.reset(m->inputs);
    const ModelInputs& in = m->inputs;
    QCOMPARE(in.tachoRunning, 0xFFFFFFFFu);
    QCOMPARE(in.tachoPeriods[0], 0u);
    QCOMPARE(in.sensorStatusWord[0], bridgeWord(1638)); // 0 mbar
    QCOMPARE(int(in.sensorStatusWord[1]), 768);
    QCOMPARE(int(in.diffPressureRaw[0]), 0);
    QCOMPARE(int(in.diffPressureRaw[1]), 0);
    QCOMPARE(int(in.ambientSensorValid), 1);
    QCOMPARE(in.ambientPressureRaw, 405200u); // 101300 Pa in quarter pascals
    QCOMPARE(int(in.ambientTemperatureRaw), 400); // 25 degC in sixteenths
    for (float t : in.temperatureRaw)
        QCOMPARE(t, 1.249f);
}

void TestSimPlant::speedFollowsTheRequest_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("voltage");  // set value 1
    QTest::addColumn<float>("speed");    // set value 2
    QTest::addColumn<float>("pressure"); // the pressure controller's set point
    QTest::addColumn<bool>("simulatedPneumatics");
    QTest::addColumn<float>("target");

    QTest::newRow("speed 5000") << 3 << 0.0f << 5000.0f << 0.0f << false << 5000.0f;
    // 15.044 mbar is the blower's zero-flow pressure at 20000 rpm; four times
    // that needs twice the speed.
    QTest::newRow("pressure 15.044 mbar") << 4 << 0.0f << 0.0f << 15.044f << false << 20000.0f;
    QTest::newRow("flow control at 60.176 mbar") << 5 << 0.0f << 0.0f << 60.176f << false << 40000.0f;
    QTest::newRow("negative pressure") << 4 << 0.0f << 0.0f << -1.0f << false << 0.0f;
    // 0.00059031876 V/rpm x 5000 rpm.
    QTest::newRow("drive voltage 2.9515938 V") << 2 << 2.9515938f << 0.0f << 0.0f << false << 5000.0f;
    QTest::newRow("above the blower's top") << 3 << 0.0f << 80000.0f << 0.0f << false << 48000.0f;
    QTest::newRow("off") << 0 << 0.0f << 5000.0f << 0.0f << false << 0.0f;
    QTest::newRow("open loop without bus voltage") << 1 << 0.0f << 5000.0f << 0.0f << false << 0.0f;
    QTest::newRow("unknown type") << 6 << 0.0f << 5000.0f << 0.0f << false << 0.0f;
    QTest::newRow("simulated pneumatics") << 3 << 0.0f << 5000.0f << 0.0f << true << 0.0f;
}

void TestSimPlant::speedFollowsTheRequest()
{
    QFETCH(int, type);
    QFETCH(float, voltage);
    QFETCH(float, speed);
    QFETCH(float, pressure);
    QFETCH(bool, simulatedPneumatics);
    QFETCH(float, target);

    auto m = bareModel();
    SimPlant plant;
    plant.reset(m->inputs);
    m->control.actuatorRequest.controlType = type;
    m->control.actuatorRequest.setValue1 = voltage;
    m->control.actuatorRequest.setValue2 = speed;
    m->blowerDrive.pressureSet = pressure;
    m->toFast.lungModelEnable = simulatedPneumatics ? 1 : 0;

    QVERIFY2(std::fabs(SimPlant::requestedSpeed(*m) - target) <= 0.01f * std::max(target, 1.0f),
             qPrintable(QString::number(double(SimPlant::requestedSpeed(*m)))));
    // A first-order lag of 0.25 s: 1 - e^-1 after 0.25 s, 1 - e^-4 after 1 s.
    stepFor(plant, *m, 25);
    QVERIFY2(std::fabs(plant.speedRpm() - 0.6321206f * target) <= 0.001f * std::max(target, 100.0f),
             qPrintable(QString::number(double(plant.speedRpm()))));
    stepFor(plant, *m, 75);
    QVERIFY2(std::fabs(plant.speedRpm() - 0.9816844f * target) <= 0.001f * std::max(target, 100.0f),
             qPrintable(QString::number(double(plant.speedRpm()))));

    // Back to rest: off in the next request, nothing turns after 5 s.
    m->control.actuatorRequest.controlType = 0;
    stepFor(plant, *m, 500);
    QCOMPARE(plant.speedRpm(), 0.0f);
    QCOMPARE(m->inputs.tachoRunning, 0xFFFFFFFFu);
}

void TestSimPlant::tachometerAndPressureWords_data()
{
    QTest::addColumn<float>("speed");
    QTest::addColumn<uint>("period"); // 0: at rest
    QTest::addColumn<int>("bridgeCounts");

    // period = 840e6 / rpm; pressure = 15.044 mbar x (rpm / 20000)^2 at
    // 0.007629511 mbar per count above 1638.
    QTest::newRow("5000 rpm") << 5000.0f << 168000u << 1638 + 123;    // 0.940 mbar
    QTest::newRow("20000 rpm") << 20000.0f << 42000u << 1638 + 1972;  // 15.044 mbar
    QTest::newRow("40000 rpm") << 40000.0f << 21000u << 1638 + 7887;  // 60.176 mbar
    QTest::newRow("120 rpm") << 120.0f << 7000000u << 1638;
    QTest::newRow("90 rpm reads as rest") << 90.0f << 0u << 1638;
}

void TestSimPlant::tachometerAndPressureWords()
{
    QFETCH(float, speed);
    QFETCH(uint, period);
    QFETCH(int, bridgeCounts);

    auto m = bareModel();
    SimPlant plant;
    plant.reset(m->inputs);
    m->control.actuatorRequest.controlType = 3;
    m->control.actuatorRequest.setValue2 = speed;
    stepFor(plant, *m, 2000); // 20 s: settled
    QVERIFY(std::fabs(plant.speedRpm() - speed) < 0.01f);

    const ModelInputs& in = m->inputs;
    if (period == 0) {
        QCOMPARE(in.tachoRunning, 0xFFFFFFFFu);
    } else {
        QCOMPARE(in.tachoRunning, uint32_t(period));
        for (uint32_t p : in.tachoPeriods)
            QCOMPARE(p, uint32_t(period));
    }
    QCOMPARE(in.tachoTimestamp, 0u);
    QCOMPARE(in.sensorStatusWord[0], bridgeWord(bridgeCounts));
}

QTEST_GUILESS_MAIN(TestSimPlant)
#include "tst_simplant.moc"
