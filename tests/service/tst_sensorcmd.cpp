/*
 * Drives the sensor commands of the service console through typed lines and compares the replies
 * byte for byte. A line goes in through send(), which returns what is answered at once. Later
 * output appears when a test feeds sample blocks, slow records or command replies through
 * SensorIo, or lets a timer fire, and is then fetched from the session's connection. SensorIo
 * stands between commands and hardware: it holds the calibration and records the stream requests,
 * commands and saves that the tests check afterwards.
 */
#include <QtTest>
#include <memory>

#include "basics/paths.h"
#include "../sensorservice/sampleblocks.h"
#include "sensorcmdsession.h"
#include "recordingiomanager.h"
#include "service/commandtable.h"
#include "service/sensorcommands.h"
#include "service/serviceinterpreter.h"
#include "settings/settingmanager.h"

namespace {

// Saving and requesting slow records are only counted here, so a test decides when data arrive and
// whether a save succeeds.
class SensorIo : public RecordingIoManager
{
public:
    SensorIo() { echo = false; }
    // The result comes from saveResult, so a test can force the failure reply. The counter shows
    // whether a refused value still reached the save.
    bool saveCalibration() override
    {
        ++saves;
        return saveResult;
    }
    // position is the stream position after the block's last sample: {1, 2, 3} with position 3
    // covers the samples 0 to 2. Successive blocks of one sensor must continue that count.
    void emitBlock(int sensorId, const QVector<float>& samples, int position)
    {
        emitSampleBlock(*this, sensorId, samples, position);
    }
    // Changes one entry in a copy of the whole record and puts the copy back, so values set
    // earlier stay. Entries are indexed from FirstId, so a smaller id would index before the
    // array. Tests whose command waits for a record emit event_SlowSensors themselves.
    void setSlow(int id, float value, uint32_t state = 7)
    {
        Icc::SlowSensors s = getSlowSensors();
        s.entries[id - Icc::SlowSensors::FirstId] = {value, state};
        setSlowSensors(s);
    }
    // Delivers nothing by itself, so a command that asked for data keeps waiting until the test
    // emits the record.
    void requestSlowSensors() override { ++slowRequests; }

    bool saveResult = true;
    int saves = 0;
    int slowRequests = 0;
};

// The float set points of the commands sent, as "number:value".
QStringList sent(const QVector<Icc::Cmd>& commands)
{
    QStringList list;
    // Command 106 is shown by its raw argument, the others by their float value. For
    // "setdiffpressure 20.5" the list is "106:7", "121:21".
    for (const Icc::Cmd& c : commands)
        list << (c.number == 106 ? QStringLiteral("106:%1").arg(c.argument)
                                 : QStringLiteral("%1:%2").arg(c.number).arg(double(c.floatArgument())));
    return list;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row, so
// offsets, counters and running commands do not carry over.
class TestSensorCommands : public QObject
{
    Q_OBJECT

private:
    // Declared in the order of construction, so implicit destruction also takes the session first
    // and the I/O layer last.
    std::unique_ptr<SensorIo> io;
    std::unique_ptr<SettingManager> manager;
    std::unique_ptr<ServiceSession> session;

    // Takes the immediate reply out of the connection. Whatever a command writes later has to be
    // read with session->conn->take().
    QByteArray send(const QByteArray& line) { return session->send(line); }
    // Reaches the command object inside the session, for tests that change a delay or timer or
    // trigger a step by hand.
    template <class T>
    T* command(const char* name)
    {
        return session->command<T>(name);
    }

private slots:
    void init()
    {
        io = std::make_unique<SensorIo>();
        manager = std::make_unique<SettingManager>(false);
        // The expected texts are those of language 1; with another setting the exact comparisons
        // would fail.
        manager->getSetting(PATH::settings_language, true)->set(1);
        session = std::make_unique<ServiceSession>(createServiceCommands(QStringLiteral("pw1")));
        // The session has already sent the unlock line when its constructor returns. The echoed
        // line shows * in place of the password.
        QCOMPARE(session->unlockReply, QByteArray("a:unlock *:\r\n"));
    }
    // Reverse order of init(): the session goes while the settings and the I/O layer still exist.
    void cleanup()
    {
        session.reset();
        manager.reset();
        io.reset();
    }

    void immediateReplies_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        // The typed line is also the row's name, so a failure report names the command.
        auto row = [](const char* line, const char* reply) {
            QTest::newRow(line) << QByteArray(line) << QByteArray(reply);
        };
        row("getsensor pAw_slow", "!:getsensor pAw_slow:#sensor 'pAw_slow' not found\r\n");
        // The offset prints although immediateReplies() sets its valid flag to 0. Sensor names are
        // case sensitive, as the next row shows.
        row("getsensoroffset pAmb", "a:getsensoroffset pAmb:2.500000#[hPa]\r\n");
        row("getsensoroffset paw", "!:getsensoroffset paw:#sensor 'paw' not found\r\n");
        // Without a value the offset becomes 0; the starting value of 0.75 makes that change
        // visible.
        row("setoffset pAw", "a:setoffset pAw:0.000000#[hPa]\r\n");
        row("setoffset pAw 1.5", "a:setoffset pAw 1.5:1.500000#[hPa]\r\n");
        row("setoffset paw 1", "!:setoffset paw 1:#sensor 'paw' not found\r\n");
        row("setoffset pAw x", "!:setoffset pAw x:#failed to read offset\r\n");
        // QString::toFloat() accepts nan and inf as numbers, so these words need a check beyond
        // parsing. The rows 180 and -1000 show that a finite value meets no range limit.
        row("setoffset pAw nan", "!:setoffset pAw nan:#failed to read offset\r\n");
        row("setoffset pAw 180", "a:setoffset pAw 180:180.000000#[hPa]\r\n");
        row("setoffset pAw -1000", "a:setoffset pAw -1000:-1000.000000#[hPa]\r\n");
        row("setoffset pAw inf", "!:setoffset pAw inf:#failed to read offset\r\n");
        // The arguments are number of samples, divider, then sensor names. The repeated name is
        // what gets reported here, not the sample count of 0.
        row("getsensors 0 1 pAw pAw", "!:getsensors 0 1 pAw pAw:#every sensor must be listes only once\r\n");
        row("getsensors 10 0 pAw", "!:getsensors 10 0 pAw:#divider must be greater 0\r\n");
        row("getsensors x 1 pAw", "!:getsensors x 1 pAw:#failed to parse number of samples\r\n");
        // Slow values come in records, not sample blocks, so they cannot be streamed.
        row("getsensors 10 1 pAw_slow", "!:getsensors 10 1 pAw_slow:#sensor 'pAw_slow' not found or not supported\r\n");
        row("setzeroadjust pAmb", "!:setzeroadjust pAmb:#sensor 'pAmb' not found\r\n");
        // Unlike pAmb above, this name gets past the lookup and fails with type e. The last number
        // matches the readings delivered: 0 here, 2 and 1 in zeroAdjust().
        row("setzeroadjust pDiffOut", "e:setzeroadjust pDiffOut:#error 0.000000 0\r\n");
        // 2 lies below the lower limit of 3. The value 0 is accepted all the same, see
        // diffPressure_data().
        row("setdiffpressure 2", "!:setdiffpressure 2:#pressure must be in range (3.000000,86.000000)\r\n");
        row("setdiffpressure node 4", "!:setdiffpressure node 4:#invalid sampling point, must be in range 0 ... 3\r\n");
        row("setdiffpressure nodes 3", "!:setdiffpressure nodes 3:# wrong args\r\n");
        row("setflowcalibration o3 1 2 3 4 5 6 7 8", "!:setflowcalibration o3 1 2 3 4 5 6 7 8:# invalid flow section\r\n");
        // The arguments are flow and pressure in turn: from 10/5 to 20/4 the pressure falls. The
        // numbers are readable, so the answer is e; the unreadable x in the next row gives !.
        row("setflowcalibration out 10 5 20 4 30 40 40 80",
            "e:setflowcalibration out 10 5 20 4 30 40 40 80:# Flow and diffpressure should be monotonic increasing\r\n");
        row("setflowcalibration out 10 5 20 x 30 40 40 80",
            "!:setflowcalibration out 10 5 20 x 30 40 40 80:# pair 2: flow and diffpressure must be numbers\r\n");
        // Nine arguments are the section word plus four pairs; three pairs make only seven.
        row("setflowcalibration out 10 5 20 6 30 40",
            "!:setflowcalibration out 10 5 20 6 30 40:#wrong number of arguments min: 9 max: 9\r\n");
    }
    void immediateReplies()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        // The fields are the valid flag and the offset in hPa.
        io->calibration.pAwOffset = {1, 0.75f};
        io->calibration.pAmbOffset = {0, 2.5f};
        QCOMPARE(send(line), reply);
        // No line of the table may reach the device, so a refused setdiffpressure must leave no
        // set point behind.
        QVERIFY(io->commands.isEmpty());
    }

    void offsetsAreStored()
    {
        QCOMPARE(send("setoffset pAmb -3"), QByteArray("a:setoffset pAmb -3:-3.000000#[hPa]\r\n"));
        // Storing an offset also marks it valid.
        QCOMPARE(io->calibration.pAmbOffset.valid, uint8_t(1));
        QCOMPARE(io->calibration.pAmbOffset.offset, -3.0f);
        QCOMPARE(io->saves, 1);
        // Any finite offset is stored; one that is no number leaves the
        // stored one.
        QCOMPARE(send("setoffset pAmb 500"), QByteArray("a:setoffset pAmb 500:500.000000#[hPa]\r\n"));
        QCOMPARE(io->calibration.pAmbOffset.offset, 500.0f);
        QCOMPARE(io->saves, 2);
        // 1e40 exceeds the largest float, about 3.4e38, so it counts as unreadable: neither the
        // stored offset nor the number of saves changes.
        send("setoffset pAmb 1e40");
        QCOMPARE(io->calibration.pAmbOffset.offset, 500.0f);
        QCOMPARE(io->saves, 2);

        io->saveResult = false;
        QCOMPARE(send("setoffset pAw 1"), QByteArray("e:setoffset pAw 1:failed to save calibration data\r\n"));
        // After the failed save the session must still answer the next command.
        QCOMPARE(send("test"), QByteArray("a:test:\r\n"));
    }

    void getsensorReadsSlowValue()
    {
        // Id 14 holds the slow pAw value. It prints with four decimals, 1.23456 as 1.2346,
        // followed by the state number.
        io->setSlow(14, 1.23456f, 7);
        QCOMPARE(send("getsensor pAw"),
                 QByteArray("A:getsensor pAw:\r\nc::1.2346#[hPa] ML::CalState: 7\r\na:getsensor pAw:\r\n"));
    }

    void getsensorsStreamsAlignedLines()
    {
        // Switches off the collecting phase, so the first block is printed at once instead of
        // after 250 ms.
        command<CmdGetSensors>("getsensors")->startDelayMs = -1;
        QCOMPARE(send("getsensors 10 1 pAw pDiffOut"), QByteArray("A:getsensors 10 1 pAw pDiffOut:\r\n"));
        // pAw streams as sensor 6 and pDiffOut as 7.
        QCOMPARE(io->streamRequests, (QVector<int>{6, 7}));
        io->emitBlock(6, {1, 2, 3}, 3);
        // pDiffOut has no data yet: a lone minus in its column.
        QCOMPARE(session->conn->take(), QByteArray("c::0 1.0000 -\r\nc::1 2.0000 -\r\nc::2 3.0000 -\r\n"));
        // No common stretch yet: nothing printed.
        io->emitBlock(7, QVector<float>(20, 0.5f), 20);
        // pAw is already printed up to position 2 and has nothing newer, so the 20 samples of
        // pDiffOut have to wait.
        QCOMPARE(session->conn->take(), QByteArray());
        // Positions 3..12 of both: seven more lines reach the ten asked for.
        io->emitBlock(6, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 13);
        // The block ends at 13, so its ten samples cover positions 3 to 12. Only seven are
        // printed, c::3 to c::9. With the final reply and the empty piece after the last line
        // break, split() gives nine entries.
        const QList<QByteArray> lines = session->conn->take().split('\n');
        QCOMPARE(lines.first(), QByteArray("c::3 4.0000 0.5000\r"));
        QCOMPARE(lines[6], QByteArray("c::9 10.0000 0.5000\r"));
        QCOMPARE(lines[7], QByteArray("a:getsensors 10 1 pAw pDiffOut:\r"));
        QCOMPARE(lines.size(), 9);
        // Reaching the sample count withdraws both requests and frees the session for another
        // command.
        QCOMPARE(io->streamRemovals, (QVector<int>{6, 7}));
        QVERIFY(!session->interpreter->getActiveCommand());
    }

    void getsensorsDivider()
    {
        command<CmdGetSensors>("getsensors")->startDelayMs = -1;
        send("getsensors 4 5 pAw");
        QVector<float> samples;
        for (int i = 0; i < 20; ++i)
            samples << float(i);
        // With divider 5 the samples 0, 5, 10 and 15 are printed. The number after c:: counts
        // printed lines, not samples, and the fourth line ends the command within the same block.
        io->emitBlock(6, samples, 20);
        QCOMPARE(session->conn->take(), QByteArray("c::0 0.0000\r\nc::1 5.0000\r\nc::2 10.0000\r\nc::3 15.0000\r\n"
                                          "a:getsensors 4 5 pAw:\r\n"));
    }

    // On the command's own clock (none installed), as on the device: the
    // blocks of the start delay are collected, then the lines follow from
    // the first sample on. The first line can come no sooner than the delay
    // after the request; the whole has a bound far beyond it.
    void getsensorsStreamsOnTheRealClock()
    {
        QCOMPARE(command<CmdGetSensors>("getsensors")->startDelayMs, 250);
        // Started before the request is sent, so the measured time can only be longer than the
        // command's own delay, and the check against 250 ms cannot fail for that reason.
        QElapsedTimer sinceRequest;
        sinceRequest.start();
        QCOMPARE(send("getsensors 5 1 pAw"), QByteArray("A:getsensors 5 1 pAw:\r\n"));
        // One sample every 10 ms, as the layer streams them.
        int position = 0;
        qint64 firstLineMs = -1;
        QByteArray out;
        QTimer feed;
        connect(&feed, &QTimer::timeout, this, [&] {
            ++position;
            // Each sample has its own position as value, so line n must show n + 1 and a lost or
            // doubled sample would be seen.
            io->emitBlock(6, {float(position)}, position);
            out += session->conn->take();
            if (firstLineMs < 0 && !out.isEmpty())
                firstLineMs = sinceRequest.elapsed();
        });
        feed.start(10);
        QElapsedTimer waited;
        waited.start();
        // qWait() runs the event loop, without which the feed timer would not fire. The 20 s only
        // keep a failed run from hanging.
        while (!out.contains("a:getsensors") && waited.elapsed() < 20000)
            QTest::qWait(10);
        feed.stop();
        QVERIFY2(out.contains("a:getsensors"),
                 qPrintable(QStringLiteral("%1 blocks in %2 ms gave: %3")
                                .arg(position)
                                .arg(waited.elapsed())
                                .arg(QString::fromLatin1(out))));
        QVERIFY2(firstLineMs >= 250, qPrintable(QStringLiteral("first line after %1 ms").arg(firstLineMs)));
        // The output starts with sample 1, so what was collected during the delay is printed and
        // not dropped.
        QCOMPARE(out, QByteArray("c::0 1.0000\r\nc::1 2.0000\r\nc::2 3.0000\r\nc::3 4.0000\r\nc::4 5.0000\r\n"
                                 "a:getsensors 5 1 pAw:\r\n"));
        QCOMPARE(io->streamRemovals, QVector<int>{6});
    }

    void zeroAdjust()
    {
        QCOMPARE(send("setzeroadjust pAw"), QByteArray("A:setzeroadjust pAw:#waiting for stabilisation\r\n"));
        // The abort command itself succeeds; its text tells that setzeroadjust goes on running.
        QCOMPARE(send("abort"), QByteArray("a:abort:#cannot abort command 'setzeroadjust'\r\n"));
        io->emitBlock(6, {0.5f, 0.7f}, 2);
        // Calls the calibration slot directly instead of waiting for the pressure to settle. The
        // mean of 0.5 and 0.7 becomes the offset 0.6, compared with a tolerance for float
        // rounding.
        QMetaObject::invokeMethod(&command<CmdSetZeroAdjust>("setzeroadjust")->pressureUtils(), "calibrate");
        QCOMPARE(session->conn->take(), QByteArray("a:setzeroadjust pAw:#done 0.000000 2\r\n"));
        QVERIFY(std::fabs(io->calibration.pAwOffset.offset - 0.6f) < 1e-5f);

        io->setSlow(15, 1000.0f);
        send("setzeroadjust pAmb_slow");
        // One slow record counts as one reading. The reply ends in 1, not 3, so the count starts
        // anew with each adjustment.
        emit io->event_SlowSensors(io->getSlowSensors());
        QMetaObject::invokeMethod(&command<CmdSetZeroAdjust>("setzeroadjust")->pressureUtils(), "calibrate");
        QCOMPARE(session->conn->take(), QByteArray("e:setzeroadjust pAmb_slow:#error 0.000000 1\r\n"));
    }

    void diffPressure_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<float>("pressure");
        QTest::newRow("0") << QByteArray("setdiffpressure 0") << 0.0f;
        // 20.5 is rounded to the whole 21 before it is sent, while the echoed line keeps 20.5.
        // Node 3 stands for 86 Pa, as the help text lists.
        QTest::newRow("20.5") << QByteArray("setdiffpressure 20.5") << 21.0f;
        QTest::newRow("node 3") << QByteArray("setdiffpressure node 3") << 86.0f;
    }
    void diffPressure()
    {
        QFETCH(QByteArray, line);
        QFETCH(float, pressure);
        QCOMPARE(send(line), QByteArray("A:" + line + ":#waiting for stabilisation\r\n"));
        // The order matters too: 106 goes out before the set point in 121.
        QCOMPARE(sent(io->commands), (QStringList{"106:7", QStringLiteral("121:%1").arg(double(pressure))}));
        Icc::CmdReply reply;
        // The reply with id 21 is what the command waits for; it ends the command with success.
        reply.id = 21;
        emit io->event_commandReply(reply);
        QCOMPARE(session->conn->take(), QByteArray("a:" + line + ":#differential pressure is now stable\r\n"));
    }

    void diffPressureTimesOut()
    {
        command<CmdSetDiffPressure>("setdiffpressure")->timer().setInterval(1);
        send("setdiffpressure 20");
        // No reply is emitted, so the shortened timer ends the command, and the text names its
        // interval. The condition is evaluated repeatedly, so it reads output instead of calling
        // take(), which would empty it.
        QTRY_VERIFY(session->conn->output.contains("e:setdiffpressure 20:#differential pressure did not stabilise "
                                          "within 1 ms\r\n"));
    }

    void pneumaticData()
    {
        io->setSlow(16, 12000);  // nBlow
        io->setSlow(17, 25.04f); // pBlow
        io->setSlow(20, -1.26f); // flowOutSTPD
        io->setSlow(21, 3.0f);   // flowOutATPD
        io->setSlow(22, 4.5f);   // flowO2STPD
        io->setSlow(18, 1.5f);   // pDiffOut
        io->setSlow(19, -0.25f); // pDiffO2
        io->setSlow(15, 1013.2f);
        io->setSlow(25, 21.5f); // tempGasOut
        io->setSlow(26, 19.0f); // tempGasIn
        io->setSlow(29, 12.3f); // vBlower
        io->setSlow(34, 1.0f);  // PMBlow
        io->setSlow(27, 30.0f); // tempMotor
        io->setSlow(30, 0.5f);  // iBlower
        io->setSlow(35, 2.0f);  // PLossBlow
        QCOMPARE(send("getpneudata"), QByteArray("A:getpneudata:#waiting for data\r\n"));
        QCOMPARE(io->slowRequests, 1);
        emit io->event_SlowSensors(io->getSlowSensors());
        // Fixed-width fields without separators: 12000, +0250, -0012, +0030, +00150, 1013, 2945,
        // 123, +010, 3030, +050, +020. Each value is scaled first, for example 25.04 by 10 to 250
        // and 1.5 by 100 to 150. Temperatures are tenths of a kelvin with 273 added: 21.5 gives
        // 2945.
        QCOMPARE(session->conn->take(), QByteArray("a:getpneudata:12000+0250-0012+0030+0015010132945123+0103030+050+020\r\n"));
        send("getpno2data");
        emit io->event_SlowSensors(io->getSlowSensors());
        // The oxygen line has the same layout with flowO2STPD as +0045, a zero second flow,
        // pDiffO2 as -00024 and tempGasIn as 2920.
        QCOMPARE(session->conn->take(), QByteArray("a:getpno2data:12000+0250+0045+0000-0002410132920123+0103030+050+020\r\n"));
    }

    void flowCalibrationRoundTrip()
    {
        // Ambient pressure and gas temperature are taken from the slow record and head the printed
        // table.
        io->setSlow(15, 1013.0f);
        io->setSlow(25, 22.0f);
        // p = x^2 / 180 for the out section.
        QCOMPARE(send("setflowcalibration out 30 5 60 20 90 45 120 80"),
                 QByteArray("a:setflowcalibration out 30 5 60 20 90 45 120 80:# Successfully saved valid flow "
                            "calibration.\r\n"));
        QCOMPARE(io->calibration.flowOut.valid, uint8_t(1));
        const QList<QByteArray> lines = send("getflowcalibration out").split('\n');
        // Two header lines, 20 nodes, the final reply and the empty piece after the last line
        // break.
        QCOMPARE(lines.size(), 24);
        QCOMPARE(lines[0], QByteArray("c::22.0 # temp [degC]\r"));
        QCOMPARE(lines[1], QByteArray("c::1013.0 # p_amb [hPa]\r"));
        QCOMPARE(lines[2], QByteArray("c:: 0 =   0.000 0.0 # pDiff [Pa] flowSTPD[l/min]\r"));
        // The last node lies beyond the highest measured flow of 120: 150 * 150 / 180 = 125.
        QCOMPARE(lines[21], QByteArray("c::19 = 125.000 150.0 # pDiff [Pa] flowSTPD[l/min]\r"));
        QCOMPARE(lines[22], QByteArray("a:getflowcalibration out:\r"));

        // Too steep (x^2 / 100): the answer lists the nodes, the new table is
        // stored flagged invalid.
        const QByteArray reply = send("setflowcalibration out 30 9 60 36 90 81 120 144");
        // The pairs follow x^2 / 100, so the last node becomes 150 * 150 / 100 = 225 Pa. The first
        // node reported as too high is 17.
        QVERIFY2(reply.startsWith("e:setflowcalibration out 30 9 60 36 90 81 120 144:# pDiff node 17 too high: "),
                 reply.constData());
        QVERIFY2(reply.endsWith("225.00 Pa INVALID! Saving invalid flow calibration.\r\n"), reply.constData());
        QCOMPARE(io->calibration.flowOut.valid, uint8_t(0));
        // Sensor 20, flowOutSTPD, takes its calibration state from the flag of the out section.
        QVERIFY(!Sensor(20).hasCalibration());

        // The rejected table is the one in force.
        QVERIFY(send("getflowcalibration out").contains("c::19 = 225.000 150.0"));
        // Only the exact word o2 names the oxygen section; every other word
        // prints the out section.
        for (const QByteArray word : {"O2", "OUT", "o", "x"}) {
            const QByteArray other = send("getflowcalibration " + word);
            QVERIFY2(other.contains("c::19 = 225.000 150.0"), other.constData());
            QVERIFY(other.endsWith("a:getflowcalibration " + word + ":\r\n"));
        }
        // The two sections keep separate tables, so the rejected out values must not show up here.
        QVERIFY(!send("getflowcalibration o2").contains("c::19 = 225.000 150.0"));
    }

    // A translated reply keeps every letter that Latin-1 carries.
    void translatedReplyKeepsItsLetters()
    {
        // Changed after the session was built, so the text must be translated when the reply is
        // made.
        manager->getSetting(PATH::settings_language, true)->set(0); // Deutsch
        io->setSlow(15, 1013.0f);
        io->setSlow(25, 22.0f);
        const QByteArray reply = send("setflowcalibration out 30 9 60 36 90 81 120 144");
        // \xfc is the single Latin-1 byte of the letter ü; as UTF-8 it would be two bytes and the
        // comparison would fail.
        QVERIFY2(reply.contains("# pDiff St\xfctzstelle 17 zu hoch: "), reply.constData());
    }

    void helpTexts()
    {
        QVERIFY(send("help setflowcalibration").contains("4 flow / diffpressure pairs follow"));
        const QByteArray help = send("help setdiffpressure");
        // These are the pressures behind "node 0" to "node 3"; the first and last are also the
        // limits of the accepted range.
        QVERIFY(help.contains("node 0 -> 3 Pa\r\nnode 1 -> 20 Pa\r\nnode 2 -> 34 Pa\r\nnode 3 -> 86 Pa"));
        QVERIFY(send("help getsensor").contains("available sensors are:  pAw pAmb nBlow"));
        QVERIFY(send("help getsensors").contains("Available sensors are: pAw pDiffOut pDiffO2 flowOutSTPD"));
    }
};

// The generated moc code is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestSensorCommands)
#include "tst_sensorcmd.moc"
