/*
 * Checks the small control blocks against values that can be worked out by hand: table look-ups,
 * debouncing and hysteresis, edge and event detectors, latches and step-counted charts, and lag
 * and averaging filters. Most blocks are fed one call per time step, so the tests count calls to
 * find the exact step at which an output changes. A block keeps its state between calls, and each
 * test therefore builds its own instance. Where inputs vary, a function with the suffix _data
 * supplies rows and the test of the same name runs once per row.
 */
#include "model/blocks_charts.h"
#include "model/blocks_debounce.h"
#include "model/blocks_filters.h"
#include "model/blocks_lookup.h"

#include <QtTest>

#include <cmath>

// Qt Test stores column values by meta type, so this lets a whole parameter set be a column in the
// debounce tables.
Q_DECLARE_METATYPE(DebounceParams)

namespace {

// The spacing is deliberately uneven and the table values rise, fall and change sign, so a wrong
// interval or a missing division by its width shows up in the result.
const float kBp[] = {0.0f, 1.0f, 2.5f, 4.0f, 10.0f};
const float kTab[] = {10.0f, 20.0f, 5.0f, -5.0f, 100.0f};
// Index of the last breakpoint, not the number of entries: the arrays hold five values.
constexpr uint32_t kMax = 4;

// 3 x 4 table, first input fastest.
const float kBp0[] = {0.0f, 1.0f, 2.0f};
const float kBp1[] = {0.0f, 10.0f, 20.0f, 30.0f};
// The final 100 breaks the regular pattern of the table, so clamping to the last row or column
// gives results that plain extrapolation of the pattern would not.
const float kTab2[] = {
    0.0f, 1.0f, 2.0f,       // u1 = 0
    10.0f, 11.0f, 12.0f,    // u1 = 10
    20.0f, 21.0f, 22.0f,    // u1 = 20
    30.0f, 31.0f, 100.0f,   // u1 = 30
};

} // namespace

// Qt Test calls the private slots in the order declared here and uses the name to pair a test with
// its data function. Renaming one without the other leaves QFETCH without its columns.
class TestBlocks : public QObject
{
    Q_OBJECT

private slots:
    void lookup1d_data();
    void lookup1d();
    void lookupStaleHints_data();
    void lookupStaleHints();
    void lookup2d_data();
    void lookup2d();

    void debounceTimes_data();
    void debounceTimes();
    void debounceAlternating_data();
    void debounceAlternating();
    void debounceOnHoldsAboveRelease();
    void hysteresis();

    void edgePair_data();
    void edgePair();
    void edgePairHeldHigh();
    void eventTriple_data();
    void eventTriple();

    void faultLatch_data();
    void faultLatch();
    void signalValidity_data();
    void signalValidity();
    void staircase();
    void staircaseRestart();
    void pulsePair();
    void statusHoldWindow();

    void lagCoefficients_data();
    void lagCoefficients();
    void firstOrderLag();
    void meanOffset_data();
    void meanOffset();
    void meanOffsetEarlyRequest();
};

void TestBlocks::lookup1d_data()
{
    QTest::addColumn<float>("u");
    QTest::addColumn<float>("expected");
    QTest::addColumn<uint>("expectedHint");

    QTest::newRow("first breakpoint") << 0.0f << 10.0f << 0u;
    QTest::newRow("below first") << -7.0f << 10.0f << 0u;
    QTest::newRow("inner breakpoint 1") << 1.0f << 20.0f << 1u;
    // An input exactly on a breakpoint belongs to the interval that starts there, so 4.0 reports
    // index 3 and not 2.
    QTest::newRow("inner breakpoint 3") << 4.0f << -5.0f << 3u;
    QTest::newRow("between 0 and 1") << 0.5f << 15.0f << 0u;
    // Halfway between 2.5 and 4.0, so the result is halfway between 5 and -5. QCOMPARE compares
    // floats by relative error, which leaves no tolerance around zero; the fraction 0.75 / 1.5 is
    // exactly 0.5, so the result is exact.
    QTest::newRow("between 2 and 3") << 3.25f << 0.0f << 2u;
    QTest::newRow("between 3 and 4") << 7.0f << 47.5f << 3u;
    // At or above the last breakpoint the index is the last one itself, although no interval
    // starts there.
    QTest::newRow("last breakpoint") << 10.0f << 100.0f << kMax;
    QTest::newRow("above last") << 1e6f << 100.0f << kMax;
}

void TestBlocks::lookup1d()
{
    QFETCH(float, u);
    QFETCH(float, expected);
    QFETCH(uint, expectedHint);

    // The leading colons are needed because the test slot of the same name hides the free function
    // inside this class.
    QCOMPARE(::lookup1d(u, kBp, kTab, kMax), expected);
    float out = -1.0f;
    // The same look-up with the result written through a pointer and the arguments in another
    // order; out starts at a value no row expects.
    interpolate1d(&out, kTab, u, kBp, kMax);
    QCOMPARE(out, expected);
    // Starting below, within and at the end of the table makes the search move both up and down;
    // value and final index must not depend on where it began.
    for (uint32_t start : {0u, 2u, kMax}) {
        uint32_t hint = start;
        QCOMPARE(lookup1dHinted(u, kBp, kTab, hint, kMax), expected);
        QCOMPARE(hint, uint32_t(expectedHint));
    }
}

void TestBlocks::lookupStaleHints_data()
{
    QTest::addColumn<uint>("hint");
    QTest::newRow("0") << 0u;
    QTest::newRow("max") << kMax;
    QTest::newRow("beyond max") << 17u;
    QTest::newRow("all bits set") << 0xFFFFFFFFu;
}

void TestBlocks::lookupStaleHints()
{
    // Any remembered index, even one no call could have written, gives the
    // plain look-up's value.
    QFETCH(uint, hint);
    // Steps of 0.125 are exact in binary, so the sweep hits each breakpoint precisely and covers
    // both sides beyond the table. The hint is reloaded for each input because the call overwrites
    // it.
    for (float u = -1.0f; u <= 11.0f; u += 0.125f) {
        uint32_t h = hint;
        QCOMPARE(lookup1dHinted(u, kBp, kTab, h, kMax), ::lookup1d(u, kBp, kTab, kMax));
        // Whatever came in, the index written back has to be usable for the table on the next
        // call.
        QVERIFY(h <= kMax);
    }
}

void TestBlocks::lookup2d_data()
{
    QTest::addColumn<float>("u0");
    QTest::addColumn<float>("u1");
    QTest::addColumn<float>("expected");

    QTest::newRow("origin") << 0.0f << 0.0f << 0.0f;
    QTest::newRow("inner breakpoints") << 1.0f << 20.0f << 21.0f;
    // Halfway in both directions: the rows for 10 and 20 give 10.5 and 20.5, and their middle is
    // 15.5.
    QTest::newRow("both inner") << 0.5f << 15.0f << 15.5f;
    QTest::newRow("both beyond last") << 5.0f << 50.0f << 100.0f;
    QTest::newRow("both below first") << -5.0f << -50.0f << 0.0f;
    // First input beyond its end: only the second input interpolates.
    QTest::newRow("u0 beyond, u1 inner") << 9.0f << 25.0f << 61.0f;
    // The second input is held at its last row, where the first interpolates between 31 and 100:
    // 31 + 0.5 * 69 = 65.5.
    QTest::newRow("u0 inner, u1 beyond") << 1.5f << 99.0f << 65.5f;
}

void TestBlocks::lookup2d()
{
    QFETCH(float, u0);
    QFETCH(float, u1);
    QFETCH(float, expected);

    // Start 3 is a valid index for the second axis but already too large for the first; 1000 is
    // too large for both.
    for (uint32_t start : {0u, 2u, 3u, 1000u}) {
        uint32_t h0 = start;
        uint32_t h1 = start;
        // The 2 and 3 are last indices, matching the bounds checked below, and the final 3 equals
        // the length of a table row.
        QCOMPARE(lookup2dHinted(u0, u1, kBp0, kBp1, kTab2, h0, h1, 2, 3, 3), expected);
        QVERIFY(h0 <= 2 && h1 <= 3);
    }
}

void TestBlocks::debounceTimes_data()
{
    QTest::addColumn<DebounceParams>("p");
    QTest::addColumn<int>("onAfter");
    QTest::addColumn<int>("offAfter");

    using namespace DebounceSet;
    // The counts are the time divided by the step: 0.1 s / 0.25 ms = 400 calls. The row names
    // carry both numbers.
    QTest::newRow("0.25 ms 0.1 s") << Fast100ms << 400 << 400;
    QTest::newRow("2.5 ms 1 s") << Ctl1s << 400 << 400;
    QTest::newRow("2.5 ms 0.5 s") << Ctl500ms << 200 << 200;
    QTest::newRow("2.5 ms 1 s slow drain") << Ctl1sSlowDrain << 400 << 400;
    QTest::newRow("2.5 ms 10 s") << Ctl10s << 4000 << 4000;
    QTest::newRow("2.5 ms 3.1 s") << Ctl3100ms << 1240 << 1240;
    QTest::newRow("2.5 ms 0.1 s") << Ctl100ms << 40 << 40;
    QTest::newRow("2.5 ms 0.1 s slow drain") << Ctl100msSlowDrain << 40 << 40;
    QTest::newRow("2.5 ms 0.2 s") << Ctl200ms << 80 << 80;
    QTest::newRow("10 ms 30 s") << Sup30s << 3000 << 3000;
    QTest::newRow("10 ms 5 s") << Sup5s << 500 << 500;
    // The longest set: 600 s at 10 ms needs 60000 calls, so a step size rounded slightly wrong
    // would add up to a visible shift here.
    QTest::newRow("10 ms 600 s") << Sup600s << 60000 << 60000;
    QTest::newRow("10 ms 5 s symmetric") << Sup5sSymmetric << 500 << 500;
}

void TestBlocks::debounceTimes()
{
    QFETCH(DebounceParams, p);
    QFETCH(int, onAfter);
    QFETCH(int, offAfter);

    DebounceIntegrator d;
    // The output must stay off for onAfter - 1 calls and switch on at the next, so a debounce one
    // step too short or too long fails.
    for (int i = 1; i < onAfter; ++i)
        QVERIFY2(!d.step(true, p), qPrintable(QString("on early at %1").arg(i)));
    QVERIFY(d.step(true, p));
    QCOMPARE(d.accumulator, p.ceiling);
    // Held at the real ceiling, not the type's maximum.
    QVERIFY(d.step(true, p));
    QCOMPARE(d.accumulator, p.ceiling);

    for (int i = 1; i < offAfter; ++i)
        QVERIFY2(d.step(false, p), qPrintable(QString("off early at %1").arg(i)));
    QVERIFY(!d.step(false, p));
    // Release leaves the integrator empty, so the next switch-on needs the full time again.
    QCOMPARE(d.accumulator, 0u);
}

void TestBlocks::debounceAlternating_data()
{
    QTest::addColumn<DebounceParams>("p");
    QTest::addColumn<uint>("gainPerPair");
    QTest::addColumn<int>("pairsToOn");

    // Whole pairs before the present step that reaches the ceiling: about
    // 9000 and 1500 pairs.
    QTest::newRow("30 s set") << DebounceSet::Sup30s << 477219u << 8997;
    QTest::newRow("5 s set") << DebounceSet::Sup5s << 2863312u << 1497;
}

void TestBlocks::debounceAlternating()
{
    QFETCH(DebounceParams, p);
    QFETCH(uint, gainPerPair);
    QFETCH(int, pairsToOn);

    DebounceIntegrator d;
    d.step(true, p);
    d.step(false, p);
    QCOMPARE(d.accumulator, gainPerPair);
    // The pair above already counts. Each failed present step is completed by an absent one to
    // make another pair, and the present step that ends the loop is not counted.
    int pairs = 1;
    while (!d.step(true, p)) {
        d.step(false, p);
        ++pairs;
        // Bounds the loop if the integrator never reaches its ceiling.
        QVERIFY(pairs < 2 * pairsToOn);
    }
    QCOMPARE(pairs, pairsToOn);
}

void TestBlocks::debounceOnHoldsAboveRelease()
{
    const DebounceParams &p = DebounceSet::Sup30s;
    DebounceIntegrator d;
    // 3000 steps are exactly the switch-on time of this set, so the integrator is full and 3000
    // absent steps would release it.
    for (int i = 0; i < 3000; ++i)
        d.step(true, p);
    QVERIFY(d.output);
    for (int i = 0; i < 2990; ++i)
        d.step(false, p);
    QVERIFY(d.output);
    // While on, a present step refills the integrator without touching the output.
    d.step(true, p);
    QVERIFY(d.output);
    // Ten steps from release before the present step; one more now.
    for (int i = 0; i < 11; ++i)
        QVERIFY(d.step(false, p));
    // Ten absent steps were left, yet release comes only at the twelfth, so the single present
    // step outweighed the one or two absent steps it delayed.
    QVERIFY(!d.step(false, p));
}

void TestBlocks::hysteresis()
{
    HysteresisSwitch h;
    QVERIFY(!h.step(7.0f, 8.7f, 7.0f));
    QVERIFY(!h.step(8.6f, 8.7f, 7.0f));
    // Reaching the upper threshold exactly is enough to switch on.
    QVERIFY(h.step(8.7f, 8.7f, 7.0f));
    QVERIFY(h.step(7.01f, 8.7f, 7.0f));
    // The lower threshold is inclusive as well: 7.01 held the output, 7.0 drops it.
    QVERIFY(!h.step(7.0f, 8.7f, 7.0f));

    HysteresisSwitch high;
    // A new switch goes on at its first call if the input is high enough; unlike the edge detector
    // it has no entry step.
    QVERIFY(high.step(9.0f, 8.7f, 7.0f));
}

void TestBlocks::edgePair_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("pulse");
    // Two is the smallest gap possible, since the input has to go low for one step before it can
    // rise again.
    QTest::newRow("2 steps") << 2 << true;
    QTest::newRow("23999 steps") << 23999 << true;
    // The window is closed by the time the second edge arrives 24000 steps after the first; one
    // step earlier still gives the pulse.
    QTest::newRow("24000 steps") << 24000 << false;
}

void TestBlocks::edgePair()
{
    QFETCH(int, gap);
    QFETCH(bool, pulse);

    EdgePairDetector e;
    // The first call only enters the chart, so the rising edge must come after it.
    e.step(false);
    QVERIFY(!e.step(true)); // first edge opens the window
    // gap - 1 low steps put the second edge exactly gap calls after the first.
    for (int i = 1; i < gap; ++i)
        QVERIFY(!e.step(false));
    QCOMPARE(e.step(true), pulse);
    if (pulse) {
        // The edge after a pulse opens a new window.
        e.step(false);
        QVERIFY(!e.step(true));
        e.step(false);
        QVERIFY(e.step(true));
    }
}

void TestBlocks::edgePairHeldHigh()
{
    EdgePairDetector e;
    QVERIFY(!e.step(true)); // entry step ignores the input
    QVERIFY(!e.step(true)); // counts as the first edge
    QCOMPARE(e.window, uint32_t(EdgePairDetector::DefaultWindow));
    // A level that stays high is one edge only, so it can never complete the pair by itself.
    for (int i = 0; i < 100; ++i)
        QVERIFY(!e.step(true));
}

void TestBlocks::eventTriple_data()
{
    QTest::addColumn<QList<int>>("events");
    QTest::addColumn<int>("pulseAt");

    QTest::newRow("0, 10, 20") << QList<int>{0, 10, 20} << 20;
    // Evenly spaced events one full window apart never gather three within a window, however many
    // follow.
    QTest::newRow("72000 apart") << QList<int>{0, 72000, 144000, 216000} << -1;
    QTest::newRow("third at window end") << QList<int>{0, 1, 71999} << 71999;
    QTest::newRow("third after window") << QList<int>{0, 1, 72000} << -1;
}

void TestBlocks::eventTriple()
{
    QFETCH(QList<int>, events);
    QFETCH(int, pulseAt);

    EventTripleWindow w;
    int firstPulse = -1;
    // Runs through the last event inclusive and keeps only the first pulse; -1 stands for none.
    for (int step = 0; step <= events.last(); ++step) {
        if (w.step(events.contains(step)) && firstPulse < 0)
            firstPulse = step;
    }
    QCOMPARE(firstPulse, pulseAt);
}

void TestBlocks::faultLatch_data()
{
    // Steps as "e f d" triples (enable, fault, done) and the verdict after each.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("verdicts");

    QTest::newRow("disabled") << QStringList{"000", "001", "010"} << QList<int>{0, 0, 0};
    QTest::newRow("fault at entry") << QStringList{"110"} << QList<int>{2};
    // Once enabled, the chart stays pending (1) when enable drops and ignores a fault without
    // enable. Done counts even then and gives 3, which a later fault with enable no longer
    // changes.
    QTest::newRow("enable once, then done") << QStringList{"100", "000", "010", "001", "110"}
                                            << QList<int>{1, 1, 1, 3, 3};
    // The fault verdict 2 is latched in the same way: a later done does not turn it into 3.
    QTest::newRow("fault while pending") << QStringList{"100", "100", "110", "101"}
                                         << QList<int>{1, 1, 2, 2};
    QTest::newRow("done at entry is not seen") << QStringList{"101", "100"} << QList<int>{1, 1};
    QTest::newRow("fault beats done") << QStringList{"000", "100", "111"} << QList<int>{0, 1, 2};
    QTest::newRow("re-enable then fault") << QStringList{"100", "000", "100", "110"}
                                          << QList<int>{1, 1, 1, 2};
}

void TestBlocks::faultLatch()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, verdicts);

    // One chart runs through the whole row, so each verdict depends on the steps before it.
    FaultLatchChart c;
    for (int i = 0; i < steps.size(); ++i) {
        const QString &s = steps.at(i);
        const FaultVerdict v = c.step(s[0] == '1', s[1] == '1', s[2] == '1');
        QCOMPARE(int(v), verdicts.at(i));
    }
}

void TestBlocks::signalValidity_data()
{
    QTest::addColumn<int>("invalidSteps");
    QTest::addColumn<int>("state");
    QTest::newRow("399") << 399 << 7;
    // 400 invalid steps in a row are tolerated; the 401st drops the state from 7 to 1.
    QTest::newRow("400") << 400 << 7;
    QTest::newRow("401") << 401 << 1;
    QTest::newRow("600") << 600 << 1;
}

void TestBlocks::signalValidity()
{
    QFETCH(int, invalidSteps);
    QFETCH(int, state);

    SignalValidityChart c;
    QCOMPARE(c.step(true), 7);
    for (int i = 0; i < invalidSteps; ++i)
        c.step(false);
    QCOMPARE(c.state, state);
    // One valid reading restores 7 at once and restarts the count.
    QCOMPARE(c.step(true), 7);
    for (int i = 0; i < 400; ++i)
        QCOMPARE(c.step(false), 7);
    QCOMPARE(c.step(false), 1);
}

void TestBlocks::staircase()
{
    StaircaseChart c;
    c.step(false); // entry
    // This step only starts the count, so the 200 steps to level 1 are measured from here.
    QCOMPARE(c.step(true), int16_t(0)); // step s: starts
    QList<int> levels;
    int lastLevel = 0;
    // 24 changes of 200 steps each: eleven up to the top, eleven down to zero and two up again.
    for (int step = 1; step <= 200 * 24; ++step) {
        const int l = c.step(true);
        if (step < 200)
            QCOMPARE(l, 0);
        if (step == 200)
            QCOMPARE(l, 1);
        if (l != lastLevel)
            levels << l;
        lastLevel = l;
    }
    QCOMPARE(levels, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                 0, 1, 2}));

    StaircaseChart top10;
    top10.step(false);
    top10.step(true);
    int highest = 0;
    // 30 level times are more than the ten needed to reach the top, so an exceeded limit would be
    // seen.
    for (int step = 0; step < 200 * 30; ++step)
        highest = qMax<int>(highest, top10.step(true, 10));
    QCOMPARE(highest, 10);
}

void TestBlocks::staircaseRestart()
{
    StaircaseChart c;
    c.step(false);
    c.step(true);
    // Twelve level times put the chart past its top of 11 and on the way down at level 10, so the
    // check for Up below proves that a restart resets the direction too.
    for (int i = 0; i < 200 * 12; ++i)
        c.step(true);
    QVERIFY(c.level > 0);
    QCOMPARE(c.step(false), int16_t(0));
    QCOMPARE(c.step(true), int16_t(0));
    QCOMPARE(c.direction, uint8_t(StaircaseChart::Up));
    // The restart has to give the full 200 steps at level 0 and not the remainder of an earlier
    // count.
    for (int i = 1; i < 200; ++i)
        QCOMPARE(c.step(true), int16_t(0));
    QCOMPARE(c.step(true), int16_t(1));
}

void TestBlocks::pulsePair()
{
    PulsePairChart c;
    QString trace;
    for (int i = 0; i < 300; ++i) {
        c.step();
        // Done takes precedence over the pulse, so the trace shows which of the three conditions
        // holds at each step.
        trace += c.done ? 'D' : (c.pulse ? '1' : '0');
    }
    // Two pulses of 64 steps, each followed by a pause of 64, fill 256 steps; the remaining 44
    // report done.
    const QString expected = QString(64, '1') + QString(64, '0') + QString(64, '1')
        + QString(64, '0') + QString(300 - 256, 'D');
    QCOMPARE(trace, expected);
}

void TestBlocks::statusHoldWindow()
{
    StatusHoldWindow<10> w;
    w.clear();
    w.step(0, 0, 0);
    // Different bits in the three words, including the highest one, show that the words are held
    // apart and unsigned.
    w.step(0x10, 0x2, 0x80000000u);
    // Counts the step that set the bits, so a window of ten covers that step and nine empty ones;
    // the tenth empty step clears the outputs.
    int held = 1;
    while (true) {
        QCOMPARE(w.out[0], 0x10u);
        QCOMPARE(w.out[1], 0x2u);
        QCOMPARE(w.out[2], 0x80000000u);
        w.step(0, 0, 0);
        if (w.out[0] == 0)
            break;
        ++held;
        QVERIFY(held <= 10);
    }
    QCOMPARE(held, 10);

    StatusHoldWindow<0> none;
    none.step(1, 2, 3);
    // With a length of zero nothing is held, not even for the step that brings the bits.
    QCOMPARE(none.out[0] | none.out[1] | none.out[2], 0u);
}

void TestBlocks::lagCoefficients_data()
{
    // Expected values as published, compared at their printed precision.
    QTest::addColumn<float>("t");
    QTest::addColumn<QString>("a");

    // The rows fit 1 - exp(-2.5 ms / t): for 5 ms that is 1 - exp(-0.5), about 0.3935.
    QTest::newRow("5 ms") << 0.005f << QString("0.39346933");
    QTest::newRow("10 ms") << 0.010f << QString("0.22119921");
    QTest::newRow("15 ms") << 0.015f << QString("0.15351826");
    QTest::newRow("20 ms") << 0.020f << QString("0.11750311");
    QTest::newRow("30 ms") << 0.030f << QString("0.07995558");
    QTest::newRow("50 ms") << 0.050f << QString("0.048770547");
    QTest::newRow("100 ms") << 0.100f << QString("0.024690092");
    QTest::newRow("150 ms") << 0.150f << QString("0.016528547");
    QTest::newRow("200 ms") << 0.200f << QString("0.012422204");
    QTest::newRow("300 ms") << 0.300f << QString("0.008298695");
    QTest::newRow("500 ms") << 0.500f << QString("0.004987538");
    // Below 0.5 ms the time constant is raised to that value, giving 1 - exp(-5). Zero and
    // negative times are not raised but yield 1, a filter that follows its input.
    QTest::newRow("0.1 ms counts as 0.5 ms") << 0.0001f << QString("0.9932621");
    QTest::newRow("zero passes through") << 0.0f << QString("1");
    QTest::newRow("negative passes through") << -1.0f << QString("1");
}

void TestBlocks::lagCoefficients()
{
    QFETCH(float, t);
    QFETCH(QString, a);
    const float got = lagCoefficient(t);
    // Counts the significant digits of the expected text without leading zeros, so 0.048770547 has
    // eight. The result is printed with the same number, as a float cannot match further digits.
    QString significant = a;
    significant.remove('.');
    while (significant.startsWith('0'))
        significant.remove(0, 1);
    const int digits = significant.size();
    QCOMPARE(QString::number(double(got), 'g', digits), a);
}

void TestBlocks::firstOrderLag()
{
    const float a = lagCoefficient(0.1f);
    FirstOrderLag f;
    // The first enabled step takes the input as the starting value, so the output does not climb
    // from zero.
    QCOMPARE(f.step(true, 5.0f, a), 5.0f);
    // The difference of 10 is weighted by the coefficient and added to the previous output.
    QCOMPARE(f.step(true, 15.0f, a), 5.0f + a * 10.0f);

    const float held = f.y;
    QCOMPARE(f.step(false, 100.0f, a), held);
    QCOMPARE(f.step(false, -100.0f, a), held);
    QCOMPARE(f.step(true, 42.0f, a), 42.0f); // restarts from the input
    // A time constant of zero means a coefficient of 1, so the output jumps from 42 to 7 at once.
    QCOMPARE(f.stepWithTimeConstant(true, 7.0f, 0.0f), 7.0f);
}

void TestBlocks::meanOffset_data()
{
    QTest::addColumn<float>("sample");
    QTest::addColumn<int>("state");
    QTest::newRow("0.1") << 0.1f << 7;
    QTest::newRow("-0.1") << -0.1f << 7;
    // The sign of the offset does not matter: 0.25 fails both ways, while 0.1 here and 0.15 in the
    // early-request test pass.
    QTest::newRow("0.25") << 0.25f << 1;
    QTest::newRow("-0.25") << -0.25f << 1;
}

void TestBlocks::meanOffset()
{
    QFETCH(float, sample);
    QFETCH(int, state);

    MeanOffsetCheck m;
    m.step(sample, 0);
    QCOMPARE(m.state, 3);
    // The sample above was the first, so this makes 2000. State 3 means still measuring, and the
    // verdict only comes with the call after the last sample.
    for (int i = 1; i < 2000; ++i)
        m.step(sample, 0);
    QCOMPARE(m.count, 2000u);
    QCOMPARE(m.state, 3);
    m.step(sample, 0);
    QCOMPARE(m.state, state);
    QCOMPARE(m.mode, OffsetCheckMode::Idle);
    // Adding 2000 floats accumulates rounding, hence a fixed tolerance and not QCOMPARE.
    QVERIFY(std::fabs(m.mean - sample) < 1e-4f);
}

void TestBlocks::meanOffsetEarlyRequest()
{
    MeanOffsetCheck m;
    m.step(0.15f, 0);
    // The request closes the measurement before its own sample is taken: had 5.0 been averaged in,
    // the mean would be far above 0.15.
    m.step(5.0f, 1);
    QCOMPARE(m.mean, 0.15f);
    QCOMPARE(m.state, 7);
    QCOMPARE(m.count, 0u);
    // Idle again: a request of 1 does not start a measurement.
    m.step(1.0f, 1);
    QCOMPARE(m.mode, OffsetCheckMode::Idle);
}

// Runs the tests with a core application and no display. The class lives in this source file, so
// its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestBlocks)
#include "tst_blocks.moc"
