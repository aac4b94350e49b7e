// The setting manager on the device's own tree: building every setting, the
// settings file, export and import, the language.
#include <QDir>
#include <QRandomGenerator>
#include <sys/stat.h>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "basics/basics.h"
#include "basics/md5xml.h"
#include "basics/paths.h"
#include "basics/safefile.h"
#include "fakeclock.h"
#include "fixturetree.h"
#include "recordingio.h"
#include "settings/settingmanager.h"

namespace {

// Goes through the global manager, so it follows whichever manager the test built last. An unknown
// gid is logged as a fatal error.
Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, the same as an empty one; a test that has to
    // tell them apart checks the file's kind first.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `xml` with its checksum trailer, built without a DOM (a deep nest would
// overflow the test's own stack).
QByteArray sealed(const QByteArray& xml)
{
    // The hash covers exactly the bytes of xml, up to where the trailer comment opens, and is
    // written as 32 hex digits.
    return xml + "<!--" + QCryptographicHash::hash(xml, QCryptographicHash::Md5).toHex() + "-->\n";
}

bool writeAll(const QString& path, const QByteArray& data)
{
    // Replaces the contents; the file is closed when f goes out of scope, so a manager built
    // afterwards reads the whole of it.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace

// Checks the setting manager against real files in a temporary data directory. init prepares the
// directory and the recording io but no manager: loading happens in the manager's constructor, so
// a test first puts a file in place and then builds one. Tests that write and then load do it with
// two managers, the first ending with its scope before the second is made, because S reaches
// whichever one is global. What happened is judged from the values, from the log lines and events
// in RecordingIo, and from the files left behind.
class TestSettingManager : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dataDir;
    std::unique_ptr<RecordingIo> io;

    QString dataPath(const QString& name) const { return dataDir->path() + "/" + name; }
    QString settingsFile() const { return dataPath("brSettings.xml"); }

    // With load true the settings file is read during construction, so the file, the cleared log
    // and the simulation flag have to be ready before this call.
    std::unique_ptr<SettingManager> makeManager(bool load)
    {
        return std::make_unique<SettingManager>(load);
    }

    // A checksummed file of the current settings, changed by `edit`.
    template <typename Edit>
    void writeEdited(Edit edit)
    {
        QDomDocument doc = global::settingManager->getXML(false);
        edit(doc);
        QVERIFY(writeAll(settingsFile(), Md5Xml::create(doc)));
    }

    // The element returned still belongs to doc, so setting an attribute on it changes doc. An
    // unknown gid gives a null element, on which setting an attribute does nothing.
    static QDomElement elementOf(QDomDocument& doc, const QString& gid)
    {
        const QDomNodeList list = doc.elementsByTagName("setting");
        for (int i = 0; i < list.count(); ++i)
            if (list.at(i).toElement().attribute("gid") == gid)
                return list.at(i).toElement();
        return QDomElement();
    }

private slots:
    void init()
    {
        dataDir = std::make_unique<QTemporaryDir>();
        QVERIFY(dataDir->isValid());
        // Has to come before the io and any manager, which find their files through it.
        qputenv("BREVANTO_DATA_DIR", dataDir->path().toUtf8());
        io = std::make_unique<RecordingIo>();
        io->echo = false;
    }
    void cleanup()
    {
        // Managers are local to the tests and already gone here, so the io can go, and after it
        // the directory.
        io.reset();
        dataDir.reset();
    }

    void buildsEveryDefinition()
    {
        auto m = makeManager(false);
        // No line at level 3 or 4: each definition in the device's tree has to be built without
        // complaint.
        QCOMPARE(io->count("", 3) + io->count("", 4), 0);
        QCOMPARE(io->fatalCalls, 0);
        // Counts the settings of the device's tree, so adding or removing one there means changing
        // this number.
        QCOMPARE(int(m->getSettings().size()), 81);

        const Setting* vt = S(PATH::settings_vt);
        QCOMPARE(vt->get(), 500);
        QCOMPARE(vt->getMin(), 50);
        QCOMPARE(vt->getMax(), 2000);
        QVERIFY(vt->isPersistent());
        QVERIFY(vt->isPreviewAvailable());
        const Setting* warning = S(PATH::settings_peepWarning);
        QCOMPARE(warning->get(), 11);
        QCOMPARE(warning->getValueDomain().getMin(), 1);
        QCOMPARE(warning->getValueDomain().getMax(), 21);
        const Setting* brightness = S(PATH::settings_brightness);
        // Brightness moves in steps of 10, so 15 lies inside its range and is still refused by
        // check.
        QCOMPARE(brightness->stepUp(10), 20);
        QVERIFY(!brightness->check(15, true));
        // The scale is a number of decimal places: 2 gives the factor 100.
        QCOMPARE(S(PATH::settings_flow)->getScale(), 2);
        QCOMPARE(S(PATH::settings_flow)->getScaleFactor(), 100.0f);
        // The modes are a set of listed values and not a range: 2 and 7 are missing between 1 and
        // 8.
        QList<int> modes;
        for (const auto& entry : S(PATH::settings_ventilationMode)->getValueDomain().getMap())
            modes.append(entry.first);
        QCOMPARE(modes, (QList<int>{1, 3, 4, 5, 6, 8}));
        QVERIFY(S(PATH::settings_pinOpMode)->isSecret());
        QVERIFY(S("settings/pinFilterResetMaster")->isSecret());
        QVERIFY(!S(PATH::settings_patientSize)->isSecret());
        // The store's language follows "settings/language" (0, deDE).
        QCOMPARE(io->basics().getActiveLanguage(), QString("de-DE"));
    }

    void getSettingLookups()
    {
        auto m = makeManager(false);
        io->clearLog();
        // With false a missing setting is an ordinary answer: null, nothing logged, no fatal call.
        // With true, further down, the answer is null as well, but it is logged at level 4 and
        // counted as fatal.
        QVERIFY(m->getSetting("settings/doesNotExist", false) == nullptr);
        QVERIFY(io->lines.isEmpty());
        QCOMPARE(io->fatalCalls, 0);
        QVERIFY(m->getSetting("settings/doesNotExist", true) == nullptr);
        QVERIFY(io->logged("no Setting with gid 'settings/doesNotExist' exists.", 4));
        QCOMPARE(io->fatalCalls, 1);
    }

    void noFileKeepsDefaults()
    {
        // A leftover brSettings.bin is removed when loading, even though there is no XML file to
        // take its place and its content is no use.
        QVERIFY(writeAll(dataPath("brSettings.bin"), "old"));
        auto m = makeManager(true);
        QVERIFY(m->defaultSettings);
        QCOMPARE(S(PATH::settings_vt)->get(), 500);
        QVERIFY(io->logged("Load '" + settingsFile().toUtf8() + "'", 2));
        // A missing file counts as a failed load: it is logged at level 3, the defaults stay, and
        // event 3502 is written once.
        QVERIFY(io->logged("error: failed to open file '" + settingsFile().toUtf8() + "' errorstring: ", 3));
        QVERIFY(io->logged("call \"!loadSuccess\" returned 1.", 3));
        QCOMPARE(io->eventCount("\t3502\tservice\tUnconfiguredDevice\tDevice configuration initialized\t\t"), 1);
        QVERIFY(!QFile::exists(dataPath("brSettings.bin")));
    }

    void saveAndLoadRoundTrip()
    {
        {
            auto m = makeManager(false);
            S(PATH::settings_vt)->set(650);
            S(PATH::settings_freq)->set(18);
            S(PATH::settings_language)->set(1);
            S(PATH::settings_serialDevice)->set(123456);
            S(PATH::settings_pinOpMode)->set(1234);
            // PEEP is set to 7 for an adult in IPPV, then the mode changes to CprManu. That leaves
            // two different numbers, a current value of 0 and a last patient value of 7, and the
            // file has to bring back both.
            S(PATH::settings_peep)->beginMode(PatientPresets::ADULT, ML::IPPV);
            S(PATH::settings_peep)->set(7);
            S(PATH::settings_peep)->changeMode(PatientPresets::ADULT, ML::IPPV, ML::CprManu);
            // Changes only the child preset, which is stored next to the current value and read
            // back separately below.
            S(PATH::settings_pMax)->set(45, Setting::CURRENT, PatientPresets::CHILD);
            S(PATH::settings_ventilationMode)->set(5); // not persistent
            // An empty path means the settings file in the data directory; false means a full save
            // and not an export.
            QVERIFY(m->saveXML(QString(), false));
        }
        const QString file = settingsFile();
        const QFileDevice::Permissions perms = QFile::permissions(file);
        QVERIFY(perms.testFlag(QFileDevice::ReadOwner) && perms.testFlag(QFileDevice::WriteOwner));
        QCOMPARE(int(perms & 0x0077), 0); // nothing for group and others
        const QByteArray data = readAll(file);
        QVERIFY(data.endsWith("-->\n"));
        QVERIFY(QRegularExpression("<!--[0-9a-f]{32}-->\n$").match(QString::fromLatin1(data)).hasMatch());
        QDomDocument doc;
        // Verifying also parses: doc is filled from the same bytes whose checksum was checked.
        QVERIFY(Md5Xml::verify(data, doc));
        const QDomElement root = doc.documentElement();
        QCOMPARE(root.tagName(), QString("settings"));
        QCOMPARE(root.attribute("version"), QString("2_1"));
        QStringList gids;
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            QCOMPARE(e.tagName(), QString("setting"));
            gids.append(e.attribute("gid"));
            QVERIFY(e.hasAttribute("value") && e.hasAttribute("last_patient"));
            // The emergency presets and preset_loaded belong together: an element has both or
            // neither.
            QCOMPARE(e.hasAttribute("emergency_adult"), e.hasAttribute("preset_loaded"));
        }
        // Only the persistent settings are written, 41 out of the 81 that exist.
        QCOMPARE(gids.size(), 41);
        QStringList sorted = gids;
        // The file is ordered by the bytes of the gid, so capitals come before small letters.
        // Comparing in UTF-8 keeps the expected order free of any locale.
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return a.toUtf8() < b.toUtf8();
        });
        QCOMPARE(gids, sorted);
        QCOMPARE(gids.first(), QString("settings/allowMaintenanceSuppress"));
        QCOMPARE(gids.last(), QString("settings/vtKg"));
        QStringList withPresets;
        // Dropping 9 characters removes the leading "settings/" from the gid.
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (e.hasAttribute("emergency_infant"))
                withPresets.append(e.attribute("gid").mid(9));
        QCOMPARE(withPresets, (QStringList{"fHigh", "freq", "pMax", "pMaxCPR", "peep", "vt"}));

        // The first manager's events are dropped, so the count at the end concerns the load alone.
        io->events.clear();
        auto m = makeManager(true);
        QVERIFY(!m->defaultSettings);
        QCOMPARE(S(PATH::settings_vt)->get(), 650);
        QCOMPARE(S(PATH::settings_freq)->get(), 18);
        QCOMPARE(S(PATH::settings_serialDevice)->get(), 123456);
        QCOMPARE(S(PATH::settings_pinOpMode)->get(), 1234);
        QCOMPARE(S(PATH::settings_peep)->get(), 0);
        QCOMPARE(S(PATH::settings_peep)->getLastPatient(), 7);
        QVERIFY(S(PATH::settings_peep)->isPresetLoaded());
        QCOMPARE(S(PATH::settings_pMax)->get(Setting::CURRENT, PatientPresets::CHILD), 45);
        // The 5 set before saving is gone and the default 1 is back, because the mode is not
        // stored.
        QCOMPARE(S(PATH::settings_ventilationMode)->get(), 1);
        // Loading language 1 also has to switch the active language, not just the setting's value.
        QCOMPARE(io->basics().getActiveLanguage(), QString("en-US"));
        QCOMPARE(io->eventCount("\t3502\t"), 0);
    }

    // The file is sound and loads, but it holds nothing except defaults, so a device still reports
    // itself as unconfigured. The round trip and badFiles set serialDevice before saving, and a
    // clean load there writes no such event.
    void loadedUnconfiguredDevice_data()
    {
        QTest::addColumn<bool>("simulation");
        QTest::addColumn<int>("events");
        QTest::newRow("device") << false << 1;
        QTest::newRow("simulation") << true << 0;
    }
    void loadedUnconfiguredDevice()
    {
        QFETCH(bool, simulation);
        QFETCH(int, events);
        {
            auto m = makeManager(false);
            QVERIFY(m->saveXML(QString(), false));
        }
        // Set before the second manager is built, because the event is written while it loads.
        io->isSimulation = simulation;
        auto m = makeManager(true);
        QVERIFY(!m->defaultSettings);
        QCOMPARE(io->eventCount("\t3502\tservice\tUnconfiguredDevice"), events);
    }

    void exportAndImport()
    {
        auto m = makeManager(false);
        S(PATH::settings_vt)->set(700);
        S(PATH::settings_serialDevice)->set(4242);
        S(PATH::settings_pinOpMode)->set(2468);
        S(PATH::settings_pinFilterReset)->set(1357);
        const QString exported = dataPath("deviceconfig.xml");
        // True makes it an export, which leaves out the settings local to this device.
        QVERIFY(m->saveXML(exported, true));
        const QByteArray data = readAll(exported);
        // Local settings stay home; access codes travel with the rest.
        QVERIFY(!data.contains("settings/serialDevice"));
        QVERIFY(!data.contains("settings/uptime"));
        QVERIFY(data.contains("settings/vt"));
        QDomDocument doc;
        QVERIFY(Md5Xml::verify(data, doc));
        QStringList pins;
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (e.attribute("gid").startsWith("settings/pin"))
                pins << e.attribute("gid") + "=" + e.attribute("value");
        // The comparison is with the complete list: settings/pinFilterResetMaster is secret as
        // well but is not exported.
        QCOMPARE(pins, (QStringList{"settings/pinFilterReset=1357", "settings/pinOpMode=2468"}));

        // Back at other values; the file adds a local setting of its own.
        S(PATH::settings_vt)->set(500);
        // These differ from the exported numbers, so the checks below can tell an applied file
        // from an ignored one.
        S(PATH::settings_serialDevice)->set(1);
        S(PATH::settings_pinOpMode)->set(99);
        S(PATH::settings_pinFilterReset)->set(98);
        // An export does not contain this element; it is added by hand to see what an import does
        // with a local setting it is given.
        QDomElement serial = doc.createElement("setting");
        serial.setAttribute("gid", "settings/serialDevice");
        serial.setAttribute("value", "777");
        serial.setAttribute("last_patient", "777");
        doc.documentElement().appendChild(serial);

        // A deep copy, so that doc keeps version 2_1 for the import that has to succeed further
        // down.
        QDomDocument other = doc.cloneNode(true).toDocument();
        other.documentElement().setAttribute("version", "1_9");
        QVERIFY(writeAll(exported, Md5Xml::create(other)));
        // The checksum is right and the version alone is wrong: the file is refused before any
        // value is applied.
        QVERIFY(!m->loadXML(exported, true));
        QVERIFY(io->logged("version mismatch: got '1_9', expected '2_1'", 1));
        QCOMPARE(S(PATH::settings_vt)->get(), 500);
        QCOMPARE(S(PATH::settings_pinOpMode)->get(), 99);

        // An import applies whatever the file holds, local settings and
        // access codes included, and never writes a code to the log.
        QVERIFY(writeAll(exported, Md5Xml::create(doc)));
        QVERIFY(m->loadXML(exported, true));
        QCOMPARE(S(PATH::settings_vt)->get(), 700);
        QCOMPARE(S(PATH::settings_serialDevice)->get(), 777);
        QCOMPARE(S(PATH::settings_pinOpMode)->get(), 2468);
        QCOMPARE(S(PATH::settings_pinFilterReset)->get(), 1357);
        // Searches the lines at any level, since a code must not appear even in a harmless
        // message.
        for (const QByteArray& code : {QByteArray("2468"), QByteArray("1357")})
            QVERIFY(!io->logged(code));

        // A file without a local setting leaves it as it is.
        S(PATH::settings_serialDevice)->set(4242);
        // The fresh export has no serialDevice element again, so importing it must leave 4242
        // alone.
        QVERIFY(m->saveXML(exported, true));
        QVERIFY(m->loadXML(exported, true));
        QCOMPARE(S(PATH::settings_serialDevice)->get(), 4242);
    }

    // The result column says whether the load was clean, the defaults column what defaultSettings
    // holds afterwards. They differ: defaultSettings is set only for the row that fails the
    // checksum. A wrong root also applies nothing but leaves it false, and one unreadable value
    // spoils the result while the rest of the file is used.
    void badFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("defaults");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("value 12abc") << "freq12abc" << false << false
                                     << QByteArray("failed to parse attribute 'value=\"12abc\"' [settings/freq]");
        // 5000 is a proper number above vt's maximum, so it is brought down to 2000 and the load
        // still counts as clean.
        QTest::newRow("out of range") << "vt5000" << true << false
                                      << QByteArray("adjusting value from 5000 to 2000");
        QTest::newRow("unknown gid") << "unknown" << true << false
                                     << QByteArray("setting 'settings/gone' no longer exists");
        QTest::newRow("not persistent") << "mode" << true << false
                                        << QByteArray("Setting 'settings/ventilationMode' is no longer persistent");
        // A missing preset attribute is no failure; the preset keeps its default, 20 for the child
        // frequency.
        QTest::newRow("missing emergency") << "noChild" << true << false
                                           << QByteArray("Setting [settings/freq] has no preset stored for 'emergency_child', use default");
        QTest::newRow("wrong root") << "root" << false << false
                                    << QByteArray("error: root element name is 'Settings' which is not 'settings'");
        QTest::newRow("edited character") << "edited" << false << true << QByteArray("mismatch: ");
    }
    void badFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, result);
        QFETCH(bool, defaults);
        QFETCH(QByteArray, message);
        {
            auto m = makeManager(false);
            S(PATH::settings_freq)->set(15);
            // PEEP is the witness for the rest of the file: 3 afterwards means it was applied, 0
            // means it was not.
            S(PATH::settings_peep)->set(3);
            S(PATH::settings_serialDevice)->set(1);
            writeEdited([&](QDomDocument& doc) {
                QDomElement root = doc.documentElement();
                if (kind == "freq12abc")
                    elementOf(doc, "settings/freq").setAttribute("value", "12abc");
                else if (kind == "vt5000")
                    elementOf(doc, "settings/vt").setAttribute("value", "5000");
                else if (kind == "noChild")
                    elementOf(doc, "settings/freq").removeAttribute("emergency_child");
                else if (kind == "root")
                    root.setTagName("Settings");
                // Both kinds add an element that a save would not write: one with a gid that does
                // not exist, one for a setting that is not stored.
                if (kind == "unknown" || kind == "mode") {
                    QDomElement e = doc.createElement("setting");
                    e.setAttribute("gid", kind == "unknown" ? "settings/gone" : "settings/ventilationMode");
                    e.setAttribute("value", "5");
                    e.setAttribute("last_patient", "5");
                    root.appendChild(e);
                }
            });
            // This change is made on the finished file, after the checksum, so the two no longer
            // match.
            if (kind == "edited") {
                QByteArray data = readAll(settingsFile());
                const int at = data.indexOf("value=\"15\"");
                QVERIFY(at > 0);
                // value=" takes seven characters, so offset 7 is the first digit and 15 becomes
                // 65. That is a readable number, so only the checksum can give the change away.
                data[at + 7] = '6';
                QVERIFY(writeAll(settingsFile(), data));
            }
        }
        // The first manager's lines and events must not be mistaken for those of the load.
        io->clearLog();
        io->events.clear();
        auto m = makeManager(true);
        QVERIFY2(io->logged(message), message.constData());
        QCOMPARE(m->defaultSettings, defaults);
        // A load that is not clean writes the event, whether or not some of the values were used.
        QCOMPARE(io->eventCount("\t3502\t"), result ? 0 : 1);
        QCOMPARE(io->logged("call \"!loadSuccess\" returned 1."), !result);
        // A file that did not load cleanly is kept for inspection.
        QCOMPARE(QFile::exists(settingsFile()), result);
        QCOMPARE(io->logged("settings file '" + settingsFile().toUtf8() + "' is damaged: kept as '"), !result);
        // Whatever failed, the other settings were applied (or, for a file
        // that is not trusted, none at all).
        const bool applied = kind != "root" && kind != "edited";
        QCOMPARE(S(PATH::settings_peep)->get(), applied ? 3 : 0);
        // The unreadable value leaves the default 12, neither the 15 set before nor the 12 at the
        // start of "12abc" being taken as such.
        if (kind == "freq12abc")
            QCOMPARE(S(PATH::settings_freq)->get(), 12);
        if (kind == "vt5000")
            QCOMPARE(S(PATH::settings_vt)->get(), 2000);
        if (kind == "mode")
            QCOMPARE(S(PATH::settings_ventilationMode)->get(), 1);
        if (kind == "noChild")
            QCOMPARE(S(PATH::settings_freq)->get(Setting::CURRENT, PatientPresets::CHILD), 20);
    }

    // Covers three ways a code could reach the log: a stored value out of range, a stored value
    // that is no number, and a value out of range set while running. For an ordinary setting the
    // first two messages quote the value; for a secret one they name only the gid.
    void accessCodesStayOutOfTheLog()
    {
        {
            auto m = makeManager(false);
            writeEdited([](QDomDocument& doc) {
                elementOf(doc, "settings/pinOpMode").setAttribute("value", "1679999");
                elementOf(doc, "settings/pinFilterReset").setAttribute("value", "98x7");
            });
        }
        io->clearLog();
        auto m = makeManager(true);
        QVERIFY(io->logged("adjusting value [settings/pinOpMode]", 3));
        QVERIFY(io->logged("failed to parse attribute 'value' [settings/pinFilterReset]", 3));
        // Setting an impossible value directly is reported at level 4, more severe than the level
        // 3 used for a bad value from a file.
        S(PATH::settings_pinSMode)->set(2000000);
        QVERIFY(io->logged("value error detected [settings/pinSMode]", 4));
        for (const auto& line : io->lines) {
            // Looks for the adjusted number 1679615 as well as the rejected ones, because the
            // corrected value is a working code too.
            QVERIFY2(!line.message.contains("1679999") && !line.message.contains("1679615") &&
                         !line.message.contains("98x7") && !line.message.contains("2000000"),
                     line.message.constData());
        }
        QCOMPARE(S(PATH::settings_pinOpMode)->get(), 1679615);
    }

    void failedSaveReportsFailure()
    {
        auto m = makeManager(false);
        // The parent directories do not exist and a save does not create them, so it has to fail
        // and leave nothing at the path.
        const QString path = dataPath("missing/dir/brSettings.xml");
        QVERIFY(!m->saveXML(path, false));
        QVERIFY(io->logged("failed to save to file '" + path.toUtf8() + "'", 3));
        QVERIFY(!QFile::exists(path));
        // A directory in the file's place is moved aside, contents and all,
        // and a plain file takes its place.
        FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        // The inner directory makes the one in the file's place non-empty, and finding it again
        // under the new name shows that it was renamed with its contents.
        QVERIFY(QDir().mkpath(settingsFile() + "/inside"));
        QVERIFY(m->saveXML(QString(), false));
        QVERIFY(QFileInfo(settingsFile()).isFile());
        QVERIFY(QFileInfo(settingsFile() + ".damaged-20260304-050607/inside").isDir());
        QVERIFY(io->logged("settings file '" + settingsFile().toUtf8() + "' is not a regular file: kept as '" +
                               settingsFile().toUtf8() + ".damaged-20260304-050607'",
                           3));
    }


    // Whatever lies in the settings file's place and does not load is moved
    // aside under a name with the time, the defaults are used, and the next
    // save writes a plain file without touching what was there.
    void unusableFileKeptAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("why");
        // These are regular files with unusable content; the kinds in the second loop are refused
        // for what they are, whatever they contain. The kind "empty" has no branch in the test and
        // simply keeps bytes empty.
        for (const char* kind : {"random bytes", "truncated", "empty", "one byte changed", "larger than 1 MB",
                                 "50000 levels, sealed"})
            QTest::newRow(kind) << kind << QByteArray("is damaged");
        for (const char* kind : {"FIFO", "link to a settings file", "directory"})
            QTest::newRow(kind) << kind << QByteArray("is not a regular file");
    }
    void unusableFileKeptAside()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, why);
        // A fixed clock makes the name of the moved file predictable and lets two files fall on
        // the same second.
        FakeClock clock(QDateTime(QDate(2026, 12, 17), QTime(9, 30, 5)));
        QByteArray good;
        {
            auto m = makeManager(false);
            S(PATH::settings_freq)->set(15);
            QVERIFY(m->saveXML(QString(), false));
            good = readAll(settingsFile());
        }
        const QString file = settingsFile();
        const QString elsewhere = dataPath("elsewhere.xml");
        QByteArray bytes;
        if (kind == "random bytes") {
            // A fixed seed gives the same bytes on every run.
            QRandomGenerator random(7);
            for (int i = 0; i < 2000; ++i)
                bytes += char(random.bounded(256));
        } else if (kind == "truncated") {
            // The second half is lost and with it the checksum trailer at the end.
            bytes = good.left(good.size() / 2);
        } else if (kind == "one byte changed") {
            bytes = good;
            // Offset 8 is the second digit, so 15 becomes 16, a perfectly valid frequency that
            // only the checksum can reject.
            bytes[bytes.indexOf("value=\"15\"") + 8] = '6';
        } else if (kind == "larger than 1 MB") {
            // The padding brings the total to MaxFileSize + 1, the smallest size that is too
            // large.
            bytes = QByteArray(int(SettingManager::MaxFileSize) + 1 - good.size(), ' ') + good;
        } else if (kind == "50000 levels, sealed") {
            // The checksum is right, so the nesting is all there is to object to. The document is
            // put together as text because building it as a DOM would recurse too deep.
            bytes = sealed("<settings>" + QByteArray("<setting>").repeated(50000) +
                           QByteArray("</setting>").repeated(50000) + "</settings>\n");
        }
        QVERIFY(QFile::remove(file));
        if (kind == "FIFO") {
            // Opening a FIFO for reading normally waits for a writer and there is none here, so
            // the loader has to look at the kind before it opens anything.
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind == "link to a settings file") {
            // The link leads to a perfectly good settings file, so being a link is the sole reason
            // to refuse it.
            QVERIFY(writeAll(elsewhere, good));
            QVERIFY(QFile::link(elsewhere, file));
        } else if (kind == "directory") {
            QVERIFY(QDir().mkdir(file));
        } else {
            QVERIFY(writeAll(file, bytes));
        }
        // Remembered to check that the thing was renamed as it is: a FIFO stays a FIFO and a link
        // stays a link.
        const SafeFile::Kind before = SafeFile::kindOf(file);

        io->clearLog();
        io->events.clear();
        auto m = makeManager(true);
        QCOMPARE(S(PATH::settings_freq)->get(), S(PATH::settings_freq)->getDefault());
        QCOMPARE(io->eventCount("\t3502\t"), 1);
        const QString kept = file + ".damaged-20261217-093005";
        QVERIFY2(io->logged("\"settings file '" + file.toUtf8() + "' " + why + ": kept as '" + kept.toUtf8() + "'\"", 3),
                 io->lines.isEmpty() ? "" : io->lines.last().message.constData());
        // Loading alone does not write a new file; the place stays empty until the save below.
        QCOMPARE(SafeFile::kindOf(file), SafeFile::Missing);
        QCOMPARE(SafeFile::kindOf(kept), before);
        // Only a regular file is read back; opening the FIFO here would make the test wait.
        if (before == SafeFile::Regular)
            QCOMPARE(readAll(kept), bytes);
        if (kind == "link to a settings file")
            QCOMPARE(QFileInfo(kept).symLinkTarget(), elsewhere);

        QVERIFY(m->saveXML(QString(), false));
        QCOMPARE(SafeFile::kindOf(file), SafeFile::Regular);
        // Saving after the link was moved aside must not have reached the file it pointed to.
        if (kind == "link to a settings file")
            QCOMPARE(readAll(elsewhere), good);
        // A second damaged file on the same second gets a name of its own.
        QVERIFY(writeAll(file, "x"));
        // The comma makes the old manager go before the new one is built. The clock has not moved,
        // so the first name is taken and the file gets "-2" added.
        auto again = (m.reset(), makeManager(true));
        QCOMPARE(readAll(kept + "-2"), QByteArray("x"));
    }

    // A link put in the file's place while the program runs is not written
    // through: it is moved aside and the target keeps its bytes.
    void saveDoesNotFollowALink()
    {
        FakeClock clock(QDateTime(QDate(2026, 12, 17), QTime(9, 30, 5)));
        auto m = makeManager(false);
        const QString target = dataPath("target");
        QVERIFY(writeAll(target, "not settings"));
        // The link is made after the manager was built, so the check has to happen at the save and
        // not only when loading.
        QVERIFY(QFile::link(target, settingsFile()));
        QVERIFY(m->saveXML(QString(), false));
        QCOMPARE(readAll(target), QByteArray("not settings"));
        QCOMPARE(SafeFile::kindOf(settingsFile()), SafeFile::Regular);
        QCOMPARE(QFileInfo(settingsFile() + ".damaged-20261217-093005").symLinkTarget(), target);
        QVERIFY(io->logged("is not a regular file: kept as", 3));
    }

    // A write that fails (here: a full disk, injected) keeps the old file,
    // is logged and answers false: for the settings file and an export.
    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<bool>("exported");
        QTest::newRow("settings file") << false;
        QTest::newRow("export") << true;
    }
    void failedWriteKeepsOldFile()
    {
        QFETCH(bool, exported);
        auto m = makeManager(false);
        const QString path = exported ? dataPath("deviceconfig.xml") : settingsFile();
        S(PATH::settings_freq)->set(15);
        QVERIFY(m->saveXML(path, exported));
        const QByteArray old = readAll(path);
        QVERIFY(old.contains("value=\"15\""));
        S(PATH::settings_freq)->set(16);
        // The fault applies to whatever path is written. The result is kept in a variable and the
        // fault removed before the first check, because a failing QVERIFY leaves the function at
        // once and would leave the fault active for later tests.
        SafeFile::setWriteFault([](const QString&) { return true; });
        const bool saved = m->saveXML(path, exported);
        SafeFile::setWriteFault(nullptr);
        QVERIFY(!saved);
        QCOMPARE(readAll(path), old);
        QCOMPARE(QDir(dataDir->path()).entryList(QDir::Files).size(), 1); // no temporary file left
        QVERIFY(io->logged("\"failed to save to file '" + path.toUtf8() + "': No space left on device\"", 3));
        // The same save works once the fault is gone, so the failed one left nothing in the way.
        QVERIFY(m->saveXML(path, exported));
        QVERIFY(readAll(path).contains("value=\"16\""));
    }

    // An imported configuration is applied whole or not at all.
    void importAllOrNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("one value no number") << "value";
        QTest::newRow("one last_patient no number") << "last_patient";
        QTest::newRow("nested 50000 levels") << "deep";
    }
    void importAllOrNothing()
    {
        QFETCH(QString, kind);
        auto m = makeManager(false);
        S(PATH::settings_vt)->set(700);
        S(PATH::settings_freq)->set(15);
        // The document is taken while vt is 700 and freq is 15, and then both are changed. If any
        // part of the file were applied, one of them would move away from 500 or 12.
        QDomDocument doc = m->getXML(true);
        S(PATH::settings_vt)->set(500);
        S(PATH::settings_freq)->set(12);
        QByteArray text;
        if (kind == "deep") {
            text = doc.toByteArray(1);
            const int end = text.lastIndexOf("</settings>");
            // The nest goes in just before the root closes, so the settings in front of it are
            // sound and would be applied by a loader that worked as it read. The text is sealed
            // again so that the checksum is not the reason for refusing it.
            text.insert(end, QByteArray("<x>").repeated(50000) + QByteArray("</x>").repeated(50000));
            text = sealed(text);
        } else {
            // The kind doubles as the name of the attribute to spoil; "7o0" has a letter o in the
            // middle. The freq element stays good and must still not be applied, unlike in
            // badFiles, where the settings file is used as far as it can be read.
            elementOf(doc, "settings/vt").setAttribute(kind, "7o0");
            text = Md5Xml::create(doc);
        }
        const QString exported = dataPath("deviceconfig.xml");
        QVERIFY(writeAll(exported, text));
        io->clearLog();
        QVERIFY(!m->loadXML(exported, true));
        QCOMPARE(S(PATH::settings_vt)->get(), 500);
        QCOMPARE(S(PATH::settings_freq)->get(), 12);
        if (kind == "deep")
            QVERIFY(io->logged("xml refused: elements nested deeper than 32 levels", 3));
        else
            QVERIFY(io->logged("\"attribute '" + kind.toUtf8() +
                                   "' of setting 'settings/vt' is not a number: nothing applied\"",
                               3));
    }

    void languageAndUnits()
    {
        // Takes the last part of the gid and puts a hyphen between language and region. It is
        // static and works before any manager exists.
        QCOMPARE(SettingManager::getLanguageCode("settings/language/ptBR"), QString("pt-BR"));
        QCOMPARE(SettingManager::getLanguageCode("settings/language/deDE"), QString("de-DE"));
        auto m = makeManager(false);
        int languageSignals = 0;
        // Connected after the manager was built, so the language set during construction is not
        // counted.
        connect(&io->basics(), &Basics::languageChanged, [&] { ++languageSignals; });
        S(PATH::settings_language)->set(1);
        QCOMPARE(io->basics().getActiveLanguage(), QString("en-US"));
        QCOMPARE(languageSignals, 1);

        const Setting* pInsp = S(PATH::settings_pInsp);
        QCOMPARE(pInsp->getUnit().toQString(), QString("mbar"));
        S(PATH::settings_pressureUnit)->set(0);
        // pInsp was fetched before the unit changed and follows it all the same, so getUnit works
        // the unit out when called. Brightness is not a pressure and keeps its percent sign.
        QCOMPARE(pInsp->getUnit().toQString(), QString("hPa"));
        QCOMPARE(S(PATH::settings_brightness)->getUnit().toQString(), QString("%"));
    }

    void settingChangedIsForwarded()
    {
        auto m = makeManager(false);
        QList<QPair<QString, int>> seen;
        // The signal carries the old value; the setting passed along can be asked for the new one.
        connect(m.get(), &SettingManager::settingChanged, [&](const BasicSetting& s, int old) {
            seen.append({s.getGid().toQString(), old});
        });
        S(PATH::settings_freq)->set(20);
        // The value is already 20, so this set must not signal; the single entry comes from the
        // change from 12 to 20.
        S(PATH::settings_freq)->set(20);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().first, QString("settings/freq"));
        QCOMPARE(seen.first().second, 12);
    }

    void serviceEntryLines()
    {
        auto m = makeManager(false);
        // Gives the third column of the line, the power cycle count, a known number.
        S(PATH::settings_powerCycles)->set(7);
        const LogEntry_Service e(LogEntry_Service::UNCONFIGURED_DEVICE, "extra");
        QCOMPARE(e.level, 1);
        QCOMPARE(e.uid, 3502);
        const QString line = QString::fromLatin1(e.getLine().c_str());
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d\\t\\d\\d:\\d\\d:\\d\\d\\t7\\t3502\\t"
                                    "service\\tUnconfiguredDevice\\tDevice configuration initialized\\t"
                                    "extra\\t$")
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));

        // 3509 has no description: the entry falls back to uid -1, level 2 and question marks for
        // the names, and the gap itself is logged.
        const LogEntry_Service missing(LogEntry_Service::A5SERVICE_UID(3509), std::string());
        QVERIFY(io->logged("no entry for 3509", 3));
        QCOMPARE(missing.level, 2);
        QVERIFY(QString::fromLatin1(missing.line.c_str()).endsWith("\t7\t-1\tservice\t?\t?\t\t"));

        const LogEntry::Event bit{1, 3022, "BatteryHot", "Battery too hot"};
        // Built from an event and its service bit: 1 shifted by 22 is 0x00400000 in the log. The
        // uid field is -1 here, while the line still carries the event's own 3022.
        const LogEntry_Service fromBits(bit, 1u << 22);
        QCOMPARE(fromBits.uid, -1);
        QVERIFY(io->logged("service description: BatteryHot, service bits: 0x00400000", 2));
        QVERIFY(QString::fromLatin1(fromBits.line.c_str()).endsWith("\t3022\tservice\tBatteryHot\tBattery too hot\t"));
    }

    void duplicateLidTakesTheSlot()
    {
        // The io from init works on the device's tree, so it is replaced by one that reads the
        // small tree below. It goes first, so that no two exist at once.
        io.reset();
        FixtureTree tree(QStringLiteral(R"(<global><settings>
  <setting lid="language" val="0" pers=""><value lid="deDE" val="0"/></setting>
  <setting lid="code" val="1" pers=""/>
  <setting lid="code" val="2" pers=""/>
</settings></global>)"));
        QVERIFY(tree.isValid());
        io = std::make_unique<RecordingIo>(tree.path());
        io->echo = false;
        auto m = makeManager(false);
        // The later entry replaces the earlier one: one setting of that gid,
        // and building the settings did not fail.
        QCOMPARE(int(m->getSettings().size()), 2);
        QVERIFY(!io->logged("duplicate"));
        QVERIFY(!io->logged("call \"!readFromBasics()\" returned 1.", 3));
        Setting* code = m->getSetting(BasicsPath("settings/code"), false);
        QVERIFY(code);
        // A spy on the manager and not on the setting: it shows that the surviving setting is
        // connected, and connected just once.
        QSignalSpy changed(m.get(), SIGNAL(settingChanged(const BasicSetting&, int)));
        QVERIFY(code->set(7));
        QCOMPARE(changed.count(), 1);
        // The replaced entry must not turn up in the saved file as a second element with the same
        // gid.
        QCOMPARE(m->getXML(false).toString().count("settings/code"), 1);
    }
};

// These tests need no window system, so a core application is enough. The moc file is included
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSettingManager)
#include "tst_settingmanager.moc"
