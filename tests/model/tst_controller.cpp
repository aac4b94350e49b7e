// Ventilation controller, simulated blower, end-of-run outputs and the
// closed simulated ventilation loop.

#include "tests/model/modelfixture.h"

#include <QtTest>

#include <cmath>

namespace {

// A controller driven directly: an active parameter record for a mode.
struct ControllerRig
{
    ModelFixture f;
    VentilationModel &m = f.model();

    explicit ControllerRig(int mode, float vt = 500.0f, float peep = 5.0f)
    {
        SettingInputs in = initialInputSet();
        in.ventilationMode = mode;
        in.freq = 12.0f;
        in.vt = vt;
        in.peep = peep;
        in.pMax = 40.0f;
        in.fHigh = 40.0f;
        in.extraSetting2 = 25.0f;
        m.ventParameters.record = buildParameterRecord(parameterKindFor(mode), in);
        m.ventParameters.clamped = clampParameterRecord(m.ventParameters.record);
        m.ventParameters.recordActive = 1;
        m.breathMonitor.record.breathState = 1;
        m.patientSignals.record.airwayPressureState = 7;
        m.patientSignals.record.totalFlowState = 7;
    }
    int phase() const { return m.ventController.outputs.ventilationPhase; }
    void run(int runs = 1)
    {
        for (int i = 0; i < runs; ++i)
            ventControllerStep(m);
    }
    // Runs until the phase changes; returns the runs.
    int runToPhaseChange()
    {
        const int p = phase();
        int runs = 0;
        while (phase() == p && runs < 100000) {
            run();
            ++runs;
        }
        return runs;
    }
};

// The simulator's path: default inputs, simulated ventilation requested by
// command, the watchdog switched off as the simulator does.
struct LoopRig
{
    ModelFixture f;

    LoopRig(int mode, float resistance, float compliance, float vt, float pMax = 40.0f)
    {
        ModelInputs &in = f.in();
        in.ventilationMode = mode;
        in.freq = 12.0f;
        in.vt = vt;
        in.peep = 5.0f;
        in.pMax = pMax;
        in.fHigh = 40.0f;
        in.lungResistance = resistance;
        in.lungCompliance = compliance;
        in.spontaneousRate = 0.0f;
        f.queueCommand(106, ModelOnState::SimStandby);
        f.queueCommand(106, ModelOnState::SimVentilation);
        f.queueCommand(104);
    }
    const SlowSensorValue &slow(SlowSensorId id) const { return f.out().slow(id); }
};

} // namespace

class TestController : public QObject
{
    Q_OBJECT

private slots:
    void breathTimes_data();
    void breathTimes();
    void ippvPhaseSequence();
    void referenceRisesAtRiseRate();
    void peepMarginFlagsInvalidParameters();
    void manualBreathOnPress();
    void manualBreathEndsEarly_data();
    void manualBreathEndsEarly();
    void triggeredInspirationRunsItsTime();
    void peepHighInExpirationOnly_data();
    void peepHighInExpirationOnly();
    void lowPressureConfirmedOverBreaths_data();
    void lowPressureConfirmedOverBreaths();
    void leakFlow_data();
    void leakFlow();
    void supportBreathEndsOnPatientFlow_data();
    void supportBreathEndsOnPatientFlow();
    void adaptationValuesInOutputs();
    void limitedEndHoldsTheChart();
    void apnoea_data();
    void apnoea();
    void highRate_data();
    void highRate();
    void maxPressureThreshold_data();
    void maxPressureThreshold();
    void maxPressureRelease_data();
    void maxPressureRelease();
    void maxPressureEnableByte();
    void simulatedBlowerLaw_data();
    void simulatedBlowerLaw();
    void effortGenerator();
    void lungModelInputsClamped();
    void driveOutputEnable_data();
    void driveOutputEnable();
    void invalidParametersReachTheSupervision_data();
    void invalidParametersReachTheSupervision();
    void slowValueFilterSettles();
    void closedLoop_data();
    void closedLoop();
    void closedLoopPressureLimited();
    void manualBreathsInTheLoop();
    void slowSensorsFollowTheLoop();
    void volumeLimitEndsTheInspiration_data();
    void volumeLimitEndsTheInspiration();
    void noBreathMonitor();
};

void TestController::breathTimes_data()
{
    QTest::addColumn<float>("rate");
    QTest::addColumn<float>("ie");
    QTest::addColumn<int>("controlType");
    QTest::addColumn<float>("ti");
    QTest::addColumn<float>("te");
    QTest::newRow("12 /min, 1:2") << 12.0f << 0.5f << 2 << 5.0f / 3.0f << 10.0f / 3.0f;
    QTest::newRow("60 /min, 0.2 raised") << 60.0f << 0.2f << 2 << 0.5f << 0.5f;
    QTest::newRow("volume, 8 l/min") << 6.0f << 2.0f << 3 << 3.75f << 6.25f;
}

void TestController::breathTimes()
{
    QFETCH(float, rate);
    QFETCH(float, ie);
    QFETCH(int, controlType);
    QFETCH(float, ti);
    QFETCH(float, te);
    VentParameterRecord r = parameterTemplateA();
    r.rate = rate;
    r.ieRatio = ie;
    r.controlType = controlType;
    r.tidalVolume = 500.0f;
    float gotTi = 0.0f;
    float gotTe = 0.0f;
    controllerBreathTimes(clampParameterRecord(r), gotTi, gotTe);
    QVERIFY(qAbs(gotTi - ti) < 1e-4f);
    QVERIFY(qAbs(gotTe - te) < 1e-4f);
}

void TestController::ippvPhaseSequence()
{
    ControllerRig r(1);
    // An effort in every run: with a trigger window of 0 nothing triggers.
    r.m.breathMonitor.record.breathState = 4;
    r.run();
    QCOMPARE(r.phase(), 0); // build-up and hold
    const int start = r.runToPhaseChange();
    QVERIFY(start > 1500 && start < 1700);
    for (int breath = 0; breath < 4; ++breath) {
        QCOMPARE(r.phase(), 5);
        QCOMPARE(r.runToPhaseChange(), 666); // 5/3 s, truncated to runs
        QCOMPARE(r.phase(), 1);
        QCOMPARE(r.runToPhaseChange(), 1333);
    }
}

void TestController::referenceRisesAtRiseRate()
{
    ControllerRig r(7, 500.0f, 5.0f); // pressure control, 25 mbar
    r.run();
    r.runToPhaseChange();
    QCOMPARE(r.phase(), 5);
    const ControllerOutputRecord &o = r.m.ventController.outputs;
    QCOMPARE(o.pressureLimit, 25.0f);
    int runs = 1;
    while (o.referencePressure < 24.999f && runs < 1000) {
        r.run();
        ++runs;
    }
    // 20 mbar at 50 mbar/s.
    QVERIFY2(qAbs(runs - 160) <= 1, qPrintable(QString::number(runs)));
    r.runToPhaseChange();
    QCOMPARE(r.phase(), 1);
    QCOMPARE(o.referencePressure, 5.0f);
}

void TestController::peepMarginFlagsInvalidParameters()
{
    ControllerRig r(1, 500.0f, 20.0f);
    VentParameterRecord &c = r.m.ventParameters.clamped;
    c.pressureLimit = 22.0f;
    r.m.ventParameters.peepMargin = peepMarginFlag(c);
    r.run();
    QCOMPARE(int(r.m.ventController.invalidParameters), 1);
    c.pressureLimit = 40.0f;
    r.m.ventParameters.peepMargin = peepMarginFlag(c);
    r.run();
    QCOMPARE(int(r.m.ventController.invalidParameters), 0);
}

void TestController::manualBreathOnPress()
{
    ControllerRig r(8); // CprManu: rate 30, I:E 1 -> Ti 1 s, Te 1 s
    r.m.patientSignals.record.triggerState = 2;
    r.run(10);
    QCOMPARE(r.phase(), 1);
    r.m.patientSignals.record.triggerState = 3;
    r.run();
    QCOMPARE(r.phase(), 5);
    QCOMPARE(r.runToPhaseChange(), 400); // 1 s with the press run
    QCOMPARE(r.phase(), 1);
    // A press during the expiration time waits; a new press afterwards starts.
    r.m.patientSignals.record.triggerState = 2;
    r.run();
    r.m.patientSignals.record.triggerState = 3;
    r.run();
    QCOMPARE(r.phase(), 1);
    r.m.patientSignals.record.triggerState = 2;
    r.run(400);
    r.m.patientSignals.record.triggerState = 3;
    r.run();
    QCOMPARE(r.phase(), 5);
}

void TestController::manualBreathEndsEarly_data()
{
    QTest::addColumn<float>("volume");   // inspired volume once it is reached, ml
    QTest::addColumn<int>("state");      // its state
    QTest::addColumn<int>("reachedRun"); // run of the breath from which it stands
    QTest::addColumn<int>("endRun");     // first run of the breath in phase 1

    // VT 500: the breath ends in the run after the one that sees more than
    // 500 ml, and not before 40 runs of inspiration have passed.
    QTest::newRow("over VT at run 100") << 600.0f << 7 << 100 << 101;
    QTest::newRow("over VT at once: after 40 runs") << 600.0f << 7 << 1 << 40;
    QTest::newRow("state 4 counts") << 501.0f << 4 << 200 << 201;
    QTest::newRow("state 3: full Ti") << 600.0f << 3 << 1 << 400;
    QTest::newRow("at VT: full Ti") << 500.0f << 7 << 1 << 400;
}

void TestController::manualBreathEndsEarly()
{
    QFETCH(float, volume);
    QFETCH(int, state);
    QFETCH(int, reachedRun);
    QFETCH(int, endRun);

    ControllerRig r(8); // CprManu: Ti 1 s = 400 runs
    InspiredVolumeWords &v = r.m.breathMonitor.record.inspired;
    r.m.patientSignals.record.triggerState = 2;
    r.run(10);
    r.m.patientSignals.record.triggerState = 3;
    v.volume = 0.0f;
    v.volumeState = state;
    r.run(); // run 0 of the breath
    QCOMPARE(r.phase(), 5);
    int run = 1;
    for (; run < 1000 && r.phase() == 5; ++run) {
        v.volume = run >= reachedRun ? volume : 100.0f;
        r.run();
        const ControllerOutputRecord &o = r.m.ventController.outputs;
        if (r.phase() == 5 && run + 1 == endRun && endRun < 400) {
            // The run that sees the volume marks the breath as limited.
            QCOMPARE(o.controlMode, 3);
            QCOMPARE(o.phaseDetail, 3);
        }
    }
    QCOMPARE(run - 1, endRun);
    QCOMPARE(r.phase(), 1);
}

void TestController::triggeredInspirationRunsItsTime()
{
    ControllerRig r(6); // SIPPV: every effort in expiration triggers
    r.run();
    r.runToPhaseChange(); // first mandatory inspiration
    r.runToPhaseChange(); // expiration
    QCOMPARE(r.phase(), 1);
    r.run(100);
    r.m.breathMonitor.record.breathState = 4;
    r.run();
    QCOMPARE(r.phase(), 4);
    r.m.breathMonitor.record.breathState = 5;
    // The whole inspiration time, not cut short.
    QCOMPARE(r.runToPhaseChange(), 666);
    QCOMPARE(r.phase(), 1);
}

// The high flag needs the airway pressure above PEEP + 5, not at it.
void TestController::peepHighInExpirationOnly_data()
{
    QTest::addColumn<float>("expiration"); // mbar, over PEEP 5
    QTest::addColumn<bool>("high");
    QTest::newRow("6 mbar over PEEP") << 11.0f << true;
    QTest::newRow("at PEEP + 5") << 10.0f << false;
    QTest::newRow("just past PEEP + 5") << 10.1f << true;
}

void TestController::peepHighInExpirationOnly()
{
    QFETCH(float, expiration);
    QFETCH(bool, high);
    ControllerRig r(7); // pressure control to 25 mbar over PEEP 5
    VentControllerState &c = r.m.ventController;
    float &paw = r.m.patientSignals.record.airwayPressure;
    r.run();
    r.runToPhaseChange();
    QCOMPARE(r.phase(), 5);
    // Three breaths of 25 mbar inspirations over several checks: nothing.
    for (int breath = 0; breath < 3; ++breath) {
        paw = 25.0f;
        r.runToPhaseChange();
        paw = 5.0f;
        r.runToPhaseChange();
    }
    QVERIFY(!c.peepHighDebounce.output);
    QCOMPARE(c.alarmBits & ControllerAlarm::PeepHigh, 0u);
    // In expiration 120 runs over the threshold raise the high flag.
    paw = 25.0f;
    r.runToPhaseChange();
    QCOMPARE(r.phase(), 1);
    paw = expiration;
    r.run(119);
    QVERIFY(!c.peepHighDebounce.output);
    r.run(2);
    QCOMPARE(c.peepHighDebounce.output, high);
    // The alarm follows at the second 5 s check that finds the flag; without
    // the flag none comes over breaths at that pressure.
    int checks = 0;
    int runs = 0;
    while (!(c.alarmBits & ControllerAlarm::PeepHigh) && runs < 6000) {
        r.run();
        ++runs;
        if (c.peepCheckRuns == 0)
            ++checks;
    }
    QCOMPARE((c.alarmBits & ControllerAlarm::PeepHigh) != 0, high);
    if (high) {
        QCOMPARE(checks, 2);
        QVERIFY(runs > 2000 && runs <= 4000);
    }
}

void TestController::lowPressureConfirmedOverBreaths_data()
{
    QTest::addColumn<float>("inspiration");
    QTest::addColumn<bool>("alarm");
    QTest::newRow("no pressure at all") << 0.0f << true;
    QTest::newRow("pressure built in inspiration") << 25.0f << false;
}

void TestController::lowPressureConfirmedOverBreaths()
{
    QFETCH(float, inspiration);
    QFETCH(bool, alarm);
    ControllerRig r(7, 500.0f, 10.0f); // low below PEEP 10 - 5 in expiration
    float &paw = r.m.patientSignals.record.airwayPressure;
    paw = 0.0f;
    r.run();
    r.runToPhaseChange();
    QCOMPARE(r.phase(), 5);
    auto breath = [&] {
        paw = inspiration;
        r.runToPhaseChange();
        paw = 0.0f;
        r.runToPhaseChange();
        r.run(); // the detectors see the new inspiration
    };
    const uint32_t bit = ControllerAlarm::PawLow;
    breath();
    QVERIFY(r.m.ventController.pawLowDebounce.output);
    // One low breath is not enough.
    QCOMPARE(r.m.ventController.alarmBits & bit, 0u);
    breath();
    QCOMPARE(bool(r.m.ventController.alarmBits & bit), alarm);
    breath();
    QCOMPARE(bool(r.m.ventController.alarmBits & bit), alarm);
    if (!alarm)
        return;
    // Back at PEEP: the low flag clears after 80 expiration runs, the
    // alarm 320 runs later.
    paw = 10.0f;
    r.runToPhaseChange();
    QCOMPARE(r.phase(), 1);
    r.run(80 + 318);
    QVERIFY(r.m.ventController.alarmBits & bit);
    r.run(3);
    QCOMPARE(r.m.ventController.alarmBits & bit, 0u);
}

void TestController::leakFlow_data()
{
    QTest::addColumn<float>("conductance");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<float>("paw");
    QTest::addColumn<int>("pawState");
    QTest::addColumn<float>("leak");
    QTest::newRow("conductance times pressure") << 0.5f << true << 10.0f << 7 << 5.0f;
    QTest::newRow("at most 30") << 3.0f << true << 20.0f << 7 << 30.0f;
    QTest::newRow("not below 0") << 1.0f << true << -2.0f << 7 << 0.0f;
    QTest::newRow("no estimate") << 0.5f << false << 10.0f << 7 << 0.0f;
    QTest::newRow("pressure of state 5") << 0.5f << true << 10.0f << 5 << 0.0f;
}

void TestController::leakFlow()
{
    QFETCH(float, conductance);
    QFETCH(bool, valid);
    QFETCH(float, paw);
    QFETCH(int, pawState);
    QFETCH(float, leak);
    QCOMPARE(::leakFlow(conductance, valid, paw, pawState), leak);
}

void TestController::supportBreathEndsOnPatientFlow_data()
{
    QTest::addColumn<float>("baseline");
    QTest::addColumn<bool>("ended");
    // Peak 40 l/min, then 26 l/min. Without a leak 26 is above 0.35 x 40.
    // A baseline of 10 l/min at PEEP 5 is a conductance of 2: at 10 mbar
    // 20 l/min leak, so the patient's flow falls from 20 to 6, under 0.35 x 20.
    QTest::newRow("no leak") << 0.0f << false;
    QTest::newRow("leak") << 10.0f << true;
}

void TestController::supportBreathEndsOnPatientFlow()
{
    QFETCH(float, baseline);
    QFETCH(bool, ended);
    SettingInputs in = initialInputSet();
    in.ventilationMode = 3; // CPAP with pressure support
    in.peep = 5.0f;
    in.extraSetting1 = 5.0f;
    in.pMax = 40.0f;
    ControllerRig r(3);
    VentilationModel &m = r.m;
    m.ventParameters.record = buildParameterRecord(parameterKindFor(3), in);
    m.ventParameters.clamped = clampParameterRecord(m.ventParameters.record);
    QVERIFY(m.ventParameters.clamped.pressureSupportOn);
    BreathRecord &b = m.breathMonitor.record;
    b.endExpiratoryPressure = 5.0f;
    b.endExpiratoryPressureState = 7;
    m.breathMonitor.baseline = baseline;
    m.breathMonitor.baselineStarted = 1;
    PatientSignals &p = m.patientSignals.record;
    p.airwayPressure = 10.0f;
    r.run(2000);
    QCOMPARE(r.phase(), 1);
    p.effortFlag = 1;
    r.run();
    QCOMPARE(r.phase(), 3);
    p.effortFlag = 0;
    p.totalFlow = 40.0f;
    r.run(100);
    QCOMPARE(r.phase(), 3);
    p.totalFlow = 26.0f;
    r.run(2);
    QCOMPARE(r.phase() == 1, ended);
}

void TestController::adaptationValuesInOutputs()
{
    const ControllerOutputRecord *o = nullptr;
    ControllerRig pc(7); // 25 mbar
    o = &pc.m.ventController.outputs;
    pc.run();
    pc.runToPhaseChange();
    QCOMPARE(o->value, 25.0f);
    QCOMPARE(o->lastValue, 0.0f);
    QCOMPARE(o->flowValue, 0.0f);

    ControllerRig vc(1); // volume control, 500 ml over PEEP 5
    o = &vc.m.ventController.outputs;
    vc.run();
    vc.runToPhaseChange();
    QCOMPARE(vc.phase(), 5);
    QCOMPARE(o->value, 15.0f); // the first breath gets 10 mbar over PEEP
    QCOMPARE(o->lastValue, 1.0f); // settling: the breath monitor marks its record
    QCOMPARE(o->flag, 0);
}

void TestController::limitedEndHoldsTheChart()
{
    ControllerRig r(7);
    ControllerOutputRecord &o = r.m.ventController.outputs;
    r.run();
    r.runToPhaseChange();
    r.run(10);
    QCOMPARE(r.phase(), 5);
    // A limited end of the inspiration: the chart's outputs hold.
    o.controlMode = 3;
    o.phaseDetail = 3;
    r.run(5);
    QCOMPARE(o.controlMode, 3);
    QCOMPARE(o.phaseDetail, 3);
    QCOMPARE(o.value, 25.0f);
    r.runToPhaseChange();
    QCOMPARE(r.phase(), 1);
    QCOMPARE(o.controlMode, 1);
    QCOMPARE(o.phaseDetail, 0);
}

void TestController::apnoea_data()
{
    QTest::addColumn<float>("apneaTime");
    QTest::addColumn<int>("runs");
    QTest::newRow("20 s") << 20.0f << 8000;
    QTest::newRow("template 30 s") << 30.0f << 12000;
}

void TestController::apnoea()
{
    QFETCH(float, apneaTime);
    QFETCH(int, runs);
    ControllerRig r(2); // spontaneous breathing
    r.m.ventParameters.clamped.apneaTime = apneaTime;
    r.run(runs);
    QCOMPARE(r.m.ventController.alarmBits & ControllerAlarm::Apnea, 0u);
    r.run(2);
    QVERIFY(r.m.ventController.alarmBits & ControllerAlarm::Apnea);
    // A spontaneous breath clears it.
    r.m.breathMonitor.record.breathState = 4;
    r.run();
    QCOMPARE(r.m.ventController.alarmBits & ControllerAlarm::Apnea, 0u);
}

void TestController::highRate_data()
{
    QTest::addColumn<float>("rate");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("raised");
    QTest::newRow("above the limit") << 41.0f << 7 << true;
    QTest::newRow("at the limit") << 40.0f << 7 << false;
    QTest::newRow("rate state 1") << 60.0f << 1 << false;
    QTest::newRow("rate state 2") << 60.0f << 2 << true;
}

void TestController::highRate()
{
    QFETCH(float, rate);
    QFETCH(int, state);
    QFETCH(bool, raised);
    ControllerRig r(7); // high rate limit 40
    r.m.slow.toControl.totalRate = rate;
    r.m.slow.toControl.totalRateState = state;
    r.run(2);
    QCOMPARE(bool(r.m.ventController.alarmBits & ControllerAlarm::FrequHigh), raised);
    r.m.slow.toControl.totalRate = 12.0f;
    r.run();
    QCOMPARE(r.m.ventController.alarmBits & ControllerAlarm::FrequHigh, 0u);
}

// Maximum pressure: 60 runs above the alarm limit - 1 raise the event and
// with it the flag; a pressure of state 3 or less counts as 100 mbar.
void TestController::maxPressureThreshold_data()
{
    QTest::addColumn<float>("limit");
    QTest::addColumn<float>("pressure");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("raised");
    QTest::newRow("at limit - 1") << 40.0f << 39.0f << 7 << false;
    QTest::newRow("just above limit - 1") << 40.0f << 39.05f << 7 << true;
    QTest::newRow("at the limit") << 40.0f << 40.0f << 7 << true;
    QTest::newRow("lowest limit 5, at 4") << 5.0f << 4.0f << 7 << false;
    QTest::newRow("lowest limit 5, above 4") << 5.0f << 4.05f << 7 << true;
    QTest::newRow("state 3 reads as 100") << 70.0f << 0.0f << 3 << true;
    QTest::newRow("state 4 as measured") << 40.0f << 0.0f << 4 << false;
}

void TestController::maxPressureThreshold()
{
    QFETCH(float, limit);
    QFETCH(float, pressure);
    QFETCH(int, state);
    QFETCH(bool, raised);
    ControllerRig r(7);
    VentControllerState &c = r.m.ventController;
    r.m.ventParameters.clamped.pressureAlarmLimit = limit;
    r.run(); // the detectors read the command record built in the run before
    QCOMPARE(int(c.command.maxPressureEnable), 1);
    r.m.patientSignals.record.airwayPressure = pressure;
    r.m.patientSignals.record.airwayPressureState = state;
    const uint32_t bit = ControllerAlarm::PMaxExceeded;
    r.run(59);
    QCOMPARE(c.alarmBits & bit, 0u);
    r.run();
    QCOMPARE(bool(c.alarmBits & bit), raised);
    if (raised)
        return;
    // 10 s more without the event.
    int raisedRuns = 0;
    for (int run = 0; run < 4000; ++run) {
        r.run();
        raisedRuns += (c.alarmBits & bit) ? 1 : 0;
    }
    QCOMPARE(raisedRuns, 0);
}

// After the pressure falls to limit - 1 the event goes after 60 runs and the
// flag after 2000 runs without the event: at the 2059th run. An excursion
// too short for an event leaves the window running; a new event starts it
// again.
void TestController::maxPressureRelease_data()
{
    QTest::addColumn<int>("excursion"); // runs at 45 mbar, 1000 runs after the fall
    QTest::addColumn<int>("clearedAt"); // runs after the fall
    QTest::newRow("no excursion") << 0 << 2059;
    QTest::newRow("59 runs high, no event") << 59 << 2059;
    QTest::newRow("60 runs high, a new event") << 60 << 1000 + 60 + 2059;
}

void TestController::maxPressureRelease()
{
    QFETCH(int, excursion);
    QFETCH(int, clearedAt);
    ControllerRig r(7); // alarm limit 40
    VentControllerState &c = r.m.ventController;
    float &paw = r.m.patientSignals.record.airwayPressure;
    const uint32_t bit = ControllerAlarm::PMaxExceeded;
    r.run();
    paw = 45.0f;
    r.run(60);
    QVERIFY(c.alarmBits & bit);
    // A standing event keeps the flag however long it stands.
    int clearRuns = 0;
    for (int run = 0; run < 3000; ++run) {
        r.run();
        clearRuns += (c.alarmBits & bit) ? 0 : 1;
    }
    QCOMPARE(clearRuns, 0);

    paw = 39.0f;
    r.run(59);
    QVERIFY(c.pMaxDebounce.output);
    r.run();
    QVERIFY(!c.pMaxDebounce.output);
    int runs = 60;
    auto runAt = [&](float pressure, int n) {
        paw = pressure;
        for (int i = 0; i < n && (c.alarmBits & bit); ++i) {
            r.run();
            ++runs;
        }
    };
    runAt(39.0f, 1000 - runs);
    runAt(45.0f, excursion);
    runAt(39.0f, 10000);
    QCOMPARE(runs, clearedAt);
}

// A cleared enable byte (word 17 byte 2) drops the flag at once, without the
// window, and keeps it down at any pressure; set again, the detector works.
void TestController::maxPressureEnableByte()
{
    ControllerRig r(7);
    VentControllerState &c = r.m.ventController;
    const uint32_t bit = ControllerAlarm::PMaxExceeded;
    r.run();
    r.m.patientSignals.record.airwayPressure = 45.0f;
    r.run(60);
    QVERIFY(c.alarmBits & bit);
    r.m.ventParameters.clamped.maxPressureEnable = 0;
    r.run(2); // taken from the command record of the run before
    QCOMPARE(c.alarmBits & bit, 0u);
    int raisedRuns = 0;
    for (int run = 0; run < 500; ++run) {
        r.run();
        raisedRuns += (c.alarmBits & bit) ? 1 : 0;
    }
    QCOMPARE(raisedRuns, 0);
    r.m.ventParameters.clamped.maxPressureEnable = 1;
    r.run(61);
    QVERIFY(c.alarmBits & bit);
}

void TestController::simulatedBlowerLaw_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("phase");
    QTest::addColumn<float>("airway");
    QTest::addColumn<float>("flow");
    QTest::addColumn<float>("command");
    QTest::newRow("inspiration") << 1 << 5 << 20.0f << 0.0f << 20.0f;
    QTest::newRow("expiration") << 1 << 1 << 20.0f << 0.0f << 11.764706f;
    QTest::newRow("flow term") << 1 << 5 << 20.0f << 60.0f << 25.4f;
    QTest::newRow("limited") << 3 << 5 << 30.0f << 0.0f << 24.0f;
    QTest::newRow("none") << 0 << 5 << 20.0f << 0.0f << 0.0f;
    QTest::newRow("clamped high") << 1 << 5 << -40.0f << 0.0f << 60.0f;
}

void TestController::simulatedBlowerLaw()
{
    QFETCH(int, mode);
    QFETCH(int, phase);
    QFETCH(float, airway);
    QFETCH(float, flow);
    QFETCH(float, command);
    ControllerOutputRecord c{};
    c.controlMode = mode;
    c.ventilationPhase = phase;
    c.referencePressure = 20.0f;
    c.pressureLimit = 40.0f;
    uint8_t law = 0;
    QVERIFY(qAbs(simulatedBlowerCommand(c, airway, flow, law) - command) < 1e-4f);
}

void TestController::effortGenerator()
{
    PatientEffortGenerator g{};
    float peak = 0.0f;
    int riseEnd = -1;
    int fallStart = -1;
    int zeroAt = -1;
    for (int run = 1; run <= 2000; ++run) {
        const float e = g.step(12.0f, 10.0f);
        if (e >= 10.0f && riseEnd < 0)
            riseEnd = run;
        if (riseEnd > 0 && e < 10.0f && fallStart < 0)
            fallStart = run;
        if (fallStart > 0 && e == 0.0f && zeroAt < 0)
            zeroAt = run;
        peak = std::max(peak, e);
    }
    QCOMPARE(peak, 10.0f);
    QCOMPARE(riseEnd, 320);
    QCOMPARE(fallStart, 640);
    QVERIFY(zeroAt >= 798 && zeroAt <= 800);
    // The next cycle starts at run 2001.
    QVERIFY(g.step(12.0f, 10.0f) > 0.0f);
    // A rate of 0 ends the effort at once.
    QCOMPARE(g.step(0.0f, 10.0f), 0.0f);
}

void TestController::lungModelInputsClamped()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.control.inputs.lungResistance = 0.0f;
    m.control.inputs.lungCompliance = 1000.0f;
    m.control.inputs.patientInput5 = 3.0f;
    m.control.inputs.o2Flow = 50.0f;
    controlOutputsStep(m);
    QCOMPARE(m.toFast.resistance, 1.0f);
    QCOMPARE(m.toFast.elastance, 1.0f / 200.0f);
    QCOMPARE(m.toFast.leakConductance, 1.0f);
    QCOMPARE(m.toFast.oxygenFlow, 20.0f);
    m.control.inputs.lungResistance = 500.0f;
    m.control.inputs.lungCompliance = 0.1f;
    m.control.inputs.patientInput2 = 0x55u;
    controlOutputsStep(m);
    QCOMPARE(m.toFast.resistance, 200.0f);
    QCOMPARE(m.toFast.elastance, 2.0f);
    QCOMPARE(m.toFast.condition(0), 0x55u);
}

void TestController::driveOutputEnable_data()
{
    QTest::addColumn<int>("onState");
    QTest::addColumn<int>("enable");
    QTest::newRow("self test") << 2 << 1;
    QTest::newRow("standby") << 3 << 0;
    QTest::newRow("ventilation") << 4 << 1;
    QTest::newRow("function test") << 5 << 1;
    QTest::newRow("device error") << 6 << 0;
    QTest::newRow("service") << 7 << 1;
    QTest::newRow("simulated standby") << 9 << 0;
    QTest::newRow("simulated ventilation") << 10 << 0;
}

// The drive output may carry the blower drive's ratio only in the on-states
// that run the real blower; the 0.25 ms task then passes the ratio on.
void TestController::driveOutputEnable()
{
    QFETCH(int, onState);
    QFETCH(int, enable);
    ModelFixture f;
    VentilationModel &m = f.model();
    m.control.supervision.onState = onState;
    controlOutputsStep(m);
    QCOMPARE(int(m.toFast.driveOutputEnable), enable);

    // Open loop at half ratio on a 24 V bus, sampled in the 2.5 ms section.
    m.toFast.driveMode = 1;
    m.toFast.openLoopRatio = 0.5f;
    m.inputs.busVoltageRaw = 24.0f;
    for (int tick = 0; tick < 20; ++tick)
        m.step0();
    QCOMPARE(m.outputs.driveRatioOut, enable ? 0.5f : 0.0f);
}

void TestController::invalidParametersReachTheSupervision_data()
{
    QTest::addColumn<float>("peep");
    QTest::addColumn<float>("pMax");
    QTest::addColumn<int>("invalid");
    QTest::newRow("plausible") << 5.0f << 40.0f << 0;
    QTest::newRow("PEEP 20 under a 22 mbar limit") << 20.0f << 22.0f << 1;
}

// The controller's plausibility verdict is handed to the 10 ms task.
void TestController::invalidParametersReachTheSupervision()
{
    QFETCH(float, peep);
    QFETCH(float, pMax);
    QFETCH(int, invalid);
    LoopRig r(1, 5.0f, 60.0f, 500.0f, pMax);
    r.f.in().peep = peep;
    r.f.runMs(2000);
    QCOMPARE(int(r.f.model().ventController.invalidParameters), invalid);
    QCOMPARE(int(r.f.model().toSupervision.invalidParameters), invalid);
}

void TestController::slowValueFilterSettles()
{
    SlowValueFilter filter{};
    for (int i = 0; i < 400; ++i)
        filter.step(7.5f);
    QVERIFY(qAbs(filter.y - 7.5f) < 1e-3f);
    QVERIFY(qAbs(filter.x1) < 1e-3f);
    QVERIFY(qAbs(filter.x2 - 7.5f) < 1e-3f);
}

void TestController::closedLoop_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("resistance");
    QTest::addColumn<float>("compliance");
    QTest::addColumn<float>("vt");
    QTest::newRow("IPPV normal") << 1 << 5.0f << 60.0f << 500.0f;
    QTest::newRow("IPPV COPD") << 1 << 40.0f << 80.0f << 500.0f;
    QTest::newRow("IPPV ARDS") << 1 << 5.0f << 25.0f << 500.0f;
    QTest::newRow("SIMV child") << 5 << 20.0f << 20.0f << 150.0f;
    QTest::newRow("IPPV infant") << 1 << 50.0f << 5.0f << 40.0f;
}

void TestController::closedLoop()
{
    QFETCH(int, mode);
    QFETCH(float, resistance);
    QFETCH(float, compliance);
    QFETCH(float, vt);
    LoopRig r(mode, resistance, compliance, vt);
    r.f.runMs(65000);
    QCOMPARE(r.f.out().onState, ModelOnState::SimVentilation);
    const SlowSensorValue &vti = r.slow(SlowSensorId::vtiMand_slow);
    QVERIFY2(qAbs(vti.value - vt) < 0.03f * vt, qPrintable(QString::number(vti.value)));
    QCOMPARE(vti.state, 7);
    // 12 breaths a minute.
    const SlowSensorValue &mv = r.slow(SlowSensorId::mvi_slow);
    QVERIFY2(qAbs(mv.value - 12.0f * vt / 1000.0f) < 0.05f * 12.0f * vt / 1000.0f,
             qPrintable(QString::number(mv.value)));
    const BreathRecord &b = r.f.model().breathMonitor.record;
    QVERIFY2(qAbs(b.endExpiratoryPressure - 5.0f) < 0.3f,
             qPrintable(QString::number(b.endExpiratoryPressure)));
    QCOMPARE(r.f.out().alarmWord & (1u << 16), 0u);
    // The measured rate is the set rate; no spontaneous breaths.
    QCOMPARE(r.slow(SlowSensorId::fTotal_slow).value, 12.0f);
    QCOMPARE(r.slow(SlowSensorId::fTotal_slow).state, 7);
    QCOMPARE(r.slow(SlowSensorId::fSpont_slow).value, 0.0f);
    // Oxygen demand from the measured minute volume, worked by hand at
    // 1013 hPa: (1013 - 62.97) x 0.0032242464 x 0.29040217 = 0.88954 l/min
    // of oxygen set per l/min ventilated. Air only without oxygen flow.
    const float demandPerLitre = r.slow(SlowSensorId::flowO2Set_slow).value / mv.value;
    QVERIFY2(qAbs(demandPerLitre - 0.88954f) < 0.01f * 0.88954f, qPrintable(QString::number(demandPerLitre)));
    QVERIFY(qAbs(r.slow(SlowSensorId::fiO2_slow).value - 0.21f) < 0.01f);
    QCOMPARE(r.slow(SlowSensorId::fiO2_slow).state, 7);
}

void TestController::closedLoopPressureLimited()
{
    // A stiff lung and a low pressure limit: the volume is not reached and
    // the maximum-pressure alarm rises.
    LoopRig r(1, 5.0f, 25.0f, 500.0f, 12.0f);
    r.f.runMs(40000);
    QVERIFY(r.slow(SlowSensorId::vtiMand_slow).value < 250.0f);
    QVERIFY(r.f.out().alarmWord & (1u << 16));
}

// CprManu on the simulated lung, the trigger pressed every 3 s: each
// inspiration ends once it has delivered the tidal volume (the first one
// about 0.46 s in, well before its 1 s), and from the second breath on the
// correction takes in the flow that follows the end.
void TestController::manualBreathsInTheLoop()
{
    LoopRig r(8, 5.0f, 60.0f, 500.0f);
    r.f.runMs(6000);
    QVector<float> volumes;
    QVector<int> inspirationMs;
    const InspiredVolumeWords &v = r.f.model().breathMonitor.record.inspired;
    float age = v.mandatoryAge;
    for (int press = 0; press < 5; ++press) {
        r.f.in().triggerPressed = 1;
        int inspiration = 0;
        for (int ms = 0; ms < 3000; ms += 10) {
            if (ms == 200)
                r.f.in().triggerPressed = 0;
            r.f.runMs(10);
            if (r.f.out().ventilationPhase == 5)
                inspiration += 10;
            if (v.mandatoryAge < age) // the breath's volume is recorded
                volumes << v.mandatoryVolume;
            age = v.mandatoryAge;
        }
        inspirationMs << inspiration;
    }
    QCOMPARE(volumes.size(), 5);
    QVERIFY2(inspirationMs[0] >= 400 && inspirationMs[0] <= 550, qPrintable(QString::number(inspirationMs[0])));
    for (int i = 1; i < 5; ++i)
        QVERIFY2(qAbs(volumes[i] - 500.0f) < 25.0f, qPrintable(QString::number(volumes[i])));
}

void TestController::slowSensorsFollowTheLoop()
{
    LoopRig r(1, 5.0f, 60.0f, 500.0f);
    r.f.runMs(15000);
    float pawMin = 1e9f, pawMax = -1e9f, blowMax = 0.0f, flowMax = 0.0f;
    for (int i = 0; i < 500; ++i) { // 5 s, one breath at least
        r.f.run10msRuns(1);
        const SlowSensorValue &paw = r.slow(SlowSensorId::pAw_slow);
        QCOMPARE(paw.state, 7);
        pawMin = std::min(pawMin, paw.value);
        pawMax = std::max(pawMax, paw.value);
        blowMax = std::max(blowMax, r.slow(SlowSensorId::pBlow_slow).value);
        flowMax = std::max(flowMax, r.slow(SlowSensorId::flowOutSTPD_slow).value);
    }
    // PEEP 5 in expiration, about 500 ml / 60 ml/mbar above it in inspiration.
    QVERIFY2(pawMin > 4.0f && pawMin < 6.5f, qPrintable(QString::number(pawMin)));
    QVERIFY2(pawMax > 11.0f && pawMax < 20.0f, qPrintable(QString::number(pawMax)));
    QVERIFY(blowMax > pawMax * 0.5f);
    QVERIFY(flowMax > 10.0f);
}

// Volume modes limit the inspired volume to 1.2 x the set tidal volume: a
// mandatory inspiration that passes it ends in the next run; pressure
// control has no such limit.
void TestController::volumeLimitEndsTheInspiration_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("vt");
    QTest::addColumn<float>("volume"); // ml inspired so far
    QTest::addColumn<int>("volumeState");
    QTest::addColumn<bool>("ends");

    QTest::newRow("IPPV 500 ml: 601 ml passes 600") << 1 << 500.0f << 601.0f << 7 << true;
    QTest::newRow("IPPV 500 ml: 599 ml") << 1 << 500.0f << 599.0f << 7 << false;
    QTest::newRow("SIMV 300 ml: 361 ml passes 360") << 5 << 300.0f << 361.0f << 7 << true;
    QTest::newRow("SIPPV 300 ml: 359 ml") << 6 << 300.0f << 359.0f << 7 << false;
    QTest::newRow("volume out of range") << 1 << 500.0f << 700.0f << 3 << false;
    QTest::newRow("pressure control") << 7 << 500.0f << 2000.0f << 7 << false;
}

void TestController::volumeLimitEndsTheInspiration()
{
    QFETCH(int, mode);
    QFETCH(float, vt);
    QFETCH(float, volume);
    QFETCH(int, volumeState);
    QFETCH(bool, ends);

    ControllerRig r(mode, vt);
    r.run();
    r.runToPhaseChange(); // build-up and hold, then the first breath
    QCOMPARE(r.phase(), 5);
    r.run(10); // the breath monitor starts the breath's volume afresh
    InspiredVolumeWords &inspired = r.m.breathMonitor.record.inspired;
    inspired.volume = volume;
    inspired.volumeState = volumeState;
    r.run(2);
    // The inspiration lasts 5/3 s at 12 /min, 1:2: far longer than this.
    QCOMPARE(r.phase(), ends ? 1 : 5);
}

// The no-breath monitor (word C bit 9) rises while no breath phase runs and
// falls while one does, 1240 runs (3.1 s) each way. Expiration is a breath
// phase: at 12 /min (3.3 s expirations) breaths keep it clear, and only the
// 4 s start before the first breath sets it for a while.
void TestController::noBreathMonitor()
{
    ControllerRig r(1);
    const uint32_t noBreath = 1u << 9;
    r.run();
    const int start = r.runToPhaseChange();
    QVERIFY(start > 1240);
    QVERIFY(r.m.ventController.statusC & noBreath);
    r.run(1240);
    QCOMPARE(r.m.ventController.statusC & noBreath, 0u);
    for (int run = 0; run < 8000; ++run) { // 20 s, four breaths
        r.run();
        QCOMPARE(r.m.ventController.statusC & noBreath, 0u);
    }
}

QTEST_APPLESS_MAIN(TestController)
#include "tst_controller.moc"
