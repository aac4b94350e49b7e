// The configuration commands over the interpreter: reading and writing one
// setting, the whole configuration as a checksummed document, the list of
// names, factory defaults; access codes travel like any other setting but
// never reach the log.

#include <QDomDocument>
#include <QFile>
#include <QtTest>
#include <memory>

#include "basics/md5xml.h"
#include "basics/paths.h"
#include "basics/safefile.h"
#include "settings/setting.h"
#include "tst_cmdfixture.h"

namespace {

// Looks the setting up anew in the global manager on each call, so a test holds no pointer from an
// earlier rig. The gid is the full path, such as "settings/vt", while the commands take the bare
// name "vt".
Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

// The "c::" lines of a reply, without tag and line end.
QList<QByteArray> dataLines(const QByteArray& output)
{
    // Splitting at '\n' leaves the '\r' on each piece: "c::<a>\r" loses three characters in front
    // and one behind and becomes "<a>". A tagged line therefore has to end in CR LF, since
    // chopped(1) needs at least one character after the tag.
    QList<QByteArray> lines;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("c::"))
            lines << line.mid(3).chopped(1);
    return lines;
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened and an empty one both give an empty array, so a caller that
    // cares about the difference has to ask QFile::exists().
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value the settings file holds for `gid`; null when it holds none.
QString fileValue(const QString& path, const QString& gid)
{
    // The checksum is verified before any value is looked at, so a missing or damaged file gives
    // the same null string as a gid that is not there.
    QDomDocument doc;
    if (!Md5Xml::verify(readFile(path), doc))
        return QString();
    // Only direct children of the root element are searched, and the first one with a matching gid
    // wins.
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.attribute("gid") == gid)
            return e.attribute("value");
    return QString();
}

} // namespace

// Each test sends command lines through the rig and compares the reply byte for byte or by its
// ending, then looks at what the command left behind: the live value in the manager, the settings
// file, the calls recorded by the layer and the log. A reply starts with a tag: "a:" for done,
// "!:" for a refused request, "e:" for a failure while carrying it out, "c::" for an echoed data
// line and "A:" for a reply that goes on.
class TestConfigCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every data row, so rows share neither settings nor recorded calls.
    void init()
    {
        // The layer comes first: the rig already talks to its interpreter while being built, and
        // settingsFile() below asks the layer for the directory.
        io = std::make_unique<CommandTestIo>();
        rig = std::make_unique<CommandRig>();
        // With the old file gone, a file found later in a test was written by that test.
        QFile::remove(settingsFile());
    }
    void cleanup()
    {
        // Reverse order of init(), so that the manager and the interpreter do not outlive the
        // layer they were built on.
        rig.reset();
        io.reset();
    }

    void getconfig_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        // The part after the value is "#[unit] name". Both pieces may be empty, but brackets and
        // space stay, which is why this reply ends in a space.
        QTest::newRow("range, unit, no value name") << QByteArray("getconfig vt") << QByteArray("a:getconfig vt:500#[ml] ");
        QTest::newRow("value name, no unit")
            << QByteArray("getconfig ventilationMode") << QByteArray("a:getconfig ventilationMode:1#[] IPPV");
        QTest::newRow("unit from unit setting") << QByteArray("getconfig pMax") << QByteArray("a:getconfig pMax:30#[mbar] ");
        // The two identifiers are no settings: they come without the "#[unit]" part and are padded
        // with zeros, to eight digits here and nine for the serial. Both are 0 in the fixture.
        QTest::newRow("device ID") << QByteArray("getconfig deviceId") << QByteArray("a:getconfig deviceId:00000000");
        QTest::newRow("mainboard serial")
            << QByteArray("getconfig serialMainboard") << QByteArray("a:getconfig serialMainboard:000000000");
        // Differs from "vt" only in case, so this row fixes that names are case-sensitive.
        QTest::newRow("unknown") << QByteArray("getconfig vT") << QByteArray("!:getconfig vT:#invalid config variable");
        QTest::newRow("path is no name")
            << QByteArray("getconfig settings/vt") << QByteArray("!:getconfig settings/vt:#invalid config variable");
        QTest::newRow("access code") << QByteArray("getconfig pinOpMode")
                                     << QByteArray("a:getconfig pinOpMode:3591#[] ");
    }
    void getconfig()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        QCOMPARE(rig->send(line + "\r\n"), reply + "\r\n");
    }

    void setconfig_data()
    {
        // The last three columns describe the state after the command: which setting to look at,
        // its value, and whether a settings file exists. A refused command must leave the old
        // value and no file.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("saved");
        // The command is echoed as typed, hex included, while the value after '#' is always
        // decimal, followed by its name.
        QTest::newRow("hex number") << QByteArray("setconfig ventilationMode 0x6")
                                    << QByteArray("a:setconfig ventilationMode 0x6:#6 SIPPV") << "ventilationMode" << 6 << true;
        QTest::newRow("by name") << QByteArray("setconfig ventilationMode SIPPV")
                                 << QByteArray("a:setconfig ventilationMode SIPPV:#6 SIPPV") << "ventilationMode" << 6 << true;
        QTest::newRow("name in other case") << QByteArray("setconfig ventilationMode sippv")
                                            << QByteArray("!:setconfig ventilationMode sippv:#value invalid")
                                            << "ventilationMode" << 1 << false;
        // 2 lies between the accepted modes 1 and 6 and is still refused, so for a setting with
        // named values the limits alone do not decide. The message also differs from the one for
        // an unknown name.
        QTest::newRow("number that is no value") << QByteArray("setconfig ventilationMode 2")
                                                 << QByteArray("!:setconfig ventilationMode 2:#value out of range")
                                                 << "ventilationMode" << 1 << false;
        // An accepted number is stored as given: 333 stays 333 and is not rounded.
        QTest::newRow("off the step") << QByteArray("setconfig vt 333") << QByteArray("a:setconfig vt 333:#333 ") << "vt"
                                      << 333 << true;
        QTest::newRow("below minimum") << QByteArray("setconfig vt 49") << QByteArray("!:setconfig vt 49:#value out of range")
                                       << "vt" << 500 << false;
        // The setting already holds 500 here, yet the command still writes the file.
        QTest::newRow("default") << QByteArray("setconfig vt default") << QByteArray("a:setconfig vt default:#500 ") << "vt"
                                 << 500 << true;
        QTest::newRow("value path is no name") << QByteArray("setconfig ventilationMode ../vt")
                                               << QByteArray("!:setconfig ventilationMode ../vt:#value invalid")
                                               << "ventilationMode" << 1 << false;
        // This row has no setting of its own to check, so it watches vt to show that nothing was
        // changed or saved.
        QTest::newRow("device ID is read-only")
            << QByteArray("setconfig deviceId 5")
            << QByteArray("!:setconfig deviceId 5:#invalid config variable [deprecated, please use writeserialmainboard, instead]")
            << "vt" << 500 << false;
    }
    void setconfig()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        QFETCH(QString, setting);
        QFETCH(int, value);
        QFETCH(bool, saved);
        QCOMPARE(rig->send(line + "\r\n"), reply + "\r\n");
        QCOMPARE(S("settings/" + setting)->get(), value);
        QCOMPARE(QFile::exists(settingsFile()), saved);
        // A setting that is not persistent would not be found in the file, so the reload is
        // limited to persistent ones. The live value is checked above, before a second manager
        // exists.
        if (saved && S("settings/" + setting)->isPersistent()) {
            // The file holds the new value at once.
            SettingManager reloaded(false);
            // The second manager starts with nothing loaded. For ventilationMode it would answer 1
            // without the file, so a 6 below can only have been read from it.
            QVERIFY(reloaded.loadXML(QString(), false));
            QCOMPARE(reloaded.getSetting(BasicsPath("settings/" + setting))->get(), value);
        }
    }

    void setconfigSerialMainboard_data()
    {
        // `writable` and `generated` set up the layer, `reply` is the answer without the echoed
        // command, and `written` is the exact list of layer calls expected.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<uint>("generated");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("written");
        const QByteArray tail = " [deprecated, please use writeserialmainboard, instead]";
        // Arguments refused by the parser never reach the layer, hence the empty call list in this
        // row and the next.
        QTest::newRow("zero") << QByteArray("0") << true << 7u << "!:#argument must be positive" + tail << QString();
        QTest::newRow("no number") << QByteArray("12ab") << true << 7u << "!:#failed to parse serial number" + tail
                                   << QString();
        QTest::newRow("layer cannot write") << QByteArray("42") << false << 7u
                                            << "e:#failed to write serial number (already written?)" + tail
                                            << "writeSerial 42";
        // The write itself succeeds here, but a generated device ID of 0 counts as failure too and
        // gives the same message as a refused write.
        QTest::newRow("no device ID") << QByteArray("42") << true << 0u
                                      << "e:#failed to write serial number (already written?)" + tail << "writeSerial 42";
        // Hex is accepted as well: 0x10 reaches the layer as 16.
        QTest::newRow("written") << QByteArray("0x10") << true << 7u
                                 << "a:#new serial number will be used after reboot" + tail << "writeSerial 16";
    }
    void setconfigSerialMainboard()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, writable);
        QFETCH(uint, generated);
        QFETCH(QByteArray, reply);
        QFETCH(QString, written);
        io->serialWritable = writable;
        io->generatedId = generated;
        const QByteArray line = "setconfig serialMainboard " + value;
        // Puts the echoed command into the short reply; the colon is used twice. "a:#new ..."
        // gives "a:" + line + ":#new ...".
        QCOMPARE(rig->send(line + "\r\n"), reply.left(2) + line + reply.mid(1) + "\r\n");
        // Comparing the joined list also catches additional calls, not just a missing write.
        QCOMPARE(io->calls.join(','), written);
        // The serial belongs to the layer and not to the configuration, so even a successful write
        // leaves no settings file.
        QVERIFY(!QFile::exists(settingsFile()));
    }

    void accessCodeIsReadAndWrittenButNeverLogged()
    {
        QCOMPARE(rig->send("setconfig pinOpMode 123456\r\n"), QByteArray("a:setconfig pinOpMode 123456:#123456 \r\n"));
        QCOMPARE(S(PATH::settings_pinOpMode)->get(), 123456);
        QCOMPARE(rig->send("getconfig pinOpMode\r\n"), QByteArray("a:getconfig pinOpMode:123456#[] \r\n"));
        QCOMPARE(rig->send("setconfig pinOpMode 99999999\r\n"),
                 QByteArray("!:setconfig pinOpMode 99999999:#value out of range\r\n"));
        // The refused code must not have replaced the one set before.
        QCOMPARE(S(PATH::settings_pinOpMode)->get(), 123456);
        QCOMPARE(rig->send("setconfig pinFilterReset 0x10\r\n"), QByteArray("a:setconfig pinFilterReset 0x10:#16 \r\n"));
        // Saved like any other setting.
        QCOMPARE(fileValue(settingsFile(), "settings/pinOpMode"), QString("123456"));
        QCOMPARE(fileValue(settingsFile(), "settings/pinFilterReset"), QString("16"));
        // Checked last, so that setting, reading and saving the code have all had their chance to
        // log it.
        QVERIFY(!io->logged("123456"));
    }

    void allConfigRoundTrip_data()
    {
        // Each of these has to count as the empty line that ends a transfer, however many CRs
        // stand before the LF.
        QTest::addColumn<QByteArray>("endLine");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("only CRs and LF") << QByteArray("\r\r\n");
    }
    void allConfigRoundTrip()
    {
        QFETCH(QByteArray, endLine);
        // Distinctive values, so they can be found in the document and later searched for in the
        // log.
        S(PATH::settings_pinOpMode)->set(246813);
        S(PATH::settings_pinFilterReset)->set(1357);
        const QByteArray all = rig->send("getallconfig\r\n");
        QVERIFY(all.endsWith("\r\na:getallconfig:\r\n"));
        const QList<QByteArray> lines = dataLines(all);
        QVERIFY(lines.size() > 10);
        // The document opens with its root element and closes with the checksum, which is an XML
        // comment on a line of its own.
        QVERIFY(lines.first().startsWith("<settings "));
        QVERIFY(lines.last().startsWith("<!--"));
        // Local settings and access codes travel too.
        QVERIFY(all.contains("settings/filterRuntime"));
        // The closing quote is part of the search, so a gid that merely begins with the wanted one
        // does not match. No match gives an empty line, and the contains() checks below then fail.
        const auto lineOf = [&lines](const char* gid) {
            for (const QByteArray& line : lines)
                if (line.contains(QByteArray("gid=\"") + gid + '"'))
                    return line;
            return QByteArray();
        };
        QVERIFY(lineOf("settings/pinOpMode").contains("value=\"246813\""));
        QVERIFY(lineOf("settings/pinFilterReset").contains("value=\"1357\""));

        // Moves all three values away from the exported ones; otherwise the checks after the
        // import would hold even if nothing had been applied.
        QCOMPARE(rig->send("setconfig vt 700\r\n"), QByteArray("a:setconfig vt 700:#700 \r\n"));
        S(PATH::settings_pinOpMode)->set(1);
        S(PATH::settings_pinFilterReset)->set(2);
        // The setconfig above has saved already, so the file must go for its later existence to
        // prove that setallconfig saves.
        QFile::remove(settingsFile());
        // Sent on its own, because the command takes raw lines only from the next notification on.
        QCOMPARE(rig->send("setallconfig\r\n"),
                 QByteArray("A:setallconfig:#ready to receive lines, end with empty line\r\n"));
        QByteArray transfer;
        QByteArray echo;
        for (const QByteArray& line : lines) {
            transfer += line + "\r\n";
            echo += "c::" + line + "\r\n";
        }
        // Each data line is echoed, but the closing empty line is not: the final reply follows the
        // last echo directly.
        QCOMPARE(rig->send(transfer + endLine), echo + "a:setallconfig:\r\n");
        QCOMPARE(S(PATH::settings_vt)->get(), 500);
        QCOMPARE(S(PATH::settings_pinOpMode)->get(), 246813);
        QCOMPARE(S(PATH::settings_pinFilterReset)->get(), 1357);
        QVERIFY(QFile::exists(settingsFile()));
        // The command has to release the interpreter, or the next line would still be taken as
        // data.
        QVERIFY(!rig->interpreter.getActiveCommand());
        for (const QByteArray& code : {QByteArray("246813"), QByteArray("1357")})
            QVERIFY(!io->logged(code));
    }

    void allConfigDamaged_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("one character changed") << 0;
        QTest::newRow("checksum line left out") << 1;
        QTest::newRow("only the checksum") << 2;
    }
    void allConfigDamaged()
    {
        QFETCH(int, damage);
        QList<QByteArray> lines = dataLines(rig->send("getallconfig\r\n"));
        // Changes 500 to 600 but keeps the old checksum line, so content and checksum no longer
        // agree.
        if (damage == 0) {
            for (QByteArray& line : lines)
                if (line.contains("settings/vt\""))
                    line.replace("value=\"500\"", "value=\"600\"");
        } else if (damage == 1) {
            lines.removeLast();
        } else {
            lines = {lines.last()};
        }
        rig->send("setallconfig\r\n");
        // The first CR LF ends the last document line, the second is the empty line that closes
        // the transfer.
        const QByteArray reply = rig->send(lines.join("\r\n") + "\r\n\r\n");
        // Only the ending is compared, since the echoed lines come before it.
        QVERIFY(reply.endsWith("!:setallconfig:#received configuration is inconsistent\r\n"));
        QCOMPARE(S(PATH::settings_vt)->get(), 500);
        QVERIFY(!QFile::exists(settingsFile()));
    }


    // A received document that would not apply whole changes nothing and
    // says so; a deep nest is refused before it is parsed.
    void allConfigNotApplicable_data()
    {
        QTest::addColumn<QByteArray>("edit");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray notApplied = "!:setallconfig:#received configuration is not applicable, nothing changed\r\n";
        QTest::newRow("one value no number") << QByteArray("value") << notApplied;
        QTest::newRow("wrong root element") << QByteArray("root") << notApplied;
        QTest::newRow("nested 50000 levels")
            << QByteArray("deep") << QByteArray("!:setallconfig:#received configuration is inconsistent\r\n");
    }
    void allConfigNotApplicable()
    {
        QFETCH(QByteArray, edit);
        QFETCH(QByteArray, reply);
        // The document is made with 800 and 15, then the live values go back to 500 and 12.
        // Applying even one setting of a refused document would show in the checks at the end.
        S(PATH::settings_vt)->set(800);
        S(PATH::settings_freq)->set(15);
        QByteArray xml = global::settingManager->getXML(false).toByteArray(1);
        S(PATH::settings_vt)->set(500);
        S(PATH::settings_freq)->set(12);
        if (edit == "value")
            xml.replace("value=\"800\"", "value=\"8o0\"");
        // XML names are case-sensitive. Both tags are renamed, so the document stays well-formed
        // and only its root is wrong.
        if (edit == "root")
            xml.replace("settings version", "Settings version").replace("</settings>", "</Settings>");
        // Every level is closed again, so the nest is balanced XML and depth is the only thing
        // wrong with it. It adds 350,000 bytes to one line.
        if (edit == "deep")
            xml.replace("</settings>", QByteArray("<n>").repeated(50000) + QByteArray("</n>").repeated(50000) +
                                           "</settings>");
        // The checksum is computed after the edit and therefore fits. The refusal has to come from
        // the content, unlike in allConfigDamaged().
        const QByteArray text =
            xml + "<!--" + QCryptographicHash::hash(xml, QCryptographicHash::Md5).toHex() + "-->\n";
        rig->send("setallconfig\r\n");
        QVERIFY(rig->send(text + "\n").endsWith(reply));
        QCOMPARE(S(PATH::settings_vt)->get(), 500);
        QCOMPARE(S(PATH::settings_freq)->get(), 12);
        QVERIFY(!QFile::exists(settingsFile()));
    }

    // A save that fails (full disk, injected) is answered as an error; the
    // value stays live and the old file stays as it was.
    void saveFailureIsReported_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("setconfig") << QByteArray("setconfig brightness 70");
        QTest::newRow("setallconfig") << QByteArray("setallconfig");
    }
    void saveFailureIsReported()
    {
        QFETCH(QByteArray, command);
        // The document carries 70, while the live value and the file are put back to 40. A 70
        // afterwards comes from the command, and an unchanged file still says 40.
        S(PATH::settings_brightness)->set(70);
        const QByteArray document = Md5Xml::create(global::settingManager->getXML(false));
        S(PATH::settings_brightness)->set(40);
        QVERIFY(global::settingManager->saveXML(QString(), false));
        const QByteArray old = readFile(settingsFile());
        // Returns true for every path, so each write through SafeFile fails until the handler is
        // taken out. The good save above has to come before this.
        SafeFile::setWriteFault([](const QString&) { return true; });
        QByteArray reply = rig->send(command + "\r\n");
        // For setallconfig the first reply only announces that lines are awaited; the save happens
        // after the document and its empty line.
        if (command == "setallconfig")
            reply = rig->send(document + "\n");
        // Taken out before the checks: a failing QVERIFY2 leaves the function at once, and the
        // fault would then stay on for the following tests.
        SafeFile::setWriteFault(nullptr);
        QVERIFY2(reply.endsWith("e:" + command + ":#set but not saved: failed to write the settings file\r\n"),
                 reply.constData());
        QCOMPARE(S(PATH::settings_brightness)->get(), 70);
        QCOMPARE(readFile(settingsFile()), old);
        QVERIFY(io->logged("failed to save to file '" + settingsFile().toUtf8() + "': No space left on device", 3));
    }

    void receivedAccessCodesAreEchoedAndTaken()
    {
        S(PATH::settings_pinOpMode)->set(111111);
        S(PATH::settings_vt)->set(800);
        const QByteArray text = Md5Xml::create(global::settingManager->getXML(false));
        S(PATH::settings_pinOpMode)->set(3591);
        S(PATH::settings_vt)->set(500);

        rig->send("setallconfig\r\n");
        // The text already ends with a line end, so one more "\n" forms the closing empty line.
        const QByteArray reply = rig->send(text + "\n");
        QVERIFY(reply.endsWith("a:setallconfig:\r\n"));
        // Every line comes back as it was sent.
        QByteArray expected;
        // The echo ends in CR LF although the text was sent with bare LF. The empty piece after
        // the last '\n' is skipped, as the closing line is not echoed.
        for (const QByteArray& line : text.split('\n'))
            if (!line.isEmpty())
                expected += "c::" + line + "\r\n";
        QCOMPARE(reply, expected + "a:setallconfig:\r\n");
        QCOMPARE(S(PATH::settings_vt)->get(), 800);
        QCOMPARE(S(PATH::settings_pinOpMode)->get(), 111111);
        QVERIFY(!io->logged("111111"));
    }

    void setallconfigLinesOfOneNotificationAreBusy()
    {
        // Raw input goes to the command only from the next notification on.
        QCOMPARE(rig->send("setallconfig\r\ntest\r\n"),
                 QByteArray("A:setallconfig:#ready to receive lines, end with empty line\r\n"
                            "?:test:#command 'setallconfig' still running, type 'abort' to abort it.\r\n"));
        // By now the command is reading raw lines, so "abort" is echoed as data and not obeyed.
        // The empty line then ends a "document" that has no valid checksum.
        QCOMPARE(rig->send("abort\r\n"), QByteArray("c::abort\r\n"));
        QCOMPARE(rig->send("\r\n"), QByteArray("!:setallconfig:#received configuration is inconsistent\r\n"));
    }

    void configList()
    {
        const QByteArray reply = rig->send("getconfiglist\r\n");
        QVERIFY(reply.startsWith("a:getconfiglist: "));
        QVERIFY(reply.endsWith(" deviceId serialMainboard\r\n"));
        // "a:getconfiglist: " is 17 characters long, so mid(17) starts at the first name;
        // chopped(2) drops the CR LF.
        QStringList names = QString::fromLatin1(reply.mid(17).chopped(2)).split(' ');
        // The two identifiers stand behind the sorted names and are not settings. They have to be
        // taken off, last one first, before the count and the order are compared.
        QCOMPARE(names.takeLast(), QStringLiteral("serialMainboard"));
        QCOMPARE(names.takeLast(), QStringLiteral("deviceId"));
        QCOMPARE(names.size(), int(global::settingManager->getSettings().size()));
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        QVERIFY(names.contains("vt"));
        // The same list ends the long help.
        const QByteArray help = rig->send("help getconfiglist\r\n");
        // mid(16) keeps the space in front of the first name, because the help text prints the
        // list with it.
        QVERIFY(help.contains("Get list with all config variables:\r\n" + reply.mid(16).chopped(2) + "\r\n"));
    }

    void factoryDefaults()
    {
        Setting* vt = S(PATH::settings_vt);
        // The setting holds one value without a preset and another for ADULT. Giving them 700 and
        // 600 shows whether the reset reaches both.
        vt->set(700);
        vt->setPresetPatient(PatientPresets::ADULT);
        vt->set(600, Setting::CURRENT, PatientPresets::ADULT);
        // Back to no preset, so that the plain get() below reads the value that was 700, and the
        // later check shows that the reset leaves the selection alone.
        vt->setPresetPatient(PatientPresets::NOPRESET);
        S(PATH::settings_ventilationMode)->set(ML::SIMV);

        QCOMPARE(rig->send("setfactorydefaults\r\n"), QByteArray("a:setfactorydefaults:\r\n"));
        QCOMPARE(vt->get(), 500);
        QCOMPARE(vt->get(Setting::CURRENT, PatientPresets::ADULT), vt->getDefault(PatientPresets::ADULT));
        QCOMPARE(vt->getPresetPatient(), PatientPresets::NOPRESET);
        QCOMPARE(S(PATH::settings_ventilationMode)->get(), int(ML::IPPV));
        // The live values only: the file keeps the old ones until the next
        // save.
        QVERIFY(!QFile::exists(settingsFile()));
        // Second round with a file present: after the save it holds 700, and the reset must bring
        // the live value to 500 without touching it.
        vt->set(700);
        QVERIFY(global::settingManager->saveXML(QString(), false));
        QCOMPARE(rig->send("setfactorydefaults\r\n"), QByteArray("a:setfactorydefaults:\r\n"));
        QCOMPARE(vt->get(), 500);
        QCOMPARE(fileValue(settingsFile(), "settings/vt"), QString("700"));
    }

    void helpListsTheGroups_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minArgs");
        QTest::addColumn<int>("maxArgs");
        // Name, fewest and most arguments of each command as the general help has to list them.
        const struct
        {
            const char* name;
            int min;
            int max;
        } rows[] = {
            {"getdatetime", 0, 0},      {"setdatetime", 1, 1},      {"setnextmaintenance", 1, 1},
            {"setnextsafetycheck", 1, 1}, {"getdevicetype", 0, 0},  {"getconfiglist", 0, 0},
            {"getconfig", 1, 1},        {"setconfig", 2, 2},        {"getallconfig", 0, 0},
            {"setallconfig", 0, 0},     {"setfactorydefaults", 0, 0}, {"run", 1, 10},
            {"firmwareupdate", 1, 1},   {"getversions", 0, 0},      {"getuptime", 0, 0},
            {"getpowerinfo", 1, 1},     {"getprofiling", 0, 0},     {"testkey", 0, 0},
            {"testscreen", 1, 1},       {"setservicemode", 0, 0},   {"getstatussdcard", 0, 0},
            {"clearstatuslog", 0, 0},   {"reboot", 0, 0},           {"getserialmainboard", 0, 0},
            {"setserialmainboard", 1, 1}, {"getdeviceid", 0, 0},    {"setdeviceid", 0, 0},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.min << row.max;
    }
    void helpListsTheGroups()
    {
        QFETCH(QString, name);
        QFETCH(int, minArgs);
        QFETCH(int, maxArgs);
        const QString help = QString::fromLatin1(rig->send("help\r\n"));
        // The name and a space are filled with dots to 30 characters: "run " gets 26 dots, then
        // "[1-10] ". The leading line end ties the match to the start of a line, so a longer name
        // ending the same way cannot satisfy it.
        const QString entry = QStringLiteral("\r\n%1[%2-%3] ")
                                  .arg((name + ' ').leftJustified(30, '.'))
                                  .arg(minArgs)
                                  .arg(maxArgs);
        QVERIFY2(help.contains(entry), qPrintable(entry));
    }

    void helpOfOneCommand()
    {
        // A reply of several lines opens with "A:" and closes with "a:" and the repeated command.
        // In between stand the argument range, the description and the return value.
        QCOMPARE(rig->send("help getconfig\r\n"),
                 QByteArray("A:help getconfig:getconfig [1-1]\r\nget value of config variable\r\nreturn value:\r\n"
                            "value #int\r\na:help getconfig:\r\n"));
        // A command that returns nothing says so in one sentence in place of the "return value:"
        // block.
        QCOMPARE(rig->send("help clearstatuslog\r\n"),
                 QByteArray("A:help clearstatuslog:clearstatuslog [0-0]\r\nclose and clear statuslog\r\n"
                            "command has no return value\r\na:help clearstatuslog:\r\n"));
    }

private:
    // Depends on the layer, so it may be called only between init() and cleanup().
    QString settingsFile() const { return io->dataDirectory() + QStringLiteral("/brSettings.xml"); }

    // Declared before the rig, so that the layer is also destroyed after it if cleanup() did not
    // run.
    std::unique_ptr<CommandTestIo> io;
    std::unique_ptr<CommandRig> rig;
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included here as well.
QTEST_MAIN(TestConfigCommands)
#include "tst_cfgcmd.moc"
