// Identity, clock and maintenance commands over the interpreter: what the
// layer reports, the clock stamp, the deadlines, the key test and the
// screens they open on the device root.

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QtTest>
#include <memory>

#include "basics/paths.h"
#include "fakeclock.h"
#include "screenshot.h"
#include "settings/setting.h"
#include "tst_cmdfixture.h"

namespace {

// deadlines() fetches the setting once and reads it back through the same pointer after the
// command has run, so the command's write has to arrive in this very object.
Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

// Counts the key presses and releases that reach it.
class KeySink : public QWidget
{
public:
    int presses = 0;
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++presses; }
    void keyReleaseEvent(QKeyEvent*) override { ++releases; }
};

// sendEvent() delivers before it returns and leaves the event with the caller, so the event can
// live on the stack and the counters and the connection can be checked on the next line. The event
// passes the application's event filters first, which is where a press can be held back from its
// target.
void key(QWidget* target, QEvent::Type type, int code)
{
    QKeyEvent event(type, code, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Finds a test screen by its looks, as the command gives no handle to it: a direct child label
// that covers exactly 480x272 at the origin and has a pixmap. Labels nested deeper in the root are
// not searched, and a label of another size or with text only does not count.
QList<QLabel*> testScreens(QWidget* root)
{
    QList<QLabel*> labels;
    for (QLabel* label : root->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->geometry() == QRect(0, 0, 480, 272) && !label->pixmap(Qt::ReturnByValue).isNull())
            labels << label;
    return labels;
}

} // namespace

class TestIdentityCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row, so settings made on the layer in one row do not
    // leak into the next. The rig is left to the test functions, which first prepare the layer
    // where the row needs it.
    void init() { io = std::make_unique<CommandTestIo>(); }
    // Runs after each row, also when a QCOMPARE has left the test function early. The rig goes
    // before the layer it was built on, the reverse of the order in which they were made.
    void cleanup()
    {
        rig.reset();
        io.reset();
    }

    // A reply is a tag, the line as sent, a value and a remark after '#'. Success has the tag 'a';
    // failures have 'e' or '!', and which one is part of what is checked: a device ID that cannot
    // be generated gives '!', an unreadable serial number gives 'e'. The "calls" column lists what
    // the layer recorded, and stays empty for the commands that only read.
    void layerAnswers_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("setup"); // 0 the layer's defaults, 1 a layer that has everything
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("calls");
        QTest::newRow("device ID") << QByteArray("getdeviceid") << 0 << QByteArray("a:getdeviceid:00000000#device ID") << "";
        QTest::newRow("device ID, known") << QByteArray("getdeviceid") << 1 << QByteArray("a:getdeviceid:00c0ffee#device ID")
                                          << "";
        QTest::newRow("no device ID generated")
            << QByteArray("setdeviceid") << 0 << QByteArray("!:setdeviceid:#failed to write device ID.") << "";
        QTest::newRow("device ID generated")
            << QByteArray("setdeviceid") << 1 << QByteArray("a:setdeviceid:1234abcd#device ID generated and written") << "";
        QTest::newRow("device type") << QByteArray("getdevicetype") << 0 << QByteArray("a:getdevicetype:brevanto_ulvaren")
                                     << "";
        QTest::newRow("no serial number")
            << QByteArray("getserialmainboard") << 0
            << QByteArray("e:getserialmainboard:#failed to read serial number from proc file system") << "";
        QTest::newRow("serial number")
            << QByteArray("getserialmainboard") << 1
            << QByteArray("a:getserialmainboard:3000000000#mainboard serial number read from proc file system") << "";
        // The refusal comes from the layer itself, so the call is recorded although the reply is
        // an error.
        QTest::newRow("serial not written")
            << QByteArray("setserialmainboard 5") << 0
            << QByteArray("e:setserialmainboard 5:#failed to write serial number (already written?)") << "writeSerial 5";
        // The prefix 0x is understood: 0x10 reaches the layer as 16, while the reply repeats the
        // argument as it was typed.
        QTest::newRow("serial in hex") << QByteArray("setserialmainboard 0x10") << 1
                                       << QByteArray("a:setserialmainboard 0x10:#new serial number will be used after reboot")
                                       << "writeSerial 16";
        // Zero is a valid number and fails only the range test, so its message differs from the
        // one for text that cannot be parsed. Neither gets as far as the layer.
        QTest::newRow("serial zero") << QByteArray("setserialmainboard 0") << 1
                                     << QByteArray("!:setserialmainboard 0:#argument must be positive") << "";
        // The whole argument has to be a number; the leading 12 of "12ab" is not taken on its own.
        QTest::newRow("serial no number") << QByteArray("setserialmainboard 12ab") << 1
                                          << QByteArray("!:setserialmainboard 12ab:#failed to parse serial number") << "";
        // A negative number already fails in parsing, not in the test for a positive value that
        // refuses 0.
        QTest::newRow("serial negative") << QByteArray("setserialmainboard -3") << 1
                                         << QByteArray("!:setserialmainboard -3:#failed to parse serial number") << "";
        QTest::newRow("no card") << QByteArray("getstatussdcard") << 0
                                 << QByteArray("a:getstatussdcard:0#sdcard is not inserted or not accessible") << "";
        QTest::newRow("card") << QByteArray("getstatussdcard") << 1
                              << QByteArray("a:getstatussdcard:1#sdcard is inserted and accessible") << "";
        // The calls are compared as one joined string, so their order counts too: the shutdown is
        // prepared and the logs are finished before the reboot is asked for.
        QTest::newRow("reboot") << QByteArray("reboot") << 0 << QByteArray("a:reboot:")
                                << "prepareShutdown,finishLogs,reboot";
        QTest::newRow("status log") << QByteArray("clearstatuslog") << 0 << QByteArray("a:clearstatuslog:")
                                    << "clearStatusLog";
        // The number of arguments is checked against the command's limits, here 0 to 0, and the
        // line is refused even though this layer could answer it.
        QTest::newRow("too many arguments") << QByteArray("getdeviceid 1") << 1
                                            << QByteArray("!:getdeviceid 1:#wrong number of arguments min: 0 max: 0") << "";
    }
    void layerAnswers()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, setup);
        QFETCH(QByteArray, reply);
        QFETCH(QString, calls);
        if (setup == 1) {
            // The reply pads the ID to eight hex digits: 0xc0ffee is printed as 00c0ffee, and the
            // default of the layer as 00000000.
            io->id = 0xc0ffee;
            io->generatedId = 0x1234abcd;
            // Larger than 2147483647, the limit of a signed 32-bit number, so the reply is right
            // only if the serial number stays unsigned all the way to the text.
            io->serial = 3000000000u;
            io->serialWritable = true;
            io->cardInserted = true;
        }
        rig = std::make_unique<CommandRig>();
        QCOMPARE(rig->send(line + "\r\n"), reply + "\r\n");
        // An empty string here means that the command caused no recorded call at all, which is how
        // the refused arguments are shown not to reach the layer.
        QCOMPARE(io->calls.join(','), calls);
    }

    // The stamp is the same in both rows: a clock that is not valid still has its time reported,
    // and only the flag after it, 1 or 0, and the remark tell the difference.
    void getdatetime_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("valid") << true << QByteArray("a:getdatetime:20260307091502 1#yyyyMMddhhmmss date and time in rtc is valid");
        QTest::newRow("not valid") << false
                                   << QByteArray("a:getdatetime:20260307091502 0#yyyyMMddhhmmss date and time in rtc is NOT valid");
    }
    void getdatetime()
    {
        QFETCH(bool, valid);
        QFETCH(QByteArray, reply);
        struct tm t = {};
        // struct tm counts years from 1900 and months from 0, so 126 and 2 stand for March 2026
        // and the stamp begins with 202603. Day, hour, minute and second are padded to two digits:
        // 7, 9, 15 and 2 give 07091502.
        t.tm_year = 126;
        t.tm_mon = 2;
        t.tm_mday = 7;
        t.tm_hour = 9;
        t.tm_min = 15;
        t.tm_sec = 2;
        io->clock = t;
        io->clockValid = valid;
        rig = std::make_unique<CommandRig>();
        QCOMPARE(rig->send("getdatetime\r\n"), reply + "\r\n");
    }

    // Two kinds of failure are kept apart: a stamp the command itself rejects gets '!' and never
    // reaches the layer, while a good stamp that the layer refuses gets 'e' after the call was
    // made.
    void setdatetime_data()
    {
        QTest::addColumn<QByteArray>("stamp");
        QTest::addColumn<bool>("settable");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("reachesLayer");
        QTest::newRow("layer refuses") << QByteArray("20261217123456") << false
                                       << QByteArray("e:setdatetime 20261217123456:failed to set date and time") << true;
        QTest::newRow("set") << QByteArray("20261217123456") << true << QByteArray("a:setdatetime 20261217123456:") << true;
        // The length is tested before the content: 15 digits give the message about the length,
        // not the one about the format.
        QTest::newRow("15 digits") << QByteArray("202612171234560") << true
                                   << QByteArray("!:setdatetime 202612171234560:date or time has wrong length") << false;
        QTest::newRow("month 13")
            << QByteArray("20261317123456") << true
            << QByteArray("!:setdatetime 20261317123456:failed to parse date or time, expected format is yyyyMMddhhmmss") << false;
        // Hours end at 23, so 24 is refused and not carried over into the next day.
        QTest::newRow("hour 24")
            << QByteArray("20261217243456") << true
            << QByteArray("!:setdatetime 20261217243456:failed to parse date or time, expected format is yyyyMMddhhmmss") << false;
        // 14 characters long, so it passes the length test and fails only when the digits are
        // read.
        QTest::newRow("letters")
            << QByteArray("2026121712ab56") << true
            << QByteArray("!:setdatetime 2026121712ab56:failed to parse date or time, expected format is yyyyMMddhhmmss") << false;
    }
    void setdatetime()
    {
        QFETCH(QByteArray, stamp);
        QFETCH(bool, settable);
        QFETCH(QByteArray, reply);
        QFETCH(bool, reachesLayer);
        io->clockSettable = settable;
        rig = std::make_unique<CommandRig>();
        QCOMPARE(rig->send("setdatetime " + stamp + "\r\n"), reply + "\r\n");
        // The stamp is taken as local time. The expected seconds are computed the same way,
        // through a QDateTime without a time zone, so the test holds in whatever zone it runs.
        const qint64 local = QDateTime(QDate(2026, 12, 17), QTime(12, 34, 56)).toSecsSinceEpoch();
        QCOMPARE(io->calls.join(','), reachesLayer ? QStringLiteral("setSystemTime %1").arg(local) : QString());
    }

    // The "reply" column holds what follows the repeated line. Rows with "changes" false expect
    // the tag '!' and a setting left as it was; the others expect the current time plus "offset"
    // seconds.
    void deadlines_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("days");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<qint64>("offset"); // from now
        QTest::newRow("maintenance today") << QByteArray("setnextmaintenance") << "settings/maintenanceTimeT" << QByteArray("0")
                                           << QByteArray("#set next maintenance to 0 days") << true << qint64(0);
        // 0x10 is 16 days, so the deadline moves by 16 * 86400 = 1382400 seconds and the reply
        // names the days in decimal.
        QTest::newRow("maintenance in hex days") << QByteArray("setnextmaintenance") << "settings/maintenanceTimeT"
                                                 << QByteArray("0x10") << QByteArray("#set next maintenance to 16 days")
                                                 << true << qint64(16 * 86400);
        // Negative days are allowed and give a deadline that has already passed, here by 259200
        // seconds.
        QTest::newRow("safety check past") << QByteArray("setnextsafetycheck") << "settings/safetyCheckTimeT" << QByteArray("-3")
                                           << QByteArray("#set next safety check to -3 days") << true << qint64(-3 * 86400);
        QTest::newRow("no number") << QByteArray("setnextsafetycheck") << "settings/safetyCheckTimeT" << QByteArray("3d")
                                   << QByteArray("failed to parse number of days") << false << qint64(0);
        // 20000 days are 1728000000 seconds. Added to a clock in May 2026, at about 1777600000,
        // they give some 3505600000, beyond the 2147483647 that a signed 32-bit time can hold, so
        // the command refuses and stores nothing.
        QTest::newRow("beyond 2038") << QByteArray("setnextmaintenance") << "settings/maintenanceTimeT" << QByteArray("20000")
                                     << QByteArray("#20000 days are out of range") << false << qint64(0);
    }
    void deadlines()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, setting);
        QFETCH(QByteArray, days);
        QFETCH(QByteArray, reply);
        QFETCH(bool, changes);
        QFETCH(qint64, offset);
        // Gives "now" a known value, so that the stored deadline can be compared to the second.
        FakeClock clock(QDateTime(QDate(2026, 5, 1), QTime(8, 0, 0)));
        rig = std::make_unique<CommandRig>();
        Setting* deadline = S(BasicsPath(setting));
        // A marker that no row computes: if it is still there afterwards, the refused command did
        // not touch the setting.
        deadline->set(12345);
        const QByteArray line = command + ' ' + days;
        const char tag = changes ? 'a' : '!';
        // The inner parentheses are needed. Without them tag + ":" would add a char to a pointer
        // and not join two texts.
        QCOMPARE(rig->send(line + "\r\n"), tag + (":" + line + ":" + reply + "\r\n"));
        QCOMPARE(qint64(deadline->get()), changes ? clock.secondsSince1970() + offset : qint64(12345));
    }

    // Milliseconds are cut down to whole seconds and not rounded: 999 gives 0 and 61999 gives 61.
    void uptime_data()
    {
        QTest::addColumn<quint64>("msecs");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("first second") << quint64(999) << QByteArray("a:getuptime:0#[s]");
        QTest::newRow("whole seconds") << quint64(61999) << QByteArray("a:getuptime:61#[s]");
    }
    void uptime()
    {
        QFETCH(quint64, msecs);
        QFETCH(QByteArray, reply);
        rig = std::make_unique<CommandRig>();
        // Set after the rig has been built, so the command has to ask for the uptime when it
        // answers and cannot use a value from the start.
        io->setUptime(msecs);
        QCOMPARE(rig->send("getuptime\r\n"), reply + "\r\n");
    }

    void versions()
    {
        rig = std::make_unique<CommandRig>();
        // No m4 version is set, and a dash is expected in its place so that the four columns stay
        // countable. The overall version contains "%1", which would be replaced if the text were
        // passed on through another QString::arg(), and the mainboard number is too large for a
        // signed 32-bit integer.
        io->versions.epc = QStringLiteral("2_1");
        io->versions.overall = QStringLiteral("V%1.2");
        io->versions.mainboard = 4000000000u;
        QCOMPARE(rig->send("getversions\r\n"),
                 QByteArray("a:getversions:2_1 - V%1.2 4000000000 #ePC m4 overall mainboard\r\n"));
    }

    // Follows one key sink through three phases: before the command a press arrives, while it runs
    // presses are reported to the client and held back from the widget, and after the abort they
    // arrive again.
    void keyTest()
    {
        rig = std::make_unique<CommandRig>();
        KeySink sink;
        key(&sink, QEvent::KeyPress, Qt::Key_O);
        QCOMPARE(sink.presses, 1);

        // The tag 'A' says that the command goes on; the closing line with 'a' comes only with the
        // abort.
        QCOMPARE(rig->send("testkey\r\n"), QByteArray("A:testkey:#command will run until it will be aborted\r\n"));
        const struct
        {
            int code;
            const char* line;
        } presses[] = {
            {Qt::Key_O, "c::1#key 'mute' has been pressed\r\n"},
            {Qt::Key_D, "c::2#key 'menu' has been pressed\r\n"},
            {Qt::Key_2, "c::3#key 'encoder 1 right' has been pressed\r\n"},
            {Qt::Key_1, "c::4#key 'encoder 1 left' has been pressed\r\n"},
            {Qt::Key_W, "c::5#key 'encoder 1 button' has been pressed\r\n"},
            {Qt::Key_P, "c::6#key 'power' has been pressed\r\n"},
            {Qt::Key_M, "c::7#key 'KALOTrigger' has been pressed\r\n"},
            {Qt::Key_X, "c::0#unknown key\r\n"},
        };
        // take() is called after each press, so each one has to produce its own line at once. The
        // last entry is a key without a name, which is reported as 0 and held back like the
        // others.
        for (const auto& press : presses) {
            key(&sink, QEvent::KeyPress, press.code);
            QCOMPARE(rig->conn.take(), QByteArray(press.line));
        }
        // Releases are not held back and not reported. The press count is still 1 from before the
        // command, although eight presses were sent in between.
        key(&sink, QEvent::KeyRelease, Qt::Key_O);
        QCOMPARE(sink.presses, 1);
        QCOMPARE(sink.releases, 1);
        // Another command is refused with '?' while this one runs, and the refusal does not end
        // it.
        QCOMPARE(rig->send("test\r\n"), QByteArray("?:test:#command 'testkey' still running, type 'abort' to abort it.\r\n"));

        QCOMPARE(rig->send("abort\r\n"), QByteArray("a:abort:#aborted command 'testkey'\r\n"));
        // Shows that the abort has also ended the interception: the widget gets the press and the
        // client hears nothing of it.
        key(&sink, QEvent::KeyPress, Qt::Key_O);
        QCOMPARE(sink.presses, 2);
        QCOMPARE(rig->conn.take(), QByteArray());
    }

    void testScreen()
    {
        // The test screen is opened as a child of the device root, so this test needs the root and
        // not just the rig.
        CommandTestMain root;
        QCOMPARE(root.send("testscreen x\r\n"), QByteArray("!:testscreen x:#failed to parse argument\r\n"));
        // Switching off when no screen is open is answered like any other switching off, not as an
        // error.
        QCOMPARE(root.send("testscreen 0\r\n"), QByteArray("a:testscreen 0:#testscreen has been switched off\r\n"));
        QVERIFY(testScreens(&root).isEmpty());

        // Any number other than 0 shows it, and twice shows one screen.
        for (const QByteArray word : {"1", "-1", "0x2", "2147483647"})
            QCOMPARE(root.send("testscreen " + word + "\r\n"),
                     "a:testscreen " + word + ":#testscreen has been switched on\r\n");
        const QList<QLabel*> shown = testScreens(&root);
        QCOMPARE(shown.size(), 1);
        // The root itself is never shown, so isVisible() would be false for the label in any case.
        // isVisibleTo() asks whether it would appear along with the root.
        QVERIFY(shown.first()->isVisibleTo(&root));
        QCOMPARE(shown.first()->focusPolicy(), Qt::NoFocus);
        // Qt stacks sibling widgets in the order of the child list, so the last child lies on top
        // of the others.
        QCOMPARE(root.children().last(), static_cast<QObject*>(shown.first()));
        root.resize(480, 272);
        const QImage shot = root.grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("service_testscreen")).isEmpty());
        // Over the whole screen: a board of black and white squares, half
        // each, above a band of the hues that holds red, green and blue.
        const QRect board(0, 0, 480, 200);
        // 480 * 200 = 96000 pixels. Black and white must each fill more than two fifths, 38400
        // pixels, which leaves room for a cut at the edge of the board.
        const int all = board.width() * board.height();
        const int black = Shot::count(shot, board, Qt::black, 8);
        const int white = Shot::count(shot, board, Qt::white, 8);
        QVERIFY2(black > all * 2 / 5 && white > all * 2 / 5, qPrintable(QStringLiteral("%1 %2").arg(black).arg(white)));
        const QRect band(0, 230, 480, 42);
        for (const QColor& hue : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
            QVERIFY2(Shot::count(shot, band, hue, 40) > 0, qPrintable(hue.name()));

        QCOMPARE(root.send("testscreen 0\r\n"), QByteArray("a:testscreen 0:#testscreen has been switched off\r\n"));
        // No event loop runs here, so a widget released with deleteLater() stays among the
        // children until its deferred delete is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(testScreens(&root).isEmpty());
    }

    void serviceMode()
    {
        CommandTestMain root;
        QVERIFY(!root.isServiceMenuOpen());
        QCOMPARE(root.send("setservicemode\r\n"),
                 QByteArray("a:setservicemode:#device has been switched to service view\r\n"));
        QVERIFY(root.isServiceMenuOpen());
        // If the first mode is deleted, a QPointer becomes null. A plain pointer would keep the
        // old address, which the new mode could be given again, and the comparison below would
        // then fail without cause.
        const QPointer<QWidget> first = root.getOperatingMode();
        QCOMPARE(root.send("setservicemode\r\n"),
                 QByteArray("a:setservicemode:#device has been switched to service view\r\n"));
        QVERIFY(root.isServiceMenuOpen());
        QVERIFY(root.getOperatingMode() != first.data());
    }

private:
    // Declared before the rig, so that it is destroyed after it, the same order that cleanup()
    // keeps.
    std::unique_ptr<CommandTestIo> io;
    std::unique_ptr<CommandRig> rig;
};

QTEST_MAIN(TestIdentityCommands)
#include "tst_identitycmd.moc"
