// The simulated hardware behind the model's raw inputs, on a bare model
// record: the test sets the co-processor's drive output itself. Expected
// speeds and currents are the motor's torque balance worked out by hand
// (bisection on paper): at 25 degC R = 0.677728 ohm, ke = 0.000587072
// V/rpm = 0.00560612 N m/A, load = 20.2475 W x (n / 48989.793)^3 / omega
// plus 0.3 mN m of friction.

// The model names some members "slots": it comes before Qt's keyword macro.
#include "model/model.h"
#include "simulator/simplant.h"

#include <QtTest>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<VentilationModel> bareModel()
{
    auto m = std::make_unique<VentilationModel>();
    std::memset(static_cast<void*>(m.get()), 0, sizeof *m);
    return m;
}

void run(SimPlant& plant, VentilationModel& m, double seconds)
{
    const int ticks = int(seconds * 4000.0 + 0.5);
    for (int i = 0; i < ticks; ++i)
        plant.tick(m);
}

void drive(VentilationModel& m, bool enabled, float ratio)
{
    m.fast.enableSample = enabled ? 1 : 0;
    m.outputs.driveRatioOut = ratio;
}

uint16_t bridgeWord(int counts)
{
    return uint16_t(0x8000 | counts);
}

bool near(double value, double expected, double tolerance)
{
    return std::fabs(value - expected) <= tolerance;
}

} // namespace

class TestSimPlant : public QObject
{
    Q_OBJECT
private slots:
    void restingInputs();
    void steadyStateFollowsTheRatio_data();
    void steadyStateFollowsTheRatio();
    void currentLimitAtStart();
    void coastingAndBraking();
    void slowRotorReadsAsRest();
};

void TestSimPlant::restingInputs()
{
    auto m = bareModel();
    SimPlant plant;
    plant.reset(m->inputs);
    const ModelInputs& in = m->inputs;
    QCOMPARE(in.busVoltageRaw, 48.0f);
    QCOMPARE(in.motorVoltageRaw, 0.0f);
    QCOMPARE(in.motorCurrentRaw, 0.0f);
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

    // Nothing turns without the bridge.
    run(plant, *m, 1.0);
    QCOMPARE(plant.speedRpm(), 0.0f);
    QCOMPARE(in.tachoRunning, 0xFFFFFFFFu);
}

void TestSimPlant::steadyStateFollowsTheRatio_data()
{
    QTest::addColumn<float>("ratio");
    QTest::addColumn<double>("rpm");
    QTest::addColumn<double>("amps");
    QTest::addColumn<uint>("period");  // 840e6 / rpm
    QTest::addColumn<int>("counts");   // 1638 + 15.044 mbar x (rpm / 20000)^2 / 0.007629511

    QTest::newRow("0.05 of 48 V") << 0.05f << 4020.8 << 0.0583 << 208912u << 1638 + 80;    // 0.608 mbar
    QTest::newRow("0.25 of 48 V") << 0.25f << 20239.9 << 0.1737 << 41502u << 1638 + 2019;  // 15.407 mbar
    QTest::newRow("0.5 of 48 V") << 0.5f << 40269.9 << 0.5292 << 20859u << 1638 + 7994;    // 60.991 mbar
    // The bridge applies no more than the bus; the sensor word ends at its
    // 14-bit top.
    QTest::newRow("ratio above 1") << 3.0f << 79556.6 << 1.9101 << 10559u << 0x3FFF;
}

void TestSimPlant::steadyStateFollowsTheRatio()
{
    QFETCH(float, ratio);
    QFETCH(double, rpm);
    QFETCH(double, amps);
    QFETCH(uint, period);
    QFETCH(int, counts);

    auto m = bareModel();
    SimPlant plant;
    plant.reset(m->inputs);
    drive(*m, true, ratio);
    run(plant, *m, 3.0);

    QVERIFY2(near(plant.speedRpm(), rpm, 0.002 * rpm), qPrintable(QString::number(double(plant.speedRpm()))));
    QVERIFY2(near(plant.motorAmps(), amps, 0.01 * amps), qPrintable(QString::number(double(plant.motorAmps()))));
    // Below its limit the bridge puts the bus times the ratio on the motor.
    const double volts = 48.0 * std::min(double(ratio), 1.0);
    QVERIFY2(near(plant.motorVolts(), volts, 1e-4), qPrintable(QString::number(double(plant.motorVolts()))));
    const ModelInputs& in = m->inputs;
    QCOMPARE(in.motorVoltageRaw, plant.motorVolts());
    QCOMPARE(in.motorCurrentRaw, plant.motorAmps());
    QVERIFY2(near(in.tachoRunning, period, 0.002 * period), qPrintable(QString::number(in.tachoRunning)));
    for (uint32_t p : in.tachoPeriods)
        QCOMPARE(p, in.tachoRunning);
    QCOMPARE(in.tachoTimestamp, 0u);
    const int read = in.sensorStatusWord[0] & 0x3FFF;
    QVERIFY2(near(read, counts, 0.004 * (counts - 1638) + 0.5), qPrintable(QString::number(read)));
    QVERIFY(in.sensorStatusWord[0] & 0x8000);
}

// Full bus on a motor at rest would drive 70 A through the winding: the
// bridge holds 5.4 A, which shows as 5.4 A x 0.677728 ohm at the terminals,
// and the rotor gains (5.4 x 0.00560612 - 0.0003) N m / 2e-6 kg m^2 x 10 ms
// = 149.9 rad/s = 1431 rpm in the first 10 ms.
void TestSimPlant::currentLimitAtStart()
{
    auto m = bareModel();
    SimPlant plant;
    plant.reset(m->inputs);
    drive(*m, true, 1.0f);
    plant.tick(*m);
    QCOMPARE(plant.motorAmps(), 5.4f);
    QVERIFY2(near(plant.motorVolts(), 3.65973, 1e-4), qPrintable(QString::number(double(plant.motorVolts()))));
    run(plant, *m, 0.01 - 0.00025);
    QVERIFY2(near(plant.speedRpm(), 1431.4, 2.0), qPrintable(QString::number(double(plant.speedRpm()))));
    QCOMPARE(plant.motorAmps(), 5.4f);
}

void TestSimPlant::coastingAndBraking()
{
    auto m = bareModel();
    SimPlant plant;
    plant.reset(m->inputs);
    drive(*m, true, 0.5f);
    run(plant, *m, 3.0);
    const float turning = plant.speedRpm();

    // An open bridge: no current, the back EMF at the terminals, and only
    // the fan and the bearings slow the rotor.
    drive(*m, false, 0.5f);
    run(plant, *m, 0.1);
    QCOMPARE(plant.motorAmps(), 0.0f);
    QVERIFY(plant.speedRpm() < turning && plant.speedRpm() > 0.8f * turning);
    QVERIFY2(near(plant.motorVolts(), 0.000587072 * plant.speedRpm(), 0.01),
             qPrintable(QString::number(double(plant.motorVolts()))));

    // Ratio 0 on an enabled bridge brakes: at the current limit (at least
    // 5.4 A x 0.00560612 N m/A / 2e-6 kg m^2 = 15136 rad/s^2) until the back
    // EMF falls below 5.4 A x 0.677728 ohm, at 6234 rpm, at most 0.235 s
    // after 40000 rpm; then the short-circuit current fades with
    // J R / ke^2 = 43 ms and the bearings stop the rotor within 0.2 s more.
    // It does not turn backwards.
    drive(*m, true, 0.0f);
    plant.tick(*m);
    QCOMPARE(plant.motorAmps(), -5.4f);
    run(plant, *m, 0.2);
    QCOMPARE(plant.motorAmps(), -5.4f);
    run(plant, *m, 0.25);
    QCOMPARE(plant.speedRpm(), 0.0f);
    QCOMPARE(plant.motorVolts(), 0.0f);
    QCOMPARE(plant.motorAmps(), 0.0f);
    run(plant, *m, 0.1);
    QCOMPARE(plant.speedRpm(), 0.0f);
    QCOMPARE(m->inputs.tachoRunning, 0xFFFFFFFFu);
    QCOMPARE(m->inputs.sensorStatusWord[0], bridgeWord(1638));
}

// 0.001 x 48 V drives 0.071 A into the resting motor, 0.40 mN m against
// 0.3 mN m of friction: the rotor starts and crawls at 20 rpm, below the
// tachometer's 100 rpm, so it reads as at rest.
void TestSimPlant::slowRotorReadsAsRest()
{
    auto m = bareModel();
    SimPlant plant;
    plant.reset(m->inputs);
    drive(*m, true, 0.001f);
    run(plant, *m, 2.0);
    QVERIFY2(near(plant.speedRpm(), 20.0, 0.5), qPrintable(QString::number(double(plant.speedRpm()))));
    QCOMPARE(m->inputs.tachoRunning, 0xFFFFFFFFu);
    QCOMPARE(m->inputs.tachoPeriods[0], 0u);
}

QTEST_GUILESS_MAIN(TestSimPlant)
#include "tst_simplant.moc"
