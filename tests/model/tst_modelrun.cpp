// Command line of the headless model runner, its stand-in for the device
// side and the simulated device it steps.

#include "tools/modelrun/deviceside.h"
#include "tools/modelrun/options.h"
#include "tools/modelrun/runner.h"

// The runner's parser and run are plain source files of the tool, built in
// here.
#include "tools/modelrun/options.cpp"
#include "tools/modelrun/runner.cpp"

#include "model/flushtozero.h"

#include <QtTest>

#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <memory>

namespace {

// Words are cut at spaces and empty parts dropped, so a doubled space makes no argument of its
// own. There is no quoting: a value that contains a space can't be passed this way.
std::vector<std::string> split(const QString &line)
{
    std::vector<std::string> out;
    for (const QString &word : line.split(' ', Qt::SkipEmptyParts))
        out.push_back(word.toStdString());
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name. Both names must change together, or the test loses its rows.
class TestModelRun : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void accepted();
    void rejected_data();
    void rejected();
    void deviceSide_data();
    void deviceSide();
    void onStateRoad_data();
    void onStateRoad();
    void flushToZeroScope();
    void noSubnormalFilterStates();
};

void TestModelRun::defaults()
{
    RunOptions o;
    std::string error;
    // An empty argument list is a valid command line, not an error.
    QVERIFY(parseRunOptions({}, o, error));
    QCOMPARE(o.mode, 1);
    QCOMPARE(o.everyMs, 10u);
    QVERIFY(o.ventilate);
    QVERIFY(!o.help);
    QVERIFY(o.commands.empty());
}

void TestModelRun::accepted()
{
    RunOptions o;
    std::string error;
    // Mixes both spellings of a value, "--freq=14" and "--freq 14" style, and gives --command
    // twice, once in full and once as a bare number.
    QVERIFY(parseRunOptions(split("--mode SIMV --vt 450 --freq=14 --fhigh 30 --peep 5 --pmax 35 "
                                  "--gastype 1 --r 20 --c 30.5 --o2 2 --spont 8 --seconds 60 "
                                  "--every 100 --command 106:7@2.5 --command 129 --no-ventilation"),
                            o, error));
    QCOMPARE(o.mode, 5);
    QCOMPARE(o.vt, 450.0);
    QCOMPARE(o.freq, 14.0);
    QCOMPARE(o.fHigh, 30.0);
    QCOMPARE(o.peep, 5.0);
    QCOMPARE(o.pMax, 35.0);
    QCOMPARE(o.gasType, 1);
    QCOMPARE(o.resistance, 20.0);
    QCOMPARE(o.compliance, 30.5);
    QCOMPARE(o.o2Flow, 2.0);
    QCOMPARE(o.spontaneousRate, 8.0);
    QCOMPARE(o.seconds, 60.0);
    QCOMPARE(o.everyMs, 100u);
    QVERIFY(!o.ventilate);
    QCOMPARE(int(o.commands.size()), 2);
    QCOMPARE(o.commands[0].number, 106u);
    QCOMPARE(o.commands[0].argument, 7u);
    QCOMPARE(o.commands[0].atSeconds, 2.5);
    QCOMPARE(o.commands[1].number, 129u);
    // Without ":" and "@" the argument and the time are both 0.
    QCOMPARE(o.commands[1].argument, 0u);
    QCOMPARE(o.commands[1].atSeconds, 0.0);

    for (const char *mode : {"IPPV", "CPAP_PS", "PRVC", "SIPPV", "CprManu"}) {
        // Fresh options for each name, so that no mode is carried over from the name before.
        RunOptions m;
        QVERIFY(parseRunOptions({"--mode", mode}, m, error));
        QVERIFY(m.mode > 0);
    }
    RunOptions h;
    // A request for help parses successfully; the caller has to look at the flag.
    QVERIFY(parseRunOptions({"--help"}, h, error));
    QVERIFY(h.help);
}

void TestModelRun::rejected_data()
{
    QTest::addColumn<QString>("line");
    // Only the start of the message, so a row may leave out the range and the quoted value.
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << "--bogus 1" << "unknown option '--bogus'";
    QTest::newRow("missing value") << "--vt" << "--vt needs a value";
    QTest::newRow("not a number") << "--vt abc" << "--vt needs a number from 0 to 5000, got 'abc'";
    // The text starts with a valid 12, so this row holds only if the parser insists on using up
    // the whole word.
    QTest::newRow("trailing text") << "--freq 12x" << "--freq needs a number";
    // The C library's number conversion accepts "nan", so getting a number out of the text isn't
    // enough to pass.
    QTest::newRow("not finite") << "--c nan" << "--c needs a number";
    QTest::newRow("negative seconds") << "--seconds -1" << "--seconds needs a number";
    QTest::newRow("too many seconds") << "--seconds 1e9" << "--seconds needs a number";
    // The same name in capitals is accepted in accepted().
    QTest::newRow("mode name is exact") << "--mode ippv" << "--mode: unknown ventilation mode 'ippv'";
    QTest::newRow("period 0") << "--every 0" << "--every needs a whole number";
    QTest::newRow("fractional period") << "--every 2.5" << "--every needs a whole number";
    QTest::newRow("negative gas type") << "--gastype -1" << "--gastype needs a whole number";
    QTest::newRow("bad command argument") << "--command 106:x" << "--command needs NUMBER";
    // Number and argument are fine here; the negative time alone makes the command invalid.
    QTest::newRow("bad command time") << "--command 106:9@-2" << "--command needs NUMBER";
}

void TestModelRun::rejected()
{
    QFETCH(QString, line);
    QFETCH(QString, message);

    RunOptions o;
    std::string error;
    QVERIFY(!parseRunOptions(split(line), o, error));
    QVERIFY2(QString::fromStdString(error).startsWith(message), error.c_str());
}

void TestModelRun::deviceSide_data()
{
    QTest::addColumn<bool>("watchdogOff");
    QTest::addColumn<double>("leftAt"); // s, or 0 when ventilation lasts

    QTest::newRow("watchdog switched off") << true << 0.0;
    // Entered in the second 10 ms run, unfed it expires 2000 runs later.
    QTest::newRow("watchdog left running") << false << 20.02;
}

void TestModelRun::deviceSide()
{
    QFETCH(bool, watchdogOff);
    QFETCH(double, leftAt);

    RunOptions o;
    std::string error;
    QVERIFY(parseRunOptions(split(QStringLiteral("--mode IPPV --vt 500 --freq 12 --peep 5 --seconds 60")
                                  + (watchdogOff ? "" : " --keep-watchdog")),
                            o, error));
    QCOMPARE(o.watchdogOff, watchdogOff);

    // The notes go to memory, not to a file.
    char *text = nullptr;
    size_t size = 0;
    // A memory stream sets text and size only when it is flushed or closed, and the buffer then
    // belongs to this function, which has to free it.
    std::FILE *log = open_memstream(&text, &size);
    QVERIFY(log);
    // Stays 0 if simulated ventilation is never seen.
    int lastVentilating = 0; // 10 ms runs
    {
        // The inner block destroys the runner before the log it was given is closed.
        ModelRunner runner(o, log);
        struct Seen
        {
            int *last;
        } seen{&lastVentilating};
        // The callback captures nothing and reaches the test's variables through the context
        // pointer alone.
        runner.run(
            [](uint64_t ticks, const ModelOutputs &out, void *context) {
                // Overwritten at each call in this state, so the last such run remains. 40 ticks
                // make one 10 ms run: the 60 s end at tick 240000, which is run 6000.
                if (out.onState == ModelOnState::SimVentilation)
                    *static_cast<Seen *>(context)->last = int(ticks / 40);
            },
            &seen);
        QCOMPARE(runner.dropped(), uint64_t(0));
    }

    // Has to come before text and size are read; closing the stream makes them final.
    std::fclose(log);
    const QString notes = QString::fromLatin1(text, int(size));
    std::free(text);
    if (leftAt == 0.0) {
        // 60 s are 6000 runs of 10 ms, so ventilation lasted up to the very last one, and nothing
        // was noted.
        QCOMPARE(lastVentilating, 6000);
        QCOMPARE(notes, QString());
    } else {
        QVERIFY2(lastVentilating < 6000, qPrintable(QString::number(lastVentilating)));
        const QString expected = QStringLiteral("modelrun: at %1 s the on-state left simulated ventilation")
                                     .arg(leftAt, 0, 'f', 2);
        QVERIFY2(notes.startsWith(expected), qPrintable(notes));
        // The run goes on for about 40 s after the state was left, yet the note isn't repeated.
        QCOMPARE(notes.count('\n'), 1); // once
        // The run after the last ventilating one is the run that left: 2001 + 1 = 2002 against
        // 20.02 x 100. Rounding both sides keeps floating-point error out of the comparison.
        QCOMPARE(qRound((lastVentilating + 1) * 0.01 * 100), qRound(leftAt * 100));
    }
}

void TestModelRun::onStateRoad_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QVector<int>>("road"); // on-states in the order they were taken

    // The healthy device passes its self test (2) and waits in standby (3).
    QTest::newRow("no ventilation") << "--no-ventilation --seconds 60" << QVector<int>{2, 3};
    // Command 106 at 20 s asks for the on-state in its argument, 7, which must therefore end the
    // road.
    QTest::newRow("service state from standby")
        << "--no-ventilation --command 106:7@20 --seconds 60" << QVector<int>{2, 3, 7};
    // Out of simulated ventilation the co-processor runs its self test again
    // before it takes up the request.
    QTest::newRow("service state from ventilation") << "--command 106:7@20 --seconds 60"
                                                    << QVector<int>{2, 9, 10, 2, 7};
}

// The runner steps the same hardware as the simulated layer: the sensors
// are usable and the blower turns, so the self test ends without a device
// error (6).
void TestModelRun::onStateRoad()
{
    QFETCH(QString, line);
    QFETCH(QVector<int>, road);

    RunOptions o;
    std::string error;
    QVERIFY(parseRunOptions(split(line), o, error));
    // No log is needed here; the runner takes a null one.
    ModelRunner runner(o, nullptr);
    QVector<int> taken;
    runner.run(
        [](uint64_t, const ModelOutputs &out, void *context) {
            auto *states = static_cast<QVector<int> *>(context);
            // Adds a state only when it differs from the last one, so a long stay counts once
            // while a later return is listed again, like the second 2 in {2, 9, 10, 2, 7}. The
            // empty check must come first, since last() needs an element.
            if (states->isEmpty() || states->last() != out.onState)
                states->append(out.onState);
        },
        &taken);
    QCOMPARE(taken, road);
}

void TestModelRun::flushToZeroScope()
{
    if (!FlushToZeroScope::supported())
        QSKIP("no flush-to-zero mode on this processor");
    // Volatile keeps the compiler from working out the products in advance, where the processor's
    // mode would have no effect. 1e-30 x 1e-10 = 1e-40 lies below the smallest normal float, about
    // 1.2e-38, but is still representable as a subnormal.
    volatile float tiny = 1e-30f;
    volatile float factor = 1e-10f;
    {
        // Needs a name: an unnamed temporary would end with its own statement and the checks below
        // would run in the normal mode.
        const FlushToZeroScope flush;
        QCOMPARE(float(tiny * factor), 0.0f);
        // Here the operand itself is subnormal, not just the result.
        volatile float subnormal = std::numeric_limits<float>::denorm_min();
        QCOMPARE(float(subnormal * 1.0f), 0.0f);
    }
    // The thread's own mode is back.
    QCOMPARE(std::fpclassify(float(tiny * factor)), FP_SUBNORMAL);
}

// Filters that decay towards zero after the self test (motor current,
// voltages, drive) would spend minutes among subnormal numbers.
void TestModelRun::noSubnormalFilterStates()
{
    if (!FlushToZeroScope::supported())
        QSKIP("no flush-to-zero mode on this processor");
    RunOptions o;
    std::string error;
    QVERIFY(parseRunOptions(split("--mode IPPV --seconds 120"), o, error));
    ModelRunner runner(o, nullptr);
    struct Count
    {
        // The outputs handed to the callback don't include the filters, so it reads them from the
        // runner's model.
        const ModelRunner *runner;
        int states = 0;
        int subnormal = 0;
    } count{&runner};
    runner.run(
        [](uint64_t, const ModelOutputs &, void *context) {
            auto &c = *static_cast<Count *>(context);
            const FastTaskState &f = c.runner->model().fast;
            // 17 filters with two states each give 34 values per call. A filter added here changes
            // the expected count below.
            const SecondOrderFilter *filters[] = {&f.fCurrent, &f.fVoltage, &f.fBus,    &f.fVoltage2,
                                                  &f.fBus2,    &f.fDrive,   &f.fLung[0], &f.fLung[1],
                                                  &f.fLung[2], &f.fLung[3], &f.fLung[4], &f.fLung[5],
                                                  &f.fMains,   &f.fSupply,  &f.fAux,     &f.fPower,
                                                  &f.fSpeed};
            for (const SecondOrderFilter *filter : filters)
                for (float x : {filter->x1, filter->x2}) {
                    ++c.states;
                    // An exact zero is classed as FP_ZERO and doesn't count.
                    if (std::fpclassify(x) == FP_SUBNORMAL)
                        ++c.subnormal;
                }
        },
        &count);
    // 120 s make 12000 calls of 34 values. Without this check a callback that never ran would also
    // report no subnormal numbers.
    QCOMPARE(count.states, 12000 * 34);
    QCOMPARE(count.subnormal, 0);
}

// Runs the tests without creating an application object. The moc file has to be included because
// the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestModelRun)
#include "tst_modelrun.moc"
