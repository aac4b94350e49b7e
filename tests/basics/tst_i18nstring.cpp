// Translatable strings and loading a user's translation file.
#include <QSignalSpy>
#include <QtTest>

#include "basics/basics.h"
#include "basics/i18nstring.h"
#include "basics/paths.h"
#include "testbasiciomanager.h"
#include "treefixture.h"

// Checks that a translatable string finds its text through the store, follows a change of language
// and fills in its argument, and that a user's XML file can replace a translation at run time.
// Trees are built once from the fixtures, while each test gets a new manager and store with no
// language active. Strings are made from a path and resolved when their text is asked for; the
// lines logged by the manager show whether a lookup took place. The replacement tests also watch
// the store's generation, its active language and its languageChanged signal.
class TestI18nString : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fixedText();
    void followsLanguageWithoutRebuild();
    void resolvesOnlyAfterLanguageChange();
    void sources_data();
    void sources();
    void missingKey();
    void argument();
    void argumentReplacedAndDeepCopies();
    void selfAssignment();
    void utf8();
    void builtInTexts();
    void reformatLocale_data();
    void reformatLocale();
    void replaceActiveLanguage();
    void replaceOtherLanguage();
    void replaceOddLanguageCode_data();
    void replaceOddLanguageCode();
    void replaceRefused_data();
    void replaceRefused();

private:
    QString writeXml(const QString& name, const QByteArray& xml) { return fixture.write(name, xml); }
    TreeFixture fixture;
    QString basicsTree;
    std::unique_ptr<TestBasicIoManager> io;
    // The store belongs to the manager, so this reference is good only until io is reset.
    Basics& store() { return io->basics(); }
};

void TestI18nString::initTestCase()
{
    basicsTree = fixture.build(FIXTURE_DIR "/basics.xml", "basics.bxml");
    QVERIFY(!basicsTree.isEmpty());
    // The file names matter: init() passes the prefix "language", and the store finds en-US and
    // de-DE by what follows it.
    QVERIFY(!fixture.build(FIXTURE_DIR "/language_en-US.xml", "language_en-US.bxml").isEmpty());
    QVERIFY(!fixture.build(FIXTURE_DIR "/language_de-DE.xml", "language_de-DE.bxml").isEmpty());
}

// Runs before every test function and every data row, so languages set or replaced in one row do
// not reach the next.
void TestI18nString::init()
{
    io.reset(new TestBasicIoManager(basicsTree, fixture.path("language")));
    io->echo = false;
}

void TestI18nString::cleanup()
{
    // Ends the old manager before init() makes the next one. With reset(new ...) alone, the new
    // manager would be constructed while the old one still existed.
    io.reset();
}

void TestI18nString::fixedText()
{
    QCOMPARE(I18nString().toQString(), QString());
    // The cast selects the const char* constructor; a null pointer gives an empty text.
    QCOMPARE(I18nString(static_cast<const char*>(nullptr)).toQString(), QString());
    QCOMPARE(I18nString(u8"grüße").toQString(), QString::fromUtf8("grüße"));
    QVERIFY(!I18nString("x").isTranslatable());
    // A fixed text stays as it is across language changes.
    I18nString fixed(QStringLiteral("Ok"));
    QVERIFY(store().setActiveLanguage("en-US"));
    QCOMPARE(fixed.toQString(), QString("Ok"));
    // No line was logged, neither for the fixed texts nor for the language change.
    QVERIFY(io->lines.isEmpty());
}

void TestI18nString::followsLanguageWithoutRebuild()
{
    const I18nString ok(BasicsPath("strings/dialog/ok"));
    QCOMPARE(ok.toQString(), QString("Ok"));
    QVERIFY(ok.isUntranslated());
    QVERIFY(store().setActiveLanguage("en-US"));
    QCOMPARE(ok.toQString(), QString("OK"));
    // The flag belongs to the current resolution: it was true for the base text "Ok" and turns
    // false once en-US supplies "OK".
    QVERIFY(!ok.isUntranslated());
    QVERIFY(store().setActiveLanguage("de-DE"));
    QCOMPARE(ok.toQString(), QString("Okay"));
}

void TestI18nString::resolvesOnlyAfterLanguageChange()
{
    // A missing key logs on every resolution, which makes resolutions visible.
    const I18nString missing(BasicsPath("strings/dialog/none"));
    QCOMPARE(missing.toQString(), QString());
    // The number of lines one failed lookup logs, used below as the unit for counting lookups.
    const int once = io->lines.size();
    QVERIFY(once > 0);
    missing.toQString();
    missing.c_str();
    // The empty result is remembered like any other text, so asking again, in either form, does
    // not search again.
    QCOMPARE(io->lines.size(), once);
    QVERIFY(store().setActiveLanguage("en-US"));
    missing.toQString();
    QCOMPARE(io->lines.size(), 2 * once);
    QVERIFY(store().setActiveLanguage("en-US"));
    missing.toQString();
    // Setting the language that is already active succeeds but does not make strings resolve
    // again, so the count stays at two lookups.
    QCOMPARE(io->lines.size(), 2 * once);
}

void TestI18nString::sources_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("untranslated");
    // The rows fix the order of sources: a non-empty translation first, then the tag's text
    // attribute, then its first txt in the basics tree. Only the last of these, or no text at all,
    // counts as untranslated.
    QTest::newRow("base text before any language") << "strings/dialog/ok" << "" << "Ok" << true;
    QTest::newRow("translation") << "strings/dialog/ok" << "en-US" << "OK" << false;
    QTest::newRow("empty translation counts as none") << "strings/dialog/emptyTr" << "en-US" << "Leer" << true;
    QTest::newRow("text attribute without translation") << "strings/dialog/back" << "en-US" << "Fixed back" << false;
    QTest::newRow("text attribute before any language") << "strings/dialog/back" << "" << "Fixed back" << false;
    QTest::newRow("translation beats text attribute") << "strings/dialog/back" << "de-DE" << QString::fromUtf8("Zurück (de)") << false;
    QTest::newRow("no translation, no attribute") << "strings/dialog/plain" << "en-US" << "Nur Basis" << true;
    QTest::newRow("first of two txt") << "strings/dialog/twice" << "" << "eins" << true;
    QTest::newRow("non-ASCII key") << QString::fromUtf8("settings/grüße") << "en-US" << "Greetings" << false;
    // The tag exists but has no text of its own. That gives an empty string without any log line,
    // unlike a key that is not in the tree.
    QTest::newRow("tag without txt") << "menus/main/mode/menu" << "en-US" << "" << true;
}

void TestI18nString::sources()
{
    QFETCH(QString, key);
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(bool, untranslated);
    if (!language.isEmpty())
        QVERIFY(store().setActiveLanguage(language));
    // The braces are needed: with parentheses this line would declare a function that takes a
    // BasicsPath named key.
    const I18nString s{BasicsPath(key)};
    QCOMPARE(s.toQString(), text);
    QCOMPARE(s.isUntranslated(), untranslated);
    QVERIFY(io->lines.isEmpty());
}

void TestI18nString::missingKey()
{
    const I18nString s(BasicsPath("menus/none"));
    QCOMPARE(s.toQString(), QString());
    QVERIFY(s.isUntranslated());
    QStringList messages;
    for (const auto& line : io->lines)
        messages << QString::fromUtf8(line.message);
    // This is the complete log of both calls above, in order: first the search for the tag, then
    // the one for its text attribute. The quotes are part of the messages.
    QCOMPARE(messages, QStringList({"\"not found\"", "\"tag not found: 'menus/none'\"",
                                    "\"failed to find requested attribute 'text' in 'menus/none'\"",
                                    "\"not found\""}));
}

void TestI18nString::argument()
{
    I18nString title(BasicsPath("menus/confirmPresets"));
    title.arg(I18nString(BasicsPath("strings/vModes/IPPV")));
    QCOMPARE(title.toQString(), QString("Parameter IPPV"));
    QVERIFY(store().setActiveLanguage("en-US"));
    // Title and argument are both translatable, and both are resolved again: en-US changes the
    // title, de-DE below also changes the argument to "IPPV-de".
    QCOMPARE(title.toQString(), QString("Parameters IPPV"));
    QVERIFY(store().setActiveLanguage("de-DE"));
    QCOMPARE(title.toQString(), QString("Parameter IPPV-de"));

    // The lowest marker is filled, every occurrence of it, no other.
    I18nString fixed("%2 of %1, %1 and %10");
    fixed.arg(I18nString("x"));
    // "%10" is a marker of its own, not "%1" followed by a 0, so it stays, as does "%2".
    QCOMPARE(fixed.toQString(), QString("%2 of x, x and %10"));
    I18nString noMarker("plain");
    noMarker.arg(I18nString("x"));
    QCOMPARE(noMarker.toQString(), QString("plain"));
    I18nString percent("100% %3");
    percent.arg(I18nString("y"));
    // A percent sign without a digit is no marker, so "%3" is the lowest one here.
    QCOMPARE(percent.toQString(), QString("100% y"));
    // A chain fills the second marker through the argument's own argument.
    I18nString inner("%1 (%2)");
    inner.arg(I18nString("b"));
    I18nString outer("[%1]");
    outer.arg(inner);
    // The inner string is resolved first, to "b (%2)", and its text then takes the place of the
    // outer "%1". The "%2" that comes in with it stays as it is.
    QCOMPARE(outer.toQString(), QString("[b (%2)]"));
}

void TestI18nString::argumentReplacedAndDeepCopies()
{
    I18nString title(BasicsPath("menus/confirmPresets"));
    // A string holds one argument. A second arg() replaces the first instead of filling a further
    // marker, as chained calls on a QString would.
    title.arg(I18nString("first")).arg(I18nString("second"));
    QCOMPARE(title.toQString(), QString("Parameter second"));

    I18nString copy(title);
    title.arg(I18nString(BasicsPath("strings/vModes/CPAP")));
    QCOMPARE(copy.toQString(), QString("Parameter second"));
    QCOMPARE(title.toQString(), QString("Parameter CPAP"));
    // The copy has its own argument object, which is why the change to title above did not reach
    // it.
    QVERIFY(copy.getArgument() != title.getArgument());

    I18nString assigned;
    assigned = title;
    title.arg(I18nString("third"));
    QVERIFY(store().setActiveLanguage("en-US"));
    // The copy must also carry the paths, not just the resolved text: after the change of language
    // both its pattern and its argument appear in English.
    QCOMPARE(assigned.toQString(), QString("Parameters CPAP (en)"));
    QCOMPARE(title.toQString(), QString("Parameters third"));

    // Assigning a string its own argument keeps a valid copy of it.
    I18nString chain("[%1]");
    chain.arg(I18nString("(%1)").arg(I18nString("z")));
    // The source is owned by the target. An assignment that freed the old argument before copying
    // from it would read freed memory.
    chain = *chain.getArgument();
    QCOMPARE(chain.toQString(), QString("(z)"));
}

void TestI18nString::selfAssignment()
{
    I18nString s(BasicsPath("menus/confirmPresets"));
    s.arg(I18nString("x"));
    I18nString& alias = s;
    s = alias;
    QCOMPARE(s.toQString(), QString("Parameter x"));
    // Moving onto itself must keep the argument too, as the copy assignment above does.
    s = std::move(alias);
    QCOMPARE(s.toQString(), QString("Parameter x"));
}

void TestI18nString::utf8()
{
    QVERIFY(store().setActiveLanguage("de-DE"));
    const I18nString back(BasicsPath("strings/dialog/back"));
    QCOMPARE(QByteArray(back.c_str()), QString::fromUtf8("Zurück (de)").toUtf8());
    const I18nString base(BasicsPath("menus/main"));
    // c_str() returns UTF-8, so the final ü takes the two bytes c3 bc.
    QCOMPARE(QByteArray(base.c_str()), QByteArray("Hauptmen\xc3\xbc"));
}

void TestI18nString::builtInTexts()
{
    // The fixture manager has to be gone before the one with the built-in trees is constructed,
    // for the same reason as in cleanup().
    io.reset();
    io.reset(new TestBasicIoManager());
    io->echo = false;
    const I18nString ok(PATH::strings_dialog_ok);
    QCOMPARE(ok.toQString(), QString("Ok"));
    QVERIFY(store().setActiveLanguage("en-US"));
    QCOMPARE(ok.toQString(), QString("OK"));
    QCOMPARE(I18nString(PATH::menus_backdummy_item).toQString(), QString("Back"));
    I18nString presets(PATH::menus_confirmPresets);
    presets.arg(I18nString(PATH::strings_vModes_IPPV));
    QCOMPARE(presets.toQString(), QString("Parameters IPPV"));
    // An empty log shows that every key used above was found in the built-in trees.
    QVERIFY(io->lines.isEmpty());
}

void TestI18nString::reformatLocale_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("warned");
    QTest::newRow("lower") << "de-de" << "de-DE" << false;
    QTest::newRow("mixed") << "EN-us" << "en-US" << false;
    QTest::newRow("already right") << "pt-BR" << "pt-BR" << false;
    // Only language and region are kept, the first in lower case and the second in upper case;
    // dropping the rest is not worth a warning.
    QTest::newRow("third part dropped") << "sr-rs-latn" << "sr-RS" << false;
    QTest::newRow("no region") << "nl" << "nl" << true;
    QTest::newRow("empty") << "" << "" << true;
    // A code that does not have the expected form comes back unchanged, with a warning. Here the
    // language part has three letters.
    QTest::newRow("long language") << "deu-DE" << "deu-DE" << true;
}

void TestI18nString::reformatLocale()
{
    QFETCH(QString, input);
    QFETCH(QString, code);
    QFETCH(bool, warned);
    QCOMPARE(Basics::reformatLocaleString(input), code);
    // The warning quotes the input as it was passed in, not the result.
    QCOMPARE(io->logged("Active language has incorrect format: " + input.toUtf8(), 3), warned);
}

void TestI18nString::replaceActiveLanguage()
{
    QVERIFY(store().setActiveLanguage("en-US"));
    const I18nString ok(PATH::strings_dialog_ok);
    // Resolved once before the replacement, so the later check shows that a remembered text is
    // given up.
    QCOMPARE(ok.toQString(), QString("OK"));
    // Created after the language was set, so it counts only the signals that the replacement
    // sends.
    QSignalSpy changed(&store(), &Basics::languageChanged);
    const int generation = store().getGeneration();
    const QString longText(50000, QLatin1Char('L'));
    // The file says "en-us", which is brought into the form "en-US" and so matches the active
    // language.
    const QString file = writeXml("mine.xml", "<resource lang=\"en-us\"><txt tuid=\"strings/dialog/ok\">Fine</txt>"
                                              "<txt tuid=\"strings/dialog/plain\">" + longText.toUtf8() + "</txt></resource>");
    store().replaceTranslation(file);
    QCOMPARE(store().getActiveLanguage(), QString("en-US"));
    // The active language keeps its name, so the higher generation is what shows that strings have
    // to resolve again. It rises by one although the signal is sent twice.
    QCOMPARE(store().getGeneration(), generation + 1);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(ok.toQString(), QString("Fine"));
    QCOMPARE(I18nString(BasicsPath("strings/dialog/plain")).toQString(), longText);
    // The replaced tree is the one of en-US from now on.
    QVERIFY(store().setActiveLanguage("de-DE"));
    QVERIFY(store().setActiveLanguage("en-US"));
    QCOMPARE(ok.toQString(), QString("Fine"));
}

void TestI18nString::replaceOtherLanguage()
{
    QVERIFY(store().setActiveLanguage("en-US"));
    QSignalSpy changed(&store(), &Basics::languageChanged);
    const QString file = writeXml("fr.xml", "<resource lang=\"FR-fr\"><txt tuid=\"strings/dialog/ok\">D'accord</txt></resource>");
    store().replaceTranslation(file);
    // No fr-FR tree existed before. The file adds the language and makes it active at once, under
    // the corrected code.
    QCOMPARE(store().getActiveLanguage(), QString("fr-FR"));
    // One step for setting en-US and one for the replacement.
    QCOMPARE(store().getGeneration(), 2);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(I18nString(PATH::strings_dialog_ok).toQString(), QString("D'accord"));
}

void TestI18nString::replaceOddLanguageCode_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QString>("code");
    QTest::newRow("no region") << QByteArray("<resource lang=\"nl\">") << "nl";
    // A root without a lang attribute is stored under the empty code, and that code then becomes
    // the active language.
    QTest::newRow("no language") << QByteArray("<resource>") << "";
}

void TestI18nString::replaceOddLanguageCode()
{
    QFETCH(QByteArray, root);
    QFETCH(QString, code);
    QVERIFY(store().setActiveLanguage("de-DE"));
    QSignalSpy changed(&store(), &Basics::languageChanged);
    const QString file = writeXml("odd.xml", root + "<txt tuid=\"strings/dialog/ok\">Goed</txt></resource>");
    store().replaceTranslation(file);
    // Logged, then stored and used under the code as it stands.
    QVERIFY(io->logged("Active language has incorrect format: " + code.toUtf8(), 3));
    QVERIFY(!io->logged("refused"));
    QCOMPARE(store().getActiveLanguage(), code);
    QVERIFY(store().getLanguage(code) != store().languagesEnd());
    QVERIFY(changed.count() >= 1);
    // Asks the store directly first, then goes through a string, so both ways to the new tree are
    // covered.
    QCOMPARE(QString::fromUtf8(store().translate(PATH::strings_dialog_ok, QString())), QString("Goed"));
    QCOMPARE(I18nString(PATH::strings_dialog_ok).toQString(), QString("Goed"));
}

void TestI18nString::replaceRefused_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("not well-formed")
        << QByteArray("<resource lang=\"de-DE\">\n<txt tuid=\"a\">x</resource>\n")
        << QByteArray("error reading translation from '%1' at line 2, column ");
    // Well-formed XML, but the bytes c5 bf encode U+017F, which lies outside Latin-1. The file
    // parses and is then refused when the tree is built.
    QTest::newRow("element name beyond Latin-1")
        << QByteArray("<resource lang=\"de-DE\"><t\xc5\xbf tuid=\"a\">x</t\xc5\xbf></resource>")
        << QByteArray("\"failed to load translation\"");
    // The null array stands for a file that is never written; replaceRefused() tests for it with
    // isNull().
    QTest::newRow("missing file") << QByteArray() << QByteArray("failed to read translation from '%1'");
    QTest::newRow("60000 levels")
        << "<resource lang=\"de-DE\">" + QByteArray("<txt>").repeated(60000) + QByteArray("</txt>").repeated(60000)
               + "</resource>"
        << QByteArray("\"translation '%1' refused: elements nested deeper than 32 levels (line 1)\"");
    // The spaces alone come to exactly 4194304 bytes, and the two tags take the file 34 bytes over
    // the limit.
    QTest::newRow("larger than 4 MB")
        << "<resource lang=\"de-DE\">" + QByteArray(4 * 1024 * 1024, ' ') + "</resource>"
        << QByteArray("\"translation '%1' refused: larger than 4194304 bytes\"");
}

void TestI18nString::replaceRefused()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, message);
    // The refused files declare this same language, so a replacement that went halfway would show
    // in the text checked at the end.
    QVERIFY(store().setActiveLanguage("de-DE"));
    const I18nString ok(PATH::strings_dialog_ok);
    QCOMPARE(ok.toQString(), QString("Okay"));
    QSignalSpy changed(&store(), &Basics::languageChanged);
    const QString file = xml.isNull() ? fixture.path("absent.xml") : writeXml("refused.xml", xml);
    store().replaceTranslation(file);
    // The real path is put in place of "%1" first. If the message is missing, the first logged
    // line is printed instead.
    QVERIFY2(io->logged(message.replace("%1", file.toUtf8()), 3), qPrintable(QString::fromUtf8(io->lines.value(0).message)));
    QCOMPARE(store().getActiveLanguage(), QString("de-DE"));
    // The generation is still 1, from setting the language above: a refused file leaves language,
    // generation, signals and texts as they were, and is not fatal.
    QCOMPARE(store().getGeneration(), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(ok.toQString(), QString("Okay"));
    QCOMPARE(io->fatalCalls, 0);
}

QTEST_GUILESS_MAIN(TestI18nString)
#include "tst_i18nstring.moc"
