// Device monitors of the status words: hose consistency, frame flags,
// blower pressure, oxygen overdose and inlet, hose resistance, the flags the
// controller passes on and the calibration fault.

#include "tests/model/modelfixture.h"

#include <QtTest>

namespace {

struct MonitorRig
{
    ModelFixture f;
    VentilationModel &m = f.model();
    SensorFrame &fr = m.control.frame;

    explicit MonitorRig(int32_t onState)
    {
        m.control.supervision.onState = onState;
        fr.estimatedPressure = 10.0f;
        fr.estimatedPressureState = 7;
        fr.pressureDrop = 1.0f;
        fr.pressureDropState = 7;
        fr.airwayPressure = 9.0f;
        fr.airwayPressureState = 7;
        fr.totalFlow.state = 7;
    }
    // Runs until the bit has the wanted value; returns the runs, or -1.
    int runUntil(int word, uint32_t bit, bool set, int limit = 5000)
    {
        for (int i = 1; i <= limit; ++i) {
            statusWordsStep(m);
            if (bool(m.statusWords.word[word] & bit) == set)
                return i;
        }
        return -1;
    }
};

} // namespace

class TestStatusMonitors : public QObject
{
    Q_OBJECT

private slots:
    void hoseConsistency_data();
    void hoseConsistency();
    void hoseMonitor();
    void blowerPressureHigh();
    void frameFlags();
    void modeWordsJoined();
    void oxygenOverdose();
    void oxygenInletOpen();
    void hoseResistance_data();
    void hoseResistance();
    void passedOnFlags();
    void triggerDisconnectedInManualMode_data();
    void triggerDisconnectedInManualMode();
    void calibrationFault_data();
    void calibrationFault();
    void wordsOfTheOtherTasks_data();
    void wordsOfTheOtherTasks();
    void flagRisingTwice_data();
    void flagRisingTwice();
    void handedToTheSupervision_data();
    void handedToTheSupervision();
};

void TestStatusMonitors::hoseConsistency_data()
{
    QTest::addColumn<float>("airway");
    QTest::addColumn<bool>("inconsistent");
    // Estimated pressure 10, drop 1: accepted from 4.8 to 13.2 mbar.
    QTest::newRow("fits") << 9.0f << false;
    QTest::newRow("just under the upper bound") << 13.1f << false;
    QTest::newRow("above") << 14.0f << true;
    QTest::newRow("just over the lower bound") << 4.9f << false;
    QTest::newRow("below") << 4.0f << true;
}

void TestStatusMonitors::hoseConsistency()
{
    QFETCH(float, airway);
    QFETCH(bool, inconsistent);
    QCOMPARE(hoseInconsistent(10.0f, 1.0f, airway), inconsistent);
}

void TestStatusMonitors::hoseMonitor()
{
    MonitorRig r(ModelOnState::Ventilation);
    const uint32_t bit = 1u << 19;
    r.fr.airwayPressure = 15.0f;
    // 40 runs until the valid ring is filled, then 80 runs of debounce.
    QCOMPARE(r.runUntil(0, bit, true), 120);
    r.fr.airwayPressure = 9.0f;
    // 20 runs of ring delay, 80 to release, then held for 2 s.
    QCOMPARE(r.runUntil(0, bit, false), 20 + 80 + 799);

    // Invalid pressure states freeze the debounce.
    r.fr.airwayPressure = 15.0f;
    r.fr.pressureDropState = 3;
    QCOMPARE(r.runUntil(0, bit, true, 2000), -1);

    // In on-state 5 the flag runs but is not reported in word A.
    MonitorRig t(ModelOnState::FcnTest);
    t.fr.airwayPressure = 15.0f;
    QCOMPARE(t.runUntil(0, bit, true, 500), -1);
    QCOMPARE(int(t.m.statusWords.hoseFlag), 1);
}

void TestStatusMonitors::blowerPressureHigh()
{
    MonitorRig r(ModelOnState::Ventilation);
    const uint32_t bit = 1u << 11;
    r.fr.estimatedPressure = 75.0f;
    QCOMPARE(r.runUntil(1, bit, true), 41);
    r.fr.estimatedPressure = 50.0f;
    QCOMPARE(r.runUntil(1, bit, false), 40);
    // Outside ventilation it is cleared and stays 0.
    r.fr.estimatedPressure = 75.0f;
    r.m.control.supervision.onState = ModelOnState::Standby;
    QCOMPARE(r.runUntil(1, bit, true, 500), -1);
}

void TestStatusMonitors::frameFlags()
{
    MonitorRig r(ModelOnState::Ventilation);
    r.fr.flags[1] = 1;
    QCOMPARE(r.runUntil(2, 1u << 11, true), 400);
    r.fr.flags[1] = 0;
    // The first flag: word B while it lasts; three rises within 180 s latch
    // the service flag in word A.
    for (int rise = 0; rise < 3; ++rise) {
        QVERIFY(!(r.m.statusWords.word[0] & (1u << 20)));
        r.fr.flags[0] = 1;
        QCOMPARE(r.runUntil(1, 1u << 20, true), 400);
        r.fr.flags[0] = 0;
        QCOMPARE(r.runUntil(1, 1u << 20, false), 400);
    }
    r.runUntil(0, 1u << 20, false, 100);
    QVERIFY(r.m.statusWords.word[0] & (1u << 20));
    r.m.control.supervision.onState = ModelOnState::Standby;
    statusWordsStep(r.m);
    QCOMPARE(r.m.statusWords.word[0] & (1u << 20), 0u);
}

void TestStatusMonitors::modeWordsJoined()
{
    MonitorRig r(ModelOnState::Standby);
    r.m.selfTestMode.status = ModeStatusWords{{1u << 2, 1u << 8, 1u << 4}};
    r.m.control.noModeStatus = ModeStatusWords{{0, 512, 0}};
    r.m.actuation.vent.status = ModeStatusWords{{0, 2, 0}};
    statusWordsStep(r.m);
    QVERIFY(r.m.statusWords.word[0] & (1u << 2));
    QCOMPARE(r.m.statusWords.word[1] & (256u | 512u | 2u), 256u | 512u | 2u);
    QVERIFY(r.m.statusWords.word[2] & (1u << 4));
}

void TestStatusMonitors::oxygenOverdose()
{
    MonitorRig r(ModelOnState::Ventilation);
    r.m.ventParameters.recordActive = 1;
    r.fr.oxygenFlow.state = 7;
    OxygenEstimates &o = r.m.controlOutputs.oxygen;
    o.setFlow = 4.0f; // overdose from 8 l/min: twice the set flow, 2 above it
    o.setFlowState = 7;
    const uint32_t bit = 1u << 12;
    auto flagAt = [&](float measured) {
        o.measured = measured;
        statusWordsStep(r.m);
        return bool(r.m.statusWords.word[0] & bit);
    };
    QVERIFY(flagAt(8.0f));  // the first evaluation decides at once
    QVERIFY(flagAt(7.1f));  // held until 1 l/min below
    QVERIFY(!flagAt(7.0f));
    QVERIFY(!flagAt(7.9f));
    QVERIFY(flagAt(8.0f));
    // A set flow of uncertain state judges nothing.
    o.setFlowState = 4;
    QVERIFY(!flagAt(20.0f));
    o.setFlowState = 7;
    QVERIFY(flagAt(20.0f));
    // Only while the parameter record is active.
    r.m.ventParameters.recordActive = 0;
    QVERIFY(!flagAt(20.0f));
}

void TestStatusMonitors::oxygenInletOpen()
{
    MonitorRig r(ModelOnState::Ventilation);
    const uint32_t bit = 1u << 22;
    r.fr.oxygenFlow.state = 7;
    r.fr.oxygenFlow.sensorFlow = -2.0f; // out through the inlet at 10 mbar
    // 81 runs of counting, then 1120 runs of delay.
    QCOMPARE(r.runUntil(0, bit, true), 1203);
    // A small backflow is not enough: after the run that sees it, 81 more
    // runs release the flag.
    r.fr.oxygenFlow.sensorFlow = -0.5f;
    QCOMPARE(r.runUntil(0, bit, false), 82);
    // Outside ventilation it is cleared and stays 0.
    r.fr.oxygenFlow.sensorFlow = -2.0f;
    r.m.control.supervision.onState = ModelOnState::FcnTest;
    QCOMPARE(r.runUntil(0, bit, true, 3000), -1);
}

void TestStatusMonitors::hoseResistance_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<float>("airway");
    QTest::addColumn<float>("flow");
    QTest::addColumn<bool>("flagged");
    // Blower at 15 mbar drives about 143 l/min through an open hose.
    QTest::newRow("obstructed in inspiration") << 5 << 2.0f << 10.0f << true;
    QTest::newRow("obstructed, judged only in inspiration") << 1 << 2.0f << 10.0f << false;
    QTest::newRow("drop fits the flow") << 5 << 12.0f << 10.0f << false;
    QTest::newRow("full flow") << 4 << 2.0f << 130.0f << false;
}

void TestStatusMonitors::hoseResistance()
{
    QFETCH(int, phase);
    QFETCH(float, airway);
    QFETCH(float, flow);
    QFETCH(bool, flagged);
    MonitorRig r(ModelOnState::Ventilation);
    r.m.ventController.outputs.ventilationPhase = phase;
    r.fr.estimatedPressure = 15.0f;
    r.fr.airwayPressure = airway;
    r.fr.totalFlow.sensorFlow = flow;
    r.fr.outletFlow.state = r.fr.oxygenFlow.state = 7;
    const int runs = r.runUntil(2, 1u << 17, true, 3000);
    QCOMPARE(runs, flagged ? 1203 : -1);
    if (flagged)
        QVERIFY(r.m.statusWords.word[0] & (1u << 19));
}

void TestStatusMonitors::passedOnFlags()
{
    MonitorRig r(ModelOnState::Ventilation);
    SupervisionToControl &sup = r.m.control.supervision;
    sup.triggerDisconnected = sup.patientDisconnected = sup.volumeControlFrozen = 1;
    const uint32_t bits = (1u << 11) | (1u << 13) | (1u << 17);
    statusWordsStep(r.m);
    QCOMPARE(r.m.statusWords.word[0] & bits, 0u); // no active parameter record
    r.m.ventParameters.recordActive = 1;
    statusWordsStep(r.m);
    QCOMPARE(r.m.statusWords.word[0] & bits, bits);
    sup.patientDisconnected = 0;
    statusWordsStep(r.m);
    QCOMPARE(r.m.statusWords.word[0] & bits, bits & ~(1u << 13));
}

void TestStatusMonitors::triggerDisconnectedInManualMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("connected");
    QTest::addColumn<bool>("flag");
    QTest::newRow("manual, accessory missing") << 8 << 0 << true;
    QTest::newRow("manual, accessory there") << 8 << 1 << false;
    QTest::newRow("IPPV needs no accessory") << 1 << 0 << false;
}

void TestStatusMonitors::triggerDisconnectedInManualMode()
{
    QFETCH(int, mode);
    QFETCH(int, connected);
    QFETCH(bool, flag);
    ModelFixture f;
    f.in().ventilationMode = mode;
    f.in().triggerConnected = uint8_t(connected);
    f.runMs(100);
    QCOMPARE(bool(f.model().fromSupervision.triggerDisconnected), flag);
}

void TestStatusMonitors::calibrationFault_data()
{
    QTest::addColumn<int>("invalid");
    QTest::newRow("calibrated") << -1;
    QTest::newRow("outlet flow table") << 0;
    QTest::newRow("oxygen flow table") << 1;
    QTest::newRow("airway pressure offset") << 2;
    QTest::newRow("barometer offset") << 3;
}

void TestStatusMonitors::calibrationFault()
{
    QFETCH(int, invalid);
    ModelFixture f;
    ModelInputs &in = f.in();
    uint8_t *valid[4] = {&in.flowCalibration[0].valid, &in.flowCalibration[1].valid,
                         &in.airwayPressureOffsetValid, &in.ambientOffsetValid};
    if (invalid >= 0)
        *valid[invalid] = 0;
    const uint32_t bit = 1u << 25;
    bool seen = false;
    f.onTask([&](VentilationModel &m, int task) {
        if (task == 3)
            seen = seen || (m.supervision.monitors.errorWord[0] & bit);
    });
    // From the first run on: the initial input set before the first hand-over
    // is not judged.
    f.runMs(1000);
    // The simulator's defaults are calibrated: the fault, a device error,
    // rises only when a part of the calibration is missing.
    QCOMPARE(seen, invalid >= 0);
}

// The source the rows below set.
enum Source { BatteryA, BatteryB, BatteryC, Speed1, Speed2, Drive };

void setSource(VentilationModel &m, int source, uint32_t bits)
{
    SupervisionToControl &sup = m.control.supervision;
    switch (source) {
    case BatteryA: sup.batteryStatus[0] = bits; break;
    case BatteryB: sup.batteryStatus[1] = bits; break;
    case BatteryC: sup.batteryStatus[2] = bits; break;
    case Speed1: m.fastOut.speedErrorWord1 = bits; break;
    case Speed2: m.fastOut.speedErrorWord2 = bits; break;
    default: m.fastOut.driveErrorWord = bits; break;
    }
}

void TestStatusMonitors::wordsOfTheOtherTasks_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("word"); // 0 A, 1 B, 2 C

    QTest::newRow("battery weak") << int(BatteryA) << 6 << 0;
    QTest::newRow("battery defective") << int(BatteryA) << 1 << 0;
    QTest::newRow("battery missing") << int(BatteryB) << 12 << 1;
    QTest::newRow("battery voltage low") << int(BatteryC) << 13 << 2;
    QTest::newRow("supply low") << int(BatteryC) << 1 << 2;
    QTest::newRow("tachometer irregular") << int(Speed1) << 23 << 0;
    QTest::newRow("tachometer irregularity noticed") << int(Speed2) << 14 << 1;
    QTest::newRow("drive stall") << int(Drive) << 18 << 1;
}

// Each word of the 10 ms and 0.25 ms tasks reaches its status word, and
// only that one: bits 14 and 18 of word A are alarms of their own.
void TestStatusMonitors::wordsOfTheOtherTasks()
{
    QFETCH(int, source);
    QFETCH(int, bit);
    QFETCH(int, word);

    MonitorRig r(ModelOnState::Standby);
    statusWordsStep(r.m);
    const uint32_t before[3] = {r.m.statusWords.word[0], r.m.statusWords.word[1],
                                r.m.statusWords.word[2]};
    QCOMPARE(before[word] & (1u << bit), 0u);
    setSource(r.m, source, 1u << bit);
    statusWordsStep(r.m);
    for (int w = 0; w < 3; ++w)
        QCOMPARE(r.m.statusWords.word[w] & ~before[w], w == word ? 1u << bit : 0u);
    setSource(r.m, source, 0);
    statusWordsStep(r.m);
    QCOMPARE(r.m.statusWords.word[word] & (1u << bit), 0u);
}

void TestStatusMonitors::flagRisingTwice_data()
{
    QTest::addColumn<int>("flag"); // 0 supply low, 1 watchdog expired
    QTest::addColumn<int>("gap");  // runs between the two rises
    QTest::addColumn<bool>("pulse");

    QTest::newRow("supply low twice in 2 runs") << 0 << 2 << true;
    QTest::newRow("supply low twice in 23999 runs") << 0 << 23999 << true;
    QTest::newRow("supply low, 24000 runs apart") << 0 << 24000 << false;
    QTest::newRow("watchdog twice in 100 runs") << 1 << 100 << true;
}

// A rise opens a 60 s window (word B bit 16 or 17); a second rise inside it
// is a device error for one run (bit 3 or 4).
void TestStatusMonitors::flagRisingTwice()
{
    QFETCH(int, flag);
    QFETCH(int, gap);
    QFETCH(bool, pulse);

    MonitorRig r(ModelOnState::Standby);
    uint8_t &f = r.m.control.supervision.pairFlag[flag];
    const uint32_t windowBit = 1u << (16 + flag);
    const uint32_t pulseBit = 1u << (3 + flag);
    const uint32_t &b = r.m.statusWords.word[1];
    statusWordsStep(r.m);
    QCOMPARE(b & (windowBit | pulseBit), 0u);
    f = 1;
    statusWordsStep(r.m); // first rise
    QCOMPARE(b & (windowBit | pulseBit), windowBit);
    f = 0;
    for (int i = 1; i < gap; ++i)
        statusWordsStep(r.m);
    QCOMPARE(b & (windowBit | pulseBit), windowBit);
    f = 1;
    statusWordsStep(r.m); // second rise
    QCOMPARE(bool(b & pulseBit), pulse);
    statusWordsStep(r.m);
    QCOMPARE(b & pulseBit, 0u);
}

void TestStatusMonitors::handedToTheSupervision_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("batteryError");
    QTest::addColumn<uint>("deviceError");

    QTest::newRow("battery defective") << int(BatteryA) << 1 << true << 0u;
    QTest::newRow("battery not available") << int(BatteryA) << 4 << true << 0u;
    QTest::newRow("battery near empty") << int(BatteryA) << 3 << false << 0u;
    QTest::newRow("tachometer irregular") << int(Speed1) << 23 << false << (1u << 23);
    QTest::newRow("drive stall: no device error") << int(Drive) << 18 << false << 0u;
}

// At fastPhase 1 the published words give the 10 ms task its battery-error
// flag (bit 1 or 4 of word A) and its device-error word.
void TestStatusMonitors::handedToTheSupervision()
{
    QFETCH(int, source);
    QFETCH(int, bit);
    QFETCH(bool, batteryError);
    QFETCH(uint, deviceError);

    MonitorRig r(ModelOnState::Standby);
    r.m.timing.counters[FastPhase] = 1;
    setSource(r.m, source, 1u << bit);
    statusWordsStep(r.m);
    const ControlToSupervision &t = r.m.toSupervision;
    QCOMPARE(bool(t.batteryErrorFlag), batteryError);
    QCOMPARE(t.deviceErrorWord, deviceError);
    setSource(r.m, source, 0);
    statusWordsStep(r.m); // the word holds the bit for four runs
    QCOMPARE(bool(t.batteryErrorFlag), batteryError);
    r.m.timing.counters[FastPhase] = 2;
    statusWordsStep(r.m);
    statusWordsStep(r.m);
    statusWordsStep(r.m);
    r.m.timing.counters[FastPhase] = 1;
    statusWordsStep(r.m);
    QCOMPARE(int(t.batteryErrorFlag), 0);
    QCOMPARE(t.deviceErrorWord, 0u);
}

QTEST_GUILESS_MAIN(TestStatusMonitors)
#include "tst_statusmonitors.moc"
