// Device monitors of the status words: hose consistency, frame flags and
// blower pressure.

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

QTEST_GUILESS_MAIN(TestStatusMonitors)
#include "tst_statusmonitors.moc"
