// Process, update and diagnostic commands over the interpreter: a process
// of the layer wired to the connection, the update from a file that must lie
// on the SD card, one battery value, the co-processor's task loads.

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "operator/kaloprocess.h"
#include "tst_cmdfixture.h"

namespace {

// A process that runs nothing: the test decides what it outputs and when
// it ends.
class ScriptedProcess : public KaloProcess
{
public:
    // Keeps the arguments for the test and returns the prepared result. 0 stands for a started
    // process; the tests use -1 for one that fails to start.
    int start(const QStringList& arguments) override
    {
        started = arguments;
        return startResult;
    }
    // Returns one chunk for each call. A null array and an empty one mean different things:
    // QByteArray("") says that there is nothing to read at the moment, while a null QByteArray
    // says that the output has ended. Chunks still waiting are handed out first, even after end(),
    // so the last output is not lost.
    QByteArray output() override
    {
        if (!pending.isEmpty())
            return pending.takeFirst();
        return ended ? QByteArray() : QByteArray("");
    }
    // Returns the number of bytes taken, or -1 if the process refuses input, in which case nothing
    // is recorded.
    int write(const QByteArray& input) override
    {
        if (!acceptsInput)
            return -1;
        input_ += input;
        return input.size();
    }
    int finish() override
    {
        ++finishes;
        return 0;
    }
    // A fixed value other than 0, so that the closing line "command terminated with 3" can only
    // come from here.
    int exitCode() override { return 3; }

    // The chunk has to be queued before the signal, because the receiver reads output() while the
    // signal is being handled. The tests check the connection directly after this call.
    void deliver(const QByteArray& bytes)
    {
        pending << bytes;
        emit activated(1);
    }
    // The flag is set before the signal for the same reason: the read that the signal causes must
    // already find the end of the output.
    void end()
    {
        ended = true;
        emit activated(0);
    }

    int startResult = 0;
    bool acceptsInput = true;
    QStringList started;
    QByteArray input_;
    QList<QByteArray> pending;
    bool ended = false;
    int finishes = 0;
};

class ProcessIo : public CommandTestIo
{
public:
    // Hands the new process to the caller, who has to delete it. The prepared results are copied
    // when the process is made, so a test must set them before it sends "run"; later changes do
    // not reach a process that exists.
    KaloProcess* newProcess() override
    {
        if (!scripted)
            return CommandTestIo::newProcess();
        auto* p = new ScriptedProcess;
        p->startResult = startResult;
        p->acceptsInput = acceptsInput;
        last = p;
        return p;
    }

    bool scripted = false;
    int startResult = 0;
    bool acceptsInput = true;
    // Does not own the process. It turns null when the process is deleted, which is how the tests
    // see that the command has cleaned up.
    QPointer<ScriptedProcess> last;
};

// Objects released with deleteLater() are deleted only when an event loop gets to them. None runs
// in these tests, so the pending deletes are carried out here.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestProcessCommands : public QObject
{
    Q_OBJECT

private slots:
    void init() { io = std::make_unique<ProcessIo>(); }
    // The rig may leave objects that wait for their deletion. They are flushed while the layer
    // still exists, and only then does the layer go.
    void cleanup()
    {
        rig.reset();
        flushDeletes();
        io.reset();
    }

    // Sends the line twice, since a failed start must leave no active command behind; otherwise
    // the second line would be refused with another message. The last line has eleven arguments, a
    // to k, one above the limit.
    void runNeverStartsOnTheDefaultLayer()
    {
        rig = std::make_unique<CommandRig>();
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(rig->send("run /bin/ls -l /etc\r\n"),
                     QByteArray("!:run /bin/ls -l /etc:#failed to start requested command\r\n"));
            QVERIFY(!rig->interpreter.getActiveCommand());
        }
        QCOMPARE(rig->send("run a b c d e f g h i j k\r\n"),
                 QByteArray("!:run a b c d e f g h i j k:#wrong number of arguments min: 1 max: 10\r\n"));
    }

    void runConnectsTheProcess()
    {
        io->scripted = true;
        rig = std::make_unique<CommandRig>();
        // The line is split at white space and joined again with single spaces, so two blanks and
        // a tab each come back as one blank in the reply.
        QCOMPARE(rig->send("run /bin/ls  -l\t/etc\r\n"), QByteArray("A:run /bin/ls -l /etc:#output of command follows\r\n"));
        QPointer<ScriptedProcess> p = io->last;
        QVERIFY(p);
        QCOMPARE(p->started, QStringList({"/bin/ls", "-l", "/etc"}));

        // Everything typed goes to the process as it is, "abort" included.
        QCOMPARE(rig->send("ls\r\nabort\r\n"), QByteArray());
        // The line ends are kept as well: while the process runs, input is not cut into lines or
        // looked at for commands.
        QCOMPARE(p->input_, QByteArray("ls\r\nabort\r\n"));
        // The control byte shows that output is passed on as raw bytes.
        p->deliver("total 0\n\x01");
        QCOMPARE(rig->conn.take(), QByteArray("total 0\n\x01"));
        // An empty chunk that is not null writes nothing and does not end the command.
        p->deliver("");
        QCOMPARE(rig->conn.take(), QByteArray());

        p->end();
        // The closing reply starts with a line break, because the output before it may have
        // stopped in the middle of a line.
        QCOMPARE(rig->conn.take(), QByteArray("\r\na:run /bin/ls -l /etc:#command terminated with 3\r\n"));
        QCOMPARE(p->finishes, 1);
        QVERIFY(!rig->interpreter.getActiveCommand());
        // The process is still in its own signal when the command ends, so it may be deleted only
        // later. The pointer is therefore checked after the flush.
        flushDeletes();
        QVERIFY(!p);
        QCOMPARE(rig->send("test\r\n"), QByteArray("a:test:\r\n"));
    }

    // Each row changes one of the two results, so a failed start and refused input are seen
    // separately.
    void runWithoutInputOrStart_data()
    {
        QTest::addColumn<int>("startResult");
        QTest::addColumn<bool>("acceptsInput");
        QTest::newRow("start fails") << -1 << true;
        QTest::newRow("no input") << 0 << false;
    }
    void runWithoutInputOrStart()
    {
        QFETCH(int, startResult);
        QFETCH(bool, acceptsInput);
        io->scripted = true;
        io->startResult = startResult;
        io->acceptsInput = acceptsInput;
        rig = std::make_unique<CommandRig>();
        const QByteArray first = rig->send("run prog\r\n");
        QPointer<ScriptedProcess> p = io->last;
        // With a failed start no command is left to talk to. What remains to check is that the
        // process object made for the attempt is deleted as well.
        if (startResult != 0) {
            QCOMPARE(first, QByteArray("!:run prog:#failed to start requested command\r\n"));
            flushDeletes();
            QVERIFY(!p);
            return;
        }
        // Input the process refuses is dropped; the process goes on.
        QCOMPARE(rig->send("abort\r\n"), QByteArray());
        QCOMPARE(rig->interpreter.getActiveCommand()->name, "run");
        p->end();
        // Only the end of the text is compared, so this test does not depend on what stands before
        // the closing line.
        QVERIFY(rig->conn.take().endsWith("a:run prog:#command terminated with 3\r\n"));
    }

    // Output the client leaves unread is not thrown away: the process is
    // stopped after it, and the client told why.
    void runOutputNobodyReadsEndsIt()
    {
        io->scripted = true;
        rig = std::make_unique<CommandRig>();
        rig->send("run prog\r\n");
        QPointer<ScriptedProcess> p = io->last;
        p->deliver("first");
        // One byte above the limit for data the client has not read yet. The next chunk is still
        // written in full, and only then is the command ended with '!'.
        rig->conn.pending = ServiceCommand::MaxPendingBytes + 1;
        p->deliver("second");
        QCOMPARE(rig->conn.take(), QByteArray("firstsecond\r\n!:run prog:#client does not read, command ended\r\n"));
        QVERIFY(!rig->interpreter.getActiveCommand());
        flushDeletes();
        QVERIFY(!p);
    }

    void runEndsWithItsConnection()
    {
        io->scripted = true;
        rig = std::make_unique<CommandRig>();
        rig->send("run prog\r\n");
        QPointer<ScriptedProcess> p = io->last;
        // Closing the connection has to end the command and delete its process, although the
        // process itself has not ended and nobody sends an abort.
        rig->conn.close();
        flushDeletes();
        QVERIFY(!p);
        QVERIFY(!rig->interpreter.getActiveCommand());
    }

    // The names contain placeholders, since the temporary directory is known only when the test
    // runs; firmwareUpdateFile() fills them in. An absolute name that exists is taken without
    // mounting the card, a relative one is searched for below the card.
    void firmwareUpdateFile_data()
    {
        // @card is the card as the layer names it, @real its canonical
        // directory; "handed" is what the update screen gets, empty when
        // the request is refused; "searched" tells whether the card was
        // mounted to look for the name.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("linkedCard");
        QTest::addColumn<QString>("handed");
        QTest::addColumn<bool>("searched");
        QTest::newRow("on the card") << "fw.hex" << false << "@card/fw.hex" << true;
        QTest::newRow("in a folder of the card") << "sub/fw2.hex" << false << "@card/sub/fw2.hex" << true;
        QTest::newRow("absolute, on the card") << "@card/fw.hex" << false << "@card/fw.hex" << false;
        QTest::newRow("missing") << "none.hex" << false << "" << true;
        // A name that does not exist as given is looked for on the card too, even if it is
        // absolute, so the card is mounted here as well.
        QTest::newRow("absolute, missing") << "@top/none.hex" << false << "" << true;
        // A file that exists is taken wherever it is.
        QTest::newRow("absolute, elsewhere") << "@top/secret.hex" << false << "@top/secret.hex" << false;
        QTest::newRow("up and out") << "../secret.hex" << false << "@card/../secret.hex" << true;
        QTest::newRow("link out of the card") << "link.hex" << false << "@card/link.hex" << true;
        // What the screen makes of a folder is its own affair.
        QTest::newRow("a folder") << "sub" << false << "@card/sub" << true;
        QTest::newRow("card through a link") << "sub/fw2.hex" << true << "@card/sub/fw2.hex" << true;
        QTest::newRow("card through a link, absolute") << "@card/fw.hex" << true << "@card/fw.hex" << false;
        // The file is named by its canonical path, but the screen is given the path under the
        // card's own name: with the card linked at data/card, card/fw.hex becomes
        // data/card/fw.hex.
        QTest::newRow("card through a link, canonical name") << "@real/fw.hex" << true << "@card/fw.hex" << false;
    }
    void firmwareUpdateFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, linkedCard);
        QFETCH(QString, handed);
        QFETCH(bool, searched);
        QTemporaryDir top;
        // The temporary directory may itself be reached through a link, so its path is resolved
        // first. Otherwise "@real" would not be the canonical name that the last row is about.
        const QString real = QFileInfo(top.path()).canonicalFilePath() + "/card";
        QVERIFY(QDir().mkpath(real + "/sub"));
        // The files stay empty, as only their existence matters up to the point where the update
        // screen takes over.
        for (const QString& f : {real + "/fw.hex", real + "/sub/fw2.hex", top.path() + "/secret.hex"}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(top.path() + "/secret.hex", real + "/link.hex"));
        // Without a link the card's name and its canonical directory are the same; with one, the
        // layer knows the card only by the name of the link.
        QString card = real;
        if (linkedCard) {
            card = top.path() + "/data/card";
            QVERIFY(QDir().mkpath(top.path() + "/data"));
            QVERIFY(QFile::link(real, card));
        }
        // Goes over pointers so that the replacements change the two fetched variables themselves
        // and not copies of them.
        for (QString* text : {&name, &handed})
            text->replace("@card", card).replace("@real", real).replace("@top", top.path());
        io->cardPath = card;
        io->cardInserted = true;

        CommandTestMain root;
        const QByteArray line = "firmwareupdate " + name.toUtf8();
        const QByteArray reply = root.send(line + "\r\n");
        if (handed.isEmpty()) {
            // The message puts the card's path in front of the name as it was given, for an
            // absolute name too.
            QCOMPARE(reply, "!:" + line + ":#updatefile '" + (card + '/' + name).toUtf8() + "' not found\r\n");
            // After a failed search a third mount call follows, the same as the first one. A
            // successful search leaves it out, as the file on the card is still needed.
            QCOMPARE(io->calls.join(','), QStringLiteral("mount 00,mount 10,mount 00"));
            QVERIFY(root.updateFiles.isEmpty());
            return;
        }
        QCOMPARE(reply, "A:" + line + ":#running update, please be patient\r\n");
        QCOMPARE(io->calls.join(','), searched ? QStringLiteral("mount 00,mount 10") : QString());
        QCOMPARE(root.updateFiles, QStringList(handed));
        QVERIFY(QFileInfo::exists(root.updateFiles.first()));
        // An update cannot be interrupted. The abort is answered, but the command stays active and
        // still gets its closing line below.
        QCOMPARE(root.send("abort\r\n"), QByteArray("a:abort:#cannot abort command 'firmwareupdate'\r\n"));
        emit root.lastUpdate->fwUpdateDone(true);
        QCOMPARE(root.conn.take(), "a:" + line + ":#update finished successfully\r\n");
    }

    // Goes through the ways in which an update can end other than by success. As long as the
    // client is connected, each of them has to lead to the same error line, so that it does not
    // wait for ever.
    void firmwareUpdateEnds_data()
    {
        // 0 failure reported, 1 screen gone, 2 no screen at all, 3 nobody waits
        QTest::addColumn<int>("end");
        QTest::newRow("update failed") << 0;
        QTest::newRow("screen closed without a word") << 1;
        QTest::newRow("no update screen") << 2;
        QTest::newRow("connection closed first") << 3;
    }
    void firmwareUpdateEnds()
    {
        QFETCH(int, end);
        QTemporaryDir card;
        QFile file(card.path() + "/fw.hex");
        QVERIFY(file.open(QIODevice::WriteOnly));
        io->cardPath = card.path();
        io->cardInserted = true;
        CommandTestMain root;
        root.provideUpdate = end != 2;
        const QByteArray reply = root.send("firmwareupdate fw.hex\r\n");
        const QByteArray failed = "e:firmwareupdate fw.hex:#update failed, see display output for details\r\n";
        // Without a screen the failure is the first and only reply; there is no line with 'A'
        // before it.
        if (end == 2) {
            QCOMPARE(reply, failed);
            return;
        }
        QVERIFY(reply.startsWith("A:"));
        // Closing the connection ends the command but not the screen, which may report its result
        // later. That late signal must find no command to finish and leave no message about one in
        // the log.
        if (end == 3) {
            root.conn.close();
            QVERIFY(!root.getServiceInterpreter().getActiveCommand());
            emit root.lastUpdate->fwUpdateDone(true);
            QVERIFY(!io->logged("activeCommand"));
            return;
        }
        if (end == 0)
            emit root.lastUpdate->fwUpdateDone(false);
        else
            root.enterOMode(true); // the device root closes the update screen
        // The command learns of a closed screen when the screen is deleted, and that may be
        // waiting as a deferred delete.
        flushDeletes();
        QCOMPARE(root.conn.take(), failed);
        QVERIFY(!root.getServiceInterpreter().getActiveCommand());
    }

    void firmwareUpdateWithoutCard_data()
    {
        QTest::addColumn<bool>("inserted");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("calls");
        QTest::newRow("no card") << false << QByteArray("e:firmwareupdate fw.hex:#no sd-card inserted") << "mount 00";
        // The card is there but the second mount call fails, so the reply differs from the one for
        // a missing card, where the first call is the only one.
        QTest::newRow("mount fails") << true << QByteArray("e:firmwareupdate fw.hex:#failed to mount sd-card")
                                     << "mount 00,mount 10";
    }
    void firmwareUpdateWithoutCard()
    {
        QFETCH(bool, inserted);
        QFETCH(QByteArray, reply);
        QFETCH(QString, calls);
        io->cardInserted = inserted;
        io->mountWorks = false;
        // The plain rig is enough here, as both requests are refused before an update screen is
        // needed.
        rig = std::make_unique<CommandRig>();
        QCOMPARE(rig->send("firmwareupdate fw.hex\r\n"), reply + "\r\n");
        QCOMPARE(io->calls.join(','), calls);
    }

    // Values marked (bat) come from the battery and are available only if the presence flag is
    // exactly 1. Values marked (dev) are measured by the device and are reported whatever the flag
    // says.
    void powerinfo_data()
    {
        QTest::addColumn<QByteArray>("net");
        QTest::addColumn<int>("present");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("state of charge") << QByteArray("rsoc") << 1
                                         << QByteArray("a:getpowerinfo rsoc:85#[%] Battery relative state of charge (bat)");
        QTest::newRow("no battery")
            << QByteArray("rsoc") << 0
            << QByteArray("e:getpowerinfo rsoc:-1#value of net 'rsoc' is not available (e.g. the battery is not inserted)");
        // The flag is a number and not a truth value: 2 counts as no battery, just as 0 does.
        QTest::newRow("flag other than 1")
            << QByteArray("voltage") << 2
            << QByteArray("e:getpowerinfo voltage:-1#value of net 'voltage' is not available (e.g. the battery is not inserted)");
        QTest::newRow("mains without battery")
            << QByteArray("mainsVoltage") << 0
            << QByteArray("a:getpowerinfo mainsVoltage:12.6#[V] Mains voltage / power supply voltage (dev)");
        QTest::newRow("charging without battery")
            << QByteArray("charging") << 0 << QByteArray("a:getpowerinfo charging:1#Battery is charging 1: true, 0: false (dev)");
        // The test does not set this value, so it is 0, and 0 is reported as a measurement and not
        // as a missing value.
        QTest::newRow("measured zero") << QByteArray("measVoltage") << 0
                                       << QByteArray("a:getpowerinfo measVoltage:0#[V] Battery voltage (dev)");
        // Numbers are printed with up to six significant digits: -0.000125 keeps its short form,
        // while 1234567 in the last row becomes 1.23457e+06.
        QTest::newRow("small float") << QByteArray("current") << 1
                                     << QByteArray("a:getpowerinfo current:-0.000125#[A] Battery current (bat)");
        // The largest 16-bit value; treated as signed it would come out as -1.
        QTest::newRow("16-bit word") << QByteArray("serialNumber") << 1
                                     << QByteArray("a:getpowerinfo serialNumber:65535#Battery serial number (bat)");
        QTest::newRow("large float") << QByteArray("cellTemp") << 1
                                     << QByteArray("a:getpowerinfo cellTemp:1.23457e+06#[C] Battery overall cell temperature (bat)");
    }
    void powerinfo()
    {
        QFETCH(QByteArray, net);
        QFETCH(int, present);
        QFETCH(QByteArray, reply);
        rig = std::make_unique<CommandRig>();
        Icc::BatteryInfo bi;
        bi.rsoc = 85;
        bi.batteryPresent = uint8_t(present);
        bi.mainsVoltage = 12.6f;
        bi.charging = 1;
        bi.current = -0.000125f;
        bi.serialNumber = 65535;
        bi.cellTemp = 1234567.0f;
        bi.voltage = 12.1f;
        // The value is not at hand when the command arrives. It answers with 'A', stays active,
        // and completes with the next battery message, of which it uses only the requested net.
        QCOMPARE(rig->send("getpowerinfo " + net + "\r\n"), "A:getpowerinfo " + net + ":#waiting for value\r\n");
        QCOMPARE(rig->conn.take(), QByteArray());
        emit io->event_BatteryInfo(bi);
        QCOMPARE(rig->conn.take(), reply + "\r\n");
        QVERIFY(!rig->interpreter.getActiveCommand());
        // Nothing stays connected.
        emit io->event_BatteryInfo(bi);
        QCOMPARE(rig->conn.take(), QByteArray());
    }

    void powerinfoRefusesUnknownNets_data()
    {
        QTest::addColumn<QByteArray>("net");
        // Names are compared with their capitals, so RSOC is not rsoc. An unknown name is refused
        // at once, without waiting for a battery message.
        QTest::newRow("other capitals") << QByteArray("RSOC");
        QTest::newRow("no net") << QByteArray("temperature");
    }
    void powerinfoRefusesUnknownNets()
    {
        QFETCH(QByteArray, net);
        rig = std::make_unique<CommandRig>();
        QCOMPARE(rig->send("getpowerinfo " + net + "\r\n"), "!:getpowerinfo " + net + ":#requested net doesn't exist\r\n");
        QVERIFY(!rig->interpreter.getActiveCommand());
    }

    void powerinfoHelp()
    {
        rig = std::make_unique<CommandRig>();
        const QByteArray help = rig->send("help getpowerinfo\r\n");
        // The names are set flush right in 18 columns: ten blanks before the eight letters of
        // cellTemp, and one before the 17 of remainingCapacity below.
        QVERIFY(help.startsWith(
            "A:help getpowerinfo:getpowerinfo [1-1]\r\nGet a battery property or the value of a powernet. Measured by the "
            "battery (bat) or by the device itself (dev).\r\nValid properties/powernets are:\r\n"
            "          cellTemp: [C] Battery overall cell temperature (bat)\r\n"
            "          charging: "));
        QVERIFY(help.contains("\r\n remainingCapacity: [mAh] Battery remaining capacity (bat)\r\n"));
        QVERIFY(help.endsWith("\r\n           voltage: [V] Battery voltage (bat)\r\nreturn value:\r\nvalue #[varies by net]\r\n"
                              "a:help getpowerinfo:\r\n"));
        // The 6 skips "are:" and the line break after it. The text is cut before the break ahead
        // of "return value:", so no empty line is counted and the 14 pieces are one for each net.
        const QByteArray nets = help.mid(help.indexOf("are:\r\n") + 6);
        QCOMPARE(nets.left(nets.indexOf("\r\nreturn value:")).split('\n').size(), 14);
    }

    void profiling()
    {
        rig = std::make_unique<CommandRig>();
        QCOMPARE(rig->send("getprofiling\r\n"), QByteArray("A:getprofiling:#waiting for profiling information\r\n"));
        // The loads have to be requested from the co-processor, and exactly one request may go out
        // for each command.
        QCOMPARE(io->commands.size(), 1);
        QCOMPARE(io->commands[0].number, uint16_t(1));
        QCOMPARE(io->commands[0].argument, 0u);
        Icc::VentilatorStatus s;
        // Chosen for the rounding to one decimal and the width of four: 5.0 is padded with a
        // blank, 0.04 becomes 0.0, 0.06 becomes 0.1, 47.24 becomes 47.2, and 99.96 becomes 100.0,
        // which makes its column wider.
        const float loads[5][2] = {{12.5f, 20.0f}, {5.0f, 100.0f}, {0.04f, 0.06f}, {33.3f, 47.24f}, {99.9f, 99.96f}};
        for (int i = 0; i < 5; ++i)
            s.taskLoad[i] = {loads[i][0], loads[i][1]};
        emit io->event_profInfoChanged(s);
        QCOMPARE(rig->conn.take(), QByteArray("c::0 12.5 20.0 #task mean [%] max [%]\r\n"
                                              "c::1  5.0 100.0 #task mean [%] max [%]\r\n"
                                              "c::2  0.0  0.1 #task mean [%] max [%]\r\n"
                                              "c::3 33.3 47.2 #task mean [%] max [%]\r\n"
                                              "c::4 99.9 100.0 #task mean [%] max [%]\r\n"
                                              "a:getprofiling:\r\n"));
        // The first message has completed the command, so a second one must not write anything
        // more.
        emit io->event_profInfoChanged(s);
        QCOMPARE(rig->conn.take(), QByteArray());
    }

    void delayedCommandsAbort_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("power info") << QByteArray("getpowerinfo rsoc");
        QTest::newRow("profiling") << QByteArray("getprofiling");
    }
    // Both commands wait for a message from the layer. After an abort that message can still
    // arrive, and it must then have no effect. The abort names only the command, so the argument
    // of getpowerinfo is cut off for the comparison.
    void delayedCommandsAbort()
    {
        QFETCH(QByteArray, line);
        rig = std::make_unique<CommandRig>();
        QVERIFY(rig->send(line + "\r\n").startsWith("A:"));
        QCOMPARE(rig->send("abort\r\n"), "a:abort:#aborted command '" + line.split(' ').first() + "'\r\n");
        Icc::BatteryInfo bi;
        bi.batteryPresent = 1;
        // Both messages are sent in both rows, so a connection left behind by either command would
        // show up as output.
        emit io->event_BatteryInfo(bi);
        emit io->event_profInfoChanged(Icc::VentilatorStatus());
        QCOMPARE(rig->conn.take(), QByteArray());
        QVERIFY(!io->logged("activeCommand"));
    }

private:
    // Declared first so that it outlives the rig when the members are destroyed in reverse order.
    std::unique_ptr<ProcessIo> io;
    std::unique_ptr<CommandRig> rig;
};

QTEST_MAIN(TestProcessCommands)
#include "tst_processcmd.moc"
