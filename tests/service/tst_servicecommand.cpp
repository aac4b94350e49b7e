/*
 * Checks the building blocks below the service commands: splitting and converting a typed line,
 * framing a reply, writing it to a connection, the life of a delayed command, the password
 * configuration and the names of the operating states. The tests call these parts directly, with
 * FakeConnection as the client and two small commands that count their calls. TestBasicIoManager
 * collects the log lines, so a test can also check what was logged and how often.
 */
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "fakeconnection.h"
#include "service/commandline.h"
#include "service/commandtable.h"
#include "service/interfacecommands.h"
#include "service/onstatemap.h"
#include "service/servicecommand.h"
#include "service/serviceconfig.h"
#include "service/serviceinterpreter.h"
#include "testbasiciomanager.h"

namespace {

// The counter tells whether start() got as far as run(), and the reply carries it as text.
class Probe : public ServiceCommand
{
public:
    using ServiceCommand::ServiceCommand;
    const Reply run() override
    {
        ++runs;
        return Reply(*this, 0, "#ran %d", runs);
    }
    int runs = 0;
};

// A delayed command whose run() answers with a chosen type.
class DelayedProbe : public DelayedServiceCommand
{
public:
    // runType is the reply type of run(): 1 leaves the command running, while the 0 and 3 used in
    // the tests end it at once. setUps and tearDowns show whether the two hooks stay paired.
    DelayedProbe(bool abortable, int runType)
        : DelayedServiceCommand("probe", 0, 1, "probe", abortable), runType(runType)
    {
    }
    const Reply run() override { return Reply(*this, runType, "#run"); }
    void setUp() override { ++setUps; }
    void tearDown() override { ++tearDowns; }
    int runType;
    int setUps = 0;
    int tearDowns = 0;
};

// Gives a command its arguments without an interpreter, the text going through the same splitting
// as a typed line.
CommandLine lineOf(const QString& text)
{
    CommandLine line;
    line.setLine(text);
    return line;
}

} // namespace

class TestServiceCommand : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A fresh log for each test function and row, since several checks count the lines in it.
        io.reset(new TestBasicIoManager(QString()));
        io->echo = false;
    }
    void cleanup()
    {
        io.reset();
        // passwordConfiguration() points this variable at a temporary directory. Restoring it here
        // works even when a check fails and leaves the test function early.
        qputenv("BREVANTO_DATA_DIR", dataDir);
    }

    void newLineIsEmpty()
    {
        const CommandLine line;
        QVERIFY(line.isEmpty());
        // Null, not merely empty: a line never set differs from one set to an empty text.
        QVERIFY(line.line.isNull());
        QVERIFY(line.commandName().isNull());
        QCOMPARE(line.argCount(), 0);
    }

    void splitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("simplified");
        QTest::newRow("blanks, tab, CR LF") << "getconfig   vt\t\r\n" << QStringList{"getconfig", "vt"} << "getconfig vt";
        QTest::newRow("leading white space") << " \t test  a\n" << QStringList{"test", "a"} << "test a";
        // White space alone gives no words at all, not one empty word.
        QTest::newRow("only white space") << " \t \t\r\n" << QStringList{} << "";
        QTest::newRow("empty") << "" << QStringList{} << "";
    }
    void splitting()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(QString, simplified);
        const CommandLine line = lineOf(text);
        // The text is kept as received, line ending included; only simplifiedLine() is cleaned up.
        QCOMPARE(line.line, text);
        QCOMPARE(line.words, words);
        QCOMPARE(line.simplifiedLine(), simplified);
        // Without words the difference would be -1, so the count is held at 0.
        QCOMPARE(line.argCount(), qMax(0, words.size() - 1));
        QCOMPARE(line.commandName().isNull(), words.isEmpty());
        // Despite the name, what is left out is the command name: the result is all words after
        // the first, and an empty list for an empty line.
        QCOMPARE(line.dropFirstArgument(), words.mid(1));
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("isInt");
        QTest::addColumn<int>("intValue");
        QTest::addColumn<bool>("isUInt");
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<float>("floatValue");
        // Integers follow the C prefixes, so 0x1F is 31, but a hexadecimal word is not taken as a
        // float.
        QTest::newRow("hex") << "0x1F" << true << 31 << true << false << 0.0f;
        QTest::newRow("HEX") << "0X1f" << true << 31 << true << false << 0.0f;
        // The same word has two values: the leading zero makes it octal 8 as an integer, while as
        // a float it is 10. With 08 in the next row only the float remains, since 8 is no octal
        // digit.
        QTest::newRow("octal") << "010" << true << 8 << true << true << 10.0f;
        QTest::newRow("bad octal") << "08" << false << 0 << false << true << 8.0f;
        QTest::newRow("negative") << "-12" << true << -12 << false << true << -12.0f;
        QTest::newRow("exponent") << "1.5e2" << false << 0 << false << true << 150.0f;
        // The decimal sign is the point, whatever the language of the user.
        QTest::newRow("decimal comma") << "1,5" << false << 0 << false << false << 0.0f;
        // The largest float is about 3.4e38; a larger value is refused instead of becoming
        // infinite.
        QTest::newRow("beyond float") << "1e60" << false << 0 << false << false << 0.0f;
        // This is 2^32 - 1: too large for int, the largest value of a 32-bit unsigned int, and as
        // a float rounded to 4294967296.
        QTest::newRow("beyond int") << "4294967295" << false << 0 << true << true << 4294967295.0f;
        QTest::newRow("word") << "vt" << false << 0 << false << false << 0.0f;
    }
    void conversions()
    {
        QFETCH(QString, word);
        QFETCH(bool, isInt);
        QFETCH(int, intValue);
        QFETCH(bool, isUInt);
        QFETCH(bool, isFloat);
        QFETCH(float, floatValue);
        // Index 0 means the first word after the command name. The extra last word makes sure that
        // the right one is read.
        const CommandLine line = lineOf("cmd " + word + " last\r\n");
        QCOMPARE(line.isInt(0), isInt);
        // The getters return 0 for a word that does not convert, so only the matching is... call
        // tells a typed 0 from a bad word.
        QCOMPARE(line.getInt(0), intValue);
        QCOMPARE(line.isUInt(0), isUInt);
        QCOMPARE(line.isFloat(0), isFloat);
        QCOMPARE(line.getFloat(0), floatValue);
        QCOMPARE(line.getString(0), word);
    }

    void argumentsOutOfRange()
    {
        const CommandLine line = lineOf("cmd 1 2\n");
        // Two arguments have the indexes 0 and 1, so 2 is the first one past the end. With -1 a
        // plain shift by one would land on the command name.
        for (int i : {2, 5, -1}) {
            QVERIFY(!line.isInt(i));
            QVERIFY(!line.isUInt(i));
            QVERIFY(!line.isFloat(i));
            QCOMPARE(line.getInt(i), 0);
            QCOMPARE(line.getUInt(i), 0u);
            QCOMPARE(line.getFloat(i), 0.0f);
            QVERIFY(line.getString(i).isNull());
        }
    }

    void framing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << "a:setalarmvol 50:#alarm volume set to 50\r\n";
        QTest::newRow("1") << 1 << "A:setalarmvol 50:#alarm volume set to 50\r\n";
        // Type 2 marks data lines within a longer answer; they go without the command line that
        // the other types repeat.
        QTest::newRow("2 has no name") << 2 << "c::#alarm volume set to 50\r\n";
        // Types 3 and 4 look the same to the client. Only the type field tells them apart, which
        // is why it is compared as well.
        QTest::newRow("3") << 3 << "!:setalarmvol 50:#alarm volume set to 50\r\n";
        QTest::newRow("4") << 4 << "!:setalarmvol 50:#alarm volume set to 50\r\n";
        QTest::newRow("5") << 5 << "?:setalarmvol 50:#alarm volume set to 50\r\n";
        QTest::newRow("6") << 6 << "e:setalarmvol 50:#alarm volume set to 50\r\n";
    }
    void framing()
    {
        QFETCH(int, type);
        QFETCH(QString, expected);
        Probe command("setalarmvol", 1, 1, "");
        // The extra blanks and the line ending must not come back in the reply, which repeats the
        // simplified line.
        command.args = lineOf("setalarmvol   50\r\n");
        QCOMPARE(ServiceCommand::Reply(command, type, "#alarm volume set to %d", 50).text, expected);
        // This constructor takes the line as text, for replies that belong to no command object.
        // Both ways must give the same bytes.
        QCOMPARE(ServiceCommand::Reply(QStringLiteral("setalarmvol 50"), type, "#alarm volume set to %d", 50).text,
                 expected);
        QCOMPARE(ServiceCommand::Reply(command, type, "#alarm volume set to %d", 50).type, type);
    }

    void emptyNameAndText()
    {
        // Without a name the two colons stay, so the frame of the reply keeps its shape.
        QCOMPARE(ServiceCommand::Reply(QString(), 0, "#empty line").text, QString("a::#empty line\r\n"));
        Probe command("test", 0, 1, "");
        command.args = lineOf("test x\n");
        // Leaving out the text and passing an empty one must give the same reply.
        QCOMPARE(ServiceCommand::Reply(command, 0).text, QString("a:test x:\r\n"));
        QCOMPARE(ServiceCommand::Reply(command, 0, "").text, QString("a:test x:\r\n"));
    }

    void answerWritesLatin1()
    {
        FakeConnection conn;
        // The text goes in as UTF-8. The letter é becomes the one byte \xe9, while the euro sign
        // and the Chinese character do not exist in Latin-1 and each turn into one question mark.
        ServiceCommand::answer(conn, ServiceCommand::Reply(QStringLiteral("x"), 0, "%s",
                                                           "caf\xc3\xa9 \xe2\x82\xac \xe6\xb0\x94"));
        QCOMPARE(conn.take(), QByteArray("a:x:caf\xe9 ? ?\r\n"));
    }

    // A client that does not read loses nothing; a closed connection gets
    // nothing; one whose write failed is tried no more and logged once.
    void answerKeepsRepliesUntilTheConnectionFails()
    {
        FakeConnection conn;
        // One byte past the limit for unread output. All three replies must still be written, in
        // order and without a log line.
        conn.pending = ServiceCommand::MaxPendingBytes + 1;
        for (int i = 0; i < 3; ++i)
            ServiceCommand::answer(conn, ServiceCommand::Reply(QStringLiteral("x"), 2, "#%d", i));
        QCOMPARE(conn.take(), QByteArray("c::#0\r\nc::#1\r\nc::#2\r\n"));
        QVERIFY(io->lines.isEmpty());
        conn.close();
        ServiceCommand::answer(conn, ServiceCommand::Reply(QStringLiteral("x"), 2, "#closed"));
        QVERIFY(conn.output.isEmpty());
        // Skipping a closed connection is no failed write, so nothing is logged.
        QVERIFY(!io->logged("write() failed"));

        FakeConnection gone;
        gone.failWrites = true;
        for (int i = 0; i < 3; ++i)
            ServiceCommand::answer(gone, ServiceCommand::Reply(QStringLiteral("x"), 2, "#%d", i));
        // After the first failure the connection counts as lost, so the second and third replies
        // do not reach write() again and the log gets one line, not three.
        QCOMPARE(gone.writes, 1);
        QVERIFY(ServiceCommand::isLost(gone));
        QCOMPARE(io->count("write() failed errno=32,'Broken pipe'", 3), 1);
    }

    void startChecksArgumentCount()
    {
        // Only the binding of start() is used here; no line is handled.
        auto table = createServiceCommands(QStringLiteral("pw1"));
        ServiceInterpreter interpreter(table);
        FakeConnection conn;
        Probe command("probe", 1, 1, "");
        // One argument is required and none is given: run() must not be called, yet device and
        // interpreter are already bound.
        interpreter.args = lineOf("probe\r\n");
        const ServiceCommand::Reply reply = command.start(conn, interpreter);
        QCOMPARE(reply.type, 4);
        QCOMPARE(reply.text, QString("!:probe:#wrong number of arguments min: 1 max: 1\r\n"));
        QCOMPARE(command.runs, 0);
        QCOMPARE(command.device.data(), static_cast<QIODevice*>(&conn));
        QCOMPARE(command.interpreter, &interpreter);

        // start() takes the arguments from the interpreter, so they are set there and not on the
        // command.
        interpreter.args = lineOf("probe  7\n");
        QCOMPARE(command.start(conn, interpreter).text, QString("a:probe 7:#ran 1\r\n"));
        QCOMPARE(command.args.getInt(0), 7);
    }

    void delayedLifecycle_data()
    {
        QTest::addColumn<bool>("abortable");
        QTest::addColumn<int>("runType");
        QTest::addColumn<int>("setUps");
        QTest::addColumn<bool>("abortResult");
        QTest::addColumn<int>("tearDownsAfterAbort");
        QTest::newRow("abortable, set up") << true << 1 << 1 << true << 1;
        QTest::newRow("not abortable, set up") << false << 1 << 1 << false << 0;
        // Here and in the next row run() does not answer with type 1, so there is nothing to tear
        // down. abort() still reports true, because no command is left running.
        QTest::newRow("run fails: never set up") << true << 3 << 0 << true << 0;
        QTest::newRow("run finishes: never set up") << true << 0 << 0 << true << 0;
    }
    void delayedLifecycle()
    {
        QFETCH(bool, abortable);
        QFETCH(int, runType);
        QFETCH(int, setUps);
        QFETCH(bool, abortResult);
        QFETCH(int, tearDownsAfterAbort);
        DelayedProbe command(abortable, runType);
        QCOMPARE(command.idle, 1);
        // execute() calls run() and then setUp(), the latter only for reply type 1. From then on
        // idle is 0 until the command ends.
        QCOMPARE(command.execute().type, runType);
        QCOMPARE(command.setUps, setUps);
        QCOMPARE(command.idle, setUps ? 0 : 1);
        QCOMPARE(command.abort(), abortResult);
        QCOMPARE(command.tearDowns, tearDownsAfterAbort);
        // A second abort must not tear down again what the first one has already released.
        command.abort();
        QCOMPARE(command.tearDowns, tearDownsAfterAbort);
    }

    void commandDoneWithoutInterpreter()
    {
        DelayedProbe command(true, 1);
        command.execute();
        command.commandDone(ServiceCommand::Reply(command, 0));
        // Without an interpreter the end cannot be passed on, which is logged, but tearDown()
        // still runs once.
        QCOMPARE(io->count("\"no known ServiceInterpreter!\"", 3), 1);
        QCOMPARE(command.tearDowns, 1);
    }

    void passwordConfiguration_data()
    {
        QTest::addColumn<QByteArray>("fileContent");
        QTest::addColumn<QString>("expected"); // empty: the shipped default
        QTest::addColumn<bool>("warned");
        // A null array means that no file is written, unlike a file without the wanted key.
        QTest::newRow("no file") << QByteArray() << QString() << false;
        QTest::newRow("configured") << QByteArray("servicePassword=Other42\n") << "Other42" << false;
        QTest::newRow("other keys only") << QByteArray("x=1\n") << QString() << false;
        // Typed lines are split at white space, so a password with a blank could never arrive as
        // one argument. It is refused with a warning and the default applies.
        QTest::newRow("blank inside") << QByteArray("servicePassword=\"ab cd\"\n") << QString() << true;
        QTest::newRow("empty") << QByteArray("servicePassword=\n") << QString() << true;
        // QSettings reads an unquoted comma in an INI file as a list separator, so this value is
        // not a single string.
        QTest::newRow("list") << QByteArray("servicePassword=ab,cd\n") << QString() << true;
    }
    void passwordConfiguration()
    {
        QFETCH(QByteArray, fileContent);
        QFETCH(QString, expected);
        QFETCH(bool, warned);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Has to be set before the first use of ServiceConfig below, so that the file is looked up
        // in this test's own directory.
        qputenv("BREVANTO_DATA_DIR", QFile::encodeName(dir.path()));
        QCOMPARE(ServiceConfig::configFile(), QDir(dir.path()).filePath("service.conf"));
        if (!fileContent.isNull()) {
            QFile file(ServiceConfig::configFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fileContent);
        }
        // The default is read from the built-in resource, so the test does not repeat its value.
        const QString shipped = QSettings(":/service/service-defaults.conf", QSettings::IniFormat)
                                    .value("servicePassword").toString();
        QVERIFY(ServiceConfig::isValidPassword(shipped));
        const QString password = ServiceConfig::password();
        QCOMPARE(password, expected.isEmpty() ? shipped : expected);
        QCOMPARE(io->logged("servicePassword in"), warned);
        // A warning may name the key, but the log must contain neither the refused value nor the
        // default.
        for (const TestBasicIoManager::Line& line : io->lines)
            QVERIFY(!line.message.contains("ab cd") && !line.message.contains(shipped.toUtf8()));

        // The table takes it: only that password unlocks.
        auto table = createServiceCommands();
        // Without an argument the table takes the configured password. The unlock command has to
        // come first in it; otherwise the cast gives null.
        CmdUnlock* unlock = qobject_cast<CmdUnlock*>(table.front());
        QVERIFY(unlock);
        QVERIFY(unlock->matches(password));
        // Fails only for a password with a capital letter in it, so the configured and the default
        // one both need one for this check to hold.
        QVERIFY(!unlock->matches(password.toLower()));
        QVERIFY(!unlock->matches(password + "x"));
        QVERIFY(!unlock->matches(QString()));
        // The commands are plain pointers and this table is not handed on, so the test deletes
        // them itself.
        qDeleteAll(table);
    }

    void onStateNames()
    {
        const OnStateMap map;
        QCOMPARE(map.size(), size_t(11));
        QCOMPARE(map.names().first(), QString("Undefined"));
        QCOMPARE(map.names().last(), QString("SimVentilation"));
        QCOMPARE(map.nameOf(ML::Service), "Service");
        // Starts with a value other than the expected one, so the comparison shows that find() has
        // written it.
        ML::OnState state = ML::Undefined;
        QVERIFY(map.find("FcnTest", state));
        QCOMPARE(state, ML::FcnTest);
        QVERIFY(!map.find("fcntest", state));
        // Eleven states have the values 0 to 10, so 11 is the first without a name and yields
        // null.
        QVERIFY(!map.nameOf(ML::OnState(11)));
    }

private:
    std::unique_ptr<TestBasicIoManager> io;
    // Read when the test object is created, before a test function can change the variable.
    const QByteArray dataDir = qgetenv("BREVANTO_DATA_DIR");
};

// Needs no display: this variant creates a QCoreApplication only.
QTEST_GUILESS_MAIN(TestServiceCommand)
#include "tst_servicecommand.moc"
