// Pressure adaptation, its charts and the counting and delayed-condition
// charts of the controller.

#include "model/adaptation.h"
#include "model/conditioncharts.h"

#include <QtTest>

class TestControllerCharts : public QObject
{
    Q_OBJECT

private slots:
    void startValues();
    void correction_data();
    void correction();
    void unusableBreath();
    void targetMinimum();
    void tidalVolumeChange_data();
    void tidalVolumeChange();
    void targetLimitedBySetLimit();
    void settle();
    void flowTrend();
    void delayedCondition();
    void delayedConditionModes();
    void countingConfirm();
};

void TestControllerCharts::startValues()
{
    PressureAdaptation a;
    a.start(500.0f, 5.0f);
    QCOMPARE(a.gain, 0.02f);
    QCOMPARE(a.measuredGain, 0.02f);
    a.updateTarget(500.0f, 40.0f, 5);
    QCOMPARE(a.target, 10.0f);
    QCOMPARE(a.inspiratoryPressure, 15.0f);
    QCOMPARE(int(a.range.state), 2);
}

void TestControllerCharts::correction_data()
{
    QTest::addColumn<float>("volume");
    QTest::addColumn<float>("peakPressure"); // over PEEP 5
    QTest::addColumn<float>("gain");
    // 400 of 500 ml with 10 mbar: f = 1.2, target 12, G = 12 / 500.
    QTest::newRow("400 of 500") << 400.0f << 15.0f << 0.024f;
    // 1.15 Gm smaller than 12 / 500: Gm = 8 / 400.
    QTest::newRow("400 of 500, stiff limit") << 400.0f << 13.0f << 1.15f * 0.02f;
    // 600 of 500: f = 1 / 1.16, within the 2 mbar step.
    QTest::newRow("600 of 500") << 600.0f << 15.0f << 10.0f / 1.16f / 500.0f;
    // 1000 of 500: f = 1 / 1.4, lowered by 2 mbar at most.
    QTest::newRow("1000 of 500") << 1000.0f << 21.0f << 8.0f / 500.0f;
    // Far too little: raised by at most 2 (6 when Gm is stable).
    QTest::newRow("200 of 500") << 200.0f << 15.0f << 12.0f / 500.0f;
}

void TestControllerCharts::correction()
{
    QFETCH(float, volume);
    QFETCH(float, peakPressure);
    QFETCH(float, gain);
    PressureAdaptation a;
    a.start(500.0f, 5.0f);
    a.updateTarget(500.0f, 40.0f, 5);
    a.correctGain(volume, 7, 1.0f, peakPressure, 7, 3.0f);
    QVERIFY2(qAbs(a.gain - gain) < 1e-6f, qPrintable(QString::number(a.gain, 'g', 9)));
    QCOMPARE(a.invalidBreaths, 0);
    // The next breath takes the new gain.
    a.updateTarget(500.0f, 40.0f, 5);
    QVERIFY(qAbs(a.target - gain * 500.0f) < 1e-3f);
}

void TestControllerCharts::unusableBreath()
{
    PressureAdaptation a;
    a.start(500.0f, 5.0f);
    a.updateTarget(500.0f, 40.0f, 5);
    // A volume older than the cycle belongs to an earlier breath.
    a.correctGain(400.0f, 7, 4.0f, 15.0f, 7, 3.0f);
    QCOMPARE(a.invalidBreaths, 1);
    a.correctGain(400.0f, 5, 1.0f, 15.0f, 7, 3.0f);
    a.correctGain(400.0f, 7, 1.0f, 15.0f, 4, 3.0f);
    QCOMPARE(a.invalidBreaths, 3);
    QCOMPARE(a.gain, 0.02f);
    a.correctGain(400.0f, 7, 1.0f, 15.0f, 7, 3.0f);
    QCOMPARE(a.invalidBreaths, 0);
}

void TestControllerCharts::targetMinimum()
{
    PressureAdaptation a;
    a.start(100.0f, 5.0f);
    a.gain = 0.01f; // 1 mbar for 100 ml
    a.updateTarget(100.0f, 40.0f, 5);
    QCOMPARE(a.target, 3.0f);
    QCOMPARE(int(a.range.minimumFlag), 0);
    a.updateTarget(100.0f, 40.0f, 5);
    QCOMPARE(int(a.range.minimumFlag), 1);
    QCOMPARE(int(a.range.state), 1);
    // Outside the normal state a breath with too much volume stops the
    // correction at the lowest gain.
    a.correctGain(150.0f, 7, 1.0f, 8.0f, 7, 3.0f);
    QCOMPARE(a.gain, PressureAdaptation::GainMin);
    a.gain = 0.1f;
    a.updateTarget(100.0f, 40.0f, 5);
    QCOMPARE(int(a.range.minimumFlag), 0);
    QCOMPARE(int(a.range.state), 2);
}

void TestControllerCharts::tidalVolumeChange_data()
{
    QTest::addColumn<float>("newVt");
    QTest::addColumn<float>("gain");
    // Above 1.1 x 500: G x sqrt(500 / 600) = 0.02 x 0.9128709.
    QTest::newRow("500 to 600") << 600.0f << 0.018257419f;
    QTest::newRow("500 to 540") << 540.0f << 0.02f;
    QTest::newRow("500 to 400") << 400.0f << 0.02f;
}

void TestControllerCharts::tidalVolumeChange()
{
    QFETCH(float, newVt);
    QFETCH(float, gain);
    PressureAdaptation a;
    a.start(500.0f, 5.0f);
    a.updateTarget(500.0f, 40.0f, 5);
    a.updateTarget(newVt, 40.0f, 5);
    QVERIFY2(qAbs(a.gain - gain) < 1e-8f, qPrintable(QString::number(a.gain, 'g', 9)));
    QCOMPARE(a.setVolume, newVt);
}

void TestControllerCharts::targetLimitedBySetLimit()
{
    PressureAdaptation a;
    a.start(500.0f, 10.0f);
    a.gain = 0.05f; // 25 mbar wanted
    a.updateTarget(500.0f, 30.0f, 5);
    QCOMPARE(a.target, 20.0f);
    QCOMPARE(a.inspiratoryPressure, 30.0f);
}

void TestControllerCharts::settle()
{
    PressureAdaptation a;
    a.start(500.0f, 5.0f);
    a.updateTarget(500.0f, 40.0f, 5); // first update: change < 1
    QCOMPARE(a.changeEvent, 1);
    QCOMPARE(a.settle.output, 1);
    a.updateTarget(500.0f, 40.0f, 5);
    QCOMPARE(a.settle.output, 2);
    // Phase kind 0 returns to settling.
    a.settle.tick(0, false);
    QCOMPARE(a.settle.output, 1);
    // 60 s in settling end it while breaths run.
    for (uint32_t i = 0; i < AdaptationSettleChart::SettleRuns - 1; ++i)
        a.settle.tick(5, false);
    QCOMPARE(a.settle.output, 1);
    a.settle.tick(5, false);
    QCOMPARE(a.settle.output, 2);
}

void TestControllerCharts::flowTrend()
{
    FlowTrendChart t;
    t.step(0.0f, false, 0, 10.0f, 7, 7, 7);
    QCOMPARE(t.output, 1);
    t.step(1.6f, false, 0, 10.0f, 7, 7, 7);
    QCOMPARE(t.output, 2);
    t.step(0.0f, true, 0, 10.0f, 7, 7, 7);
    QCOMPARE(t.output, 2);
    t.step(-0.7f, true, 0, 2.0f, 7, 7, 7);
    QCOMPARE(t.output, 1);
    t.step(0.7f, false, 1, 10.0f, 7, 7, 7);
    QCOMPARE(t.output, 2);
    t.step(0.0f, true, 0, 10.0f, 7, 3, 7);
    QCOMPARE(t.output, 0);
    QCOMPARE(int(t.invalid), 1);
    t.step(0.0f, true, 0, 10.0f, 7, 4, 4);
    QCOMPARE(t.output, 1);
    QCOMPARE(int(t.invalid), 0);

    PeakHold h;
    h.update(10.0f, 7);
    h.update(30.0f, 5);
    h.update(20.0f, 6);
    QCOMPARE(h.value, 20.0f);
}

void TestControllerCharts::delayedCondition()
{
    DelayedConditionChart c{};
    for (int i = 0; i < 6001; ++i)
        c.step(1, 0);
    QCOMPARE(int(c.state), int(DelayedConditionChart::Pending));
    QCOMPARE(int(c.flag), 0);
    c.step(1, 0);
    QCOMPARE(int(c.flag), 1);
    // Undetermined: held for 4000 runs.
    for (int i = 0; i < 3999; ++i)
        c.step(2, 0);
    QCOMPARE(int(c.flag), 1);
    c.step(2, 0);
    QCOMPARE(int(c.flag), 0);
}

void TestControllerCharts::delayedConditionModes()
{
    DelayedConditionChart c{};
    c.step(1, 4);
    QCOMPARE(int(c.flag), 1);
    c.step(0, 4);
    QCOMPARE(int(c.flag), 0);
    // In mode 2 an undetermined condition keeps the flag until it is false.
    c.step(1, 4);
    for (int i = 0; i < 10000; ++i)
        c.step(2, 2);
    QCOMPARE(int(c.flag), 1);
    c.step(0, 2);
    QCOMPARE(int(c.flag), 0);
    // Pending drops back on a false condition.
    c.step(1, 0);
    c.step(0, 0);
    QCOMPARE(int(c.state), int(DelayedConditionChart::Off));
}

void TestControllerCharts::countingConfirm()
{
    for (int mode : {0, 4}) {
        CountingConfirmChart c{};
        int calls = 0;
        while (c.state != CountingConfirmChart::Active && calls < 100) {
            const bool on = calls % 2 == 0;
            c.step(on, on, 1, mode, 3, 10);
            ++calls;
        }
        QCOMPARE(int(c.state), int(CountingConfirmChart::Active));
        QVERIFY(c.count > 3);
        if (mode == 4) {
            c.step(false, false, 1, mode, 3, 10);
            QCOMPARE(int(c.flag), 1);
            continue;
        }
        // The delay must pass on runs without event; then A raises F.
        for (int i = 0; i < 9; ++i)
            c.step(false, false, -1, mode, 3, 10);
        QCOMPARE(int(c.y), 3);
        c.step(false, false, -1, mode, 3, 10);
        QCOMPARE(int(c.y), 2);
        QCOMPARE(int(c.flag), 0);
        c.step(true, true, -1, mode, 3, 10);
        QCOMPARE(int(c.flag), 1);
        // Event 0 ends it.
        c.step(true, true, 0, mode, 3, 10);
        QCOMPARE(int(c.flag), 0);
        QCOMPARE(int(c.state), int(CountingConfirmChart::Idle));
    }
}

QTEST_APPLESS_MAIN(TestControllerCharts)
#include "tst_controllercharts.moc"
