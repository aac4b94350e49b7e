/*
 * Compares log output byte for byte: the prefix, uptime stamp, location, colour and quoting of a
 * line, and what the logging macros do when a condition fails. A test usually puts a
 * TestBasicIoManager on its stack, through which the macros then log, and reads either the
 * captured stderr or the manager's recorded lines and fatalCalls. The pointer global::io is shared
 * by the whole program, so a manager has to be gone before the next test starts; withoutSink
 * depends on finding it null.
 */
#include <QtTest>

#include "basics/basiciomanager.h"
#include "basics/log.h"
#include "basics/singleinstance.h"
#include "stderrcapture.h"
#include "testbasiciomanager.h"

namespace {
const QByteArray esc("\033");
const QByteArray resetSeq = esc + "[0m";
// Gives foreground colour, default background and then bold: colour(32) is ESC[32;49m followed by
// ESC[1m, which is bold green.
QByteArray colour(int code)
{
    return esc + "[" + QByteArray::number(code) + ";49m" + esc + "[1m";
}
// Built during static initialisation from esc and resetSeq, so it has to stay below them in this
// file.
const QByteArray upWord = "[" + colour(31) + "UP" + resetSeq + "]";

struct Watched : SingleInstance<Watched>
{
};
} // namespace

class TestLog : public QObject
{
    Q_OBJECT
private slots:
    void sinkLineAtUptime();
    void uptimeStamp_data();
    void uptimeStamp();
    void levelColour_data();
    void levelColour();
    void withoutSink();
    void assertAndFatal();
    void checkCall();
    void quoting();
    void cutAt1023();
    void singleInstance();
    void secondManagerAsserts();
};

void TestLog::sinkLineAtUptime()
{
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.setUptime(3042);
    StderrCapture capture;
    // The LOG call must stay on the very next line, because its own line number is part of the
    // expected location.
    const int line = __LINE__ + 1;
    LOG(2, "Device ID: %x", 0x1234abcdu);
    const QByteArray out = capture.stop();
    const QByteArray location = QByteArray("[void TestLog::sinkLineAtUptime(), ") + QByteArray::number(line) + "] ";
    // The uptime of 3042 ms is printed as seconds with three decimals, padded to eight characters:
    // three spaces and 3.042.
    QCOMPARE(out, upWord + "[   3.042]" + location + colour(32) + "\"Device ID: 1234abcd\"" + resetSeq + "\n");
    QCOMPARE(io.fatalCalls, 0);
}

void TestLog::uptimeStamp_data()
{
    QTest::addColumn<quint64>("uptime");
    QTest::addColumn<QByteArray>("stamp");
    QTest::newRow("5 ms") << quint64(5) << QByteArray("[   0.005]");
    QTest::newRow("four digits") << quint64(1234567) << QByteArray("[1234.567]");
    // Eight characters is a minimum width, not a limit: 12345.678 takes nine and is not cut.
    QTest::newRow("grows past four") << quint64(12345678) << QByteArray("[12345.678]");
}

void TestLog::uptimeStamp()
{
    QFETCH(quint64, uptime);
    QFETCH(QByteArray, stamp);
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.setUptime(uptime);
    StderrCapture capture;
    io.log(1, "loc ", "msg");
    QCOMPARE(capture.stop(), upWord + stamp + "loc " + colour(34) + "msg" + resetSeq + "\n");
}

void TestLog::levelColour_data()
{
    QTest::addColumn<unsigned>("level");
    QTest::addColumn<int>("code");
    QTest::newRow("0 cyan") << 0u << 36;
    QTest::newRow("1 blue") << 1u << 34;
    QTest::newRow("2 green") << 2u << 32;
    QTest::newRow("3 yellow") << 3u << 33;
    QTest::newRow("4 red") << 4u << 31;
    QTest::newRow("5 magenta") << 5u << 35;
    QTest::newRow("6 red") << 6u << 31;
    QTest::newRow("7 red") << 7u << 31;
    // Converting -1 gives the largest unsigned value, which must get the same red as other levels
    // past 5.
    QTest::newRow("negative as unsigned") << unsigned(-1) << 31;
}

void TestLog::levelColour()
{
    QFETCH(unsigned, level);
    QFETCH(int, code);
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.setUptime(0);
    StderrCapture capture;
    io.log(level, "[status A]", "line");
    QCOMPARE(capture.stop(), upWord + "[   0.000][status A]" + colour(code) + "line" + resetSeq + "\n");
}

void TestLog::withoutSink()
{
    // Without a manager the macros take another path: plain text on stderr with a fixed prefix
    // instead of a stamp, and no colour.
    QVERIFY(!global::io);
    StderrCapture capture;
    // ASSERT must follow on the next line and LOG on the one after it, since the expected text
    // uses line and line + 1.
    const int line = __LINE__ + 1;
    ASSERT(1 == 2);
    LOG(3, "still %s", "running");
    const QByteArray out = capture.stop();
    const QByteArray location = QByteArray("[void TestLog::withoutSink(), ");
    QCOMPARE(out, "Unpersistent: " + location + QByteArray::number(line) + "]  \"Assertion \"1 == 2\" failed.\"\n"
                      + "Unpersistent: " + location + QByteArray::number(line + 1) + "]  \"still running\"\n");
    QVERIFY(!out.contains(esc));
}

void TestLog::assertAndFatal()
{
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.echo = false;
    int evaluated = 0;
    // The side effect is deliberate: it shows that the condition is evaluated exactly once, and
    // that a true one logs nothing.
    ASSERT(++evaluated == 1);
    QCOMPARE(evaluated, 1);
    QCOMPARE(io.fatalCalls, 0);
    QVERIFY(io.lines.isEmpty());

    ASSERT(evaluated == 5);
    QCOMPARE(io.fatalCalls, 1);
    QCOMPARE(io.lines.size(), 1);
    QCOMPARE(io.lines[0].level, 4u);
    QCOMPARE(io.lines[0].message, QByteArray("\"Assertion \"evaluated == 5\" failed.\""));

    FATAL("Failed to open skin file %s", "x.xml");
    QCOMPARE(io.fatalCalls, 2);
    QCOMPARE(io.lines[1].level, 4u);
    QCOMPARE(io.lines[1].message, QByteArray("\"Failed to open skin file x.xml\""));

    // Level 4 alone is not fatal. Only ASSERT and FATAL raised the count, so it stays at 2.
    LOG(4, "plain level four");
    QCOMPARE(io.fatalCalls, 2);
}

void TestLog::checkCall()
{
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.echo = false;
    auto fails = [] { return false; };
    // CHECK_CALL reports a nonzero result: !fails() is true and is logged as 1, while fails()
    // below yields 0 and adds no line.
    CHECK_CALL(!fails());
    QCOMPARE(io.lines.size(), 1);
    QCOMPARE(io.lines[0].level, 3u);
    QCOMPARE(io.lines[0].message, QByteArray("\"call \"!fails()\" returned 1.\""));
    CHECK_CALL(fails());
    QCOMPARE(io.lines.size(), 1);
    QCOMPARE(io.fatalCalls, 0);
}

void TestLog::quoting()
{
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.echo = false;
    LOG(1, "Watchdog enabled.");
    // Text that already has its quotes is not quoted again, so both calls give the same message.
    LOG(1, "\"Watchdog enabled.\"");
    LOG(1, "%s", "");
    QCOMPARE(io.lines.size(), 3);
    QCOMPARE(io.lines[0].message, QByteArray("\"Watchdog enabled.\""));
    QCOMPARE(io.lines[1].message, QByteArray("\"Watchdog enabled.\""));
    QCOMPARE(io.lines[2].message, QByteArray("\"\""));
}

void TestLog::cutAt1023()
{
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.echo = false;
    const QByteArray longText(3000, 'x');
    LOG(1, "%s", longText.constData());
    // The limit includes the quotes: the opening one and 1022 x fill the 1023 bytes, and the
    // closing quote is lost.
    QCOMPARE(io.lines[0].message.size(), 1023);
    QVERIFY(io.lines[0].message.startsWith("\"xxx"));
    QVERIFY(io.lines[0].message.endsWith("xxx"));

    const QByteArray longFunction(2000, 'f');
    // Called directly, because the macros insert the real function name and could not produce one
    // this long. Cutting the location must leave the message whole.
    brlog::statement(1, false, longFunction.constData(), 7, "short");
    QCOMPARE(io.lines[1].location.size(), 1023);
    QCOMPARE(io.lines[1].location, "[" + longFunction.left(1022));
    QCOMPARE(io.lines[1].message, QByteArray("\"short\""));

    char buffer[brlog::BufferSize];
    // The longest text that keeps both quotes: 1021 + 2 = 1023.
    const QByteArray fits(1021, 'y');
    brlog::formatMessage(buffer, sizeof buffer, "%s", fits.constData());
    QCOMPARE(QByteArray(buffer), "\"" + fits + "\"");
}

void TestLog::singleInstance()
{
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.echo = false;
    {
        Watched first;
        QCOMPARE(io.fatalCalls, 0);
        {
            Watched second;
            QCOMPARE(io.fatalCalls, 1);
            QVERIFY(io.logged("\"Assertion \"m_instance == nullptr\" failed.\"", 4));
        }
        // The second took the registration over and cleared it; a third is fine.
        Watched third;
        QCOMPARE(io.fatalCalls, 1);
    }
    // All earlier instances have left their scope, so this one registers without a new failure.
    Watched again;
    QCOMPARE(io.fatalCalls, 1);
}

void TestLog::secondManagerAsserts()
{
    // Declared outside the block so that it still captures what the first manager writes from its
    // destructor.
    StderrCapture capture;
    {
        TestBasicIoManager first(TestBasicIoManager::sinkOnly);
        first.echo = false;
        {
            // The braces matter: with round brackets this line would declare a function instead of
            // creating a manager.
            BasicIoManager second{QString()};
            // The failed assertion is reported to the first manager, yet the second still takes
            // over the registration.
            QCOMPARE(global::io, &second);
            QVERIFY(first.logged("\"Assertion \"global::io == 0\" failed.\"", 4));
            QCOMPARE(first.fatalCalls, 1);
        }
        // The second clears the pointer when it goes and does not restore the first, although that
        // one is still alive.
        QVERIFY(!global::io);
    }
    // The first manager, no longer registered, reports that while going.
    QVERIFY(capture.stop().contains("Unpersistent: [virtual BasicIoManager::~BasicIoManager()"));
    QVERIFY(!global::io);
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
