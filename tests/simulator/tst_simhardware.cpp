// The simulated layer on its hardware: the blower's electrical side as the
// co-processor's self test and service state drive it, and the power
// switches of the service commands, all through the real model and an
// injected step clock.

#include <QtTest>
#include <cmath>

#include "basics/paths.h"
#include "settings/settingmanager.h"
#include "simulator/simiomanager.h"

namespace {

class TestSim : public SimIoManager
{
public:
    TestSim() { setStepClock([this] { return nowMs; }); }

    void log(unsigned, const char*, const char*) override {}
    void fatal() override { ++fatalCalls; }

    // One call of the 20 ms slot.
    void step()
    {
        nowMs += StepIntervalMs;
        timeSteps();
        for (int i = 0; i < 3; ++i)
            words[i] |= model.toSupervision.statusWord[i];
    }
    void stepSeconds(double seconds)
    {
        for (int i = 0; i < int(seconds * 50.0 + 0.5); ++i)
            step();
    }
    bool stepUntilOnState(int onState, double seconds)
    {
        for (int i = 0; i < int(seconds * 50.0) && getVStatus().onState != onState; ++i)
            step();
        return getVStatus().onState == onState;
    }
    float slow(SlowSensorId id) const
    {
        return getSlowSensors().entries[int(id) - Icc::SlowSensors::FirstId].value;
    }

    using SimIoManager::model;

    qint64 nowMs = 1000;
    int fatalCalls = 0;
    // The published status words A, B and C, ORed over every call.
    uint32_t words[3] = {};
};

// Status-word bits that a healthy drive never shows.
constexpr uint32_t DriveStallB = 1u << 18;
constexpr uint32_t DriveVoltageDisagreesB = 1u << 19;
constexpr uint32_t BusLowC = 1u << 10;

} // namespace

class TestSimHardware : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void selfTestOnAHealthyDrive();
    void openLoopRatioTurnsTheBlower();
    void servicePowerSwitches_data();
    void servicePowerSwitches();

private:
    void expectHealthyDrive()
    {
        QVERIFY2(!(sim->words[1] & DriveStallB), qPrintable(QString::number(sim->words[1], 16)));
        QVERIFY2(!(sim->words[1] & DriveVoltageDisagreesB), qPrintable(QString::number(sim->words[1], 16)));
        QVERIFY2(!(sim->words[2] & BusLowC), qPrintable(QString::number(sim->words[2], 16)));
    }
    void enterService()
    {
        QVERIFY(sim->stepUntilOnState(ML::Standby, 20.0));
        QVERIFY(sim->sendServiceCommand(Icc::Cmd(106, ML::Service)));
        QVERIFY(sim->stepUntilOnState(ML::Service, 1.0));
    }

    TestSim* sim = nullptr;
    SettingManager* settings = nullptr;
};

void TestSimHardware::init()
{
    sim = new TestSim;
    settings = new SettingManager(false);
}

void TestSimHardware::cleanup()
{
    delete settings;
    settings = nullptr;
    delete sim;
    sim = nullptr;
}

// The co-processor's self test starts the blower at 5000 rpm on the speed
// controller: a motor of 0.000587 V/rpm takes 2.94 V of back EMF plus
// 0.06 A of fan and bearing load through 0.68 ohm, about 2.98 V.
void TestSimHardware::selfTestOnAHealthyDrive()
{
    // Voltage and current while the speed is checked, at 5000 rpm.
    QVector<QPair<float, float>> turning;
    for (int i = 0; i < 1000 && sim->getVStatus().onState != ML::Standby; ++i) {
        sim->step();
        if (std::fabs(sim->slow(SlowSensorId::nBlow_slow) - 5000.0f) < 50.0f)
            turning.append({sim->slow(SlowSensorId::vBlower_slow), sim->slow(SlowSensorId::iBlower_slow)});
    }
    QCOMPARE(sim->getVStatus().onState, int(ML::Standby));
    QVERIFY2(turning.size() > 100, qPrintable(QString::number(turning.size()))); // over 2 s
    const float volts = turning[turning.size() / 2].first;
    const float amps = turning[turning.size() / 2].second;
    QVERIFY2(volts > 2.85f && volts < 3.1f, qPrintable(QString::number(double(volts))));
    QVERIFY2(amps > 0.04f && amps < 0.09f, qPrintable(QString::number(double(amps))));
    expectHealthyDrive();
    QCOMPARE(sim->model.outputs.alarmWord & ~6u, 0u);
}

// Open loop: a ratio of 0.25 puts a quarter of the 48 V bus on the motor;
// its torque balance (worked out by hand) settles at 20240 rpm and 0.174 A.
void TestSimHardware::openLoopRatioTurnsTheBlower()
{
    enterService();
    QVERIFY(sim->sendServiceCommand(Icc::Cmd::withFloat(126, 0.25f)));
    sim->stepSeconds(3.0);
    const float rpm = sim->slow(SlowSensorId::nBlow_slow);
    QVERIFY2(std::fabs(rpm - 20240.0f) < 100.0f, qPrintable(QString::number(double(rpm))));
    const float volts = sim->slow(SlowSensorId::vBlower_slow);
    QVERIFY2(std::fabs(volts - 12.0f) < 0.05f, qPrintable(QString::number(double(volts))));
    const float amps = sim->slow(SlowSensorId::iBlower_slow);
    QVERIFY2(std::fabs(amps - 0.174f) < 0.01f, qPrintable(QString::number(double(amps))));

    // Off again: the enabled bridge brakes the blower to rest.
    QVERIFY(sim->sendServiceCommand(Icc::Cmd(120)));
    sim->stepSeconds(1.0);
    const SensorFrame& measured = sim->model.conversion.measured;
    QCOMPARE(measured.blowerSpeed, 0.0f);
    QCOMPARE(measured.blowerSpeedState, 7);
    expectHealthyDrive();
    QCOMPARE(sim->model.outputs.onState, int(ML::Service));
}

void TestSimHardware::servicePowerSwitches_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<uint>("argument");
    QTest::addColumn<bool>("charging");
    QTest::addColumn<uint>("led"); // battery LED state
    QTest::addColumn<int>("backNumber");
    QTest::addColumn<uint>("backArgument");

    auto bits = [](float v) { return Icc::Cmd::withFloat(0, v).argument; };
    // enablebatcharge 0 sends 130 with 1: charging stops, the LED shows
    // mains without charging.
    QTest::newRow("charging off") << 130 << 1u << false << 2u << 130 << 0u;
    // enablebatled 1: the LED's test pattern; charging goes on.
    QTest::newRow("battery LED test") << 129 << 1u << true << 5u << 129 << 0u;
    // setpowerelectronic 0 sends 132 with 1.0: the LED shows mains without
    // charging.
    QTest::newRow("power electronics off") << 132 << bits(1.0f) << true << 2u << 132 << bits(0.0f);
    // Leaving the service state gives charging back.
    QTest::newRow("charging off, then standby") << 130 << 1u << false << 2u << 106 << uint(ML::SimStandby);
}

// With the battery charging on mains, each switch changes the charge flag or
// the battery LED, and its counterpart changes them back.
void TestSimHardware::servicePowerSwitches()
{
    QFETCH(int, number);
    QFETCH(uint, argument);
    QFETCH(bool, charging);
    QFETCH(uint, led);
    QFETCH(int, backNumber);
    QFETCH(uint, backArgument);

    Setting* simCharging = global::settingManager->getSetting(PATH::settings_simCharging);
    QVERIFY(simCharging && simCharging->set(1));
    enterService();
    sim->stepSeconds(1.0);
    QCOMPARE(int(sim->getBatteryInfo().charging), 1);
    QCOMPARE(sim->getVStatus().powerLeds.battery, uint32_t(BatteryLedState::Charging));

    QVERIFY(sim->sendServiceCommand(Icc::Cmd(uint16_t(number), argument)));
    sim->stepSeconds(1.0);
    QCOMPARE(int(sim->getBatteryInfo().charging), charging ? 1 : 0);
    QCOMPARE(sim->getVStatus().powerLeds.battery, uint32_t(led));
    QCOMPARE(int(sim->getVStatus().powerLeds.mains), 2);

    QVERIFY(sim->sendServiceCommand(Icc::Cmd(uint16_t(backNumber), backArgument)));
    sim->stepSeconds(1.0);
    QCOMPARE(int(sim->getBatteryInfo().charging), 1);
    QCOMPARE(sim->getVStatus().powerLeds.battery, uint32_t(BatteryLedState::Charging));
}

QTEST_MAIN(TestSimHardware)
#include "tst_simhardware.moc"
