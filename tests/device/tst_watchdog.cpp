// The watchdog, the device-error report of the input/output interface and
// its fatal end. Time runs on shortened timer intervals.

#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <memory>

#include "basics/eventtexts.h"
#include "basics/logentries.h"
#include "device/iomanager.h"
#include "device/watchdog.h"
#include "stderrcapture.h"
#include "testiomanager.h"
#include "timercheck.h"

namespace {
// Set only in the environment of the child process. Its presence makes main take the fatal path
// instead of the tests, and the value "sink" turns on failingSink; another value, such as "1",
// leaves the sink working.
const char* const fatalChildVariable = "BR_WATCHDOG_FATAL_CHILD";

// The child of fatalEndsTheProgram: a plain IoManager whose fatal is the
// real one, reached through a failed assertion.
class ChildIo : public IoManager
{
public:
    ChildIo() : IoManager(QString()) {}
    // Replaced by a marker on stderr, so the parent process can count the calls and compare their
    // place with that of the 2503 entry.
    void prepareExit() override { std::fprintf(stderr, "prepareExit called\n"); }
    // With `failingSink` writing an entry fails an assertion itself.
    void reportStatusMessage(const LogEntry& entry) override
    {
        // The entry of the first failed assertion arrives here and fails a second one, so fatal is
        // entered again while it is still running.
        ASSERT(!failingSink);
        IoManager::reportStatusMessage(entry);
    }
    // False during construction, so entries written by the base constructor still pass;
    // runFatalChild sets it afterwards.
    bool failingSink = false;
};

int runFatalChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ChildIo io;
    io.failingSink = qgetenv(fatalChildVariable) == "sink";
    QObject::connect(&io, &IoManager::deviceError,
                     [](const LogEntry_Error&) { std::fprintf(stderr, "deviceError emitted\n"); });
    // argc is never negative, so this fails on each run. The parent looks for the expression's
    // text in the child's stderr.
    ASSERT(argc < 0);
    // Reached only if fatal returns. The text and exit code 3 then both break the parent's checks,
    // which want 255.
    std::fprintf(stderr, "fatal returned\n");
    return 3;
}

// Counts the recorded commands with this number. One of them carrying an argument other than 0
// turns the result into -1, which matches no expected count: two 105/0 and one 105/1 give -1, not
// 3.
int countCommands(const TestIoManager& io, uint16_t number)
{
    int n = 0;
    for (const Icc::Cmd& cmd : io.commands)
        if (cmd.number == number) {
            ++n;
            if (cmd.argument != 0)
                return -1;
        }
    return n;
}
} // namespace

class TestWatchdog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void enableTwiceSendsOnce();
    void disableAlwaysSends();
    void missingHeartbeatRaisesDeviceError();
    void feedsAndSuppression();
    void visualisation();
    void heartbeatKeepsTriggerAway();
    void secondInstanceAssertsAndDestructionDisables();
    void destroyedWithTheInterface();

    void deviceErrorOncePerCode();
    void unnamedDeviceErrorBitEnds();
    void fatalEndsTheProgram();
    void fatalWithinFatalEnds();

private:
    // The QtTest macros leave a function with a plain return, so this one has to be void and hands
    // the child's stderr back through `err`.
    void runChild(const char* mode, QByteArray& err);

    std::unique_ptr<TestIoManager> io;
    // Points at the member of `io`, so it is valid only as long as that object lives and has to be
    // fetched again after each init.
    Watchdog* dog = nullptr;
};

void TestWatchdog::init()
{
    io = std::make_unique<TestIoManager>(QString());
    io->echo = false;
    dog = &io->watchdog;
}

void TestWatchdog::cleanup()
{
    io.reset();
    dog = nullptr;
}

// Command 103 and its log line go out with the first enable; a second one while enabled adds
// neither.
void TestWatchdog::enableTwiceSendsOnce()
{
    QVERIFY(!dog->isEnabled());
    dog->enable();
    dog->enable();
    QVERIFY(dog->isEnabled());
    QCOMPARE(countCommands(*io, 103), 1);
    QCOMPARE(io->count("\"Watchdog enabled.\"", 1), 1);
}

// Disabling, unlike enabling, does not look at the current state: 104 goes out before the first
// enable, and again for both calls after it, which makes 3.
void TestWatchdog::disableAlwaysSends()
{
    dog->disable();
    QCOMPARE(countCommands(*io, 104), 1);
    QCOMPARE(io->count("\"Watchdog disabled.\"", 1), 1);
    dog->enable();
    dog->disable();
    dog->disable();
    QVERIFY(!dog->isEnabled());
    QCOMPARE(countCommands(*io, 104), 3);
    QCOMPARE(io->count("\"Watchdog disabled.\"", 1), 3);
}

void TestWatchdog::missingHeartbeatRaisesDeviceError()
{
    int emitted = 0;
    connect(io.get(), &IoManager::deviceError, this, [&](const LogEntry_Error& e) {
        // A mismatch returns from the lambda before the increment, so a wrong code also leaves
        // `emitted` short.
        QCOMPARE(e.codes, std::list<int>{2502});
        ++emitted;
    });
    // The feed interval comes first, then the trigger interval, in milliseconds. Nothing emits a
    // heartbeat here, so the trigger ends after about 40 ms; less 5 % that is the lower bound of
    // 38.
    dog->setIntervals(1000, 40);
    QElapsedTimer clock;
    clock.start();
    dog->enable();
    QTRY_COMPARE_WITH_TIMEOUT(emitted, 1, 2000);
    // A coarse timer may end up to 5 % early.
    QVERIFY2(clock.elapsed() >= 38, qPrintable(QString::number(clock.elapsed())));
    // It keeps triggering while the heartbeat stays away; the signal once.
    QTRY_VERIFY_WITH_TIMEOUT(io->count("\"Watchdog triggered: M4 not responding.\"", 1) >= 3, 2000);
    QCOMPARE(emitted, 1);
    QCOMPARE(io->count("\t2502\terror\twatchdog epc (m4 not responding)\t", 0), 1);
    QVERIFY(io->isDeviceError());
}

void TestWatchdog::feedsAndSuppression()
{
    // Feeds come every 10 ms, while the trigger interval is far too long to end during the test.
    dog->setIntervals(10, 100000);
    dog->enable();
    QTRY_VERIFY_WITH_TIMEOUT(countCommands(*io, 105) >= 3, 2000);
    QVERIFY(!io->logged("EpcCmd_WDfeed"));

    dog->suppressHeartbeat = true;
    // Taken without a return to the event loop since the flag was set, so no feed can slip in
    // between. The 60 ms that follow would hold about six feeds.
    const int sent = countCommands(*io, 105);
    QTest::qWait(60);
    QCOMPARE(countCommands(*io, 105), sent);
    QVERIFY(dog->isEnabled());

    dog->disable();
    // Lifted only after disabling: if the feed timer were still running, nothing would hold its
    // commands back during the next 40 ms.
    dog->suppressHeartbeat = false;
    QTest::qWait(40);
    QCOMPARE(countCommands(*io, 105), sent);
}

void TestWatchdog::visualisation()
{
    dog->visualize = true;
    emit io->event_WDfeed();
    // The flag alone is not enough: a heartbeat is logged only while the watchdog is enabled.
    QVERIFY(!io->logged("Feed from M4"));

    dog->setIntervals(10, 100000);
    dog->enable();
    emit io->event_WDfeed();
    QCOMPARE(io->count("\"Feed from M4\"", 1), 1);
    QTRY_VERIFY_WITH_TIMEOUT(io->logged("\"Sending EpcCmd_WDfeed\"", 1), 2000);
}

// Each heartbeat starts the whole trigger interval anew, so a steady one
// never lets it end; checked on the timer itself, whatever the load.
void TestWatchdog::heartbeatKeepsTriggerAway()
{
    dog->setIntervals(100000, Watchdog::TriggerInterval);
    dog->enable();
    for (int i = 0; i < 3; ++i)
        QVERIFY(TimerCheck::restartedBy(dog->triggerTimer(), [this] { emit io->event_WDfeed(); }));
    QVERIFY(!io->logged("Watchdog triggered"));
    QVERIFY(!io->isDeviceError());
    // Then a gap: it triggers.
    QVERIFY(TimerCheck::end(dog->triggerTimer()));
    QVERIFY(io->logged("Watchdog triggered"));
    QVERIFY(io->isDeviceError());
}

void TestWatchdog::secondInstanceAssertsAndDestructionDisables()
{
    {
        // The fixture's watchdog already holds the single instance, so this constructor fails its
        // assertion. The test interface counts the fatal call instead of ending the program, and
        // the object lives on to the end of the block.
        Watchdog second;
        QCOMPARE(io->fatalCalls, 1);
        QVERIFY(io->logged("Assertion \"m_instance == nullptr\" failed.", 4));
        // Drops what construction left behind, so the 104 and the log line counted after the block
        // come from the destructor.
        io->commands.clear();
        io->clearLog();
    }
    QCOMPARE(countCommands(*io, 104), 1);
    QCOMPARE(io->count("\"Watchdog disabled.\"", 1), 1);
}

void TestWatchdog::destroyedWithTheInterface()
{
    // The fixture's watchdog has to go first, or the one inside `plain` would be a second instance
    // and fail the assertion.
    io.reset();
    StderrCapture capture;
    {
        IoManager plain{QString()};
        plain.watchdog.enable();
    }
    // Read after the block has closed, so the output of the destructors is included.
    const QByteArray text = capture.stop();
    QVERIFY2(text.contains("Watchdog disabled."), text.constData());
}

void TestWatchdog::deviceErrorOncePerCode()
{
    Icc::VentilatorStatus status;
    // 5 is binary 101, so bits 0 and 2 are set; they show up in the log as 2000 and 2002.
    status.devErrBits = 5;
    io->setVStatus(status);
    QList<int> emitted;
    connect(io.get(), &IoManager::deviceError, this,
            [&](const LogEntry_Error& e) { emitted << e.codes.front(); });

    io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WATCHDOG, ""));
    io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WATCHDOG, ""));
    QCOMPARE(emitted, QList<int>{2502});
    // The per-bit lines come with every report.
    QCOMPARE(io->count("\t2000\terror\tBlowerCommutationError\t", 0), 2);
    QCOMPARE(io->count("\t2002\terror\tCalibDatInvalid\t", 0), 2);
    QCOMPARE(io->count("\t2502\terror\t", 0), 1);

    io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WRONG_ONSTATE, "on state was 3"));
    // The code decides, not the detail text: with 2506 already reported, "on state was 4" brings
    // no further signal and no second code.
    io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WRONG_ONSTATE, "on state was 4"));
    QCOMPARE(emitted, (QList<int>{2502, 2506}));
    QVERIFY(io->isDeviceError());
    QCOMPARE(io->isDeviceError()->codes, (std::list<int>{2502, 2506}));
    QCOMPARE(io->count("\t2506\terror\twrong M4 on state during therapy\tDetected wrong M4 status\t"
                       "on state was 3\t", 0), 1);

    // Resetting also forgets which codes were reported, so 2502 is signalled once more afterwards.
    io->resetDeviceError();
    QVERIFY(!io->isDeviceError());
    io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WATCHDOG, ""));
    QCOMPARE(emitted, (QList<int>{2502, 2506, 2502}));
}

void TestWatchdog::unnamedDeviceErrorBitEnds()
{
    Icc::VentilatorStatus status;
    // Bit 0 has a name, bit 25 has none.
    status.devErrBits = (1u << 25) | 1u;
    io->setVStatus(status);
    QList<int> emitted;
    connect(io.get(), &IoManager::deviceError, this,
            [&](const LogEntry_Error& e) { emitted << e.codes.front(); });

    // The expansion meets bit 25, which reports 2504 from inside the report.
    io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WATCHDOG, ""));
    // The inner report of 2504 finishes before the outer one gets to its own signal, hence this
    // order.
    QCOMPARE(emitted, (QList<int>{2504, 2502}));
    QCOMPARE(io->count("Unknown DevErrId_str bit (index out of bound) 25", 0), 1);

    // The same word named from outside a report (as the root object does).
    const auto events = getDevErrIdStrs(status.devErrBits);
    // Both bits yield an event, the unnamed one too. As 2504 is already on record, there is no new
    // signal and no new line.
    QCOMPARE(events.size(), size_t(2));
    QCOMPARE(emitted, (QList<int>{2504, 2502}));
    QCOMPARE(io->count("Unknown DevErrId_str bit (index out of bound) 25", 0), 1);
}

// Runs this program as the fatal child in `mode`; it must end with -1.
void TestWatchdog::runChild(const char* mode, QByteArray& err)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(fatalChildVariable, mode);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    err = child.readAllStandardError();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The system keeps only the low eight bits of the exit status, so -1 arrives as 255.
    QCOMPARE(child.exitCode(), 255);
}

void TestWatchdog::fatalEndsTheProgram()
{
    QByteArray err;
    runChild("1", err);
    // A failed check inside runChild returns from runChild only, so the caller has to stop by
    // itself.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(err.count("\t2503\terror\tviolated epc assertion\tEPC Programming error\t\t"), 1);
    QVERIFY2(err.contains("[status A]"), err.constData());
    QVERIFY(err.contains("Assertion \"argc < 0\" failed."));
    const int line = err.indexOf("\t2503\t");
    const int prepared = err.indexOf("prepareExit called");
    // The count above makes sure that `line` is not -1, so a missing prepareExit marker, with
    // index -1, fails here too.
    QVERIFY(prepared > line);
    QVERIFY(!err.contains("deviceError emitted"));
    QVERIFY(!err.contains("fatal returned"));
}

void TestWatchdog::fatalWithinFatalEnds()
{
    QByteArray err;
    runChild("sink", err);
    if (QTest::currentTestFailed())
        return;
    // Once each: the nested fatal must not write again through the failing sink, nor run
    // prepareExit a second time.
    QCOMPARE(err.count("Assertion \"!failingSink\" failed."), 1);
    QCOMPARE(err.count("prepareExit called"), 1);
}

int main(int argc, char** argv)
{
    // Checked before anything else, as a child that ran the tests would start children of its own.
    if (qEnvironmentVariableIsSet(fatalChildVariable))
        return runFatalChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestWatchdog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_watchdog.moc"
