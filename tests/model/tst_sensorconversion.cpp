// Sensor conversion of the 2.5 ms task and the simulated sensor frame.

#include "tests/model/modelfixture.h"

#include <QtTest>

#include <cmath>

namespace {

// The tolerance is relative to the expected value b above 1 and absolute below: at 1013 it allows
// about 0.1, at 0 just 0.0001. Swapping the arguments would scale it by the measured value
// instead. A NaN fails, since every comparison with it is false.
bool near(float a, float b, float tol = 1e-4f)
{
    return std::fabs(a - b) <= tol * std::max(1.0f, std::fabs(b));
}

// A model whose decoded inputs are valid and whose temperatures read about
// 36 degC; the conversion is stepped on its own.
struct ConversionRig : ModelFixture
{
    ConversionRig()
    {
        VentilationModel &vm = model();
        for (float &t : vm.inputs.temperatureRaw)
            t = 1.0f;
        SensorInputSignals &s = vm.sensorIn;
        s.ambientPressure = 101300.0f;
        s.barometerState = s.pressureState = s.stateA = s.stateB = 7;
        s.ambientTemperature = 25.0f;
        s.triggerSample = 1;
        vm.conversion.gainIndex1 = 2;
        vm.control.gasTypeCopy = 2;
        // The cast copies only the calibration part of the inputs. It has to come before the valid
        // flags are cleared below, or it would overwrite them.
        vm.control.calibration = static_cast<const CalibrationInputs &>(vm.inputs);
        // Uncalibrated: each test makes valid what it needs.
        CalibrationInputs &c = vm.control.calibration;
        c.flowCalibration[0].valid = c.flowCalibration[1].valid = 0;
        c.airwayPressureOffsetValid = 0;
        c.ambientOffsetValid = 0;
    }
    void convert(int runs = 1)
    {
        // Steps nothing but the conversion, so the calibration and inputs a test has set stay as
        // they are between runs.
        for (int i = 0; i < runs; ++i)
            sensorConversionStep(model());
    }
    // A reference to the live frame: one taken before convert() shows the new values afterwards.
    const SensorFrame &frame() { return model().conversion.measured; }
};

} // namespace

class TestSensorConversion : public QObject
{
    Q_OBJECT

private slots:
    void thermistors_data();
    void thermistors();
    void barometer_data();
    void barometer();
    void airwayPressureOffset();
    void flowChannel1_data();
    void flowChannel1();
    void flowChannel2Limit();
    void invalidTableResetsChannel();
    void flowStatisticsCycle();
    void estimatedPressureFollowsCharacteristic();
    void triggerAccessory();
    void simulatedFrame();
    void simulatedFrameOnlyInSimulation();
};

void TestSensorConversion::thermistors_data()
{
    QTest::addColumn<float>("raw");
    QTest::addColumn<float>("t1");
    QTest::addColumn<int>("s1");
    QTest::addColumn<float>("t2");
    QTest::addColumn<int>("s2");
    QTest::addColumn<float>("gas");
    QTest::addColumn<int>("gasState");
    // Raw 0 corresponds to 166.6 and 149.8 degC on the two curves, so both are cut to 100. The gas
    // temperature has a higher limit of 110. State 1 marks each of them as out of range.
    QTest::newRow("raw 0: all out of range") << 0.0f << 100.0f << 1 << 100.0f << 1 << 110.0f << 1;
    // The gas temperature equals t1, not t2, so it follows the first curve and differs from it
    // only in the limit.
    QTest::newRow("raw 1: valid") << 1.0f << 36.076735f << 7 << 34.320547f << 7 << 36.076735f << 7;
}

void TestSensorConversion::thermistors()
{
    QFETCH(float, raw);
    QFETCH(float, t1);
    QFETCH(int, s1);
    QFETCH(float, t2);
    QFETCH(int, s2);
    QFETCH(float, gas);
    QFETCH(int, gasState);
    ConversionRig r;
    // All channels get the same raw value, so any difference between the results comes from the
    // curves and limits.
    for (float &t : r.in().temperatureRaw)
        t = raw;
    r.convert();
    QVERIFY(near(r.frame().temperature1, t1));
    QCOMPARE(r.frame().temperature1State, s1);
    QVERIFY(near(r.frame().temperature2, t2));
    QCOMPARE(r.frame().temperature2State, s2);
    // The third temperature shares the curve and limit of the first.
    QVERIFY(near(r.frame().temperature3, t1));
    QVERIFY(near(r.frame().gasTemperature, gas));
    QCOMPARE(r.frame().gasTemperatureState, gasState);
    // The curves themselves are not limited; the cut to 100 or 110 happens later, in the
    // conversion step.
    QCOMPARE(thermistorA(0.0f), 166.55179f);
    QCOMPARE(thermistorB(0.0f), 149.82693f);
}

void TestSensorConversion::barometer_data()
{
    QTest::addColumn<float>("pascal");
    QTest::addColumn<int>("offsetValid");
    QTest::addColumn<float>("hPa");
    QTest::addColumn<int>("state");
    // 101300 Pa / 100 = 1013 hPa. The value is usable without calibration, but its state stays at
    // 2.
    QTest::newRow("no offset") << 101300.0f << 0 << 1013.0f << 2;
    // 1013 - 13 = 1000 hPa, and with a valid offset the state can reach 7.
    QTest::newRow("offset 13") << 101300.0f << 1 << 1000.0f << 7;
    // 1000 Pa are 10 hPa, raised to the lower limit of 200 first and then corrected: 200 - 13 =
    // 187. The result may therefore lie below the limit itself.
    QTest::newRow("too low, offset") << 1000.0f << 1 << 187.0f << 4;
    // 2000 hPa is cut to 1150. Being out of range would allow state 4, but the missing offset
    // holds it at 2: the lower cap wins.
    QTest::newRow("too high, no offset") << 200000.0f << 0 << 1150.0f << 2;
}

void TestSensorConversion::barometer()
{
    QFETCH(float, pascal);
    QFETCH(int, offsetValid);
    QFETCH(float, hPa);
    QFETCH(int, state);
    ConversionRig r;
    r.model().sensorIn.ambientPressure = pascal;
    r.model().control.calibration.ambientOffsetValid = uint8_t(offsetValid);
    // Set in every row, so the rows without a valid flag also show that the offset is then
    // ignored.
    r.model().control.calibration.ambientOffset = 13.0f;
    r.convert();
    QVERIFY(near(r.frame().ambientPressure, hPa));
    QCOMPARE(r.frame().ambientPressureState, state);
    // Barometer temperature outside -40..85 caps its state at 4.
    r.model().sensorIn.ambientTemperature = 90.0f;
    r.convert();
    QCOMPARE(r.frame().barometerTemperature, 85.0f);
    QCOMPARE(r.frame().barometerTemperatureState, 4);
}

void TestSensorConversion::airwayPressureOffset()
{
    ConversionRig r;
    r.model().sensorIn.pressure = 12.0f;
    r.convert();
    QCOMPARE(r.frame().airwayPressure, 12.0f);
    QCOMPARE(r.frame().airwayPressureState, 2);
    // Once valid, the offset is subtracted, 12 - 2 = 10, and the state rises from 2 to 7.
    r.model().control.calibration.airwayPressureOffsetValid = 1;
    r.model().control.calibration.airwayPressureOffset = 2.0f;
    r.convert();
    QCOMPARE(r.frame().airwayPressure, 10.0f);
    QCOMPARE(r.frame().airwayPressureState, 7);
}

void TestSensorConversion::flowChannel1_data()
{
    QTest::addColumn<float>("dp");
    QTest::addColumn<float>("flow");
    QTest::addColumn<int>("state");
    QTest::newRow("on a breakpoint") << 3.0f << 20.363f << 6;
    QTest::newRow("between breakpoints") << 3.85f << 24.151f << 6;
    // Past the table's end a flow is still delivered, but its state drops from 6 to 4.
    QTest::newRow("beyond the last breakpoint") << 80.0f << 174.738f << 4;
    QTest::newRow("negative: mirrored") << -3.0f << -20.363f << 6;
    QTest::newRow("zero") << 0.0f << 0.0f << 6;
}

void TestSensorConversion::flowChannel1()
{
    QFETCH(float, dp);
    QFETCH(float, flow);
    QFETCH(int, state);
    ConversionRig r;
    VentilationModel &m = r.model();
    FlowCalibrationTable &t = m.control.calibration.flowCalibration[0];
    t.valid = 1;
    r.convert(); // temperatures known
    // Makes the reference equal to the measured temperature, so that no temperature correction
    // shifts the expected flows. This needs the run above, which fills in temperature1.
    t.referenceTemperature = r.frame().temperature1;
    m.sensorIn.diffPressureB = dp;
    r.convert();
    // Allows one part in a thousand, about 0.02 l/min at 20.363.
    QVERIFY2(near(m.conversion.flow1, flow, 1e-3f), qPrintable(QString::number(m.conversion.flow1)));
    // Without a valid estimated pressure the factor is 1 and the state at most 6.
    QCOMPARE(m.conversion.correctionFactor, 1.0f);
    QCOMPARE(m.conversion.flow1State, state);
    QCOMPARE(r.frame().outletFlow.sensorFlow, m.conversion.flow1);
}

void TestSensorConversion::flowChannel2Limit()
{
    ConversionRig r;
    VentilationModel &m = r.model();
    FlowCalibrationTable &t = m.control.calibration.flowCalibration[1];
    t.valid = 1;
    r.convert(); // the limit chart's first run only clears its counter
    // This channel refers to the gas temperature, where channel 1 uses temperature1.
    t.referenceTemperature = r.frame().gasTemperature;
    m.sensorIn.diffPressureA = 3.0f; // 20.363 l/min
    // With the first run this makes 40. Bit 9 must still be clear, as the flow has to stay over
    // the limit for 40 runs after it was set.
    r.convert(39);
    QVERIFY(near(m.conversion.flow2, 20.363f, 1e-3f));
    QCOMPARE(r.frame().oxygenFlow.state, 2); // capped at 4, then by the uncalibrated ambient
    QCOMPARE(m.conversion.flagWord[1] & (1u << 9), 0u);
    r.convert(1); // the 41st run
    QCOMPARE(m.conversion.flagWord[1] & (1u << 9), 1u << 9);

    // Going back is delayed in the same way: the bit survives 39 runs at the low flow and clears
    // in the 40th.
    m.sensorIn.diffPressureA = 0.5f;
    r.convert(39);
    QCOMPARE(m.conversion.flagWord[1] & (1u << 9), 1u << 9);
    r.convert(1);
    QCOMPARE(m.conversion.flagWord[1] & (1u << 9), 0u);
}

void TestSensorConversion::invalidTableResetsChannel()
{
    ConversionRig r;
    VentilationModel &m = r.model();
    m.control.calibration.flowCalibration[0].valid = 1;
    // A negative first breakpoint spoils the table while its valid flag stays set. The channel
    // then still gives a flow, but reports the table in bit 16 of word 0.
    m.control.calibration.flowCalibration[0].breakpoints[0] = -1.0f;
    m.sensorIn.diffPressureB = 10.0f;
    r.convert(3);
    QVERIFY(m.conversion.flow1 > 0.0f);
    QCOMPARE(m.conversion.flagWord[0], 1u << 16);
    m.control.calibration.flowCalibration[0].valid = 0;
    // With the flag withdrawn, one run is enough to clear the flow, the report and the state,
    // although the pressure difference is still 10.
    r.convert();
    QCOMPARE(m.conversion.flow1, 0.0f);
    QCOMPARE(m.conversion.flagWord[0], 0u);
    QCOMPARE(m.conversion.correctionFactor, 1.0f);
    QCOMPARE(r.frame().outletFlow.state, 1);
}

void TestSensorConversion::flowStatisticsCycle()
{
    ConversionRig r;
    VentilationModel &m = r.model();
    FlowCalibrationTable &t = m.control.calibration.flowCalibration[0];
    t.valid = 1;
    // Same value as the converted raw 1.0, worked out directly: an extra run to measure it would
    // shift the run count the cycle is checked against.
    t.referenceTemperature = thermistorA(1.0f);
    // Alternating samples of 20.363 and 0 l/min: mean 10.1815.
    for (int run = 1; run <= 400; ++run) {
        // Odd runs give 20.363 l/min and even ones 0, 200 of each in a cycle of 400.
        m.sensorIn.diffPressureB = (run % 2) ? 3.0f : 0.0f;
        r.convert();
    }
    // All 400 samples are in, but nothing is published until the next run.
    QCOMPARE(r.frame().flow1Mean, 0.0f);
    r.convert(); // run 401 publishes the first cycle
    QVERIFY(near(r.frame().flow1Mean, 10.1815f, 1e-4f));
    // Each sample lies 10.1815 from the mean, and the sum of squares is divided by 399, not 400:
    // 10.1815 x sqrt(400 / 399) = 10.194.
    QVERIFY(near(r.frame().flow1StdDev, 20.363f * std::sqrt(400.0f / 399.0f) / 2.0f, 1e-4f));

    // The next cycle starts two runs later and publishes 402 runs after this one.
    m.sensorIn.diffPressureB = 3.0f;
    // One run short of the 402, so the old mean must still stand.
    r.convert(401);
    QVERIFY(near(r.frame().flow1Mean, 10.1815f, 1e-4f));
    r.convert();
    QVERIFY(near(r.frame().flow1Mean, 20.363f, 1e-4f));
    // Equal samples have no spread; the small bound leaves room for rounding.
    QVERIFY(r.frame().flow1StdDev < 1e-3f);
}

void TestSensorConversion::estimatedPressureFollowsCharacteristic()
{
    ConversionRig r;
    VentilationModel &m = r.model();
    m.control.calibration.flowCalibration[0].valid = 1; // zero outlet flow, state 6
    m.fastOut.blowerSpeed = 40000.0f;
    m.fastOut.blowerSpeedState = 7;
    r.convert();
    // A reference, so the checks after the second convert() see the new frame.
    const SensorFrame &f = r.frame();
    // Zero outlet flow at 40000 rpm reads 60.896 mbar at reference
    // conditions; worked by hand for 36.076735 degC and 1013 hPa:
    // 60.896 x 302.80588 / 309.226735 x (1013 / 992.66235 x 1.1 - 0.1).
    QVERIFY(near(f.temperature1, 36.076735f));
    QCOMPARE(f.ambientPressure, 1013.0f);
    // 309.226735 is temperature1 in kelvin, 36.076735 + 273.15.
    QVERIFY2(near(f.estimatedPressure, 60.97544f, 1e-5f), qPrintable(QString::number(f.estimatedPressure)));
    QCOMPARE(f.estimatedPressureState, 2); // ambient uncalibrated

    // Beyond the highest speed: clamped, state at most 4.
    m.control.calibration.ambientOffsetValid = 1;
    m.fastOut.blowerSpeed = 60000.0f;
    r.convert();
    QCOMPARE(f.blowerSpeed, 48989.793f);
    QCOMPARE(f.blowerSpeedState, 4);
    QCOMPARE(f.estimatedPressureState, 4);
}

void TestSensorConversion::triggerAccessory()
{
    ConversionRig r;
    VentilationModel &m = r.model();
    m.sensorIn.triggerSample = 0x0001;
    r.convert();
    QCOMPARE(r.frame().triggerState, 1); // first run: default transition
    r.convert();
    QCOMPARE(r.frame().triggerState, 2);
    // Bit 8 is now set besides bit 0. The change is accepted only after it has lasted 61 runs: 60
    // still give state 2.
    m.sensorIn.triggerSample = 0x0101;
    r.convert(60);
    QCOMPARE(r.frame().triggerState, 2);
    r.convert();
    QCOMPARE(r.frame().triggerState, 3);
    // Dropping bit 8 again takes the same 61 runs.
    m.sensorIn.triggerSample = 0x0001;
    r.convert(60);
    QCOMPARE(r.frame().triggerState, 3);
    r.convert();
    QCOMPARE(r.frame().triggerState, 2);
    // Losing bit 0 is not delayed; the state falls to 1 in the very next run.
    m.sensorIn.triggerSample = 0;
    r.convert();
    QCOMPARE(r.frame().triggerState, 1);
}

void TestSensorConversion::simulatedFrame()
{
    ModelFixture fx;
    VentilationModel &m = fx.model();
    // Three different values, so that a state taken from the wrong input shows: 6 comes back as
    // the airway pressure state and 5 as the total flow state.
    m.control.inputs.patientInput7 = 6;
    m.control.inputs.patientInput8 = 7;
    m.control.inputs.patientInput9 = 0x10005; // compared as 16-bit: 5
    // The model's flows are per second and the frame's per minute: 0.5 x 60 = 30, and 0.25 x 60 =
    // 15 for the total flow.
    m.fastOut.blowerFlow = 0.5f;
    m.fastOut.totalFlow = 0.25f;
    m.fastOut.oxygenFlow = 0.1f;
    m.fastOut.blowerPressureRise = 4.0f;
    m.fastOut.circuitPressure = 0.0f;
    m.fastOut.airwayPressure = 3.5f;
    SensorFrame f;
    buildSimulatedFrame(m, f);
    QCOMPARE(f.outletFlow.referenceFlow, 30.0f);
    QCOMPARE(f.outletFlow.temperature, 25.0f);
    QCOMPARE(f.outletFlow.state, 7);
    // Checks the ratio of the two flows: 30 l/min at reference conditions become about 33.3 at
    // body conditions.
    QVERIFY(near(f.outletFlow.bodyFlow / f.outletFlow.referenceFlow, 1.109f, 1e-3f));
    QCOMPARE(f.blowerSpeed, 10800.0f);
    QCOMPARE(f.totalFlow.referenceFlow, 15.0f);
    QCOMPARE(f.totalFlow.state, 5);
    QCOMPARE(f.airwayPressure, 3.5f);
    QCOMPARE(f.airwayPressureState, 6);
    QCOMPARE(f.ambientPressure, 1013.0f);
    QCOMPARE(f.absolutePressure, 1013.0f);
    QCOMPARE(f.zeroState, 7);

    // A filtered pressure rise just below zero gives speed 0, not NaN.
    m.fastOut.blowerPressureRise = -1e-6f;
    buildSimulatedFrame(m, f);
    QCOMPARE(f.blowerSpeed, 0.0f);
}

void TestSensorConversion::simulatedFrameOnlyInSimulation()
{
    ModelFixture fx;
    VentilationModel &m = fx.model();
    m.fastOut.blowerPressureRise = 4.0f;
    m.control.ventilationActive = 0;
    m.control.simVentilationActive = 1;
    selectSensorFrame(m);
    // 10800 is the speed that a pressure rise of 4 gives in the simulated frame, so this frame was
    // chosen.
    QCOMPARE(m.control.frame.blowerSpeed, 10800.0f);
    // Both flags are set now, and real ventilation takes precedence: the measured frame is used
    // and the simulation mark is cleared.
    m.control.ventilationActive = 1;
    selectSensorFrame(m);
    QCOMPARE(m.control.frame.blowerSpeed, m.conversion.measured.blowerSpeed);
    QCOMPARE(int(m.control.simFrameInUse), 0);
}

QTEST_APPLESS_MAIN(TestSensorConversion)
#include "tst_sensorconversion.moc"
