// Inspired-volume chart, volume classifier and the small breath charts.

#include "model/volumecharts.h"

#include <QtTest>

namespace {

// Feeds the same inputs for a number of runs. A run is 2.5 ms, so a flow of 24 l/min adds 400 ml/s
// * 0.0025 s = 1 ml, and the tests can read volumes as run counts.
void runChart(InspiredVolumeChart &c, int32_t phase, float flow, int runs,
              SensorState state = 7, float setValue = 5.0f)
{
    for (int i = 0; i < runs; ++i)
        c.step(phase, flow, state, setValue);
}

} // namespace

// Each test builds its own chart with empty braces, which gives the members a defined start before
// the first step.
class TestBreathCharts : public QObject
{
    Q_OBJECT

private slots:
    void breathEndsAfter200Runs();
    void breathEndsWhenFlowFalls();
    void ageStopsAt20Seconds();
    void disabledWords();
    void supportBreathAndSettingChange();
    void classifier_data();
    void classifier();
    void manualBreathAlarm();
    void noEventTimeout();
    void eventLatch();
    void confirmTwice();
    void holdOff();
    void pressureLimit_data();
    void pressureLimit();
};

void TestBreathCharts::breathEndsAfter200Runs()
{
    InspiredVolumeChart c{};
    c.disable();
    runChart(c, 1, 0.0f, 10);
    runChart(c, 5, 24.0f, 400); // 1 ml a run
    QVERIFY(qAbs(c.out.volume - 400.0f) < 0.01f);
    // The flow stays high in expiration: the breath ends 200 runs later.
    runChart(c, 1, 24.0f, 200);
    // Expiration alone does not publish the breath; while flow continues, the chart keeps
    // integrating.
    QCOMPARE(c.out.mandatoryVolume, 0.0f);
    runChart(c, 1, 24.0f, 1);
    // 400 runs of inspiration and 201 of expiration: the run that closes the breath still adds its
    // millilitre.
    QVERIFY(qAbs(c.out.mandatoryVolume - 601.0f) < 0.05f);
    QCOMPARE(c.out.mandatoryState, 7);
    QCOMPARE(c.out.mandatoryAge, 0.0f);
    QCOMPARE(int(c.integratorState), 2);
}

void TestBreathCharts::breathEndsWhenFlowFalls()
{
    InspiredVolumeChart c{};
    runChart(c, 1, 0.0f, 2);
    runChart(c, 4, 24.0f, 100, 6);
    runChart(c, 1, 24.0f, 5);
    runChart(c, 1, 2.0f, 1);
    // The run with the low flow closes the breath and is integrated too, adding 2 / 24 ml to the
    // 105 already collected.
    QVERIFY(qAbs(c.out.mandatoryVolume - (105.0f + 2.0f / 24.0f)) < 0.01f);
    // State 6 during inspiration marks the whole breath, although the later runs read 7.
    QCOMPARE(c.out.mandatoryState, 6);
    // Negative flow never makes the reported volume negative.
    runChart(c, 5, -24.0f, 10);
    QCOMPARE(c.out.volume, 0.0f);
}

void TestBreathCharts::ageStopsAt20Seconds()
{
    InspiredVolumeChart c{};
    runChart(c, 1, 0.0f, 2);
    runChart(c, 5, 24.0f, 300);
    runChart(c, 1, 0.0f, 2);
    const float volume = c.out.mandatoryVolume;
    QVERIFY(volume > 299.0f);
    // Together with the runs just before, this stays a little under the 8000 runs that make 20 s.
    runChart(c, 1, 0.0f, 7989);
    QCOMPARE(c.out.mandatoryState, 7);
    runChart(c, 1, 0.0f, 20);
    QCOMPARE(c.out.mandatoryState, 1);
    QCOMPARE(c.out.mandatoryAge, 20.0f);
    // Ageing changes only the state; the last volume remains readable.
    QCOMPARE(c.out.mandatoryVolume, volume);
    runChart(c, 1, 0.0f, 100);
    QCOMPARE(c.out.mandatoryAge, 20.0f);
}

void TestBreathCharts::disabledWords()
{
    InspiredVolumeChart c{};
    runChart(c, 1, 0.0f, 2);
    runChart(c, 5, 24.0f, 50);
    // A single run in phase 0 discards the breath in progress and puts out the disabled values:
    // volumes 0, states 1 and ages at their limit of 20.
    runChart(c, 0, 24.0f, 1);
    const InspiredVolumeWords &w = c.out;
    QCOMPARE(w.volume, 0.0f);
    QCOMPARE(w.volumeState, 1);
    QCOMPARE(w.mandatoryVolume, 0.0f);
    QCOMPARE(w.mandatoryState, 1);
    QCOMPARE(w.mandatoryAge, 20.0f);
    QCOMPARE(w.supportVolume, 0.0f);
    QCOMPARE(w.supportState, 1);
    QCOMPARE(w.supportAge, 20.0f);
    QCOMPARE(int(c.active), 0);
}

void TestBreathCharts::supportBreathAndSettingChange()
{
    InspiredVolumeChart c{};
    runChart(c, 1, 0.0f, 2);
    runChart(c, 3, 24.0f, 50);
    runChart(c, 1, 0.0f, 2);
    // Phase 3 fills the support words and leaves the mandatory ones alone.
    QVERIFY(qAbs(c.out.supportVolume - 50.0f) < 0.01f);
    QCOMPARE(c.out.mandatoryVolume, 0.0f);
    // A support breath that turns mandatory counts as phase 4 or 5.
    runChart(c, 3, 24.0f, 10);
    runChart(c, 5, 24.0f, 10);
    runChart(c, 1, 0.0f, 2);
    // The ten runs before the change of phase count as well, so the whole 20 ml go to the
    // mandatory breath.
    QVERIFY(qAbs(c.out.mandatoryVolume - 20.0f) < 0.01f);

    // A changed set value during the expiration of a breath marks it 6.
    runChart(c, 5, 24.0f, 10);
    runChart(c, 1, 24.0f, 5, 7, 5.0f);
    // Only the set value changes here, from 5 to 9, while the flow keeps the breath open.
    runChart(c, 1, 24.0f, 5, 7, 9.0f);
    runChart(c, 1, 0.0f, 1, 7, 9.0f);
    QCOMPARE(c.out.mandatoryState, 6);
}

void TestBreathCharts::classifier_data()
{
    QTest::addColumn<float>("volume");
    QTest::addColumn<float>("pressureRise");
    QTest::addColumn<int>("lowFirst");
    QTest::addColumn<int>("lowSecond");
    QTest::addColumn<int>("lowLowSecond");
    // Set volume 500, breath type 2: the second judged breath sets a flag.
    QTest::newRow("enough volume") << 480.0f << 0.0f << 1 << 1 << 1;
    // The limits for a set volume of 500 are 475 and 100: 470 is under the first only, 90 is under
    // both.
    QTest::newRow("under 95 %") << 470.0f << 0.0f << 2 << 3 << 1;
    // The same low volume as the row above, but the pressure rises from breath to breath, and this
    // withdraws the suspicion.
    QTest::newRow("under 95 % with rising pressure") << 470.0f << 2.0f << 2 << 1 << 1;
    QTest::newRow("under 20 %") << 90.0f << 0.0f << 2 << 3 << 3;
}

void TestBreathCharts::classifier()
{
    QFETCH(float, volume);
    QFETCH(float, pressureRise);
    VolumeClassifier v{};
    // The recorded pressure over the reference, compared breath by breath.
    v.classify(volume, 7, 5.0f, 7, 5.0f, 2, 500.0f);
    QTEST(int(v.low.state), "lowFirst");
    QCOMPARE(int(v.low.flag), 0);
    v.classify(volume, 7, 5.0f + pressureRise * 1.0f, 7, 5.0f, 2, 500.0f);
    v.classify(volume, 7, 5.0f + pressureRise * 2.0f, 7, 5.0f, 2, 500.0f);
    // Both of these columns are read after the third call; lowFirst was read after the first.
    QTEST(int(v.low.state), "lowSecond");
    QTEST(int(v.lowLow.state), "lowLowSecond");
    // A volume of state 3 or less is not judged: clears the suspicion.
    VolumeClassifier u{};
    u.classify(volume, 7, 5.0f, 7, 5.0f, 2, 500.0f);
    u.classify(volume, 3, 5.0f, 7, 5.0f, 2, 500.0f);
    QCOMPARE(int(u.low.state), 1);
}

void TestBreathCharts::manualBreathAlarm()
{
    VolumeClassifier v{};
    v.classify(400.0f, 7, 0.0f, 1, 0.0f, 4, 500.0f);
    // In breath type 4 a single low breath sets the flag at once, without the second breath that
    // type 2 needs.
    QCOMPARE(int(v.low.flag), 1);
    // The flag survives 1999 ticks and drops at the 2000th.
    for (int i = 0; i < 1999; ++i)
        v.tick(4);
    QCOMPARE(int(v.low.flag), 1);
    v.tick(4);
    QCOMPARE(int(v.low.flag), 0);
    // Outside manual breathing the flag holds until a clear event.
    BreathAlarmChart a{};
    // Two equal events are needed here: the first only raises the suspicion.
    a.event(3, 3, 0, 2);
    a.event(3, 3, 0, 2);
    QCOMPARE(int(a.flag), 1);
    for (int i = 0; i < 5000; ++i)
        a.tick(2);
    QCOMPARE(int(a.flag), 1);
    a.event(0, 3, 0, 2);
    QCOMPARE(int(a.flag), 0);
}

void TestBreathCharts::noEventTimeout()
{
    NoEventTimeoutChart c{};
    c.step(0, 8000);
    // Event code -1 means no event; the 8000th such step in a row sets the flag.
    for (int i = 0; i < 7999; ++i)
        c.step(-1, 8000);
    QCOMPARE(int(c.flag), 0);
    c.step(-1, 8000);
    QCOMPARE(int(c.flag), 1);
    c.step(0, 8000);
    QCOMPARE(int(c.flag), 0);
    QCOMPARE(int(c.state), 2);
}

void TestBreathCharts::eventLatch()
{
    EventLatchChart c{};
    c.step(2, 2);
    QCOMPARE(int(c.flag), 1);
    // The arguments are the event and the breath type.
    c.step(1, 2);
    QCOMPARE(int(c.flag), 1); // event 1 clears only for breath types 1 and 4
    c.step(1, 1);
    QCOMPARE(int(c.flag), 0);
    c.step(0, 2);
    QCOMPARE(int(c.state), 2);
    // Event 0 with type 2 had moved the chart to state 2, where the next event 2 only leads back
    // to state 1 and sets no flag.
    c.step(2, 2);
    QCOMPARE(int(c.state), 1);
    QCOMPARE(int(c.flag), 0);
    c.step(0, 4);
    c.step(2, 4);
    // With type 4 the preceding event 0 does not block, so the same event 2 sets the flag
    // directly.
    QCOMPARE(int(c.flag), 1);
}

void TestBreathCharts::confirmTwice()
{
    ConfirmTwiceChart c{};
    c.check(true);
    QCOMPARE(int(c.flag), 0);
    c.check(true);
    QCOMPARE(int(c.flag), 1);
    c.check(true);
    QCOMPARE(int(c.flag), 1);
    c.check(false);
    QCOMPARE(int(c.flag), 0);
    // A failed check between two positive ones starts the confirmation again, so the flag stays
    // clear.
    c.check(true);
    c.check(false);
    c.check(true);
    QCOMPARE(int(c.flag), 0);
}

void TestBreathCharts::holdOff()
{
    HoldOffChart c{};
    c.step(true, 3.0f, 7.0f);
    QCOMPARE(c.copy, 3.0f);
    QCOMPARE(c.value, 7.0f);
    // Both outputs keep the values from the trigger step for 7999 further steps, whatever the
    // inputs do.
    for (int i = 0; i < 7999; ++i)
        c.step(false, 4.0f, 8.0f);
    QCOMPARE(c.value, 7.0f);
    QCOMPARE(c.copy, 3.0f);
    c.step(false, 4.0f, 8.0f);
    QCOMPARE(int(c.state), 2);
    // After the hold the value falls to the fixed 1, not to its input of 8, while the copy follows
    // its input again.
    QCOMPARE(c.value, 1.0f);
    QCOMPARE(c.copy, 4.0f);
    c.step(true, 5.0f, 9.0f);
    QCOMPARE(int(c.state), 1);
    QCOMPARE(c.value, 9.0f);
}

void TestBreathCharts::pressureLimit_data()
{
    QTest::addColumn<float>("pressure");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("exceeded");
    // Set maximum 30, second limit 30.
    QTest::newRow("under max + 5") << 34.9f << 1 << false;
    QTest::newRow("over max + 5") << 35.1f << 1 << true;
    // In mode 3 the second limit also applies, at 5 below its setting: 30 - 5 = 25. Mode 1 ignores
    // it, as the 34.9 row shows.
    QTest::newRow("mode 3 second limit") << 25.1f << 3 << true;
    QTest::newRow("mode 3 under") << 24.9f << 3 << false;
}

void TestBreathCharts::pressureLimit()
{
    QFETCH(float, pressure);
    QFETCH(int, mode);
    QTEST(pressureLimitExceeded(pressure, 30.0f, mode, 30.0f), "exceeded");
}

// The charts need no event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestBreathCharts)
#include "tst_breathcharts.moc"
