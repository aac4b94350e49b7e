// The 0.25 ms task: speed, current zeroing, supply filters, drive loop and
// the breathing-circuit and lung model.

#include "tests/model/modelfixture.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Drives the fast task alone: each test builds a fresh fixture, writes raw values to m.inputs and
// settings to m.toFast, and calls step0 directly through stepFast, without the scheduler. Results
// are read from m.fast, the task's own state, and from m.fastOut and m.outputs, which it hands on.
// One call is one tick of 0.25 ms, and part of the work is done only in every tenth tick, at 11,
// 21 and so on. Tick counts in the tests are therefore chosen to land just before, on or after
// such a section.
class TestFastTask : public QObject
{
    Q_OBJECT

private slots:
    void blowerSpeed_data();
    void blowerSpeed();
    void zeroing_data();
    void zeroing();
    void limitedCurrentReportsState4();
    void mainsFilterRisesQuickly();
    void closedLoopLimitsCommand();
    void openLoopAndOutputEnable();
    void stallWatch();
    void lungSlewLimits();
    void lungAtRestStaysZero();
    void lungTimeConstantAndVolume_data();
    void lungTimeConstantAndVolume();
    void filtersHaveUnitGain();
    void nanNeverEntersFilters();

private:
    static void stepFast(VentilationModel &m, int n)
    {
        for (int i = 0; i < n; ++i)
            m.step0();
    }
};

void TestFastTask::blowerSpeed_data()
{
    QTest::addColumn<uint>("running");
    QTest::addColumn<uint>("period");
    QTest::addColumn<float>("speed");
    QTest::addColumn<int>("state");
    QTest::newRow("defaults: stopped") << 0xFFFFFFFFu << 0u << 0.0f << 7;
    // The speeds fit 5.04e9 / (6 x period): 1400000 gives 600, 9000000 gives 93.3, expected as the
    // whole number 93, and 10000 gives 84000, which is cut to 65000 and reported with state 4.
    QTest::newRow("six periods of 1400000") << 1000u << 1400000u << 600.0f << 7;
    QTest::newRow("one long period") << 1000u << 9000000u << 93.0f << 7;
    QTest::newRow("too fast: limited") << 1000u << 10000u << 65000.0f << 4;
    QTest::newRow("zero periods: limited, no division") << 1000u << 0u << 65000.0f << 4;
}

void TestFastTask::blowerSpeed()
{
    QFETCH(uint, running);
    QFETCH(uint, period);
    QFETCH(float, speed);
    QFETCH(int, state);
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.tachoRunning = running;
    for (uint32_t &p : m.inputs.tachoPeriods)
        p = period;
    stepFast(m, 21); // entry, start, and two 2.5 ms sections
    QCOMPARE(m.fast.blowerSpeed, speed);
    QCOMPARE(m.fastOut.blowerSpeed, speed);
    QCOMPARE(m.fastOut.blowerSpeedState, state);

    // Stopping the tachometer stops the chart at once.
    m.inputs.tachoRunning = 8400001;
    // Tick 22 lies between two 2.5 ms sections, so the zero must come from the part that runs in
    // every tick.
    stepFast(m, 1);
    QCOMPARE(m.fast.blowerSpeed, 0.0f);
}

void TestFastTask::zeroing_data()
{
    QTest::addColumn<float>("sample");
    QTest::addColumn<int>("releaseAfter"); // ticks; 0 = hold the request
    QTest::addColumn<float>("offset");
    QTest::addColumn<int>("state");
    QTest::newRow("0.1 over 2000 samples") << 0.1f << 0 << 0.1f << 7;
    // A mean that is too large is still stored as the offset; only the state tells that the
    // zeroing did not succeed. The limit lies between 0.15, which passes below, and 0.25.
    QTest::newRow("0.25 too large") << 0.25f << 0 << 0.25f << 1;
    QTest::newRow("-0.25 too large") << -0.25f << 0 << -0.25f << 1;
    QTest::newRow("released early: mean so far") << 0.15f << 200 << 0.15f << 7;
}

void TestFastTask::zeroing()
{
    QFETCH(float, sample);
    QFETCH(int, releaseAfter);
    QFETCH(float, offset);
    QFETCH(int, state);
    ModelFixture f;
    VentilationModel &m = f.model();
    stepFast(m, 10);
    QCOMPARE(m.fast.zeroState, 2); // never zeroed
    m.inputs.motorCurrentRaw = sample;
    m.toFast.zeroingRequest = 1;
    stepFast(m, 1); // tick 11: the request is sampled
    QCOMPARE(m.fast.zeroState, 3);
    if (releaseAfter) {
        // Together with tick 11 the request has now been held for 200 ticks, up to tick 210. Tick
        // 211 is the next section, so the release is seen there and the mean is formed from the
        // samples taken so far.
        stepFast(m, releaseAfter - 1);
        m.toFast.zeroingRequest = 0;
        stepFast(m, 10); // sampled at the next 2.5 ms section
        QCOMPARE(m.fast.zeroState, state);
        QCOMPARE(m.fast.currentOffset, offset);
        return;
    }
    // This reaches tick 2009, just short of the 2000 samples that a full zeroing needs; the two
    // ticks after it complete them.
    stepFast(m, 1998);
    QCOMPARE(m.fast.zeroState, 3);
    stepFast(m, 2);
    QCOMPARE(m.fast.zeroState, state);
    // Adding up 2000 floats leaves a small rounding error, hence the tolerance.
    QVERIFY(std::fabs(m.fast.currentOffset - offset) < 1e-5f);
    // The zeroed channel reads about 0 for the same input.
    stepFast(m, 400);
    QVERIFY(std::fabs(m.fastOut.motorCurrent) < 1e-4f);
}

void TestFastTask::limitedCurrentReportsState4()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.toFast.zeroingRequest = 1;
    // Tick 11 plus 2000 samples fit into 2100 ticks, so the zeroing is finished before the current
    // is raised.
    stepFast(m, 2100);
    QCOMPARE(m.fast.zeroState, 7);
    m.inputs.motorCurrentRaw = 9.0f;
    stepFast(m, 10);
    // The limit shows only in the reported state. The stored one keeps 7, so the result of the
    // zeroing outlasts an excessive current.
    QCOMPARE(m.fastOut.zeroState, 4);
    QCOMPARE(m.fast.zeroState, 7);
}

void TestFastTask::mainsFilterRisesQuickly()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    // Stays -1 if the level is never reached, which the check below rejects too.
    int crossed = -1;
    for (int t = 1; t <= 40 && crossed < 0; ++t) {
        m.step0();
        if (m.fastOut.mainsSenseFiltered > 0.9f)
            crossed = t;
    }
    QVERIFY2(crossed > 0 && crossed < 40, "mains must read present by the first 10 ms run");
    // 20000 ticks are 5 s, long enough for the filter to settle on the default input of 2.0.
    stepFast(m, 20000);
    QVERIFY(std::fabs(m.fastOut.mainsSenseFiltered - 2.0f) < 1e-3f);
}

void TestFastTask::closedLoopLimitsCommand()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.motorVoltageRaw = 50.0f;
    m.inputs.busVoltageRaw = 60.0f;
    m.toFast.driveMode = 2;
    // The bus could supply 60, so a result of 50 shows a limit on the command itself and not one
    // set by the supply. The motor voltage equals the limited command, which leaves no deviation
    // to correct.
    m.toFast.driveVoltageCommand = 60.0f;
    stepFast(m, 50);
    const float ratio60 = m.fast.ratio;
    QCOMPARE(ratio60, 50.0f / 60.0f);
    QCOMPARE(m.fast.driveVoltage, 50.0f);

    ModelFixture g;
    g.model().inputs.motorVoltageRaw = 50.0f;
    g.model().inputs.busVoltageRaw = 60.0f;
    g.model().toFast.driveMode = 2;
    g.model().toFast.driveVoltageCommand = 50.0f;
    stepFast(g.model(), 50);
    // A command of 50 has to end at the same ratio, 50 / 60, as the command of 60 that was
    // limited.
    QCOMPARE(g.model().fast.ratio, ratio60);
}

void TestFastTask::openLoopAndOutputEnable()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.busVoltageRaw = 40.0f;
    m.toFast.driveMode = 1;
    m.toFast.openLoopRatio = 0.5f;
    stepFast(m, 10);
    // The drive voltage is ratio times bus voltage, 0.5 x 40, and is computed even while the
    // output is disabled. The enable gates only driveRatioOut.
    QCOMPARE(m.fast.driveVoltage, 20.0f);
    QCOMPARE(m.outputs.driveRatioOut, 0.0f); // output not enabled
    m.toFast.driveOutputEnable = 1;
    stepFast(m, 10); // sampled in the next 2.5 ms section
    QCOMPARE(m.outputs.driveRatioOut, 0.5f);
    m.toFast.driveOutputEnable = 0;
    stepFast(m, 10);
    QCOMPARE(m.outputs.driveRatioOut, 0.0f);
    m.toFast.driveMode = 7; // off
    stepFast(m, 1);
    QCOMPARE(m.fast.ratio, 0.0f);
    QCOMPARE(m.fast.driveVoltage, 0.0f);
}

void TestFastTask::stallWatch()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.busVoltageRaw = 24.0f;
    m.inputs.motorVoltageRaw = 10.0f; // command 0: a deviation of 10 from the start
    m.toFast.driveMode = 3;
    // The deviation must last 400 ticks, that is 100 ms, before the stall is set. Clearing it
    // takes the same time, so both edges are tested one tick early and then on time.
    stepFast(m, 399);
    QCOMPARE(int(m.fast.driveStall), 0);
    stepFast(m, 1);
    QCOMPARE(int(m.fast.driveStall), 1);
    QCOMPARE(m.fastOut.driveErrorWord, 1u << 18);
    m.inputs.motorVoltageRaw = 0.0f;
    stepFast(m, 399);
    QCOMPARE(int(m.fast.driveStall), 1);
    stepFast(m, 1);
    QCOMPARE(int(m.fast.driveStall), 0);
    QCOMPARE(m.fastOut.driveErrorWord, 0u);
}

void TestFastTask::lungSlewLimits()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.toFast.lungModelEnable = 1;
    m.toFast.elastance = 1.0f / 50.0f;
    m.toFast.blowerCommand = 20.0f;
    stepFast(m, 100);
    // The command rises by 0.015 per tick, so 100 ticks give 1.5 and reaching 20 takes 1334 ticks,
    // fewer than the 1400 run by the next step.
    QVERIFY(std::fabs(m.fast.limitedCommand - 1.5f) < 1e-4f);
    stepFast(m, 1300);
    QCOMPARE(m.fast.limitedCommand, 20.0f);
    m.toFast.blowerCommand = 0.0f;
    stepFast(m, 100);
    // The fall is three times as fast as the rise: 0.045 per tick takes 4.5 off 20 in 100 ticks.
    QVERIFY(std::fabs(m.fast.limitedCommand - 15.5f) < 1e-3f);
    // The ceiling bounds the command.
    m.toFast.blowerCommand = 100.0f;
    // At 0.015 per tick the way from 15.5 to 100 takes about 5630 ticks, so without the ceiling
    // the command would have arrived at 100 by now.
    stepFast(m, 8000);
    QCOMPARE(m.fast.limitedCommand, 60.0f);
}

void TestFastTask::lungAtRestStaysZero()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.toFast.lungModelEnable = 1;
    m.toFast.elastance = 1.0f / 60.0f;
    stepFast(m, 4000);
    const FastTaskState &s = m.fast;
    for (float v : {s.circuitPressure, s.limitedCommand, s.blowerPressure, s.lungPressure, s.mouthPressure,
                    s.pilotPressure, s.sensedPressure, s.lungOut[0], s.lungOut[1], s.lungOut[2], s.lungOut[3],
                    s.lungOut[4], s.lungOut[5], m.fastOut.circuitPressure, m.fastOut.totalFlow})
        QCOMPARE(v, 0.0f);
}

void TestFastTask::lungTimeConstantAndVolume_data()
{
    QTest::addColumn<float>("r");
    QTest::addColumn<float>("compliance");
    QTest::newRow("r 5, C 50") << 5.0f << 50.0f;
    QTest::newRow("r 20, C 30") << 20.0f << 30.0f;
}

void TestFastTask::lungTimeConstantAndVolume()
{
    QFETCH(float, r);
    QFETCH(float, compliance);
    ModelFixture f;
    VentilationModel &m = f.model();
    m.toFast.lungModelEnable = 1;
    m.toFast.resistance = r;
    m.toFast.elastance = 1.0f / compliance;
    m.toFast.blowerCommand = 10.0f;

    double volume = 0.0; // ml, from the flow into the lung (no leak)
    auto run = [&](int n) {
        for (int i = 0; i < n; ++i) {
            m.step0();
            // 0.25 ms times a flow in l/s gives ml, because 1 l/s is 1 ml per ms.
            volume += 0.25 * m.fast.lungOut[3];
        }
    };
    // Past the slew limit (667 ticks) and the 10 ms blower lag.
    run(1200);
    // The time constant is resistance times compliance, with 5.4 in series with r: for r 5 and C
    // 50 it is 10.4 x 0.05 = 0.52 s, or 2080 ticks.
    const double tauTicks = (5.4 + r) * compliance / 1000.0 * 4000.0;
    // An exponential approach shrinks by the same factor from whatever point it is measured, so
    // only the ratio of the two distances matters: exp(-1), about 0.368 after one time constant.
    const double d0 = 10.0 - m.fast.lungPressure;
    run(int(tauTicks + 0.5));
    const double d1 = 10.0 - m.fast.lungPressure;
    QVERIFY2(std::fabs(d1 / d0 - std::exp(-1.0)) < 0.01, qPrintable(QString::number(d1 / d0)));
    // Circuit pressure lies between lung and blower pressure.
    QVERIFY(m.fast.circuitPressure > m.fast.lungPressure && m.fast.circuitPressure < 10.0f);
    // Integrated flow = lung pressure x compliance.
    QVERIFY(std::fabs(volume - m.fast.lungPressure * compliance) < 1e-3 * volume);
    // After eight time constants less than 0.04 % of the distance is left, well inside the
    // tolerance of 0.01.
    run(int(8 * tauTicks));
    QVERIFY(std::fabs(m.fast.lungPressure - 10.0f) < 0.01f);
    QVERIFY(std::fabs(m.fast.circuitPressure - 10.0f) < 0.01f);
}

void TestFastTask::filtersHaveUnitGain()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    m.inputs.motorVoltageRaw = 12.0f;
    m.inputs.busVoltageRaw = 24.0f;
    m.inputs.supplyVoltageRaw = 11.5f;
    m.inputs.auxVoltageRaw = 3.0f;
    m.toFast.lungModelEnable = 1;
    m.toFast.elastance = 1.0f / 50.0f;
    m.toFast.blowerCommand = 8.0f;
    m.toFast.oxygenFlow = 6.0f;
    stepFast(m, 80000);
    const FastTaskSignals &o = m.fastOut;
    // Relative tolerance for values above 1 and absolute below, so small flows are not held to an
    // unreachable precision.
    auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b)); };
    QVERIFY(near(o.motorVoltage, 12.0f));
    QVERIFY(near(o.motorVoltage2, 12.0f));
    QVERIFY(near(o.busVoltage, 24.0f));
    QVERIFY(near(o.supplyVoltage, 11.5f));
    QVERIFY(near(o.auxSupply, 3.0f));
    QVERIFY(near(o.blowerPressureRise, m.fast.lungOut[0]));
    QVERIFY(near(o.circuitPressure, m.fast.lungOut[1]));
    // The setting of 6 l/min comes out as 0.1 l/s.
    QVERIFY(near(o.oxygenFlow, 0.1f));
    QVERIFY(near(o.airwayPressure, m.fast.lungOut[5]));

    // Disabling the lung model keeps its last outputs in the filter bank.
    const float before = o.circuitPressure;
    m.toFast.lungModelEnable = 0;
    stepFast(m, 1000);
    QVERIFY(near(o.circuitPressure, before));
}

void TestFastTask::nanNeverEntersFilters()
{
    ModelFixture f;
    VentilationModel &m = f.model();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m.inputs.motorCurrentRaw = nan;
    m.inputs.mainsSense = nan;
    m.inputs.motorVoltageRaw = nan;
    m.toFast.zeroingRequest = 1;
    m.toFast.lungModelEnable = 1;
    m.toFast.blowerCommand = nan;
    m.toFast.elastance = 1.0f / 50.0f;
    // 3000 ticks cover a complete zeroing, so the offset is averaged entirely from NaN samples and
    // must still end finite.
    stepFast(m, 3000);
    // Bad lung parameters: no division by zero, no NaN in the circuit.
    m.toFast.blowerCommand = 10.0f;
    m.toFast.resistance = 0.0f;
    m.toFast.elastance = nan;
    m.toFast.musclePressure = nan;
    stepFast(m, 3000);
    QVERIFY(std::isfinite(m.fast.circuitPressure));
    QVERIFY(std::isfinite(m.fast.lungPressure));
    QVERIFY(std::isfinite(m.fast.mouthPressure));
    const FastTaskState &s = m.fast;
    // A recursive filter feeds its state back, so a single NaN in x1 or x2 would stay there for
    // good. That is why the states are checked and not just the outputs.
    for (const SecondOrderFilter *flt : {&s.fCurrent, &s.fVoltage, &s.fMains, &s.fPower, &s.fLung[0]}) {
        QVERIFY(std::isfinite(flt->x1));
        QVERIFY(std::isfinite(flt->x2));
    }
    QVERIFY(std::isfinite(s.currentOffset));
    QVERIFY(std::isfinite(s.blowerPressure));
}

QTEST_APPLESS_MAIN(TestFastTask)
#include "tst_fasttask.moc"
