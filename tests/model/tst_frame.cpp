// Model object, task timing, command and input hand-over, initialisation.

#include "tests/model/modelfixture.h"

#include <QtTest>

#include <cstring>
#include <vector>

// Checks the frame around the control code: which task runs at which tick, how inputs and commands
// reach the tasks, and what initialisation leaves in memory. The fixture's runTicks drives the
// scheduler, and onTask hooks record what each task run finds. An input travels in two stages: the
// 10 ms task copies the input record into the hand-over buffers, and the next 2.5 ms run takes it
// from there into m.control. Several tests compare raw bytes, so the layout and padding of the
// model matter as well.
class TestModelFrame : public QObject
{
    Q_OBJECT

private slots:
    void periodsAndReset();
    void taskCounts_data();
    void taskCounts();
    void orderWithinTick();
    void modelStepRunsOnlyKnownTasks();
    void commandIdTruncation_data();
    void commandIdTruncation();
    void queuedCommandsOnePerRun();
    void inputLatency();
    void layouts();
    void inputDefaults();
    void initialInputSet();
    void initialisationIsByteIdentical();
    void outputsZeroAfterInit();
};

void TestModelFrame::periodsAndReset()
{
    ModelFixture f;
    // In ticks of 0.25 ms these are 0.25, 0.5, 2.5, 10 and 100 ms.
    const uint16_t expected[5] = {1, 2, 10, 40, 400};
    for (int k = 0; k < 5; ++k)
        QCOMPARE(f.model().timing.periods[k], expected[k]);
    f.runTicks(7);
    // A counter that is not zero beforehand makes sure that the reset has something to clear.
    QVERIFY(f.model().timing.counters[FastTick10] != 0);
    f.model().modelReset();
    ModelTiming zero;
    // Clears the padding too, which memcmp compares. After modelReset the periods are zero like
    // the counters; modelInitialize comes after it to set the model up.
    std::memset(&zero, 0, sizeof zero);
    QVERIFY(std::memcmp(&f.model().timing, &zero, sizeof zero) == 0);
}

void TestModelFrame::taskCounts_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QVector<int>>("runs");
    QTest::newRow("one 20 ms call") << 80 << QVector<int>{80, 40, 8, 2, 0};
    QTest::newRow("100 ms") << 400 << QVector<int>{400, 200, 40, 10, 1};
    // Each count is ticks divided by the period, rounded down: 87 / 2 = 43, 87 / 10 = 8, 87 / 40 =
    // 2.
    QTest::newRow("late call") << 87 << QVector<int>{87, 43, 8, 2, 0};
    QTest::newRow("one second") << 4000 << QVector<int>{4000, 2000, 400, 100, 10};
}

void TestModelFrame::taskCounts()
{
    QFETCH(int, ticks);
    QFETCH(QVector<int>, runs);
    ModelFixture f;
    QVector<int> counted(5, 0);
    f.onTask([&](VentilationModel &, int k) { ++counted[k]; });
    f.runTicks(uint64_t(ticks));
    QCOMPARE(counted, runs);
}

void TestModelFrame::orderWithinTick()
{
    ModelFixture f;
    std::vector<int> seen;
    f.onTask([&](VentilationModel &, int k) { seen.push_back(k); });
    f.runTicks(399);
    seen.clear();
    f.runTicks(1); // tick 400: every task is due
    QCOMPARE(seen, (std::vector<int>{0, 1, 2, 3, 4}));
    seen.clear();
    f.runTicks(40); // ticks 401..440; 440 runs 0..3
    // The last four entries belong to tick 440, a multiple of 1, 2, 10 and 40 but not of 400, so
    // task 4 is absent.
    QCOMPARE(std::vector<int>(seen.end() - 4, seen.end()), (std::vector<int>{0, 1, 2, 3}));
}

void TestModelFrame::modelStepRunsOnlyKnownTasks()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    std::vector<unsigned char> before(sizeof m);

    for (int id : {-1, 5, 6, 1000}) {
        // The whole object is copied byte by byte, so a write to any field by an unknown id is
        // noticed.
        std::memcpy(before.data(), &m, sizeof m);
        m.modelStep(id);
        QVERIFY2(std::memcmp(before.data(), &m, sizeof m) == 0, "unknown task id changed the model");
    }
    // Called without the scheduler, each known task must leave its own mark: a counter for 0 to 2,
    // the copied input for 3.
    m.modelStep(0);
    QCOMPARE(int(m.timing.counters[FastTick10]), 1);
    m.modelStep(1);
    QCOMPARE(int(m.timing.counters[InputSubStep]), 1);
    m.modelStep(2);
    QCOMPARE(int(m.timing.counters[FastPhase]), 1);
    m.inputs.freq = 33.0f;
    m.modelStep(3);
    QCOMPARE(m.handover.bufferA.freq, 33.0f);
}

void TestModelFrame::commandIdTruncation_data()
{
    QTest::addColumn<uint>("number");
    QTest::addColumn<uint>("id");
    QTest::newRow("106") << 106u << 6u;
    QTest::newRow("100") << 100u << 0u;
    // The id is the number minus 100, cut to 16 bits: 99 gives -1 and so 0xFFFF, while 65641 gives
    // 65541 and so 5.
    QTest::newRow("below 100 wraps") << 99u << 0xFFFFu;
    QTest::newRow("above 16 bits") << uint(0x10000 + 105) << 5u;
}

void TestModelFrame::commandIdTruncation()
{
    QFETCH(uint, number);
    QFETCH(uint, id);
    ModelFixture f;
    f.queueCommand(number, 77);
    // 40 ticks are the one 10 ms run needed to take the command out of the queue.
    f.runTicks(40);
    QCOMPARE(uint(f.in().commandId), id);
    QCOMPARE(f.in().commandArgument, 77u);
}

void TestModelFrame::queuedCommandsOnePerRun()
{
    ModelFixture f;
    std::vector<std::pair<uint32_t, uint32_t>> atStep3;
    std::vector<uint32_t> atStep2;
    f.onTask([&](VentilationModel &m, int k) {
        if (k == 3)
            atStep3.emplace_back(m.inputs.commandId, m.inputs.commandArgument);
        // The phase picks one of the four 2.5 ms runs in each 10 ms, so 160 ticks give four
        // entries here as well.
        if (k == 2 && m.timing.counters[FastPhase] == 1)
            atStep2.push_back(m.control.inputs.commandId);
    });
    f.queueCommand(103, 1);
    f.queueCommand(106, 4);
    f.runTicks(160); // four 10 ms runs
    QCOMPARE(atStep3.size(), size_t(4));
    QCOMPARE(atStep3[0], std::make_pair(3u, 1u));
    QCOMPARE(atStep3[1], std::make_pair(6u, 4u)); // one run later
    QCOMPARE(atStep3[2], std::make_pair(6u, 4u)); // nothing queued: stays
    QCOMPARE(atStep3[3], std::make_pair(6u, 4u));
    // The 2.5 ms task sees each id one run of its own after the 10 ms run.
    QCOMPARE(atStep2, (std::vector<uint32_t>{0u, 3u, 6u, 6u}));
}

void TestModelFrame::inputLatency()
{
    ModelFixture f;
    // One value from the settings and one from the calibration part: they pass through different
    // buffers and must still arrive in the same run.
    f.in().freq = 42.0f;
    f.in().flowCalibration[0].valid = 1;
    std::vector<float> freqAtStep2;
    std::vector<int> validAtStep2;
    f.onTask([&](VentilationModel &m, int k) {
        if (k == 2) {
            freqAtStep2.push_back(m.control.inputs.freq);
            validAtStep2.push_back(m.control.calibration.flowCalibration[0].valid);
        }
    });
    // In tick 40 the 2.5 ms task runs before the 10 ms task, so its fourth run still has the old
    // values and tick 50 is the first with the new ones.
    f.runTicks(60); // step2 at 10..60, step3 at 40
    // Until the run after the first step3, the initial input set (freq 1.0).
    QCOMPARE(freqAtStep2, (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f, 42.0f, 42.0f}));
    QCOMPARE(validAtStep2, (std::vector<int>{0, 0, 0, 0, 1, 1}));

    // A later change waits for the next 10 ms run and the run after it.
    freqAtStep2.clear();
    f.in().freq = 7.0f;
    f.runTicks(40); // ticks 61..100: step3 at 80
    // Ticks 70 and 80 still give 42, ticks 90 and 100 give 7.
    QCOMPARE(freqAtStep2, (std::vector<float>{42.0f, 42.0f, 7.0f, 7.0f}));
}

void TestModelFrame::layouts()
{
    QCOMPARE(sizeof(FlowCalibrationTable), size_t(172));
    QCOMPARE(sizeof(SettingInputs), size_t(476));
    // Two tables of 172 bytes and 20 more bytes. The sizes must agree with the buffers and with
    // the offsets checked below, or a block copy would shift every field after the difference.
    QCOMPARE(sizeof(CalibrationInputs), size_t(364));
    QCOMPARE(sizeof(InputHandover::bufferA), size_t(476));
    QCOMPARE(sizeof(InputHandover::bufferB), size_t(364));
    QCOMPARE(sizeof(BatteryRecord), size_t(56));
    QCOMPARE(sizeof(SensorFrame), size_t(200));
    // Buffer B is the leading part of buffer A.
    ModelInputs in;
    setDefaultInputs(in);
    QCOMPARE(reinterpret_cast<const char *>(&in.commandId) - reinterpret_cast<const char *>(&in),
             ptrdiff_t(364));
    QCOMPARE(reinterpret_cast<const char *>(&in.temperatureRaw) - reinterpret_cast<const char *>(&in),
             ptrdiff_t(476));
}

void TestModelFrame::inputDefaults()
{
    // These are the values for the simulator's record. They differ from the set that
    // initialisation puts into m.control: the lung compliance is 60 here and 50 there.
    ModelInputs in;
    setDefaultInputs(in);
    QCOMPARE(in.commandId, 0u);
    QCOMPARE(in.extraSetting2, 20.0f);
    QCOMPARE(in.extraSetting3, 2);
    QCOMPARE(in.lungResistance, 5.0f);
    QCOMPARE(in.lungCompliance, 60.0f);
    QCOMPARE(in.patientInput1, 10.0f);
    QCOMPARE(in.patientInput6, 60.0f);
    QCOMPARE(in.patientInput9, 7);
    QCOMPARE(in.mainsSense, 2.0f);
    // The value that the fast task takes for a stopped tachometer, giving speed 0.
    QCOMPARE(in.tachoRunning, 0xFFFFFFFFu);
    QCOMPARE(in.ambientPressureRaw, 101300u);
    QCOMPARE(int(in.triggerConnected), 1);
    QCOMPARE(int(in.batteryPresent), 1);
    QCOMPARE(int(in.startOn), 1);
    QCOMPARE(in.battery.fullChargeCapacity, uint16_t(4000));
    QCOMPARE(in.battery.cellVoltage[2], uint16_t(3599));
    QCOMPARE(in.battery.manufactureDate, uint16_t(36 * 512 + 32 + 1));
    // The simulated device is calibrated: tables and zero offsets valid.
    QCOMPARE(int(in.flowCalibration[0].valid), 1);
    QCOMPARE(int(in.flowCalibration[1].valid), 1);
    QCOMPARE(in.airwayPressureOffset, 0.0f);
    QCOMPARE(int(in.airwayPressureOffsetValid), 1);
    QCOMPARE(in.ambientOffset, 0.0f);
    QCOMPARE(int(in.ambientOffsetValid), 1);
    QCOMPARE(in.flowCalibration[1].referenceTemperature, 32.4f);
    QCOMPARE(in.flowCalibration[0].breakpoints[19], 66.8f);
    QCOMPARE(in.flowCalibration[1].flows[19], 174.738f);
    QCOMPARE(in.flowCalibration[0].rangeValue, 1023.0f);
}

void TestModelFrame::initialInputSet()
{
    ModelFixture f;
    // No tick has run yet, so m.control holds what initialisation wrote and not the record's
    // defaults.
    const VentilationModel &m = f.model();
    QCOMPARE(m.control.inputs.ventilationMode, 2);
    QCOMPARE(m.control.inputs.freq, 1.0f);
    QCOMPARE(m.control.inputs.fHigh, 140.0f);
    QCOMPARE(m.control.inputs.vt, 20.0f);
    QCOMPARE(m.control.inputs.pMax, 5.0f);
    QCOMPARE(m.control.inputs.lungCompliance, 50.0f);
    QCOMPARE(m.control.inputs.spontaneousRate, 12.0f);
    QCOMPARE(m.control.calibration.flowCalibration[1].breakpoints[19], 116.3f);
    QCOMPARE(m.control.calibration.flowCalibration[0].flows[19], 150.0f);
    // The 2.5 ms task reads the buffers before the first 10 ms run has filled them, so they must
    // already hold the initial set.
    QVERIFY(std::memcmp(&m.handover.bufferA, &m.control.inputs, sizeof(SettingInputs)) == 0);
    QVERIFY(std::memcmp(&m.handover.bufferB, &m.handover.bufferA, sizeof(CalibrationInputs)) == 0);
    // The record itself is zero until the simulator writes its defaults.
    ModelFixture bare;
    bare.reset(false);
    QCOMPARE(bare.in().freq, 0.0f);
    QCOMPARE(bare.in().mainsSense, 0.0f);
}

void TestModelFrame::initialisationIsByteIdentical()
{
    auto a = std::make_unique<VentilationModel>();
    auto b = std::make_unique<VentilationModel>();
    // The pattern exposes any byte that reset and initialisation leave untouched, since it would
    // differ from the model in `b`.
    std::memset(static_cast<void *>(a.get()), 0xAB, sizeof *a);
    a->modelReset();
    a->modelInitialize();
    b->modelReset();
    b->modelInitialize();
    QVERIFY(std::memcmp(a.get(), b.get(), sizeof *a) == 0);

    // After running with inputs, a second initialisation restores it.
    ModelFixture f;
    f.in().tachoRunning = 1000;
    for (uint32_t &p : f.in().tachoPeriods)
        p = 1400000;
    f.queueCommand(106, 10);
    f.runTicks(2000);
    // There is no modelReset here: modelInitialize alone has to clear what 2000 ticks left behind,
    // including inputs, counters and the command. `b` has never run and serves as the reference.
    f.model().modelInitialize();
    QVERIFY(std::memcmp(f.m.get(), b.get(), sizeof *b) == 0);
}

void TestModelFrame::outputsZeroAfterInit()
{
    ModelFixture f;
    const ModelOutputs &o = f.out();
    QCOMPARE(o.onState, 0);
    QCOMPARE(o.systemState, 0);
    QCOMPARE(o.alarmWord, 0u);
    BatteryBlock zero;
    // Padding must be zero on both sides for the byte comparison to hold.
    std::memset(&zero, 0, sizeof zero);
    QVERIFY(std::memcmp(&o.battery, &zero, sizeof zero) == 0);
}

QTEST_APPLESS_MAIN(TestModelFrame)
#include "tst_frame.moc"
