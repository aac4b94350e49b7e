// The 100 ms task: breath rates, change detector and smoothing.

#include "tests/model/modelfixture.h"

#include <QtTest>

namespace {

// Checks the 100 ms task at three levels: its helpers on hand-made data, slowTaskStep on a model
// that nothing else drives, and the whole model run by the fixture. The estimator test fills a
// Log, whose ring of times and kinds goes to estimateBreathRates together with the index of the
// newest entry. The slowTaskStep tests write m.slow.fromControl themselves and read
// m.slow.toControl afterwards, so they also have to advance `now`. The last two tests set model
// inputs and let the scheduled tasks carry the values to the slow task.
struct Log
{
    uint32_t times[BreathLogSize] = {};
    int32_t kinds[BreathLogSize] = {};
    uint8_t newest = 0;

    void add(uint32_t t, int32_t kind)
    {
        // The index moves before the write, so the first breath goes to slot 1 and slot 0 keeps
        // time 0 until the ring wraps. The mask needs BreathLogSize to be a power of two.
        newest = uint8_t((newest + 1) & (BreathLogSize - 1));
        times[newest] = t;
        kinds[newest] = kind;
    }
    BreathRates rates(uint32_t now) const { return estimateBreathRates(times, kinds, newest, now); }
};

} // namespace

class TestControllerSlow : public QObject
{
    Q_OBJECT

private slots:
    void estimator();
    void reportedRate_data();
    void reportedRate();
    void rateStates();
    void changeDetector();
    void smoothingSettles();
    void changeDetectorWatchesPeep();
    void temperatureSlowSensors();
};

void TestControllerSlow::estimator()
{
    Log a;
    for (uint32_t t = 20000; t <= 40000; t += 2400)
        a.add(t, 2);
    BreathRates r = a.rates(40100);
    // Times count steps of 2.5 ms: 2400 steps are 6 s, which makes 10 breaths per minute.
    QCOMPARE(r.total, 10.0f);
    QCOMPARE(r.kind2, 10.0f);

    Log one;
    one.add(20000, 3);
    // A single breath gives no interval to measure, so the rate stays 0.
    QCOMPARE(one.rates(20100).total, 0.0f);

    Log five;
    for (int i = 0; i < 5; ++i)
        five.add(20000 + 2000 * i, 3);
    r = five.rates(28100);
    QCOMPARE(r.total, 12.0f);
    QCOMPARE(r.kind2, 0.0f);

    // Mixed: every second breath spontaneous.
    Log mixed;
    for (int i = 0; i < 9; ++i)
        mixed.add(20000 + 1000 * i, i % 2 ? 2 : 3);
    r = mixed.rates(28100);
    // 1000 steps are 2.5 s, hence 24 per minute; the kind-2 breaths alone are 2000 steps apart,
    // hence 12.
    QCOMPARE(r.total, 24.0f);
    QCOMPARE(r.kind2, 12.0f);

    // The newest breath 25 s ago: no rate.
    QCOMPARE(five.rates(38000).total, 0.0f);
}

void TestControllerSlow::reportedRate_data()
{
    QTest::addColumn<float>("total");
    QTest::addColumn<float>("kind2");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("reported");
    // The mode 2 rows fit a total limited to kind2 .. kind2 + 3 and then rounded: 15 is cut to 13,
    // and 8 is raised to 10. Halves round up, so 12.5 gives 13.
    QTest::newRow("12.5") << 12.5f << 10.0f << 2 << 13.0f;
    QTest::newRow("11.5") << 11.5f << 10.0f << 2 << 12.0f;
    QTest::newRow("window, above") << 15.0f << 10.0f << 2 << 13.0f;
    QTest::newRow("window, below") << 8.0f << 10.0f << 2 << 10.0f;
    QTest::newRow("other mode: kind-2 rate") << 15.0f << 10.0f << 0 << 10.0f;
    QTest::newRow("other mode: kind-2 rate rounded") << 15.0f << 12.5f << 1 << 13.0f;
}

void TestControllerSlow::reportedRate()
{
    QFETCH(float, total);
    QFETCH(float, kind2);
    QFETCH(int, mode);
    QTEST(reportedBreathRate(total, kind2, mode, 3.0f), "reported");
}

void TestControllerSlow::rateStates()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    ControlToSlow &in = m.slow.fromControl;
    in.rateEnable = 1;
    in.now = 20000;
    // 5 until more than 10000 steps have passed since the start.
    for (int run = 0; run <= 100; ++run) {
        slowTaskStep(m);
        QCOMPARE(m.slow.toControl.totalRateState, 5);
        in.now += 100;
    }
    // The loop leaves `now` at 30100, which is 10100 steps after the first run. Its own last run,
    // at 30000, was exactly 10000 steps after it and still had to report 5.
    slowTaskStep(m);
    QCOMPARE(m.slow.toControl.totalRateState, 7);
    // A new window value restarts the settling.
    in.rateWindow = 2.0f;
    slowTaskStep(m);
    QCOMPARE(m.slow.toControl.spontaneousRateState, 5);
    in.rateEnable = 0;
    slowTaskStep(m);
    QCOMPARE(m.slow.toControl.totalRateState, 1);
}

void TestControllerSlow::changeDetector()
{
    SlowChangeDetector d{};
    for (int i = 0; i < 10; ++i)
        QVERIFY(!d.step(true, 1.0f, 7));
    // A jump of 0.6 at quality 4 is not a change.
    for (int i = 0; i < 10; ++i)
        QVERIFY(!d.step(true, 1.6f, 4));
    // At quality 7 it is, for five runs; the flag falls 10 runs later.
    for (int i = 0; i < 6; ++i)
        d.step(true, 1.0f, 7);
    // The six runs at 1.0 gave the detector a steady value again, so this step is a fresh jump of
    // 0.6.
    QVERIFY(d.step(true, 1.6f, 7));
    int held = 0;
    while (d.step(true, 1.6f, 7) && held < 100)
        ++held;
    // Together with the run above the flag is set for 14 runs: the change covers runs 1 to 5, and
    // run 15, ten after the last of them, is the first without it.
    QCOMPARE(held, 13);
    QVERIFY(!d.step(false, 5.0f, 7));
}

void TestControllerSlow::smoothingSettles()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.slow.fromControl.smoothingEnable = 1;
    m.slow.fromControl.smoothingInput = 3.0f;
    for (int i = 0; i < 3000; ++i)
        slowTaskStep(m);
    QVERIFY2(qAbs(m.slow.toControl.smoothed - 3.0f) < 0.01f,
             qPrintable(QString::number(m.slow.toControl.smoothed)));
    // Disabling gives 0 within one run; the output does not decay from 3.
    m.slow.fromControl.smoothingEnable = 0;
    slowTaskStep(m);
    QCOMPARE(m.slow.toControl.smoothed, 0.0f);
}

void TestControllerSlow::changeDetectorWatchesPeep()
{
    // Simulated IPPV as the simulator runs it.
    ModelFixture f;
    ModelInputs &in = f.in();
    in.ventilationMode = 1;
    in.freq = 12.0f;
    in.vt = 500.0f;
    in.peep = 5.0f;
    in.pMax = 40.0f;
    in.fHigh = 40.0f;
    f.queueCommand(106, ModelOnState::SimStandby);
    f.queueCommand(106, ModelOnState::SimVentilation);
    f.queueCommand(104);
    bool flag = false;
    f.onTask([&](VentilationModel &m, int task) {
        // The flag may have fallen again by the end of a 10 s run, so it is latched here.
        if (task == 4)
            flag = flag || m.slow.toControl.changeFlag;
    });
    f.runMs(40000);
    flag = false;
    // A steady PEEP moves nothing.
    f.runMs(10000);
    QVERIFY(!flag);
    // A disabled detector would also have stayed quiet, so this makes the check above meaningful.
    QVERIFY(f.model().slow.fromControl.watchEnable);
    in.peep = 10.0f;
    f.runMs(10000);
    QVERIFY(flag);
    // It falls a second after the last move.
    f.runMs(10000);
    QVERIFY(!f.model().slow.toControl.changeFlag);
}

void TestControllerSlow::temperatureSlowSensors()
{
    ModelFixture f;
    const float raw[3] = {0.9f, 1.0f, 1.1f}; // three different readings
    for (int i = 0; i < 3; ++i)
        f.in().temperatureRaw[i] = raw[i];
    // This ends on tick 20000, a multiple of 400, so the 100 ms task has just run.
    f.runMs(5000);
    const SensorFrame &fr = f.model().control.frame;
    struct Expect
    {
        SlowSensorId id;
        float value;
        SensorState state;
    };
    const Expect expected[] = {
        {SlowSensorId::tempGasIn_slow, fr.temperature1, fr.temperature1State},
        {SlowSensorId::tempMotor_slow, fr.temperature2, fr.temperature2State},
        {SlowSensorId::tempDevice_slow, fr.barometerTemperature, fr.barometerTemperatureState},
        {SlowSensorId::tempGasOut_slow, fr.gasTemperature, fr.gasTemperatureState},
    };
    for (const Expect &e : expected) {
        const SlowSensorValue &v = f.out().slow(e.id);
        QVERIFY2(qAbs(v.value - e.value) < 1e-3f, qPrintable(QString::number(int(e.id))));
        QCOMPARE(v.state, e.state);
    }
    // Equal readings would hide a swap of these two sensors.
    QVERIFY(fr.temperature1 != fr.temperature2);
}

QTEST_APPLESS_MAIN(TestControllerSlow)
#include "tst_controllerslow.moc"
