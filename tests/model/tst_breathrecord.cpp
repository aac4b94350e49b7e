// Breath-record blocks and the breath monitoring stage.

#include "tests/model/modelfixture.h"

#include <QtTest>

namespace {

constexpr float RunMinutes = 0.000041666666f;

// Drives the blocks run by run from time 10000 on.
struct BlockDriver
{
    BreathRecordBlocks b{};
    uint32_t time = 10000;
    // Applies to both the total and the oxygen signal; a test lowers it to produce bad segments.
    uint8_t state = 7;

    BreathRunIncrement inc(float volume, float oxygen = 0.0f) const
    {
        BreathRunIncrement r{};
        r.runTime = time;
        r.totalVolume = volume;
        r.oxygenVolume = oxygen;
        r.totalState = state;
        r.oxygenState = state;
        return r;
    }
    // Has to come before the first run. It uses time 10000 without advancing it, so its volume
    // counts as one extra run in the expected sums.
    void start(float volume = 0.25f) { b.start(inc(volume)); }
    void run(int32_t breathState, float volume = 0.25f, int runs = 1, float oxygen = 0.0f)
    {
        for (int i = 0; i < runs; ++i) {
            ++time;
            // The values to publish if an apnoea is recognised in this run: the current time and
            // state with no volume.
            BreathRunIncrement apnoea = inc(0.0f);
            b.step(inc(volume, oxygen), breathState, apnoea);
        }
    }
};

} // namespace

class TestBreathRecord : public QObject
{
    Q_OBJECT

private slots:
    void abandonedEffortLeavesNoTrace();
    void segmentPublishedAtNextBreathStart();
    void detectedEffortMergesTentative();
    void longBreathIsCut();
    void apnoeaPublishesOpenSegment();
    void firstSegmentBecomesBlock();
    void windowStates();

    void effortDetection();
    void effortChartIdleOnPhaseZero();
    void endExpiratoryPressure();
    void minuteVolumeAndOxygenFraction();
    void recordResetWhenVentilationStops();
    void triggerRecordAndApnoea_data();
    void triggerRecordAndApnoea();
    void phaseChart();
    void chainFollowsVentilation();
};

void TestBreathRecord::abandonedEffortLeavesNoTrace()
{
    BlockDriver d;
    d.start();
    d.run(1, 0.25f, 100);
    d.run(3, 1.0f, 50); // effort that comes to nothing
    d.run(1, 0.25f, 100);
    // Waiting runs collect in an open segment; nothing is published before a breath begins.
    QCOMPARE(d.b.publishCounter, 0u);
    d.run(5, 0.25f);
    QCOMPARE(d.b.publishCounter, 1u);
    QCOMPARE(d.b.published.start, 10000u);
    // The segment ends at the time of the run that starts the breath, but the volume of that run
    // belongs to the next one.
    QCOMPARE(d.b.published.end, d.time);
    // Start run, 100 + 100 waiting runs; nothing of the effort.
    QCOMPARE(d.b.published.totalVolume, 0.25f * 201.0f);
}

void TestBreathRecord::segmentPublishedAtNextBreathStart()
{
    BlockDriver d;
    d.start();
    d.run(1, 0.25f, 10);
    d.run(5, 0.25f); // breath 1 starts: the waiting runs are published
    QCOMPARE(d.b.publishCounter, 1u);
    const uint32_t breath1 = d.time;
    // With the starting run this makes 400 runs of inspiration.
    d.run(5, 0.25f, 399);
    d.run(1, 0.0f, 800); // breath end: nothing published yet
    QCOMPARE(d.b.publishCounter, 1u);
    d.run(5, 0.25f); // breath 2 starts
    QCOMPARE(d.b.publishCounter, 2u);
    // A segment begins exactly where the one before ended, so the record has no gaps or overlaps.
    QCOMPARE(d.b.published.start, breath1);
    QCOMPARE(d.b.published.end, d.time);
    // The breath's 400 runs; expiration adds no volume once the breath ended.
    QCOMPARE(d.b.published.totalVolume, 0.25f * 400.0f);
}

void TestBreathRecord::detectedEffortMergesTentative()
{
    BlockDriver d;
    d.start();
    d.run(1, 0.25f, 10);
    // Breath state 3 is an effort not yet confirmed; its volume is kept apart from the waiting
    // segment until it is either detected or dropped.
    d.run(3, 0.5f);
    const uint32_t effortStart = d.time;
    d.run(3, 0.5f, 19);
    d.run(4, 0.25f); // detected
    QCOMPARE(d.b.publishCounter, 1u);
    // The border is moved back to the first run of the effort and not set at the run of detection.
    QCOMPARE(d.b.published.end, effortStart);
    QCOMPARE(d.b.published.totalVolume, 0.25f * 11.0f);
    QCOMPARE(d.b.open.start, effortStart);
    // Twenty tentative runs of 0.5 and the detecting run of 0.25 give 10.25, so confirming the
    // effort loses no volume.
    QCOMPARE(d.b.open.totalVolume, 0.5f * 20.0f + 0.25f);
    QCOMPARE(int(d.b.segmentTop), 2);
    QCOMPARE(int(d.b.segmentSub), 1);
}

void TestBreathRecord::longBreathIsCut()
{
    BlockDriver d;
    d.start();
    d.run(5, 0.25f);
    const uint32_t breathStart = d.time;
    QCOMPARE(d.b.publishCounter, 1u);
    // 4000 runs of 2.5 ms are 10 s, the length at which an open segment is closed even though the
    // breath goes on.
    d.run(5, 0.25f, 4000);
    QCOMPARE(d.b.publishCounter, 2u);
    QCOMPARE(d.b.published.start, breathStart);
    QCOMPARE(d.b.published.end, breathStart + 4000);
    d.run(5, 0.25f, 4000);
    QCOMPARE(d.b.publishCounter, 3u);
    QCOMPARE(d.b.published.end, breathStart + 8000);
    d.run(5, 0.25f, 2000); // 25 s in all
    d.run(1, 0.0f, 100);
    // The end of inspiration publishes nothing; the rest of the breath waits for the next start,
    // as after a short one.
    QCOMPARE(d.b.publishCounter, 3u);
    d.run(5, 0.25f);
    QCOMPARE(d.b.publishCounter, 4u);
    QCOMPARE(d.b.published.start, breathStart + 8000);
    // The cut run itself opened the last segment.
    QCOMPARE(d.b.published.totalVolume, 0.25f * 2001.0f);
}

void TestBreathRecord::apnoeaPublishesOpenSegment()
{
    BlockDriver d;
    d.start();
    // One run short of 10000, which is 25 s without a breath.
    d.run(1, 0.25f, 9999);
    QCOMPARE(d.b.publishCounter, 0u);
    d.run(1, 0.25f);
    QCOMPARE(d.b.publishCounter, 1u);
    // The apnoea entry has no length and no volume: it is the zero increment of this run, not the
    // volume collected while waiting.
    QCOMPARE(d.b.published.start, d.time);
    QCOMPARE(d.b.published.end, d.time);
    QCOMPARE(d.b.published.totalVolume, 0.0f);
    // Disarmed: no further publication until the next breath.
    d.run(1, 0.25f, 20000);
    QCOMPARE(d.b.publishCounter, 1u);
}

void TestBreathRecord::firstSegmentBecomesBlock()
{
    BlockDriver d;
    d.start();
    QCOMPARE(d.b.blockCounter, 0u);
    d.run(1, 0.25f, 10);
    d.run(5, 0.25f);
    QCOMPARE(d.b.blockCounter, 1u);
    // Blocks are built from published segments. The first one closes a block at once, and later
    // segments are gathered until the block is long enough.
    QCOMPARE(d.b.publishedBlock.end, d.time);
    QCOMPARE(d.b.publishedBlock.totalVolume, 0.25f * 11.0f);
    // It carries the cleared block's states, so no window counts it.
    QCOMPARE(int(d.b.publishedBlock.totalState), 1);
    QCOMPARE(d.b.window.states, 0x0101u);
    // The next segment, within 3 s of the block restart, stays open.
    d.run(5, 0.25f, 399);
    d.run(1, 0.0f, 200);
    d.run(5, 0.25f);
    QCOMPARE(d.b.publishCounter, 2u);
    QCOMPARE(d.b.blockCounter, 1u);
}

void TestBreathRecord::windowStates()
{
    BlockDriver d;
    d.start();
    // 3 s breaths: 400 runs of inspiration, 800 of expiration.
    int cycles = 0;
    uint32_t firstBreath = 0;
    while (cycles < 40) {
        d.run(5, 0.25f);
        if (!firstBreath)
            firstBreath = d.time;
        d.run(5, 0.25f, 399);
        d.run(1, 0.0f, 800);
        ++cycles;
        // Two states are packed into this word, one in each of the lower two bytes.
        const uint32_t states = d.b.window.states;
        // The window is taken at each breath start, every 1200 runs: good
        // blocks first reach back more than 25 s at the tenth.
        if (cycles > 1 && cycles < 10)
            QCOMPARE(states & 0xFFu, 5u);
        // The tenth breath begins 9 * 1200 = 10800 runs after the first, which is 27 s; the ninth
        // begins after 24 s, still too short for state 7.
        if (cycles >= 10)
            QCOMPARE(states & 0xFFu, 7u);
    }
    QCOMPARE(d.b.window.states & 0xFFu, 7u);
    QCOMPARE((d.b.window.states >> 8) & 0xFFu, 7u);
    // The window may reach past its 25 s by one block, since blocks are taken whole.
    QVERIFY(d.time - d.b.window.oldestStart <= 10000 + 1200);
    // A bad block ends the walk and limits the window to 5 again.
    d.state = 4;
    d.run(5, 0.25f);
    d.run(5, 0.25f, 399);
    d.run(1, 0.0f, 800);
    d.state = 7;
    for (int i = 0; i < 3; ++i) {
        d.run(5, 0.25f);
        d.run(5, 0.25f, 399);
        d.run(1, 0.0f, 800);
    }
    QCOMPARE(d.b.window.states & 0xFFu, 5u);
}

void TestBreathRecord::effortDetection()
{
    // Steady 6 l/min over baseline in expiration, reference volume 500 ml.
    EffortChart c{};
    c.step(1, 0.0f, 500.0f); // enters idle
    QCOMPARE(c.breathState, 0);
    c.step(1, 0.0f, 500.0f);
    QCOMPARE(c.breathState, 1);
    int run = 0;
    int risingAt = -1;
    while (c.breathState != 4 && run < 1000) {
        // Only calls from here on are counted, after the two that led from entry through idle to
        // waiting.
        c.step(1, 6.0f, 500.0f);
        ++run;
        if (c.breathState == 3 && risingAt < 0)
            risingAt = run;
    }
    // Flow above the baseline is taken as a rising effort from its very first run.
    QCOMPARE(risingAt, 1);
    // 0.1 l at 6 l/min takes 400 runs.
    QVERIFY2(run >= 400 && run <= 402, qPrintable(QString::number(run)));
    QVERIFY(c.effortVolume > 0.1f);

    // Without a reference volume the 20 runs decide.
    EffortChart z{};
    z.step(1, 0.0f, 0.0f);
    z.step(1, 0.0f, 0.0f);
    run = 0;
    while (z.breathState != 4 && run < 1000) {
        z.step(1, 6.0f, 0.0f);
        ++run;
    }
    // The effort has to last more than 20 runs, so detection comes in the 21st and does not wait
    // for a volume.
    QCOMPARE(run, 21);

    // The effort decays: state 2, then waiting after 20 runs under 3.
    z.step(1, 4.0f, 0.0f);
    QCOMPARE(z.breathState, 2);
    for (int i = 0; i < 19; ++i)
        z.step(1, 1.0f, 0.0f);
    QCOMPARE(z.breathState, 2);
    z.step(1, 1.0f, 0.0f);
    QCOMPARE(z.breathState, 1);
}

void TestBreathRecord::effortChartIdleOnPhaseZero()
{
    EffortChart c{};
    c.step(1, 0.0f, 0.0f);
    c.step(1, 0.0f, 0.0f);
    c.step(5, 0.0f, 0.0f);
    QCOMPARE(c.breathState, 5);
    QCOMPARE(int(c.breathInProgress), 1);
    // Phase 0 ends any breath at once, without the decay or hold used otherwise.
    c.step(0, 0.0f, 0.0f);
    QCOMPARE(c.breathState, 0);
    QCOMPARE(int(c.state), int(EffortChart::Idle));
    // Back from inspiration the mandatory state holds while the flow is high,
    // 200 runs at most.
    c.step(1, 0.0f, 0.0f);
    c.step(5, 10.0f, 0.0f);
    // 199 runs keep state 5, and the 200th, checked after the loop, returns to waiting despite the
    // high flow.
    for (int i = 0; i < 199; ++i) {
        c.step(1, 10.0f, 0.0f);
        QCOMPARE(c.breathState, 5);
    }
    c.step(1, 10.0f, 0.0f);
    QCOMPARE(c.breathState, 1);
}

namespace {

// Steps only the monitoring stage. Phase, flows and the active flag, which other stages would
// deliver, are written straight into the model.
struct MonitorRig
{
    ModelFixture f;
    // Refers into the fixture above, which therefore has to be declared and constructed first.
    VentilationModel &m = f.model();

    MonitorRig()
    {
        // Without this flag the stage puts out its reset record and ignores the signals.
        m.ventParameters.recordActive = 1;
        PatientSignals &p = m.patientSignals.record;
        p.totalFlowState = 7;
        p.oxygenFlowState = 7;
        p.airwayPressureState = 7;
        p.airwayPressure = 5.0f;
    }
    void run(int32_t phase, float flow, float oxygen, int runs)
    {
        for (int i = 0; i < runs; ++i) {
            m.ventController.outputs.ventilationPhase = phase;
            m.patientSignals.record.totalFlow = flow;
            m.patientSignals.record.oxygenFlow = oxygen;
            breathMonitorStep(m);
        }
    }
    // 3 s breaths: 400 runs of inspiration at the flow, 800 of expiration.
    void breaths(int count, float flow, float oxygen)
    {
        for (int i = 0; i < count; ++i) {
            run(5, flow, oxygen, 400);
            run(1, 0.0f, 0.0f, 800);
        }
    }
    // Returns the live record, so a reference kept by a test shows the values of later runs as
    // well.
    const BreathRecord &record() const { return m.breathMonitor.record; }
};

} // namespace

void TestBreathRecord::endExpiratoryPressure()
{
    MonitorRig r;
    r.run(1, 0.0f, 0.0f, 100);
    r.m.patientSignals.record.airwayPressure = 8.0f;
    // Long enough for the measured value to settle at the new pressure of 8 and forget the earlier
    // 5.
    r.run(1, 0.0f, 0.0f, 400);
    // The first run of inspiration takes over the pressure measured until then, and the age counts
    // from here.
    r.run(5, 0.0f, 0.0f, 1);
    QVERIFY(qAbs(r.record().endExpiratoryPressure - 8.0f) < 0.01f);
    QCOMPARE(r.record().endExpiratoryPressureState, 7);
    // Twenty seconds without an inspiration.
    r.run(1, 0.0f, 0.0f, 7999);
    QCOMPARE(r.record().endExpiratoryPressureState, 7);
    // The 8000th run since that inspiration, 20 s at 2.5 ms, makes the value stale.
    r.run(1, 0.0f, 0.0f, 1);
    QCOMPARE(r.record().endExpiratoryPressureState, 1);
}

void TestBreathRecord::minuteVolumeAndOxygenFraction()
{
    MonitorRig r;
    r.run(1, 0.0f, 0.0f, 10);
    // One second at 12 l/min gives 0.2 l and a breath lasts 3 s, so the expected result is 0.2 *
    // 20 = 4 l/min. The oxygen share is 6 / 12.
    r.breaths(6, 12.0f, 6.0f);
    // 0.2 l a breath, 20 breaths a minute.
    const BreathRecord &b = r.record();
    QVERIFY2(qAbs(b.minuteVolume - 4.0f) < 0.2f, qPrintable(QString::number(b.minuteVolume)));
    QVERIFY2(qAbs(b.oxygenFraction - 0.5f) < 0.01f, qPrintable(QString::number(b.oxygenFraction)));
    QCOMPARE(b.minuteVolumeState, 5); // good blocks do not reach back 25 s yet
    // The eleventh breath begins 30 s after the first, enough for the 25 s that state 7 requires.
    r.breaths(5, 12.0f, 6.0f);
    QCOMPARE(b.minuteVolumeState, 7);
    QCOMPARE(b.oxygenFractionState, 7);
    // Inspired-volume words: 400 runs of 12 l/min.
    QVERIFY(qAbs(b.inspired.mandatoryVolume - 200.0f) < 0.5f);
    QCOMPARE(b.inspired.mandatoryState, 7);

    // Oxygen below air reads 0.21, above the total volume 1.0.
    r.breaths(12, 12.0f, 0.0f);
    QVERIFY(qAbs(b.oxygenFraction - 0.21f) < 1e-4f);
    r.breaths(12, 12.0f, 30.0f);
    QVERIFY(qAbs(b.oxygenFraction - 1.0f) < 1e-4f);
}

void TestBreathRecord::recordResetWhenVentilationStops()
{
    MonitorRig r;
    r.run(1, 0.0f, 0.0f, 10);
    r.breaths(4, 12.0f, 6.0f);
    QVERIFY(r.record().minuteVolume > 0.0f);
    r.m.ventParameters.recordActive = 0;
    // The flow continues, but one run with the flag cleared is enough to reset the whole record.
    r.run(1, 12.0f, 6.0f, 1);
    const BreathRecord &b = r.record();
    QCOMPARE(b.minuteVolume, 0.0f);
    QCOMPARE(b.oxygenFraction, 0.21f);
    QCOMPARE(b.minuteVolumeState, 1);
    QCOMPARE(b.oxygenFractionState, 1);
    QCOMPARE(b.breathState, 0);
    // The counter returns to its start value, the point from which the next recording counts.
    QCOMPARE(r.m.breathMonitor.monitoringCounter, 10000u);
    // The inspired-volume words take the disabled values, ages 20.
    QCOMPARE(b.inspired.mandatoryVolume, 0.0f);
    QCOMPARE(b.inspired.mandatoryState, 1);
    QCOMPARE(b.inspired.mandatoryAge, 20.0f);
    QCOMPARE(b.inspired.supportAge, 20.0f);
}

void TestBreathRecord::triggerRecordAndApnoea_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("breathState");
    QTest::addColumn<int>("recordBefore");
    QTest::addColumn<int>("recordAfter");
    QTest::addColumn<bool>("resetsApnoea");
    QTest::newRow("spontaneous effort") << 1 << 4 << 0 << 3 << true;
    QTest::newRow("support breath") << 3 << 5 << 3 << 3 << true;
    // A breath the machine answers in phase 4 is recorded as type 4 and, unlike the spontaneous
    // type 3, does not reset the apnoea timer.
    QTest::newRow("triggered inspiration") << 4 << 4 << 3 << 4 << false;
    QTest::newRow("mandatory") << 5 << 5 << 0 << 5 << true;
    QTest::newRow("waiting ends the breath") << 1 << 1 << 5 << 0 << false;
    // An unconfirmed effort changes neither the record nor the timer.
    QTest::newRow("rising effort") << 1 << 3 << 0 << 0 << false;
}

void TestBreathRecord::triggerRecordAndApnoea()
{
    QFETCH(int, phase);
    QFETCH(int, breathState);
    QFETCH(int, recordBefore);
    TriggerRecord t{recordBefore};
    // The update has to come first, because the apnoea decision reads the breath type it has just
    // set.
    triggerRecordUpdate(t, breathState, phase);
    QTEST(t.breathType, "recordAfter");
    QTEST(breathResetsApnoea(t, breathState), "resetsApnoea");
}

void TestBreathRecord::phaseChart()
{
    MonitorRig r;
    r.run(1, 0.0f, 0.0f, 5);
    QCOMPARE(r.record().phaseState, 1);
    r.run(5, 10.0f, 0.0f, 1);
    QCOMPARE(r.record().phaseState, 3);
    // Zero flow for 300 runs ends the breath, so the next phase is entered from expiration.
    r.run(1, 0.0f, 0.0f, 300);
    QCOMPARE(r.record().phaseState, 1);
    r.run(4, 10.0f, 0.0f, 1);
    QCOMPARE(r.record().phaseState, 2);
    r.run(1, 0.0f, 0.0f, 300);
    // A spontaneous breath that the controller reports as such.
    r.m.ventController.trigger.breathType = BreathType::SpontaneousBreath;
    r.run(1, 30.0f, 0.0f, 30);
    QCOMPARE(r.record().breathState, 4);
    QCOMPARE(r.record().phaseState, 2);
}

// Unlike the rig above, nothing sets the active flag by hand: it has to arise from the ventilation
// state and travel through the stages of step2 to the monitor.
void TestBreathRecord::chainFollowsVentilation()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.handover.bufferA.ventilationMode = 7;
    m.fromSupervision.onState = ModelOnState::Ventilation;
    // Several steps, since a change may need more than one to pass from stage to stage.
    for (int i = 0; i < 8; ++i)
        m.step2();
    QCOMPARE(int(m.ventParameters.recordActive), 1);
    QCOMPARE(int(m.ventParameters.kind), 4);
    QCOMPARE(int(m.patientSignals.recordActive), 1);
    QCOMPARE(int(m.breathMonitor.active), 1);
    // The counter only leaves 10000 while recording runs, so this shows that the last stage was
    // really stepped.
    QVERIFY(m.breathMonitor.monitoringCounter > 10000u);

    m.fromSupervision.onState = ModelOnState::Standby;
    for (int i = 0; i < 8; ++i)
        m.step2();
    QCOMPARE(int(m.ventParameters.recordActive), 0);
    // Standby takes back the whole chain: the kind becomes 255, the signal and record states fall
    // to 1 and the counter returns to its start.
    QCOMPARE(int(m.ventParameters.kind), 255);
    QCOMPARE(m.patientSignals.record.totalFlowState, 1);
    QCOMPARE(m.breathMonitor.record.minuteVolumeState, 1);
    QCOMPARE(m.breathMonitor.monitoringCounter, 10000u);
}

QTEST_APPLESS_MAIN(TestBreathRecord)
#include "tst_breathrecord.moc"
