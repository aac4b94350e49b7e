// The resource store: lookups, attribute and child lists, languages.
#include <QSignalSpy>
#include <QtTest>

#include "basics/basics.h"
#include "testbasiciomanager.h"
#include "treefixture.h"

Q_DECLARE_METATYPE(const Tag*)

class TestBasics : public QObject
{
    Q_OBJECT
private slots:
    // The trees are built once here and shared by all tests. init() then opens a new store on them
    // each time, so the active language, the generation and the log start afresh.
    void initTestCase();
    void init();
    void cleanup();
    void findEntry_data();
    void findEntry();
    void findEntryTooLong();
    void tagAttributes_data();
    void tagAttributes();
    void tagAttributesOfMissingTag();
    void tagAttribute();
    void tagList_data();
    void tagList();
    void text();
    void allTranslatables();
    void activateLanguage();
    void unknownLanguage();
    void translate();
    void realStore();

private:
    // Declared before `io`, so the directory with the tree files outlives the store that reads
    // them.
    TreeFixture fixture;
    QString basicsTree;
    std::unique_ptr<TestBasicIoManager> io;
    Basics& store() { return io->basics(); }
};

void TestBasics::initTestCase()
{
    basicsTree = fixture.build(FIXTURE_DIR "/basics.xml", "basics.bxml");
    QVERIFY(!basicsTree.isEmpty());
    // The names matter: the store looks for a language in the prefix given in init() plus "_", the
    // language and ".bxml".
    QVERIFY(!fixture.build(FIXTURE_DIR "/language_en-US.xml", "language_en-US.bxml").isEmpty());
    QVERIFY(!fixture.build(FIXTURE_DIR "/language_de-DE.xml", "language_de-DE.bxml").isEmpty());
}

void TestBasics::init()
{
    // The second argument is a path prefix, not a file: "language" becomes language_en-US.bxml for
    // en-US.
    io.reset(new TestBasicIoManager(basicsTree, fixture.path("language")));
    io->echo = false;
    QVERIFY(io->lines.isEmpty());
    QCOMPARE(io->fatalCalls, 0);
}

void TestBasics::cleanup()
{
    io.reset();
}

void TestBasics::findEntry_data()
{
    // An empty tagName marks a path that must not be found.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tagName");
    QTest::addColumn<QString>("lid");
    // The root answers to the empty path; its own name "global" is not a component, as the last
    // row shows.
    QTest::newRow("root") << "" << "global" << "";
    QTest::newRow("by lid") << "efMain" << "encoderfields" << "efMain";
    // A tag with a lid is found by that lid and not by its tag name. A tag without one answers to
    // its tag name, as "menu" and "preset" do below.
    QTest::newRow("tag name of a tag with lid") << "encoderfields" << "" << "";
    QTest::newRow("trailing slash") << "settings/" << "" << "";
    QTest::newRow("empty component") << "settings//vt" << "" << "";
    QTest::newRow("leading slash") << "/settings" << "" << "";
    QTest::newRow("setting") << "settings/vt" << "setting" << "vt";
    QTest::newRow("lid-less submenu") << "menus/main/mode/menu" << "menu" << "";
    QTest::newRow("submenu with lid") << "menus/main/sub" << "menu" << "sub";
    QTest::newRow("lid-less child by tag name") << "settings/vt/preset" << "preset" << "";
    QTest::newRow("non-ASCII lid") << QString::fromUtf8("settings/grüße") << "setting" << QString::fromUtf8("grüße");
    QTest::newRow("missing") << "menus/nothing" << "" << "";
    QTest::newRow("global is no component") << "global" << "" << "";
}

void TestBasics::findEntry()
{
    QFETCH(QString, path);
    QFETCH(QString, tagName);
    QFETCH(QString, lid);
    const Tag* tag = store().findEntry(path);
    if (tagName.isEmpty()) {
        QVERIFY(!tag);
        // A failed lookup leaves exactly one line, at level 3, while a successful one is silent.
        QCOMPARE(io->lines.size(), 1);
        QCOMPARE(io->lines[0].message, QByteArray("\"not found\""));
        QCOMPARE(io->lines[0].level, 3u);
    } else {
        QVERIFY(tag);
        QCOMPARE(QString::fromLatin1(tag->getName()), tagName);
        QCOMPARE(QString::fromUtf8(tag->getAttribute("lid")), lid);
        QVERIFY(io->lines.isEmpty());
    }
}

void TestBasics::findEntryTooLong()
{
    // 119 characters is the longest component accepted: the assertion wants a length below SIZE,
    // and 120 fails it.
    const QByteArray longest(119, 'a');
    QVERIFY(!store().findEntry(BasicsPath(longest)));
    QCOMPARE(io->fatalCalls, 0);
    QVERIFY(io->logged("not found", 3));

    io->clearLog();
    QVERIFY(!store().findEntry(BasicsPath(longest + "a")));
    // The test IoManager counts the fatal call and carries on, so the lookup still returns null.
    // The assertion is the one line logged; no "not found" follows.
    QCOMPARE(io->fatalCalls, 1);
    QCOMPARE(io->lines.size(), 1);
    QCOMPARE(io->lines[0].message, QByteArray("\"Assertion \"name.length() < SIZE\" failed.\""));
}

void TestBasics::tagAttributes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("entries");
    // Entries read "name=value" for plain values and "name->key" for translatable ones. The stored
    // lid comes first, then the other attributes by name with capitals before small letters, so
    // Persistent precedes default. Added entries follow: gid, a lid where the tag has none, and
    // text where it has a translatable text.
    QTest::newRow("setting with txt") << "settings/vt"
                                      << QStringList{"lid=vt",          "Persistent=1", "default=500",
                                                     "max=2000",        "min=50",       "gid=settings/vt",
                                                     "text->settings/vt"};
    QTest::newRow("lid-less submenu")
        << "menus/main/mode/menu" << QStringList{"gid=menus/main/mode/menu", "lid=menu"};
    QTest::newRow("sorted, lid first")
        << "menus/main"
        << QStringList{"lid=main",        "Zeta=z",       "imgC=:main-cursor",  "imgN=:main-item",
                       "lid2=x",          "wide=",        "gid=menus/main",     "text->menus/main"};
    // The tag's own text attribute and the added entry of the same name are both listed.
    QTest::newRow("own text attribute kept")
        << "strings/dialog/back"
        << QStringList{"lid=back", "text=Fixed back", "gid=strings/dialog/back", "text->strings/dialog/back"};
    QTest::newRow("root") << "" << QStringList{"gid=", "lid="};
}

void TestBasics::tagAttributes()
{
    QFETCH(QString, path);
    QFETCH(QStringList, entries);
    // The old entry must be gone afterwards: the call replaces the list and does not append to it.
    // The tests below use the same trick.
    NameValueList list{NameValue{"stale", I18nString("x")}};
    QVERIFY(store().getTagAttributes(path, list));
    QStringList got;
    for (const NameValue& entry : list) {
        const I18nString& v = entry.value;
        got << (v.isTranslatable() ? entry.name + "->" + v.getKey().toQString() : entry.name + "=" + v.toQString());
    }
    QCOMPARE(got, entries);
    QVERIFY(io->lines.isEmpty());
}

void TestBasics::tagAttributesOfMissingTag()
{
    NameValueList list{NameValue{"stale", I18nString("x")}};
    QVERIFY(!store().getTagAttributes("menus/none", list));
    // The list is emptied even when the call fails, so a caller cannot go on with old entries.
    QVERIFY(list.isEmpty());
    // The lookup logs the first line and getTagAttributes() adds the second with the path.
    QCOMPARE(io->lines.size(), 2);
    QCOMPARE(io->lines[1].message, QByteArray("\"tag not found: 'menus/none'\""));
}

void TestBasics::tagAttribute()
{
    // A real attribute wins over the added entries of the same name.
    const NameValue own = store().getTagAttribute("strings/dialog/back", "text");
    QCOMPARE(own.name, QString("text"));
    QVERIFY(!own.value.isTranslatable());
    QCOMPARE(own.value.toQString(), QString("Fixed back"));

    const NameValue added = store().getTagAttribute("settings/vt", "gid");
    QCOMPARE(added.value.toQString(), QString("settings/vt"));

    // An attribute missing from an existing tag is no error: the result has an empty name and
    // nothing is logged.
    const NameValue absent = store().getTagAttribute("settings/vt", "unit");
    QVERIFY(absent.name.isEmpty());
    QVERIFY(absent.value.toQString().isEmpty());
    QVERIFY(io->lines.isEmpty());

    const NameValue missing = store().getTagAttribute("settings/none", "unit");
    QVERIFY(missing.name.isEmpty());
    // With the tag itself missing, each layer adds its line: the lookup, the attribute list and
    // the single attribute.
    QCOMPARE(io->lines.size(), 3);
    QCOMPARE(io->lines[0].message, QByteArray("\"not found\""));
    QCOMPARE(io->lines[1].message, QByteArray("\"tag not found: 'settings/none'\""));
    QCOMPARE(io->lines[2].message, QByteArray("\"failed to find requested attribute 'unit' in 'settings/none'\""));
}

void TestBasics::tagList_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("filter");
    QTest::addColumn<QStringList>("entries");
    // Entries read "name:tag name", where the name is the lid or, without one, the tag name again,
    // as in "preset:preset".
    QTest::newRow("menu, txt left out") << "menus/main" << QByteArray()
                                        << QStringList{"mode:item", "alarmLimits:item", "sub:menu"};
    QTest::newRow("name filter") << "menus/main" << QByteArray("item") << QStringList{"mode:item", "alarmLimits:item"};
    QTest::newRow("lid-less child by tag name") << "settings/vt" << QByteArray() << QStringList{"low:value", "preset:preset"};
    QTest::newRow("no children") << "efMain/vt" << QByteArray() << QStringList{};
}

void TestBasics::tagList()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, filter);
    QFETCH(QStringList, entries);
    NameValueList list{NameValue{"stale", I18nString("x")}};
    // constData() of a null QByteArray points to an empty string, not to null, so "no filter" has
    // to be turned into nullptr here.
    QVERIFY(store().getTagList(path, list, filter.isNull() ? nullptr : filter.constData()));
    QStringList got;
    for (const NameValue& entry : list)
        got << entry.name + ":" + entry.value.toQString();
    QCOMPARE(got, entries);
    QVERIFY(io->lines.isEmpty());
}

void TestBasics::text()
{
    QCOMPARE(store().getText("strings/dialog/ok"), "Ok");
    QCOMPARE(QString::fromUtf8(store().getText("menus/main")), QString::fromUtf8("Hauptmenü"));
    // This path appears twice in getAllTranslatables(); a lookup still gives one text.
    QCOMPARE(store().getText("strings/dialog/twice"), "eins");
    // An existing tag without a text gives null in silence. The missing tag further down gives
    // null as well, but the lookup logs it.
    QCOMPARE(store().getText("menus/main/mode/menu"), static_cast<const char*>(nullptr));
    QVERIFY(io->lines.isEmpty());
    QCOMPARE(store().getText("menus/none"), static_cast<const char*>(nullptr));

    NameValueList list;
    QVERIFY(!store().getTagList("menus/none", list));
    QCOMPARE(io->lines.last().message, QByteArray("\"key not found: menus/none\""));
}

void TestBasics::allTranslatables()
{
    QStringList got;
    for (const BasicsPath& path : store().getAllTranslatables())
        got << path.toQString();
    // The order is part of the check, and duplicates are not merged: "strings/dialog/twice" is
    // listed two times.
    const QStringList expected{"strings/dialog/ok",    "strings/dialog/back",   "strings/dialog/emptyTr",
                               "strings/dialog/twice", "strings/dialog/twice",  "strings/dialog/plain",
                               "strings/vModes/IPPV",  "strings/vModes/CPAP",   "menus/backdummy/item",
                               "menus/confirmPresets", "menus/main",            "menus/main/mode",
                               "menus/main/alarmLimits", "settings/vt",         QString::fromUtf8("settings/grüße")};
    QCOMPARE(got, expected);
}

void TestBasics::activateLanguage()
{
    QSignalSpy changed(&store(), &Basics::languageChanged);
    QCOMPARE(store().getGeneration(), 0);
    QVERIFY(store().getActiveLanguage().isEmpty());
    QVERIFY(store().setActiveLanguage("en-US"));
    QCOMPARE(store().getGeneration(), 1);
    QCOMPARE(changed.count(), 1);
    // Activating the active language again succeeds but changes nothing: the generation stays at 1
    // and no signal is sent. The generation thus counts real changes, and de-DE brings it to 2.
    QVERIFY(store().setActiveLanguage("en-US"));
    QCOMPARE(store().getGeneration(), 1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(store().setActiveLanguage("de-DE"));
    QCOMPARE(store().getGeneration(), 2);
    QCOMPARE(changed.count(), 2);
    QVERIFY(io->lines.isEmpty());
}

void TestBasics::unknownLanguage()
{
    // Gives the failed switch something to preserve: language, generation and signal count must
    // stay as they are.
    QVERIFY(store().setActiveLanguage("en-US"));
    QSignalSpy changed(&store(), &Basics::languageChanged);
    QVERIFY(!store().setActiveLanguage("xx-XX"));
    QCOMPARE(store().getActiveLanguage(), QString("en-US"));
    QCOMPARE(store().getGeneration(), 1);
    QCOMPARE(changed.count(), 0);
    // One line from each step that gives up: opening the file, loading the translation and
    // activating the language.
    QCOMPARE(io->lines.size(), 3);
    const QByteArray resource = fixture.path("language_xx-XX.bxml").toUtf8();
    QCOMPARE(io->lines[0].message, "\"Failed to open bxml file '" + resource + "'\"");
    QCOMPARE(io->lines[1].message, QByteArray("\"failed to load translation 'xx-XX'\""));
    QCOMPARE(io->lines[2].message, QByteArray("\"language 'xx-XX' not found\""));

    // Nothing was remembered: once the resource exists, it is read.
    QVERIFY(QFile::copy(fixture.path("language_de-DE.bxml"), fixture.path("language_xx-XX.bxml")));
    QVERIFY(store().setActiveLanguage("xx-XX"));
    QCOMPARE(store().getGeneration(), 2);
    QCOMPARE(changed.count(), 1);
    // The directory is shared by all tests, and translate() expects xx-XX to be missing.
    QVERIFY(QFile::remove(fixture.path("language_xx-XX.bxml")));
}

void TestBasics::translate()
{
    // Without an active language there is no translation, even for a known path.
    QCOMPARE(store().translate("strings/dialog/ok"), static_cast<const char*>(nullptr));
    // Naming a language loads it on demand.
    QCOMPARE(store().translate("strings/dialog/ok", "de-DE"), "Okay");
    // Loading de-DE does not activate it.
    QCOMPARE(store().translate("strings/dialog/ok"), static_cast<const char*>(nullptr));
    QVERIFY(store().setActiveLanguage("en-US"));
    QCOMPARE(store().translate("strings/dialog/ok"), "OK");
    // An empty translation is returned as "", whereas a path without any translation gives null in
    // the next line. Callers can tell the two apart.
    QCOMPARE(store().translate("strings/dialog/emptyTr"), "");
    QCOMPARE(store().translate("strings/dialog/back"), static_cast<const char*>(nullptr));
    QCOMPARE(store().translate("strings/dialog/ok", "de-DE"), "Okay");
    QCOMPARE(store().translate(QString::fromUtf8("settings/grüße")), "Greetings");
    QCOMPARE(store().translate(""), static_cast<const char*>(nullptr));
    QCOMPARE(store().translate("strings/dialog/ok", "xx-XX"), static_cast<const char*>(nullptr));
}

void TestBasics::realStore()
{
    // The embedded trees load and answer the lookups the screens rely on.
    io.reset();
    // Without arguments the embedded trees are used in place of the fixture files.
    io.reset(new TestBasicIoManager());
    io->echo = false;
    QVERIFY(io->hasBasics());
    QCOMPARE(io->fatalCalls, 0);
    QCOMPARE(QString::fromLatin1(store().findEntry("efMain")->getName()), QString("encoderfields"));
    QCOMPARE(store().getText("strings/dialog/ok"), "Ok");
    QVERIFY(store().setActiveLanguage("en-US"));
    QCOMPARE(store().translate("strings/dialog/ok"), "OK");
    QCOMPARE(store().translate("menus/backdummy/item"), "Back");
    QCOMPARE(store().translate("menus/confirmPresets"), "Parameters %1");
    QVERIFY(store().setActiveLanguage("de-DE"));
    // Looking up the paths above and loading both languages must not log anything.
    QVERIFY(io->lines.isEmpty());
}

// The store needs no window system, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestBasics)
#include "tst_basics.moc"
