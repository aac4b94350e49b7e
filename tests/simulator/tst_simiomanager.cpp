// The simulated input/output layer, driven by the real ventilation model
// with an injected step clock: every call of timeSteps() advances exactly
// the milliseconds the test moved the clock.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <sys/stat.h>

#include "basics/logentries.h"
#include "basics/paths.h"
#include "basics/safefile.h"
#include "fakeclock.h"
#include "stderrcapture.h"
#include "settings/settingmanager.h"
#include "simulator/simiomanager.h"

namespace {

// One log() call, held in the test's own byte arrays. QByteArray copies the characters, so an
// entry stays valid after the caller's buffers are gone.
struct LogLine
{
    unsigned level;
    QByteArray location;
    QByteArray message;
};

// The layer under test with its outputs caught. Time comes from nowMs instead of a real clock, log
// lines go into a list, and a fatal error is counted and returns, so a test can go on and look at
// the state after a failed check. The using declarations further down make members of the layer
// reachable for the tests.
class TestSim : public SimIoManager
{
public:
    // Runs after the base constructor, so whatever the layer logs while it is being built does not
    // reach the log() override below: a virtual call made by a base constructor stays in the base.
    // restartIn() therefore reads those lines from standard error.
    TestSim()
    {
        setStepClock([this] { return nowMs; });
    }

    void log(unsigned level, const char* location, const char* message) override
    {
        lines.append(LogLine{level, QByteArray(location), QByteArray(message)});
    }
    // Returns instead of ending the program, so the code after a failed check in the layer runs
    // too. Tests that expect no failure compare the count with 0.
    void fatal() override { ++fatalCalls; }

    // One call of the 20 ms slot, `ms` after the previous one.
    void step(qint64 ms = StepIntervalMs)
    {
        // The clock has to move before the call, because timeSteps() works off the time since the
        // previous one: 20 ms give two 10 ms runs of the model, 0 ms give none. Tests use step(0)
        // to publish without model time passing.
        nowMs += ms;
        timeSteps();
    }

    // Searches every line caught since the layer was built or since a test cleared the list, so a
    // match may come from an earlier step than the last one.
    bool logged(const QByteArray& part) const
    {
        for (const LogLine& l : lines)
            if (l.message.contains(part))
                return true;
        return false;
    }

    using SimIoManager::alarmLedTimer;
    using SimIoManager::commandQueue;
    using SimIoManager::model;
    using SimIoManager::requestedStreams;
    using SimIoManager::simulinkTimer;
    using SimIoManager::toggleAlarmLed;

    qint64 nowMs = 1000;
    QVector<LogLine> lines;
    int fatalCalls = 0;
};

// What one newSensorData emission carried.
struct Block
{
    uint32_t blockId;
    // Four bytes plus four per sample carried: 2 samples give 12, the full 125 give 504.
    uint32_t length;
    // Counts four bytes per run even for runs whose samples no longer fit: 150 runs give 600 while
    // the block carries 125 samples.
    uint16_t byteCount;
    uint32_t tag;
    // The stream position after the newest sample. After two runs, at positions 0 and 1, it reads
    // 2.
    uint16_t position;
    // Newest sample first, copied inside the slot so that the block stands on its own after the
    // emission.
    QVector<float> samples;
};

} // namespace


// Checks what the layer publishes against what the real model computed. Qt Test calls init() and
// cleanup() around each test function and each data row, so every case starts on a new layer and a
// new setting manager; only the members of this object live on between cases. Most tests change a
// setting, an input or a queued command, call step(), and then compare signals, the stored status
// and the model's own values.
class TestSimIoManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void construction();
    void settingsReadyStartsTheModel();
    // Qt Test pairs a slot with the slot of the same name plus "_data" and runs it once per row,
    // so the two names must stay in step.
    void commandTable_data();
    void commandTable();
    void commandsReachTheModelOnePerRun();
    void ticksFollowTheClock_data();
    void ticksFollowTheClock();
    void streamRequestsAreCounted();
    void streamIdsOutsideTheRangeAssert_data();
    void streamIdsOutsideTheRangeAssert();
    void blocksOnlyForTheFastStreams();
    void blocksCarryTheirStreamPosition();
    void triggerLedTest();
    void alarmWord();
    void errorWords_data();
    void errorWords();
    void slowSensors();
    void slowSensorsOverride();
    void chargingAndManufactureDate();
    void batteryInfoOnEveryCall();
    void batteryAlarms_data();
    void batteryAlarms();
    void powerLedsOnChange();
    void alarmLed();
    void alarmTonesThroughTheLayer();
    void patientInputs();
    void kalotriggerPressed();
    void systemStateOnDisablesTheWatchdog();
    void onStateRoad();
    void selfTestPassesOnAHealthyDevice();
    void ippvBreaths();
    void calibrationSurvivesARestart();
    void unusableCalibrationFileChangesNothing_data();
    void unusableCalibrationFileChangesNothing();
    void failedCalibrationSaveIsReported();
    void eventLogIsLoggedOnly();

private:
    // The layer again, on a data directory of the test's own (calibration
    // files must not outlive the test). What the layer logged while it was
    // being built (through the base sink: standard error).
    QByteArray restartIn(const QString& dataDirectory)
    {
        // The old pair goes before the new one is built, because the layer registers itself in
        // global::io and the next one has to find that place free. Connections made to the old
        // layer end here too, so a test must connect its slots after the restart.
        delete settings;
        delete sim;
        // Only the first restart of a test saves the variable. A second one would save the test's
        // own temporary directory, and cleanup() would restore that.
        if (!dataDirectoryChanged)
            savedDataDirectory = qgetenv("BREVANTO_DATA_DIR");
        dataDirectoryChanged = true;
        // Must be set before the layer is built: the data directory is looked up and the
        // calibration file is read during construction.
        qputenv("BREVANTO_DATA_DIR", dataDirectory.toUtf8());
        // Opened before the constructor runs, since the lines wanted here are the ones written
        // while the layer is being built.
        StderrCapture capture;
        sim = new TestSim;
        settings = new SettingManager(false);
        return capture.stop();
    }
    // One valid offset, one valid flow table and one invalid record that still holds a value, so a
    // test can tell stored data from data handed to the model. It builds the same records on each
    // call, which lets a test compare against a second copy.
    static CalibrationData sampleCalibration()
    {
        CalibrationData c;
        c.pAwOffset.valid = 1;
        c.pAwOffset.offset = 1.5f;
        c.flowOut.valid = 1;
        c.flowOut.temperature = 25.0f;
        c.flowOut.pAmb = 1013.0f;
        // A straight line of points: index 0 holds 0.5 and 10, index 19 holds 0.5 * 20 = 10 and 10
        // * 20 = 200. The restart test looks for these last two values in the model's table.
        for (int i = 0; i < FlowCalibrationRecord::Points; ++i) {
            c.flowOut.pDiff[i] = 0.5f * float(i + 1);
            c.flowOut.flow[i] = 10.0f * float(i + 1);
        }
        // Left invalid: must not reach the model.
        c.flowO2.pDiff[0] = 99.0f;
        return c;
    }
    void set(const BasicsPath& path, int value)
    {
        // A failed QVERIFY returns from this helper only. The calling test runs on, but Qt Test
        // still records it as failed.
        Setting* s = global::settingManager->getSetting(path);
        QVERIFY(s);
        QVERIFY(s->set(value));
    }
    void collectBlocks()
    {
        // Blocks of an earlier test may still be here, since Qt Test uses one object for all test
        // functions.
        blocks.clear();
        // Connects to the present layer, so it has to be called again after a restart. A second
        // call on the same layer would collect each block twice.
        connect(sim, &IoManager::newSensorData, this, [this](const InputDataHdr& h) {
            QVERIFY(h.data);
            Block b{h.data->blockId, h.data->length, h.data->byteCount, h.data->tag, h.data->position, {}};
            // Goes by sampleCount() and not by byteCount, which may count more runs than the block
            // has samples for.
            for (int i = 0; i < h.data->sampleCount(); ++i)
                b.samples.append(h.data->samples[i]);
            blocks.append(b);
        });
    }

    TestSim* sim = nullptr;
    SettingManager* settings = nullptr;
    // Restored by cleanup() after restartIn().
    QByteArray savedDataDirectory;
    // Tells restartIn() that the variable is already saved and cleanup() that there is something
    // to restore.
    bool dataDirectoryChanged = false;
    QVector<Block> blocks;
};

// The layer is built first and the setting manager second; cleanup() takes them down in reverse.
void TestSimIoManager::init()
{
    sim = new TestSim;
    settings = new SettingManager(false);
}

void TestSimIoManager::cleanup()
{
    delete settings;
    settings = nullptr;
    delete sim;
    sim = nullptr;
    // Restored only if a test changed it, because savedDataDirectory is otherwise empty or left
    // from an earlier test.
    if (dataDirectoryChanged)
        qputenv("BREVANTO_DATA_DIR", savedDataDirectory);
    dataDirectoryChanged = false;
    // The layer's destructor must take back its global pointer, or the next test would start with
    // a pointer to a deleted object.
    QVERIFY(!global::io);
}

void TestSimIoManager::construction()
{
    // The constructor registers the layer globally, which is how code outside this test finds it.
    QVERIFY(global::io == sim);
    QVERIFY(sim->isSimulation);
    QVERIFY(!sim->isOnDeviceSimulation());
    // No "/version" in the test's data directory: the embedded table.
    QVERIFY(!QFileInfo::exists(sim->dataDirectory() + "/version"));
    QCOMPARE(sim->versions.overall, QStringLiteral("2.1"));
    QVERIFY(sim->versions.approved);
    // One stream is requested from the start. Tests that ask for nothing still get the blocks of
    // stream 6 because of this.
    QCOMPARE(sim->requestedStreams, QList<int>{6});
    QVERIFY(!sim->simulinkTimer.isActive());
    QVERIFY(!sim->alarmLedTimer.isActive());
    // 2 is the released trigger, the state that kalotriggerPressed(false) returns to; 3 is the
    // pressed one.
    QCOMPARE(sim->getVStatus().triggerState, 2);
    QVERIFY(sim->sdCardPath().startsWith(sim->dataDirectory() + "/"));
    QVERIFY(sim->sdCardPath().endsWith("brs"));
    QVERIFY(sim->isSdCardMounted() && sim->isSdCardInserted() && sim->mountSdCard(true, false));
    QCOMPARE(sim->fatalCalls, 0);
}

void TestSimIoManager::settingsReadyStartsTheModel()
{
    QSignalSpy available(sim, &SimIoManager::settingsAvailable);
    // The slot runs inside the emission, so it sees the timer as it is at that moment. Checking
    // after settingsReady() returns would not show whether the timer was started before or after
    // the signal.
    QObject::connect(sim, &SimIoManager::settingsAvailable, [this] {
        // The model runs and the port listens before the screens hear of it.
        QVERIFY(sim->simulinkTimer.isActive());
    });
    sim->settingsReady();
    QCOMPARE(available.count(), 1);
    QCOMPARE(sim->simulinkTimer.interval(), 20);
    QVERIFY(sim->simulinkTimer.isActive());
    QCOMPARE(sim->fatalCalls, 0);
}

// A reply's id is the command number less 100, so 150 answers with 50 and 121 with 21. A command
// is answered by the layer, queued for the model, or, like 152, neither: the layer acts on that
// one itself.
void TestSimIoManager::commandTable_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<uint>("argument");
    QTest::addColumn<int>("fcnTestResult");
    QTest::addColumn<int>("replyId"); // -1: no reply
    QTest::addColumn<uint>("replyValue");
    QTest::addColumn<bool>("queued");

    QTest::newRow("150 all passed") << 150 << 0u << 0 << 50 << 0x0FFFFFFFu << false;
    QTest::newRow("150 check 0 failed") << 150 << 0u << 1 << 50 << 0x0FFFFFFEu << false;
    // Each of the 14 checks takes two bits of the reply, and a failed check n clears bit 2n.
    // Checks 1 and 13 clear bits 2 and 26, which turns 0x0FFFFFFF into 0x0BFFFFFB.
    QTest::newRow("151 checks 1 and 13 failed") << 151 << 0u << ((1 << 1) | (1 << 13)) << 51 << 0x0BFFFFFBu << false;
    QTest::newRow("106 standby") << 106 << 3u << 0 << 6 << 0u << false;
    QTest::newRow("106 function test") << 106 << 5u << 0 << 6 << 0u << false;
    // The same command number goes either way depending on its argument: 3 and 5 are answered at
    // once, 9 goes to the model without a reply.
    QTest::newRow("106 sim standby") << 106 << 9u << 0 << -1 << 0u << true;
    QTest::newRow("121") << 121 << 0x42480000u << 0 << 21 << 0u << false;
    QTest::newRow("152") << 152 << 1u << 0 << -1 << 0u << false;
    QTest::newRow("103") << 103 << 0u << 0 << -1 << 0u << true;
}

void TestSimIoManager::commandTable()
{
    QFETCH(int, number);
    QFETCH(uint, argument);
    QFETCH(int, fcnTestResult);
    QFETCH(int, replyId);
    QFETCH(uint, replyValue);
    QFETCH(bool, queued);

    set(PATH::settings_simFcnTestResult, fcnTestResult);
    QVector<Icc::CmdReply> replies;
    connect(sim, &IoManager::event_commandReply, this, [&](const Icc::CmdReply& r) { replies.append(r); });
    sim->sendCommand(Icc::Cmd(uint16_t(number), argument));

    // Replies come synchronously, inside sendCommand.
    QCOMPARE(replies.size(), replyId < 0 ? 0 : 1);
    if (replyId >= 0) {
        QCOMPARE(replies[0].id, replyId);
        QCOMPARE(replies[0].value, uint32_t(replyValue));
    }
    // No step has run since the command was sent, so whatever was queued is still there.
    QCOMPARE(sim->commandQueue.size(), queued ? 1 : 0);
}

// The model takes one command per 10 ms run, in the order sent, and sees the number less 100 as a
// 16-bit value.
void TestSimIoManager::commandsReachTheModelOnePerRun()
{
    // The first run switches the model on, which disables the watchdog
    // (command 104); let that pass first.
    sim->step(20);
    // Two runs were needed: the first one queues command 104, the second one takes it out. After a
    // single 10 ms run it would still be ahead of the commands below.
    QVERIFY(sim->commandQueue.isEmpty());

    sim->sendCommand(Icc::Cmd(110, 7));
    sim->sendCommand(Icc::Cmd(50, 8)); // below 100: wraps in 16 bits
    sim->sendCommand(Icc::Cmd(103, 0));
    // Sending only queues; nothing reaches the model's inputs before the next run.
    QCOMPARE(sim->commandQueue.size(), 3);

    sim->step(10); // one 10 ms run
    QCOMPARE(sim->model.inputs.commandId, 10u);
    QCOMPARE(sim->model.inputs.commandArgument, 7u);
    QCOMPARE(sim->commandQueue.size(), 2);

    sim->step(10);
    // 50 - 100 is -50, which in 16 bits is 65536 - 50 = 65486, or 0xFFCE.
    QCOMPARE(sim->model.inputs.commandId, 0xFFCEu);
    QCOMPARE(sim->model.inputs.commandArgument, 8u);

    sim->step(10);
    QCOMPARE(sim->model.inputs.commandId, 3u);
    QVERIFY(sim->commandQueue.isEmpty());

    // Nothing queued: the last command stays in the inputs.
    sim->step(20);
    QCOMPARE(sim->model.inputs.commandId, 3u);
}

// The columns follow from the delay: one run per 10 ms, four bytes per run, and a length of 4 plus
// four bytes for each of at most 125 samples. One call makes up for 2000 ms at most.
void TestSimIoManager::ticksFollowTheClock_data()
{
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("step3Runs");
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("skipLogged");

    QTest::newRow("on time") << 20 << 2 << 8 << 12 << false;
    // A call without elapsed time still sends a block; its length of 4 is the part that is there
    // without samples.
    QTest::newRow("no time") << 0 << 0 << 0 << 4 << false;
    // 150 runs count 600 bytes, but the block stops at 125 samples: 4 + 500 = 504.
    QTest::newRow("1.5 s late") << 1500 << 150 << 600 << 504 << false;
    QTest::newRow("2 s late") << 2000 << 200 << 800 << 504 << false;
    // 2000 ms are worked off as 200 runs and the other 58000 ms are dropped with a log line. The
    // row above sits exactly on the limit and drops nothing.
    QTest::newRow("suspended for a minute") << 60000 << 200 << 800 << 504 << true;
}

void TestSimIoManager::ticksFollowTheClock()
{
    QFETCH(int, lateMs);
    QFETCH(int, step3Runs);
    QFETCH(int, byteCount);
    QFETCH(int, length);
    QFETCH(bool, skipLogged);

    collectBlocks();
    sim->step(lateMs);

    // One block per call for the stream, however many runs the call made.
    QCOMPARE(blocks.size(), 1);
    const Block& b = blocks[0];
    QCOMPARE(b.blockId, 2001u);
    QCOMPARE(b.tag, 1u);
    QCOMPARE(int(b.byteCount), byteCount);
    QCOMPARE(int(b.length), length);
    QCOMPARE(b.samples.size(), qMin(step3Runs, 125));
    // Without a run there is no sample to compare with.
    if (step3Runs > 0) // newest first
        QCOMPARE(b.samples[0], sim->model.outputs.pAwSample);
    QCOMPARE(sim->logged("skipped"), skipLogged);
    if (skipLogged)
        QVERIFY(sim->logged("skipped 58000 ms"));

    // The task counters carry over: 20 ms later is two more 10 ms runs.
    blocks.clear();
    // Also shows that dropped time is not made up later: after the minute's suspension this call
    // makes two runs, not another 200.
    sim->step(20);
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(int(blocks[0].byteCount), 8);
}

// Every request needs its own removal. The layer starts with one request for stream 6, so a second
// request and one removal leave the stream on, and only the next removal ends it.
void TestSimIoManager::streamRequestsAreCounted()
{
    sim->requestSensorStream(Sensor(6));
    sim->removeSensorStream(Sensor(6));
    QCOMPARE(sim->requestedStreams, QList<int>{6});
    sim->removeSensorStream(Sensor(6));
    QVERIFY(sim->requestedStreams.isEmpty());
    sim->removeSensorStream(Sensor(7)); // not requested: nothing
    QVERIFY(sim->requestedStreams.isEmpty());

    collectBlocks();
    sim->step();
    // With no stream requested the model still runs, but no block goes out.
    QVERIFY(blocks.isEmpty());
    QCOMPARE(sim->fatalCalls, 0);
}

// The valid ids are 5 to 12: the lower bound is included and the upper one is not, so 4 and 13 are
// the nearest ids refused. The text column is the condition that appears in the log line.
void TestSimIoManager::streamIdsOutsideTheRangeAssert_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("4") << 4 << QByteArray("id >= Sensor::MIN");
    QTest::newRow("13") << 13 << QByteArray("id < Sensor::MAX");
    QTest::newRow("unknown") << -1 << QByteArray("id >= Sensor::MIN");
}

void TestSimIoManager::streamIdsOutsideTheRangeAssert()
{
    QFETCH(int, id);
    QFETCH(QByteArray, text);
    sim->requestSensorStream(Sensor(id));
    QCOMPARE(sim->fatalCalls, 1);
    QCOMPARE(sim->lines.last().level, 4u);
    QVERIFY(sim->lines.last().message.contains(text));
    // The location carries the full signature of the function that failed, which tells a refused
    // request from a refused removal. Changing either signature changes this text.
    QVERIFY(sim->lines.last().location.contains("virtual void SimIoManager::requestSensorStream(Sensor)"));
    // fatal() returned here, and still the id was not added.
    QCOMPARE(sim->requestedStreams, QList<int>{6});

    sim->removeSensorStream(Sensor(id));
    QCOMPARE(sim->fatalCalls, 2);
    QVERIFY(sim->lines.last().location.contains("virtual void SimIoManager::removeSensorStream(Sensor)"));
}

// Streams 6, 7 and 8 send blocks 2001, 2002 and 2003. Ids 5 and 12 are accepted as requests but
// send nothing, and the order of the requests does not show in the order of the blocks.
void TestSimIoManager::blocksOnlyForTheFastStreams()
{
    for (int id : {12, 8, 5, 7})
        sim->requestSensorStream(Sensor(id));
    QCOMPARE(sim->fatalCalls, 0);
    collectBlocks();
    sim->step();
    QCOMPARE(blocks.size(), 3);
    QCOMPARE(blocks[0].blockId, 2001u);
    QCOMPARE(blocks[1].blockId, 2002u);
    QCOMPARE(blocks[2].blockId, 2003u);
    // 7 and 8 both carry the outlet differential pressure.
    QCOMPARE(blocks[1].samples, blocks[2].samples);
    QCOMPARE(blocks[1].samples.size(), 2);
    // Samples are stored newest first, so index 0 matches the model's output after the last run.
    QCOMPARE(blocks[1].samples[0], sim->model.outputs.pDiffOutSample);
}

void TestSimIoManager::blocksCarryTheirStreamPosition()
{
    collectBlocks();
    sim->step(); // two 10 ms runs: positions 0 and 1
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(int(blocks[0].position), 2);

    // A stream requested later counts from the same runs, so both line up.
    sim->requestSensorStream(Sensor(7));
    blocks.clear();
    sim->step();
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(int(blocks[0].position), 4);
    // Stream 7 was requested after two runs and still reports 4, not 2: positions count the
    // model's runs and not the samples a stream has sent.
    QCOMPARE(int(blocks[1].position), 4);

    // Late: 150 runs, of which the block carries the newest 125.
    blocks.clear();
    sim->step(1500);
    // 4 + 150 = 154. The 125 samples carried are positions 29 to 153; the 25 before them are not
    // sent.
    QCOMPARE(int(blocks[0].position), 154);
    QCOMPARE(blocks[0].samples.size(), 125);

    // No run: an empty block at the same position.
    blocks.clear();
    sim->step(0);
    QCOMPARE(int(blocks[0].position), 154);
    QVERIFY(blocks[0].samples.isEmpty());
}

// The layer reports the LED before the model runs and forces it afterwards. A test command
// therefore changes the output in one call and is signalled in the following one, once.
void TestSimIoManager::triggerLedTest()
{
    QSignalSpy changed(sim, &SimIoManager::kalotriggerLEDchanged);
    sim->step();
    sim->step();
    QCOMPARE(sim->model.outputs.triggerLed, uint8_t(0)); // the model's own LED is off
    // Drops whatever the first two calls reported, so the counts below belong to the test command
    // alone.
    changed.clear();

    sim->sendCommand(Icc::Cmd(152, 1));
    sim->step();
    QCOMPARE(sim->model.outputs.triggerLed, uint8_t(1)); // forced after step3
    QCOMPARE(changed.count(), 0);                         // reported next call
    sim->step();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.takeFirst().at(0).toBool(), true);
    sim->step();
    QCOMPARE(changed.count(), 0);

    sim->sendCommand(Icc::Cmd(152, 0));
    sim->step();
    QCOMPARE(sim->model.outputs.triggerLed, uint8_t(0));
    QCOMPARE(changed.count(), 0);
    sim->step();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.takeFirst().at(0).toBool(), false);
    // Command 152 is dealt with in the layer and does not go on to the model.
    QVERIFY(sim->commandQueue.isEmpty());
}

// The published word is the model's word without bits 1 and 2, combined with the simulated bits
// from the setting. The simulated bits are added after the masking, which is why the setting can
// raise bit 2 although the model's own bit 2 is held back.
void TestSimIoManager::alarmWord()
{
    QSignalSpy alarms(sim, &IoManager::event_alarmsChanged);
    // A new layer in standby raises no alarm.
    for (int i = 0; i < 5; ++i) {
        sim->step();
        QCOMPARE(sim->getVStatus().alarms, 0u);
    }
    alarms.clear();
    sim->step();
    QCOMPARE(alarms.count(), 0); // unchanged: nothing published

    // The battery-defect bit the model never raises can be simulated.
    set(PATH::settings_simAlarms, 1 << 2);
    sim->step();
    QCOMPARE(alarms.count(), 1);
    // Taking the entry out also empties the spy, so the next count starts from zero.
    const auto s = alarms.takeFirst().at(0).value<Icc::VentilatorStatus>();
    QVERIFY(s.isAlarmActive(2));
    QCOMPARE(s.remainingSecondsToPowerDown, 0u);
    sim->step();
    QCOMPARE(alarms.count(), 0);

    set(PATH::settings_simAlarms, 0);
    sim->step();
    QCOMPARE(alarms.count(), 1);
    QVERIFY(!sim->getVStatus().isAlarmActive(2));

    // The model's word as it stands, published without model time passing:
    // bits 1 and 2 (the battery defects) cleared, every other bit kept.
    const struct
    {
        uint32_t model;
        uint32_t published;
    } words[] = {
        {0x00000006u, 0x00000000u},
        {0x00000007u, 0x00000001u},
        {0x00400024u, 0x00400020u}, // bits 22, 5 and 2
        {0xffffffffu, 0xfffffff9u},
    };
    for (const auto& w : words) {
        sim->model.outputs.alarmWord = w.model;
        // No model time passes, so no run overwrites the word written just above before it is
        // published.
        sim->step(0);
        QCOMPARE(sim->getVStatus().alarms, w.published);
    }
}

void TestSimIoManager::errorWords_data()
{
    QTest::addColumn<QString>("setting");
    // The signal is a column in its SIGNAL() text form, so one test body can spy on a different
    // signal per row.
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<int>("field"); // 0 devErrBits, 1 serviceBits, 2 debugBits
    QTest::newRow("errors") << "simErrors" << QByteArray(SIGNAL(event_devErrBitsChanged(Icc::VentilatorStatus))) << 0;
    QTest::newRow("service") << "simServiceErrors"
                             << QByteArray(SIGNAL(event_serviceBitsChanged(Icc::VentilatorStatus))) << 1;
    QTest::newRow("debug") << "simDebugErrors" << QByteArray(SIGNAL(event_debugBitsChanged(Icc::VentilatorStatus)))
                           << 2;
}

// All three words follow the same rule: the word takes the value of its setting at the next call,
// and its signal comes only when the value changed.
void TestSimIoManager::errorWords()
{
    QFETCH(QString, setting);
    QFETCH(QByteArray, signal);
    QFETCH(int, field);
    const BasicsPath path = setting == "simErrors"          ? PATH::settings_simErrors
                            : setting == "simServiceErrors" ? PATH::settings_simServiceErrors
                                                            : PATH::settings_simDebugErrors;
    auto word = [field](const Icc::VentilatorStatus& s) {
        return field == 0 ? s.devErrBits : field == 1 ? s.serviceBits : s.debugBits;
    };

    QSignalSpy spy(sim, signal.constData());
    sim->step();
    QCOMPARE(spy.count(), 0);
    set(path, 0x1005);
    sim->step();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(word(spy.takeFirst().at(0).value<Icc::VentilatorStatus>()), 0x1005u);
    QCOMPARE(word(sim->getVStatus()), 0x1005u);
    sim->step();
    QCOMPARE(spy.count(), 0);
    set(path, 0);
    sim->step();
    QCOMPARE(spy.count(), 1);
    // Taking the setting back clears the word again; bits shown once are not kept.
    QCOMPARE(word(sim->getVStatus()), 0u);
}

void TestSimIoManager::slowSensors()
{
    QSignalSpy spy(sim, &IoManager::event_SlowSensors);
    sim->step();
    QCOMPARE(spy.count(), 1);
    // The record starts at sensor 14, so sensor 15 is entry 1 and sensor 25 is entry 11.
    auto state = [](const Icc::SlowSensors& s, int id) { return s.entries[id - 14].calState; };
    auto rec = spy.takeFirst().at(0).value<Icc::SlowSensors>();
    QCOMPARE(state(rec, 15), 7u);
    QCOMPARE(state(rec, 25), 7u);
    for (int id : {23, 24, 29, 34, 35, 36, 38})
        QCOMPARE(state(rec, id), 7u);
    // The layer passes the values on as the model has them. The two settings below change a
    // sensor's calibration state from 7 to 1.
    for (int i = 0; i < Icc::SlowSensors::Count; ++i)
        QCOMPARE(rec.entries[i].value, sim->model.outputs.slowSensors[i].value);

    set(PATH::settings_simpambinvalid, 1);
    sim->step();
    rec = spy.takeFirst().at(0).value<Icc::SlowSensors>();
    QCOMPARE(state(rec, 15), 1u);
    // Each setting touches its own sensor: 25 is still good while 15 is marked invalid.
    QCOMPARE(state(rec, 25), 7u);
    set(PATH::settings_simtgasinvalid, 1);
    sim->step();
    rec = spy.takeFirst().at(0).value<Icc::SlowSensors>();
    QCOMPARE(state(rec, 25), 1u);
    QCOMPARE(Sensor(25).calibrationState(), 1u);
}

// While the override is on, the model's record is stored but not signalled, and a record given to
// publishSlowSensors() is signalled but not stored. Screens can thus be fed test values while
// readers of the stored record keep the model's.
void TestSimIoManager::slowSensorsOverride()
{
    QSignalSpy spy(sim, &IoManager::event_SlowSensors);
    sim->setSlowSensorsOverride(true);
    sim->step(1000); // the filtered values move away from their start
    QCOMPARE(spy.count(), 0);
    // Readers of the stored record still get the model's values.
    QCOMPARE(Sensor(15).getSlow(), sim->model.outputs.slowSensors[1].value);

    Icc::SlowSensors debug;
    debug.entries[1].value = 850.0f;
    debug.entries[1].calState = 7;
    sim->publishSlowSensors(debug);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).value<Icc::SlowSensors>().entries[1].value, 850.0f);
    // The 850 went out with the signal only; the stored value is still the model's.
    QCOMPARE(Sensor(15).getSlow(), sim->model.outputs.slowSensors[1].value);

    sim->setSlowSensorsOverride(false);
    sim->step();
    QCOMPARE(spy.count(), 1);
}

void TestSimIoManager::chargingAndManufactureDate()
{
    BatteryRegisters& b = sim->model.inputs.battery;
    sim->step();
    QCOMPARE(int(b.relativeStateOfCharge), 100);
    const int year = QDate::currentDate().year();
    QCOMPARE(int(b.manufactureDate), batteryDate(year - 1, 12, 27));

    set(PATH::settings_simCharging, 1);
    sim->step();
    QCOMPARE(int(b.relativeStateOfCharge), 70);
    QCOMPARE(int(b.current), 1234);
    // Applied on a change only: the model's registers are otherwise its own.
    b.relativeStateOfCharge = 55;
    // The setting has not changed since the last call, so the layer leaves the 55 alone.
    sim->step();
    QCOMPARE(int(b.relativeStateOfCharge), 55);
    set(PATH::settings_simCharging, 0);
    sim->step();
    QCOMPARE(int(b.relativeStateOfCharge), 100);
    QCOMPARE(int(b.current), 0);

    // Noon keeps the calendar day the same in local time and in UTC for offsets below twelve
    // hours, whichever of the two the conversion uses.
    const QDateTime made(QDate(2019, 7, 4), QTime(12, 0));
    set(PATH::settings_simBatManufactureDate, int(made.toSecsSinceEpoch()));
    sim->step();
    QCOMPARE(int(b.manufactureDate), batteryDate(2019, 7, 4));
}

void TestSimIoManager::batteryInfoOnEveryCall()
{
    QSignalSpy spy(sim, &IoManager::event_BatteryInfo);
    // Waits for the first report, up to 100 calls or 2 s of model time, because the model does not
    // have to report its battery on the first call.
    for (int i = 0; i < 100 && spy.isEmpty(); ++i)
        sim->step();
    QVERIFY2(!spy.isEmpty(), "the model reports its battery");
    spy.clear();
    sim->step();
    sim->step();
    QCOMPARE(spy.count(), 2); // unchanged, still sent

    const auto info = spy.last().at(0).value<Icc::BatteryInfo>();
    QCOMPARE(int(info.valid), 1);
    QCOMPARE(int(info.serialNumber), 1234);
    QCOMPARE(int(info.cycleCount), 2);
    QCOMPARE(int(info.fcc), 4000);
    QCOMPARE(int(info.remainingCapacity), 2800);
    // The battery registers' defaults.
    QCOMPARE(int(info.cellVoltage1), 3601);
    QCOMPARE(int(info.cellVoltage2), 3600);
    QCOMPARE(int(info.cellVoltage3), 3599);
    QCOMPARE(int(info.maxError), 1);
    QCOMPARE(int(info.stateFlag), 1);
    QCOMPARE(int(info.manufactureDate), int(sim->model.inputs.battery.manufactureDate));
    QCOMPARE(info.voltage, 10.8f);
    // The supply signals the device measures stay at their default 0 V.
    QCOMPARE(info.mainsVoltage, 0.0f);
    QCOMPARE(info.measVoltage, 0.0f);
    QCOMPARE(sim->getBatteryInfo().serialNumber, info.serialNumber);
}

void TestSimIoManager::batteryAlarms_data()
{
    QTest::addColumn<int>("mode");    // battery mode register
    QTest::addColumn<uint>("alarms"); // battery alarm bits 1..6 of the model
    QTest::addColumn<uint>("led");

    QTest::newRow("full battery") << 1 << 0u << 2u;
    // A battery that reports itself not available: the battery-error LED.
    QTest::newRow("battery mode 2") << 2 << (1u << ML::BatteryNotAvailable) << 3u;
}

// On mains, as the simulated device always is, with the battery and supply
// inputs at their defaults: no battery alarm but the one the battery
// reports itself, and no device error.
void TestSimIoManager::batteryAlarms()
{
    QFETCH(int, mode);
    QFETCH(uint, alarms);
    QFETCH(uint, led);

    ModelInputs& in = sim->model.inputs;
    // One run first, so that the model is switched on before the command is queued.
    sim->step(10);
    sim->sendCommand(Icc::Cmd(106, ML::SimStandby)); // the alarm stage runs
    in.battery.mode = uint32_t(mode);
    for (int i = 0; i < 1000; ++i) // 20 s
        sim->step();

    QCOMPARE(sim->model.outputs.onState, int(ML::SimStandby));
    QCOMPARE(sim->model.outputs.mainsLed, 2u);
    // 0x7E selects bits 1 to 6. The model's own output is read here because the published word has
    // bits 1 and 2 taken out, which could hide a battery alarm.
    QCOMPARE(sim->model.outputs.alarmWord & 0x7Eu, alarms);
    QCOMPARE(sim->model.outputs.batteryLed, led);
    const uint32_t* errors = sim->model.supervision.monitors.errorWord;
    // Only the bits inside the two masks count as device errors; other bits of the words may be
    // set without failing the test.
    QCOMPARE(errors[0] & DeviceErrorMask1, 0u);
    QCOMPARE(errors[1] & DeviceErrorMask2, 0u);
    QCOMPARE(sim->getBatteryInfo().voltage, 10.8f);
    // The device's own sensors read room temperature (the plant's 25 degC).
    const SensorFrame& measured = sim->model.conversion.measured;
    QVERIFY2(qAbs(measured.temperature1 - 25.0f) < 0.1f, qPrintable(QString::number(measured.temperature1)));
    QVERIFY2(qAbs(measured.temperature2 - 25.0f) < 0.1f, qPrintable(QString::number(measured.temperature2)));
    QCOMPARE(measured.temperature1State, 7);
    QCOMPARE(measured.temperature2State, 7);
}

void TestSimIoManager::powerLedsOnChange()
{
    QVector<Icc::VentilatorStatus> emitted;
    connect(sim, &IoManager::event_powerLedsChanged, this, [&](const Icc::VentilatorStatus& s) {
        // Written first, then signalled.
        QCOMPARE(sim->getVStatus().powerLeds.mains, s.powerLeds.mains);
        emitted.append(s);
    });
    // One second of model time lets the LED states settle before the change is tested.
    for (int i = 0; i < 50; ++i)
        sim->step();
    QCOMPARE(sim->getVStatus().powerLeds.mains, sim->model.outputs.mainsLed);
    QCOMPARE(sim->getVStatus().powerLeds.battery, sim->model.outputs.batteryLed);
    QCOMPARE(sim->model.outputs.mainsLed, 2u); // mains present
    emitted.clear();
    sim->step();
    QVERIFY(emitted.isEmpty());

    sim->model.inputs.mainsSense = 0.0f; // mains lost
    // The model may need some time to notice the lost mains, so this waits for the first change,
    // up to 2 s.
    for (int i = 0; i < 100 && emitted.isEmpty(); ++i)
        sim->step();
    QVERIFY(!emitted.isEmpty());
    QCOMPARE(emitted.first().powerLeds.mains, 0u);
}

// 0 blinks, 1 is steadily on, 2 is off, and another value changes nothing. Blinking sends no
// signal by itself until the timer toggles the LED, while 1 and 2 stop the timer and signal once.
void TestSimIoManager::alarmLed()
{
    QSignalSpy led(sim, &SimIoManager::lightAlarmLed);
    sim->setAlarmLed(0);
    QVERIFY(sim->alarmLedTimer.isActive());
    QCOMPARE(sim->alarmLedTimer.interval(), 250);
    // Called directly instead of waiting for the 250 ms timer. The test asks only that two toggles
    // differ, not which state comes first.
    sim->toggleAlarmLed();
    sim->toggleAlarmLed();
    QCOMPARE(led.count(), 2);
    QVERIFY(led.at(0).at(0).toBool() != led.at(1).at(0).toBool());
    led.clear();

    sim->setAlarmLed(1);
    QVERIFY(!sim->alarmLedTimer.isActive());
    QCOMPARE(led.count(), 1);
    QCOMPARE(led.takeFirst().at(0).toBool(), true);
    sim->setAlarmLed(0);
    sim->setAlarmLed(2);
    QVERIFY(!sim->alarmLedTimer.isActive());
    QCOMPARE(led.takeFirst().at(0).toBool(), false);
    sim->setAlarmLed(0);
    sim->setAlarmLed(3); // unknown: the blinking goes on
    QVERIFY(sim->alarmLedTimer.isActive());
    // Neither the restart of the blinking nor the unknown value may have signalled anything.
    QVERIFY(led.isEmpty());
}

void TestSimIoManager::alarmTonesThroughTheLayer()
{
    QStringList played;
    // The replaced player records file names, so the test plays no sound.
    sim->alarmSimulation().setPlayer([&](const QString& f) { played << f; });
    sim->playAlarmSound(3);
    sim->playAlarmSound(5);
    // Two calls lead to one played file, the high-priority one.
    QCOMPARE(played, QStringList{sim->alarmSimulation().fileName(AlarmSimulation::High)});
}

void TestSimIoManager::patientInputs()
{
    sim->updateLungResistance(20);
    sim->updateLungCompliance(30);
    sim->updateFlowValue(2.5f);
    sim->updateFreqSpont(14);
    // A reference into the model, so the checks after the step below read the new values without
    // fetching them again. The four patient values above arrive without a step.
    const ModelInputs& in = sim->model.inputs;
    QCOMPARE(in.lungResistance, 20.0f);
    QCOMPARE(in.lungCompliance, 30.0f);
    QCOMPARE(in.o2Flow, 2.5f);
    QCOMPARE(in.spontaneousRate, 14.0f);

    // The ventilation settings are copied on every call.
    set(PATH::settings_freq, 20);
    set(PATH::settings_vt, 450);
    set(PATH::settings_peep, 5);
    sim->step();
    QCOMPARE(in.freq, 20.0f);
    QCOMPARE(in.vt, 450.0f);
    QCOMPARE(in.peep, 5.0f);
    // Maximum pressure and mode were not set by this test: 30 and 1 are the settings' defaults,
    // copied along with the rest.
    QCOMPARE(in.pMax, 30.0f);
    QCOMPARE(in.ventilationMode, 1);
}

// The signal goes out before the new state is stored, the reverse of the order used for the power
// LEDs. A slot must take the state from its argument, as getVStatus() still gives the old one.
void TestSimIoManager::kalotriggerPressed()
{
    QVector<int> seen;
    connect(sim, &IoManager::event_kaloTriggerChanged, this, [&](const Icc::VentilatorStatus& s) {
        seen << s.triggerState << sim->getVStatus().triggerState;
    });
    sim->kalotriggerPressed(true);
    QCOMPARE(seen, (QVector<int>{3, 2})); // the argument is new, the store still old
    QCOMPARE(sim->getVStatus().triggerState, 3);
    QCOMPARE(int(sim->model.inputs.triggerPressed), 1);
    sim->kalotriggerPressed(false);
    QCOMPARE(sim->getVStatus().triggerState, 2);
    QCOMPARE(int(sim->model.inputs.triggerPressed), 0);
}

void TestSimIoManager::systemStateOnDisablesTheWatchdog()
{
    sim->watchdog.enable();
    QVERIFY(sim->watchdog.isEnabled());
    // Exactly one run: command 103 from enable() goes in, the model switches on, and the layer
    // answers by queueing 104. A second run would already have taken 104 out of the queue.
    sim->step(10);
    QCOMPARE(sim->model.outputs.systemState, 6);
    QVERIFY(!sim->watchdog.isEnabled());
    // Watchdog on went to the model first, watchdog off waits for the next run.
    QCOMPARE(sim->model.inputs.commandId, 3u);
    QCOMPARE(sim->commandQueue.size(), 1);
    QCOMPARE(int(sim->commandQueue.first().number), 104);

    // Only a change to "on" disables it.
    sim->watchdog.enable();
    // The system state stays "on" through these calls, so there is no change that could disable
    // the watchdog again.
    for (int i = 0; i < 5; ++i)
        sim->step();
    QVERIFY(sim->watchdog.isEnabled());
    sim->watchdog.disable();
}

void TestSimIoManager::onStateRoad()
{
    QVector<int> states;
    connect(sim, &IoManager::event_stateChanged, this,
            [&](const Icc::VentilatorStatus& s) { states << s.onState; });
    sim->step(10);
    QCOMPARE(states, QVector<int>{2}); // the co-processor's self test
    sim->sendCommand(Icc::Cmd(106, ML::SimStandby));
    sim->sendCommand(Icc::Cmd(106, ML::SimVentilation));
    // The two commands need one run each, so the states should be complete after two runs; the
    // third leaves room for one more.
    for (int run = 0; run < 3 && states.size() < 3; ++run)
        sim->step(10);
    QCOMPARE(states, (QVector<int>{2, 9, 10}));
    QCOMPARE(sim->getVStatus().onState, 10);
}

// The co-processor's power-on self test: it waits for usable sensors,
// checks the blower at rest, starts it at 5000 rpm and checks its speed for
// 3 s. On the simulated device it passes and ends in standby.
void TestSimIoManager::selfTestPassesOnAHealthyDevice()
{
    // Collects every state change, so a detour through any other state between self test and
    // standby would fail the comparison below.
    QVector<int> states;
    connect(sim, &IoManager::event_stateChanged, this,
            [&](const Icc::VentilatorStatus& s) { states << s.onState; });
    float fastest = 0.0f;
    for (int i = 0; i < 1000 && sim->getVStatus().onState != ML::Standby; ++i) { // 20 s at most
        sim->step();
        fastest = qMax(fastest, Sensor(16).getSlow());
    }
    QCOMPARE(states, (QVector<int>{ML::Selftest, ML::Standby}));
    // 5000 rpm give or take five percent. The highest value also catches an overshoot that a
    // reading at the end would miss.
    QVERIFY2(fastest > 4750.0f && fastest < 5250.0f, qPrintable(QString::number(double(fastest))));
    // Bits 1 and 2, the battery defects the layer also filters out, are left out of the check.
    QCOMPARE(sim->model.outputs.alarmWord & ~6u, 0u);

    // Healthy readings at rest: the barometer's 1013 hPa, room temperature.
    for (int i = 0; i < 300; ++i) // 6 s: the blower has coasted to rest
        sim->step();
    const Icc::SlowSensors& slow = sim->getSlowSensors();
    auto entry = [&slow](SlowSensorId id) { return slow.entries[int(id) - Icc::SlowSensors::FirstId]; };
    QVERIFY(std::fabs(entry(SlowSensorId::pAmb_slow).value - 1013.0f) < 0.01f);
    QCOMPARE(entry(SlowSensorId::pAmb_slow).calState, 7u);
    QVERIFY(std::fabs(entry(SlowSensorId::pAw_slow).value) < 0.01f);
    QCOMPARE(entry(SlowSensorId::pAw_slow).calState, 7u);
    QVERIFY(std::fabs(entry(SlowSensorId::nBlow_slow).value) < 1.0f);
    QCOMPARE(entry(SlowSensorId::nBlow_slow).calState, 7u);
    for (SlowSensorId id : {SlowSensorId::tempGasIn_slow, SlowSensorId::tempMotor_slow, SlowSensorId::tempDevice_slow})
        QVERIFY2(std::fabs(entry(id).value - 25.0f) < 0.1f, qPrintable(QString::number(double(entry(id).value))));
}

void TestSimIoManager::ippvBreaths()
{
    QVector<int> phases;
    connect(sim, &IoManager::event_ventPhaseChanged, this,
            [&](const Icc::VentilatorStatus& s) { phases << s.ventPhase; });
    collectBlocks();
    set(PATH::settings_ventilationMode, ML::IPPV);
    set(PATH::settings_freq, 20);
    // The settings above are in place before this first run, and the run switches the model on
    // before the two state commands are queued.
    sim->step(10);
    sim->sendCommand(Icc::Cmd(106, ML::SimStandby));
    sim->sendCommand(Icc::Cmd(106, ML::SimVentilation));
    // Start values beyond any real reading, so the first sample replaces both.
    float pAwMin = 1e9f, pAwMax = -1e9f;
    for (int i = 0; i < 1000; ++i) { // 20 s of model time: the first breath follows a 4 s build-up
        // Each call's samples are folded into the minimum and maximum, so the blocks need not pile
        // up over 1000 calls.
        blocks.clear();
        sim->step();
        for (const Block& b : blocks)
            if (b.blockId == 2001)
                for (float v : b.samples) {
                    pAwMin = qMin(pAwMin, v);
                    pAwMax = qMax(pAwMax, v);
                }
    }
    QCOMPARE(sim->getVStatus().onState, 10);
    QVERIFY2(phases.size() >= 4, qPrintable(QString("%1 phase changes").arg(phases.size())));
    // The phase signal must report changes only, so two equal phases in a row are an error.
    for (int i = 1; i < phases.size(); ++i)
        QVERIFY(phases[i] != phases[i - 1]);
    // A swing of more than 5 shows that pressure really rises and falls; phase changes alone could
    // come without any effect on the airway.
    QVERIFY2(pAwMax - pAwMin > 5.0f, qPrintable(QString("pAw %1..%2").arg(pAwMin).arg(pAwMax)));
}


// Records saved by one layer come back in the next one, in the layer and
// in the model's calibration inputs; invalid records leave the model's own.
void TestSimIoManager::calibrationSurvivesARestart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    restartIn(dir.path());
    // The model's own O2 table, taken before any record is stored, to show later that the invalid
    // record did not replace it.
    const FlowCalibrationTable o2Before = sim->model.inputs.flowCalibration[1];
    QCOMPARE(sim->model.inputs.airwayPressureOffset, 0.0f);
    // Filling the layer's records does not change the model yet; saveCalibration() writes the file
    // and then hands them over.
    sim->calibration = sampleCalibration();
    QVERIFY(sim->saveCalibration());
    QVERIFY(QFileInfo(dir.path() + "/calibration.bin").isFile());
    // Handed over at once as well.
    QCOMPARE(sim->model.inputs.airwayPressureOffset, 1.5f);

    const QByteArray log = restartIn(dir.path());
    const CalibrationData expected = sampleCalibration();
    QCOMPARE(sim->calibration.pAwOffset.valid, uint8_t(1));
    QCOMPARE(sim->calibration.pAwOffset.offset, 1.5f);
    QCOMPARE(sim->calibration.pAmbOffset.valid, uint8_t(0));
    QVERIFY(std::memcmp(&sim->calibration.flowOut, &expected.flowOut, sizeof expected.flowOut) == 0);
    // An invalid record is stored with its contents: the 99 comes back in the layer, while the
    // check of the model's second table below shows that it went no further.
    QCOMPARE(sim->calibration.flowO2.pDiff[0], 99.0f);
    QVERIFY(log.contains("calibration loaded from '" + dir.path().toUtf8() + "/calibration.bin'"));

    const ModelInputs& in = sim->model.inputs;
    QCOMPARE(in.airwayPressureOffset, 1.5f);
    QCOMPARE(in.airwayPressureOffsetValid, uint8_t(1));
    QCOMPARE(in.ambientOffset, 0.0f);
    // The ambient record is invalid, so the model keeps its own offset of 0, which it counts as
    // valid.
    QCOMPARE(in.ambientOffsetValid, uint8_t(1));
    QCOMPARE(in.flowCalibration[0].valid, uint8_t(1));
    QCOMPARE(in.flowCalibration[0].referenceTemperature, 25.0f);
    QCOMPARE(in.flowCalibration[0].breakpoints[19], 10.0f);
    QCOMPARE(in.flowCalibration[0].flows[19], 200.0f);
    QVERIFY(std::memcmp(&in.flowCalibration[1], &o2Before, sizeof o2Before) == 0);
    // The model measures with it: pAw comes 1.5 hPa lower than its sensor.
    sim->step();
    QCOMPARE(sim->model.control.calibration.airwayPressureOffset, 1.5f);
}

// Each row spoils the file in a different way. The random bytes keep the original size, so a
// matching size alone must not be enough. The FIFO stands for a path that is no regular file; a
// plain blocking open for reading would wait there for a writer.
void TestSimIoManager::unusableCalibrationFileChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("random bytes") << "random" << QByteArray("is no calibration file");
    QTest::newRow("one byte short") << "short" << QByteArray("is no calibration file");
    QTest::newRow("one byte changed") << "changed" << QByteArray("is damaged (checksum)");
    QTest::newRow("FIFO") << "fifo" << QByteArray("is no calibration file");
}

void TestSimIoManager::unusableCalibrationFileChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, reason);
    // Fixes the time that goes into the name of the kept file, so the test can predict it:
    // 10:00:00 on 17 December 2026 becomes 20261217-100000.
    FakeClock clock(QDateTime(QDate(2026, 12, 17), QTime(10, 0, 0)));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.path() + "/calibration.bin";
    restartIn(dir.path());
    // Taken before the records are saved, since saving hands them to the model at once.
    const ModelInputs defaults = sim->model.inputs;
    sim->calibration = sampleCalibration();
    QVERIFY(sim->saveCalibration());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    if (kind == "random")
        bytes = QByteArray(bytes.size(), '\x5a');
    if (kind == "short")
        bytes.chop(1);
    // Flips one bit in the temperature of the flow-out table, behind the 8-byte header and the two
    // 5-byte offsets. Header and size stay right, so only the checksum can find it.
    if (kind == "changed")
        bytes[20] = char(bytes[20] ^ 1);
    // The path has to be free: mkfifo() fails on an existing name.
    QVERIFY(QFile::remove(file));
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else {
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
        f.close();
    }

    const QByteArray log = restartIn(dir.path());
    QCOMPARE(sim->calibration.pAwOffset.valid, uint8_t(0));
    QCOMPARE(sim->calibration.flowOut.valid, uint8_t(0));
    QVERIFY(std::memcmp(&sim->model.inputs, &defaults, sizeof defaults) == 0);
    const QString kept = file + ".damaged-20261217-100000";
    // The file is moved aside, not deleted, so its contents are kept and the next save finds the
    // name free.
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(QFileInfo::exists(kept));
    QVERIFY2(log.contains("calibration not loaded: '" + file.toUtf8() + "' " + reason + "; kept as '" +
                          kept.toUtf8() + "'"),
             log.constData());
}

// A save that cannot write (a full disk, injected) answers false, keeps the
// stored records and hands nothing new to the model.
void TestSimIoManager::failedCalibrationSaveIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    restartIn(dir.path());
    sim->calibration.pAwOffset.valid = 1;
    sim->calibration.pAwOffset.offset = 2.0f;
    QVERIFY(sim->saveCalibration());
    QFile f(sim->calibrationFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    f.close();

    sim->calibration.pAwOffset.offset = 3.0f;
    SafeFile::setWriteFault([](const QString&) { return true; });
    const bool saved = sim->saveCalibration();
    // Taken back before the result is checked. A failing QVERIFY leaves the function at once, and
    // the fault would stay in force for the tests after this one.
    SafeFile::setWriteFault(nullptr);
    QVERIFY(!saved);
    QVERIFY(sim->logged("failed to save calibration: cannot write '" + sim->calibrationFile().toUtf8() +
                        "': No space left on device"));
    // The layer's record says 3.0, but the model still has the 2.0 of the last successful save,
    // because the hand-over comes after the write.
    QCOMPARE(sim->model.inputs.airwayPressureOffset, 2.0f);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), stored);
}

// The layer's event log is the base's: each entry a level-0 line at the
// location of its status class, and no file in the data directory. A
// text-length run that holds the outputs logs nothing.
void TestSimIoManager::eventLogIsLoggedOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    restartIn(dir.path());
    // Hidden entries are listed too, so a file starting with a dot would show up in the
    // comparison.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const LogEntry_Event event(LogEntry_Event::FILTER_RESET_OPERATOR, "from the menu");
    const LogEntry_FCheck check(true, true, true, true, true, 0xffff, true, false);
    // Indexed by the entry's getLevel(), so the order must follow the status classes from 0 to 2.
    const char* const locations[] = {"[status A]", "[status B]", "[status C]"};
    // Drops earlier lines, so the two entries below are at index 0 and 1.
    sim->lines.clear();
    sim->reportStatusMessage(event);
    sim->reportStatusMessage(check);

    QCOMPARE(sim->lines.size(), 2);
    const LogEntry* entries[] = {&event, &check};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(sim->lines[i].level, 0u);
        QCOMPARE(sim->lines[i].location, QByteArray(locations[entries[i]->getLevel()]));
        QCOMPARE(sim->lines[i].message, QByteArray::fromStdString(entries[i]->getLine()));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);

    sim->holdScreenOutputs(true);
    sim->reportStatusMessage(check);
    sim->holdScreenOutputs(false);
    // Still the two lines from before: the entry reported during the hold is not logged, and not
    // after its release either.
    QCOMPARE(sim->lines.size(), 2);
}

// Creates an application without a GUI, so the test needs no display. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSimIoManager)
#include "tst_simiomanager.moc"
