// Patient signals, oxygen supply and the ventilation parameter record.

#include "tests/model/modelfixture.h"

#include <QtTest>

namespace {

// A frame with valid flows and pressures at room conditions.
void validFrame(SensorFrame &f, float totalReference, float oxygenReference)
{
    // Body flow equals reference flow and airwayPressure is left untouched, so a test that needs a
    // certain airway pressure must set it itself.
    f.totalFlow.referenceFlow = totalReference;
    f.totalFlow.bodyFlow = totalReference;
    f.totalFlow.temperature = 25.0f;
    f.totalFlow.state = 7;
    f.oxygenFlow.referenceFlow = oxygenReference;
    f.oxygenFlow.state = 7;
    f.absolutePressure = 1013.0f;
    f.absolutePressureState = 7;
    f.airwayPressureState = 7;
    f.triggerState = 2;
}

} // namespace

// Qt Test runs the private slots, calling a test once for each row of its matching _data slot.
// Tests that step the model build a local ModelFixture, so reservoir, filter and phase counters do
// not carry over between rows.
class TestBreathSignals : public QObject
{
    Q_OBJECT

private slots:
    void flowThreshold_data();
    void flowThreshold();
    void reservoirFillsAndEmpties();
    void sourceConcentration_data();
    void sourceConcentration();
    void invalidPressureHoldsDerivative();
    void pressureDropSetsDropFlag();
    void resetWhenVentilationStops();

    void parameterRecord_data();
    void parameterRecord();
    void ippvTemplate();
    void invalidModeSetsStatusBit();
    void noVentilationInstallsTemplateB();
    void clampAndPeepMargin();
};

void TestBreathSignals::flowThreshold_data()
{
    QTest::addColumn<float>("vt");
    QTest::addColumn<int>("scalingClass");
    QTest::addColumn<float>("expected");
    // This fits a straight line from 2 at vt 50 to 10 at vt 1200: 600 lies 550 into a span of
    // 1150, giving about 5.83.
    const float at600 = 2.0f + 550.0f / 1150.0f * 8.0f;
    QTest::newRow("600 class 2") << 600.0f << 2 << at600;
    // Class 2 is the unscaled case. Class 3 multiplies the threshold by 1.5 (about 8.74), class 1
    // by two thirds (about 3.88).
    QTest::newRow("600 class 3") << 600.0f << 3 << at600 * 1.5f;
    QTest::newRow("600 class 1") << 600.0f << 1 << at600 * 2.0f / 3.0f;
    // Beyond the table ends the threshold holds at 2 or 10 instead of being extrapolated.
    QTest::newRow("below table") << 20.0f << 2 << 2.0f;
    QTest::newRow("above table") << 2500.0f << 2 << 10.0f;
}

void TestBreathSignals::flowThreshold()
{
    QFETCH(float, vt);
    QFETCH(int, scalingClass);
    QFETCH(float, expected);
    QVERIFY(qAbs(patientFlowThreshold(vt, scalingClass) - expected) < 1e-4f);

    ModelFixture f;
    VentilationModel &m = f.model();
    // The same threshold must come out of the full step, which has to take the scaling class from
    // extraSetting3.
    m.control.inputs.vt = vt;
    m.control.inputs.extraSetting3 = scalingClass;
    patientSignalsStep(m);
    QVERIFY(qAbs(m.patientSignals.flowThreshold - expected) < 1e-4f);
}

void TestBreathSignals::reservoirFillsAndEmpties()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.control.ventilationActive = 1;
    m.control.inputs.gasType = 0;
    validFrame(m.control.frame, 10.0f, 34.0f);
    // With 34 in and 10 out, one run adds 24 / 24000 = 0.001 l, so 100 runs store 0.1 l.
    PatientSignalsState &s = m.patientSignals;

    // Filling at (fo - fa) / 24000 l a run.
    for (int i = 0; i < 100; ++i)
        patientSignalsStep(m);
    QVERIFY(qAbs(s.reservoir - 0.1f) < 1e-4f);
    // A partly filled reservoir reports type 2, although the input gas type is 0.
    QCOMPARE(s.oxygen.effectiveGasType, 2);
    // In all 560 runs would store 0.56 l, just over capacity, so the exact 0.55 below proves the
    // cap.
    for (int i = 0; i < 460; ++i)
        patientSignalsStep(m);
    QCOMPARE(s.reservoir, 0.55f);
    patientSignalsStep(m);
    // Once the reservoir is full the set gas type applies, and at concentration 1.0 the sensor
    // flow equals the total flow of 10.
    QCOMPARE(s.oxygen.effectiveGasType, 0);
    QCOMPARE(s.oxygen.sensorFlow, 10.0f);

    // Without oxygen flow a full reservoir lasts 0.55 * 24000 / fa runs.
    validFrame(m.control.frame, 30.0f, 0.0f);
    // The limit of 1000 runs keeps a reservoir that never empties from hanging the test; the count
    // check then fails instead.
    int runs = 0;
    while (s.reservoir > 0.0f && runs < 1000) {
        patientSignalsStep(m);
        ++runs;
    }
    // Each run takes 30 / 24000 = 0.00125 l, so 0.55 l lasts 440 runs. One run of slack covers the
    // rounding of repeated float subtraction.
    QVERIFY(qAbs(runs - 440) <= 1);
    // Empty: the delivered flow is the oxygen flow plus air.
    patientSignalsStep(m);
    // With no oxygen flow the whole 30 is made up with air, so the result is 30 * 0.21 = 6.3.
    QVERIFY(qAbs(s.oxygen.sensorFlow - 30.0f * 0.21f) < 1e-4f);
    QCOMPARE(s.oxygen.effectiveGasType, 2);

    // Leaving and re-entering ventilation starts with an empty reservoir.
    validFrame(m.control.frame, 10.0f, 34.0f);
    // Storing 0.05 l first makes the reset visible: a reservoir kept across the stop would read
    // about 0.051 at the end, not the 0.001 of a single filling run.
    for (int i = 0; i < 50; ++i)
        patientSignalsStep(m);
    m.control.ventilationActive = 0;
    patientSignalsStep(m);
    m.control.ventilationActive = 1;
    patientSignalsStep(m);
    QVERIFY(qAbs(s.reservoir - 0.001f) < 1e-5f);
}

void TestBreathSignals::sourceConcentration_data()
{
    QTest::addColumn<int>("gasType");
    QTest::addColumn<float>("concentration");
    QTest::newRow("type 1") << 1 << 0.93f;
    QTest::newRow("type 2") << 2 << 0.21f;
    // Types other than 1 and 2 count as pure oxygen; 7 stands for a value without an entry of its
    // own.
    QTest::newRow("type 0") << 0 << 1.0f;
    QTest::newRow("type 7") << 7 << 1.0f;
}

void TestBreathSignals::sourceConcentration()
{
    QFETCH(int, gasType);
    QFETCH(float, concentration);
    QCOMPARE(oxygenSourceConcentration(gasType), concentration);

    // A full reservoir delivers the total flow at the source concentration.
    ModelFixture f;
    VentilationModel &m = f.model();
    m.control.ventilationActive = 1;
    m.control.inputs.gasType = gasType;
    validFrame(m.control.frame, 20.0f, 60.0f);
    // Filling at (60 - 20) / 24000 l a run takes 330 runs to reach 0.55 l, so 400 leave the
    // reservoir full.
    for (int i = 0; i < 400; ++i)
        patientSignalsStep(m);
    // For type 1 this is 20 * 0.93 = 18.6. The effective type equals the set one here because the
    // reservoir is full.
    QVERIFY(qAbs(m.patientSignals.oxygen.sensorFlow - 20.0f * concentration) < 1e-4f);
    QCOMPARE(m.patientSignals.oxygen.effectiveGasType, gasType);
}

void TestBreathSignals::invalidPressureHoldsDerivative()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.control.ventilationActive = 1;
    validFrame(m.control.frame, 0.0f, 0.0f);
    // This overrides the state 7 from validFrame, so it has to come after that call.
    m.control.frame.airwayPressureState = 4;
    for (int i = 0; i < 400; ++i) {
        // The pressure jumps between 0 and 40 every 20 runs, a swing that would show in the
        // derivative if the invalid signal reached the filter.
        m.control.frame.airwayPressure = (i / 20) % 2 ? 40.0f : 0.0f;
        patientSignalsStep(m);
        QCOMPARE(m.patientSignals.derivative, 0.0f);
        QCOMPARE(int(m.patientSignals.dropFlag), 0);
    }
    // The record still carries the state as received, so a reader of the record can tell that the
    // pressure is invalid.
    QCOMPARE(m.patientSignals.record.airwayPressureState, 4);
}

void TestBreathSignals::pressureDropSetsDropFlag()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    validFrame(m.control.frame, 0.0f, 0.0f);
    // The filter starts from zero, so a pressure of 0 gives no start-up swing.
    m.control.frame.airwayPressure = 0.0f;
    // The long steady stretch shows that constant pressure alone neither moves the derivative nor
    // raises the flag.
    for (int i = 0; i < 500; ++i)
        patientSignalsStep(m);
    QCOMPARE(m.patientSignals.derivative, 0.0f);
    QCOMPARE(int(m.patientSignals.dropFlag), 0);
    // A falling airway pressure, as an inspiratory effort makes.
    int run = 0;
    // The ramp falls 0.2 a run, down to -40 at most. If the flag never comes, the loop ends at 200
    // runs and the check after it fails.
    while (!m.patientSignals.dropFlag && run < 200) {
        m.control.frame.airwayPressure = -0.2f * float(++run);
        patientSignalsStep(m);
    }
    QVERIFY(m.patientSignals.dropFlag);
    // The flag goes with a derivative of -25 or steeper. Needing more than one run shows that the
    // first small step of the ramp does not raise it.
    QVERIFY(m.patientSignals.derivative <= -25.0f);
    QVERIFY(run > 1);
    // An invalid pressure re-arms the detector.
    m.control.frame.airwayPressureState = 1;
    patientSignalsStep(m);
    QCOMPARE(int(m.patientSignals.dropFlag), 0);
}

void TestBreathSignals::resetWhenVentilationStops()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.control.ventilationActive = 1;
    m.control.inputs.gasType = 0;
    validFrame(m.control.frame, 20.0f, 60.0f);
    // The value is far above range on purpose: the record must limit it to 100.
    m.control.frame.airwayPressure = 400.0f;
    for (int i = 0; i < 400; ++i)
        patientSignalsStep(m);
    // The reference follows the model's record, so the checks further down read the values of the
    // latest step.
    const PatientSignals &r = m.patientSignals.record;
    QCOMPARE(r.triggerState, 2);
    QCOMPARE(r.totalFlow, 20.0f);
    QCOMPARE(r.airwayPressure, 100.0f);
    QCOMPARE(r.oxygenFlowState, 7);

    m.slow.toControl.oxygenStateLimit = 1;
    // The counter is moved by hand to phase 1, where the limited oxygen state is expected to show.
    // Wrapping at 40 ends the loop within 40 turns whatever the start value.
    while (m.timing.counters[SlowPhase] != 1)
        m.timing.counters[SlowPhase] = uint16_t((m.timing.counters[SlowPhase] + 1) % 40);
    patientSignalsStep(m);
    // With the limit set, the frame's oxygen state 7 is reported as 5.
    QCOMPARE(r.oxygenFlowState, 5);

    // The frame still holds valid values, so the zero flow and the states of 1 come from the stop
    // itself and not from the input.
    m.control.ventilationActive = 0;
    patientSignalsStep(m);
    QCOMPARE(r.triggerState, 1);
    QCOMPARE(r.totalFlow, 0.0f);
    QCOMPARE(r.totalFlowState, 1);
    QCOMPARE(r.oxygenFlowState, 1);
    QCOMPARE(r.airwayPressureState, 1);
    // Stopping also puts the effective gas type back to 2, the value for a reservoir that is not
    // full, although the input type is 0.
    QCOMPARE(m.patientSignals.oxygen.effectiveGasType, 2);
    QCOMPARE(m.patientSignals.oxygen.state, 1);
}

void TestBreathSignals::parameterRecord_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("pMax");
    QTest::addColumn<int>("breathType");
    QTest::addColumn<int>("controlType");
    QTest::addColumn<float>("rate");
    QTest::addColumn<float>("ieRatio");
    QTest::addColumn<float>("limit");
    QTest::addColumn<int>("maxPressureEnable");
    QTest::addColumn<float>("peep");
    // Where volume is controlled, the limit is 1.2 times the tidal volume, 500 * 1.2 = 600. The
    // CPAP, PCV and CprManu rows expect a fixed 2000.
    QTest::addColumn<float>("volumeLimit");
    // Settings: freq 15, vt 500, peep 8, pressure support 0.
    QTest::newRow("IPPV pMax -1") << 1 << -1.0f << 2 << 3 << 15.0f << 0.5f << 70.0f << 0 << 8.0f
                                  << 600.0f;
    // A pMax of 3 is raised to 5 and keeps the maximum-pressure enable on, while -1 above switches
    // it off and leaves the limit at 70.
    QTest::newRow("IPPV pMax 3") << 1 << 3.0f << 2 << 3 << 15.0f << 0.5f << 5.0f << 1 << 8.0f
                                 << 600.0f;
    // CPAP does not use the set frequency of 15; its record holds a rate of 12.
    QTest::newRow("CPAP no support") << 2 << 30.0f << 1 << 0 << 12.0f << 0.5f << 30.0f << 0
                                     << 8.0f << 2000.0f;
    QTest::newRow("SIMV") << 5 << 30.0f << 2 << 3 << 15.0f << 0.5f << 30.0f << 1 << 8.0f
                          << 600.0f;
    QTest::newRow("PCV") << 7 << 30.0f << 2 << 2 << 15.0f << 0.5f << 30.0f << 1 << 8.0f
                         << 2000.0f;
    // CprManu overrides the settings with rate 30, ratio 1.0 and PEEP 0, whatever freq and peep
    // say.
    QTest::newRow("CprManu") << 8 << 30.0f << 4 << 5 << 30.0f << 1.0f << 30.0f << 1 << 0.0f
                             << 2000.0f;
}

void TestBreathSignals::parameterRecord()
{
    QFETCH(int, mode);
    QFETCH(float, pMax);
    // Starting from the initial set gives the fields not assigned below a defined value.
    SettingInputs in = initialInputSet();
    in.ventilationMode = mode;
    in.pMax = pMax;
    in.freq = 15.0f;
    in.vt = 500.0f;
    in.peep = 8.0f;
    in.fHigh = 40.0f;
    const VentParameterRecord r = buildParameterRecord(parameterKindFor(mode), in);
    QTEST(r.breathType, "breathType");
    QTEST(r.controlType, "controlType");
    QTEST(r.rate, "rate");
    QTEST(r.ieRatio, "ieRatio");
    // One column serves both checks, because the pressure limit and its alarm limit must stay
    // equal.
    QTEST(r.pressureLimit, "limit");
    QTEST(r.pressureAlarmLimit, "limit");
    // QTEST needs the value to have the column's type, hence the cast to int.
    QTEST(int(r.maxPressureEnable), "maxPressureEnable");
    QTEST(r.peep, "peep");
    QTEST(r.volumeLimit, "volumeLimit");
    QCOMPARE(r.tidalVolume, 500.0f);
    // In mode 8 the high-rate alarm is off and its limit is 140, so the set fHigh of 40 must not
    // appear.
    if (mode == 8) {
        QCOMPARE(int(r.highRateEnable), 0);
        QCOMPARE(r.highRateLimit, 140.0f);
        QCOMPARE(int(r.lowPressureEnable), 0);
    } else {
        QCOMPARE(r.highRateLimit, 40.0f);
    }
}

void TestBreathSignals::ippvTemplate()
{
    SettingInputs in = initialInputSet();
    in.ventilationMode = 1;
    in.freq = 12.0f;
    in.vt = 500.0f;
    in.peep = 5.0f;
    in.pMax = 40.0f;
    in.fHigh = 30.0f;
    in.extraSetting1 = 10.0f;
    const VentParameterRecord r = buildParameterRecord(parameterKindFor(1), in);
    // Word by word: breath type .. p25.
    QCOMPARE(r.breathType, 2);
    QCOMPARE(r.rate, 12.0f);
    QCOMPARE(r.ieRatio, 0.5f);
    QCOMPARE(r.minimumFlow, 8.0f);
    QCOMPARE(int(r.synchronised), 0);
    QCOMPARE(r.triggerWindow, 0.0f);
    QCOMPARE(r.controlType, 3);
    QCOMPARE(r.tidalVolume, 500.0f);
    QCOMPARE(r.p8, 0.05f);
    QCOMPARE(r.inspiratoryPressure, 0.0f);
    QCOMPARE(r.pressureLimit, 40.0f);
    QCOMPARE(r.p11, 0.0f);
    QCOMPARE(r.pressureSupportOn, 0); // support belongs to the spontaneous kinds
    QCOMPARE(r.pressureSupport, 0.0f);
    QCOMPARE(r.p14, 0.35f);
    QCOMPARE(int(r.highRateEnable), 1);
    QCOMPARE(r.highRateLimit, 30.0f);
    QCOMPARE(int(r.lowPressureEnable), 1);
    QCOMPARE(int(r.highPeepEnable), 1);
    QCOMPARE(int(r.maxPressureEnable), 1);
    QCOMPARE(r.pressureAlarmLimit, 40.0f);
    QCOMPARE(int(r.volumeLimitEnable), 1);
    // Again 1.2 times the tidal volume of 500.
    QCOMPARE(r.volumeLimit, 600.0f);
    QCOMPARE(r.apneaEnable, 1);
    QCOMPARE(r.apneaTime, 30.0f);
    QCOMPARE(int(r.volumeChartsEnable), 1);
    QCOMPARE(r.peep, 5.0f);
    QCOMPARE(r.p25, 50.0f);
}

void TestBreathSignals::invalidModeSetsStatusBit()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.control.ventilationActive = 1;
    // Mode 0 has no parameter kind of its own, so the step falls back to kind 6 and reports the
    // fault in the top bit of the first status word.
    m.control.inputs.ventilationMode = 0;
    ventParametersStep(m);
    const VentParametersState &s = m.ventParameters;
    QCOMPARE(int(s.kind), 6);
    QCOMPARE(s.statusWord[0], 0x80000000u);
    QCOMPARE(s.record.minimumFlow, 8.0f); // template A
    QCOMPARE(s.record.breathType, 0);

    // A valid mode after the invalid one clears the bit.
    m.control.inputs.ventilationMode = 1;
    ventParametersStep(m);
    QCOMPARE(int(s.kind), 1);
    QCOMPARE(s.statusWord[0], 0u);
}

void TestBreathSignals::noVentilationInstallsTemplateB()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.control.ventilationActive = 1;
    // An invalid mode comes first, so that the cleared modeInvalid afterwards proves the stop
    // resets it.
    m.control.inputs.ventilationMode = 9;
    ventParametersStep(m);
    QCOMPARE(int(m.ventParameters.modeInvalid), 1);
    m.control.ventilationActive = 0;
    ventParametersStep(m);
    const VentParametersState &s = m.ventParameters;
    QCOMPARE(int(s.kind), 255);
    QCOMPARE(int(s.modeInvalid), 0);
    QCOMPARE(int(s.recordActive), 0);
    // A minimum flow of 1.0 tells template B from template A, which has 8.0.
    QCOMPARE(s.record.minimumFlow, 1.0f);
    QCOMPARE(s.statusWord[0], 0u);
    // The simulated frame counts as ventilation too.
    m.control.simFrameInUse = 1;
    m.control.inputs.ventilationMode = 7;
    ventParametersStep(m);
    // ventilationActive is still 0 here, so the simulated frame alone makes mode 7 select kind 4.
    QCOMPARE(int(s.kind), 4);
}

void TestBreathSignals::clampAndPeepMargin()
{
    VentParameterRecord r = parameterTemplateB();
    r.rate = 0.0f;
    r.ieRatio = 0.0f;
    r.pressureLimit = 90.0f;
    r.apneaTime = 5.0f;
    QVERIFY(parameterRecordOutOfRange(r));
    const VentParameterRecord c = clampParameterRecord(r);
    // A rate of 0 is allowed and stays, while the ratio, pressure limit and apnea time move to the
    // nearest bound.
    QCOMPARE(c.rate, 0.0f);
    QCOMPARE(c.ieRatio, 0.2f);
    QCOMPARE(c.pressureLimit, 70.0f);
    QCOMPARE(c.apneaTime, 12.0f);
    // Clamping and the range check must use the same bounds, or a clamped record would still be
    // rejected.
    QVERIFY(!parameterRecordOutOfRange(c));

    VentParameterRecord p = parameterTemplateA();
    p.controlType = ControlType::Volume;
    p.peep = 20.0f;
    // In volume control the margin is taken from PEEP to the pressure limit: 2 raises the flag, 10
    // does not.
    p.pressureLimit = 22.0f;
    QVERIFY(peepMarginFlag(clampParameterRecord(p)));
    p.pressureLimit = 30.0f;
    QVERIFY(!peepMarginFlag(clampParameterRecord(p)));
    p.controlType = ControlType::Pressure;
    // The pressure limit is still 30, so the flag can only come from the inspiratory pressure, 2
    // above PEEP.
    p.inspiratoryPressure = 22.0f;
    QVERIFY(peepMarginFlag(clampParameterRecord(p)));
    // The same pressures raise no flag in spontaneous control.
    p.controlType = ControlType::Spontaneous;
    QVERIFY(!peepMarginFlag(clampParameterRecord(p)));
}

QTEST_APPLESS_MAIN(TestBreathSignals)
#include "tst_breathsignals.moc"
