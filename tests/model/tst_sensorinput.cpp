// The 0.5 ms task: sensor-word decoding, filters and validity states.

#include "tests/model/modelfixture.h"

#include <QtTest>

#include <cmath>

// Drives the model's 0.5 ms task with hand-written raw words and checks the scaled values, the
// validity states and the run at which each state changes. A test builds a fresh fixture, writes
// the inputs, steps the task a counted number of runs and reads the sensor results. State 7 goes
// with a usable or still held reading, 1 with an invalid one. Filters and timeout counters carry
// over from run to run, so the order and number of steps inside a test matter.
class TestSensorInput : public QObject
{
    Q_OBJECT

private slots:
    void bridgeScaling_data();
    void bridgeScaling();
    void invalidBridgeHolds_data();
    void invalidBridgeHolds();
    void differentialSensors();
    void missingDiffReadingHolds();
    void ambientTemperature_data();
    void ambientTemperature();
    void barometerTimeout();
    void holdFlagsKeepStates();
    void triggerSampleEveryFifthRun();

private:
    // Calls only this one task, so n runs are n x 0.5 ms: 2000 runs make 1 s, and a limit can be
    // checked to the exact run.
    static void stepInput(VentilationModel &m, int n)
    {
        for (int i = 0; i < n; ++i)
            m.step1();
    }
};

void TestSensorInput::bridgeScaling_data()
{
    QTest::addColumn<uint>("bridge");
    QTest::addColumn<float>("pressure");
    QTest::newRow("zero") << uint(0x8000 + 1638) << 0.0f;
    QTest::newRow("full span") << uint(0x8000 + 14745) << 100.0f;
    // The span is 14745 - 1638 = 13107 counts for 100 units; 6553 counts are just under half of
    // it. Bit 15 marks the word as usable and is not part of the value.
    QTest::newRow("mid") << uint(0x8000 + 1638 + 6553) << 49.996586f;
}

void TestSensorInput::bridgeScaling()
{
    QFETCH(uint, bridge);
    QFETCH(float, pressure);
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.sensorStatusWord[0] = uint16_t(bridge);
    m.inputs.sensorStatusWord[1] = 1000;
    // One second of constant input lets the filtered pressure settle to within the 1e-3 tolerance.
    stepInput(m, 2000);
    QVERIFY2(std::fabs(m.sensorIn.pressure - pressure) < 1e-3f, qPrintable(QString::number(m.sensorIn.pressure)));
    QCOMPARE(m.sensorIn.pressureState, 7);
    QCOMPARE(int(m.sensorIn.pressureStatusBit), 1);
}

void TestSensorInput::invalidBridgeHolds_data()
{
    QTest::addColumn<uint>("bridge");
    QTest::addColumn<uint>("temperature");
    QTest::newRow("bit 14 set") << uint(0xC000 | 5000) << 100u;
    QTest::newRow("bit 15 clear") << 5000u << 100u;
    // The bridge word is good here; the second word alone makes the reading invalid.
    QTest::newRow("temperature word above 2047") << uint(0x8000 | 5000) << 2048u;
}

void TestSensorInput::invalidBridgeHolds()
{
    QFETCH(uint, bridge);
    QFETCH(uint, temperature);
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.sensorStatusWord[0] = 0x8000 + 14745;
    m.inputs.sensorStatusWord[1] = 100;
    stepInput(m, 2000);
    m.inputs.sensorStatusWord[0] = uint16_t(bridge);
    m.inputs.sensorStatusWord[1] = uint16_t(temperature);
    // An invalid reading is bridged for 400 runs, 200 ms. The pressure must stay at 100: decoding
    // the 5000 counts would pull it towards about 26. Run 401 then drops the state.
    stepInput(m, 400);
    QCOMPARE(m.sensorIn.pressureState, 7);
    QVERIFY(std::fabs(m.sensorIn.pressure - 100.0f) < 1e-3f);
    stepInput(m, 1);
    QCOMPARE(m.sensorIn.pressureState, 1);

    // Invalid from the first run: 1 at once.
    ModelFixture g;
    g.model().inputs.sensorStatusWord[0] = uint16_t(bridge);
    g.model().inputs.sensorStatusWord[1] = uint16_t(temperature);
    // With no earlier valid reading there is nothing to hold, so the 400 runs of grace do not
    // apply.
    stepInput(g.model(), 1);
    QCOMPARE(g.model().sensorIn.pressureState, 1);
}

void TestSensorInput::differentialSensors()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.diffPressureRaw[0] = 600;  // 60 counts per Pa
    m.inputs.diffPressureRaw[1] = -2400; // 240 counts per Pa
    stepInput(m, 1);
    // The lags start at their first input.
    QVERIFY(std::fabs(m.sensorIn.diffPressureA - 10.0f) < 1e-4f);
    QVERIFY(std::fabs(m.sensorIn.diffPressureB + 10.0f) < 1e-4f);
    QCOMPARE(m.sensorIn.stateA, 7);
    QCOMPARE(m.sensorIn.stateB, 7);
    m.inputs.diffPressureRaw[0] = 0;
    stepInput(m, 1);
    // One run moves the output by the factor 0.02469 towards the new input 0, from 10 to about
    // 9.753.
    QVERIFY(std::fabs(m.sensorIn.diffPressureA - 10.0f * (1.0f - 0.024690092f)) < 1e-4f);
}

void TestSensorInput::missingDiffReadingHolds()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.diffPressureRaw[1] = 480;
    stepInput(m, 1000);
    // This value stands for a missing reading. Taken as counts it would be about 136 Pa instead of
    // the held 480 / 240 = 2 Pa.
    m.inputs.diffPressureRaw[1] = 0x7FFF;
    stepInput(m, 400);
    QCOMPARE(m.sensorIn.stateB, 7);
    QCOMPARE(int(m.sensorIn.validB), 0);
    QVERIFY(std::fabs(m.sensorIn.diffPressureB - 2.0f) < 1e-4f);
    stepInput(m, 1);
    QCOMPARE(m.sensorIn.stateB, 1);
    m.inputs.diffPressureRaw[1] = 480;
    // Recovery has no delay: a single good reading restores state 7.
    stepInput(m, 1);
    QCOMPARE(m.sensorIn.stateB, 7);
}

void TestSensorInput::ambientTemperature_data()
{
    QTest::addColumn<uint>("raw");
    QTest::addColumn<float>("celsius");
    QTest::newRow("0x0FF0") << 0x0FF0u << -1.0f;
    QTest::newRow("0x0190") << 0x0190u << 25.0f;
    QTest::newRow("upper bits ignored") << 0xF190u << 25.0f;
    // The low 12 bits are two's complement in steps of 1/16 degree: 0x800 is -2048, so -128; 0x190
    // is 400, so 25.
    QTest::newRow("most negative") << 0x0800u << -128.0f;
}

void TestSensorInput::ambientTemperature()
{
    QFETCH(uint, raw);
    QFETCH(float, celsius);
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.ambientTemperatureRaw = uint16_t(raw);
    stepInput(m, 5);
    QCOMPARE(m.sensorIn.ambientTemperature, 0.0f); // data-ready clear: not decoded
    m.inputs.ambientSensorValid = 1;
    stepInput(m, 1);
    QCOMPARE(m.sensorIn.ambientTemperature, celsius);
    QCOMPARE(m.sensorIn.ambientPressure, 101300.0f / 4.0f);
}

void TestSensorInput::barometerTimeout()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.ambientSensorValid = 1;
    m.inputs.ambientPressureRaw = 405200;
    stepInput(m, 10);
    QCOMPARE(m.sensorIn.barometerState, 7);
    m.inputs.ambientSensorValid = 0;
    m.inputs.ambientPressureRaw = 1;
    // The last reading is kept for 20000 runs, 10 s. The raw 1 would decode to 0.25, so an
    // unchanged 101300 shows that it was not read.
    stepInput(m, 20000);
    QCOMPARE(m.sensorIn.barometerState, 7);
    QCOMPARE(m.sensorIn.ambientPressure, 101300.0f);
    stepInput(m, 1);
    QCOMPARE(m.sensorIn.barometerState, 1);
    // The counter saturates instead of wrapping back into the window.
    stepInput(m, 40000);
    QCOMPARE(m.sensorIn.barometerState, 1);
}

void TestSensorInput::holdFlagsKeepStates()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.diffPressureRaw[0] = 0x7FFF;
    m.sensorHold.diffA = 1;
    stepInput(m, 3);
    QCOMPARE(m.sensorIn.stateA, 0); // held at its value before the first run
    m.sensorHold.diffA = 0;
    // The missing reading now counts, and as none was valid before, the state goes to 1 in the
    // first free run.
    stepInput(m, 1);
    QCOMPARE(m.sensorIn.stateA, 1);
}

void TestSensorInput::triggerSampleEveryFifthRun()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.triggerConnected = 1;
    m.inputs.triggerPressed = 1;
    stepInput(m, 1);
    // The low byte holds the connected flag, the high byte the pressed flag.
    QCOMPARE(m.sensorIn.triggerSample, uint16_t(0x0101));
    m.inputs.triggerPressed = 0;
    stepInput(m, 4);
    QCOMPARE(m.sensorIn.triggerSample, uint16_t(0x0101));
    // Samples are taken in runs 1 and 6, so the release made after run 1 is seen only now, 2.5 ms
    // after the first sample.
    stepInput(m, 1);
    QCOMPARE(m.sensorIn.triggerSample, uint16_t(0x0001));
}

QTEST_APPLESS_MAIN(TestSensorInput)
#include "tst_sensorinput.moc"
