/*
 * Checks how a single TLT::Test record turns its keys and fixed texts into a joined string and
 * then into a size to hold against its field. All tests share one store, compiled once from XML
 * fixtures, and init() sets it back to en-US before each of them because some switch to German.
 * Text sizes are compared with QFontMetrics, with the field or with a second record, so they do
 * not depend on the pixel widths of a particular font. The later tests cover the replaceable
 * measuring functions: rich text, drawn height and measuring in another language.
 */
#include <QFontMetrics>
#include <QtTest>
#include <memory>

#include "basics/basics.h"
#include "simulator/tlt.h"
#include "testbasiciomanager.h"
#include "treefixture.h"
#include "widgets/resource.h"

// Store fixture (tests/basics/fixtures): "strings/dialog/ok" is "Ok" in the
// tree, "OK" in en-US and "Okay" in de-DE; "strings/dialog/plain" has no
// translation.
class TestTlt : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs these three by name: the first two once around the whole suite, init() before
    // each test and before each data row.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void constructors();
    void copiesAreDeep();
    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row.
    void textJoinsInOrder_data();
    void textJoinsInOrder();
    void keysListKeysAndQuotedFixedTexts();
    void languageSwitchBetweenCalls();
    void untranslatedTextAndIsTranslated();
    void measureEmptyIsZero();
    void measureWrapsOrOverflows();
    void measureUsesPixelSizeAndJoinsWithSpaces();
    void measureFunctionGetsFontUnchanged();
    void richTextLaysOutInField();
    void drawnHeightCountsOnlyWhatPokesOut_data();
    void drawnHeightCountsOnlyWhatPokesOut();
    void measuredInAnotherLanguage();

private:
    // Returns a copy, so a test may set a pixel size without changing the shared font.
    QFont baseFont() const { return Resource::instance()->font; }

    // Declared before `io`, so it is destroyed after it and the compiled files outlast the store
    // that reads them.
    TreeFixture fixture;
    std::unique_ptr<TestBasicIoManager> io;
};

void TestTlt::initTestCase()
{
    // build() answers with an empty path on failure; stopping here keeps the tests from running on
    // a missing store.
    QVERIFY(!fixture.build(QStringLiteral(FIXTURE_DIR "/basics.xml"), QStringLiteral("basics.bxml")).isEmpty());
    for (const char* code : {"en-US", "de-DE"}) {
        const QString lang = QString::fromLatin1(code);
        QVERIFY(!fixture.build(QStringLiteral(FIXTURE_DIR "/language_%1.xml").arg(lang),
                               QStringLiteral("language_%1.bxml").arg(lang)).isEmpty());
    }
    // The second path is only the stem "language"; the files built above add the code to it, as in
    // language_de-DE.bxml.
    io.reset(new TestBasicIoManager(fixture.path(QStringLiteral("basics.bxml")),
                                    fixture.path(QStringLiteral("language"))));
    io->echo = false;
}

void TestTlt::cleanupTestCase()
{
    // The store goes first, then the shared Resource with its font, while the application object
    // still exists.
    io.reset();
    Resource::release();
}

void TestTlt::init()
{
    // Needed before every test, since one that switched to German does not switch back.
    QVERIFY(io->basics().setActiveLanguage(QStringLiteral("en-US")));
}

void TestTlt::constructors()
{
    const TLT::Test byKey(BasicsPath("strings/dialog/ok"), QSize(100, 20), 16, QStringLiteral("k"), 0x81);
    QCOMPARE(byKey.texts.size(), 1);
    QCOMPARE(byKey.texts.first().getKey(), BasicsPath("strings/dialog/ok"));
    QCOMPARE(byKey.size, QSize(100, 20));
    QCOMPARE(byKey.pixelSize, 16);
    QCOMPARE(byKey.name, QStringLiteral("k"));
    QCOMPARE(byKey.flags, 0x81);
    // Without a font argument the record takes the application's font, and without a measuring
    // function it keeps none.
    QCOMPARE(byKey.font, QGuiApplication::font());
    QVERIFY(!byKey.measureFunction);

    // A bare literal is taken as a path into the store. To get a fixed text, the literal has to be
    // wrapped in I18nString, as other tests do.
    const TLT::Test byLiteral("strings/dialog/ok", QSize(1, 1), 12, QString(), 0);
    QCOMPARE(byLiteral.texts.first().getKey(), BasicsPath("strings/dialog/ok"));

    I18nString withArg(BasicsPath("menus/confirmPresets"));
    // The argument replaces %1 in the translated text: "Parameters %1" becomes "Parameters IPPV".
    withArg.arg(I18nString("IPPV"));
    const TLT::Test byString(withArg, QSize(10, 10), 20, QStringLiteral("s"), 0, TLT::measureRichText);
    QCOMPARE(byString.text(QString()), QStringLiteral("Parameters IPPV"));
    QVERIFY(byString.measureFunction);
}

void TestTlt::copiesAreDeep()
{
    I18nString withArg(BasicsPath("menus/confirmPresets"));
    withArg.arg(I18nString("A"));
    // Held by pointer so that the original can be destroyed while the copy lives on.
    auto original = std::make_unique<TLT::Test>(withArg, QSize(10, 10), 20, QStringLiteral("n"), 0);
    original->texts.append(I18nString("fixed"));
    const TLT::Test copy(*original);
    // Changes the original after copying; were the texts shared, the argument "B" would reach the
    // copy as well.
    original->texts.first().arg(I18nString("B"));
    original->name = QStringLiteral("changed");
    QCOMPARE(copy.text(QStringLiteral("|")), QStringLiteral("Parameters A|fixed"));
    // The second comparison shows that the copy does not lean on data owned by the original.
    original.reset();
    QCOMPARE(copy.text(QStringLiteral("|")), QStringLiteral("Parameters A|fixed"));
    QCOMPARE(copy.name, QStringLiteral("n"));
}

void TestTlt::textJoinsInOrder_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    // The separator stands between the texts only, not before the first or after the last.
    QTest::newRow("space") << " " << "OK fixed CPAP (en)";
    QTest::newRow("none") << "" << "OKfixedCPAP (en)";
    QTest::newRow("longer") << " / " << "OK / fixed / CPAP (en)";
}

void TestTlt::textJoinsInOrder()
{
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    TLT::Test t("strings/dialog/ok", QSize(10, 10), 16, QString(), 0);
    t.texts << I18nString("fixed") << I18nString(BasicsPath("strings/vModes/CPAP"));
    QCOMPARE(t.text(separator), expected);

    TLT::Test none("strings/dialog/ok", QSize(10, 10), 16, QString(), 0);
    // A record without texts joins to an empty string, whatever the separator.
    none.texts.clear();
    QCOMPARE(none.text(separator), QString());
}

void TestTlt::keysListKeysAndQuotedFixedTexts()
{
    TLT::Test t("strings/dialog/ok", QSize(10, 10), 16, QString(), 0);
    t.texts << I18nString("line one\nline two");
    // Keys appear bare and fixed texts in quotes, with the line break written as backslash and n,
    // so that each record stays on one line of a report.
    QCOMPARE(t.keys(QStringLiteral(", ")), QStringLiteral("strings/dialog/ok, \"line one\\nline two\""));
}

void TestTlt::languageSwitchBetweenCalls()
{
    // The record stores the key and looks its text up at each call. That lets one set of records
    // be measured in every language without being rebuilt.
    const TLT::Test t("strings/dialog/ok", QSize(400, 40), 16, QString(), 0);
    const QString english = t.text(QStringLiteral(" "));
    const QSize englishSize = t.measure(baseFont());
    QCOMPARE(english, QStringLiteral("OK"));
    QVERIFY(io->basics().setActiveLanguage(QStringLiteral("de-DE")));
    QCOMPARE(t.text(QStringLiteral(" ")), QStringLiteral("Okay"));
    QVERIFY(t.measure(baseFont()).width() > englishSize.width());
}

void TestTlt::untranslatedTextAndIsTranslated()
{
    TLT::Test t("strings/dialog/ok", QSize(10, 10), 16, QString(), 0);
    t.texts << I18nString("fixed");
    // Takes the tree's own "Ok", not the "OK" of the active en-US.
    QCOMPARE(t.untranslatedText(QStringLiteral("|")), QStringLiteral("Ok|fixed"));
    QVERIFY(t.isTranslated());

    // One key without a translation is enough to make the whole record untranslated, while fixed
    // texts do not count against it.
    t.texts << I18nString(BasicsPath("strings/dialog/plain"));
    QVERIFY(!t.isTranslated());
    QCOMPARE(t.untranslatedText(QStringLiteral("|")), QStringLiteral("Ok|fixed|Nur Basis"));

    const TLT::Test fixedOnly(I18nString("only fixed"), QSize(10, 10), 16, QString(), 0);
    QVERIFY(fixedOnly.isTranslated());
}

void TestTlt::measureEmptyIsZero()
{
    // An empty text measures nothing and so fits any field.
    const TLT::Test empty(I18nString(""), QSize(0, 0), 16, QString(), Qt::TextWordWrap);
    QCOMPARE(empty.text(QStringLiteral(" ")), QString());
    QCOMPARE(empty.measure(baseFont()), QSize(0, 0));
}

void TestTlt::measureWrapsOrOverflows()
{
    const I18nString longText("one two three four five six seven eight nine ten eleven twelve");
    // Far too narrow for twelve words at 16 pixels. With word wrap the excess shows in the height,
    // without it in the width.
    const QSize field(120, 20);
    const TLT::Test wrapped(longText, field, 16, QString(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap);
    const QSize w = wrapped.measure(baseFont());
    QVERIFY(w.width() <= field.width());
    QVERIFY(w.height() > field.height());

    const TLT::Test oneLine(longText, field, 16, QString(), Qt::AlignLeft | Qt::AlignVCenter);
    const QSize o = oneLine.measure(baseFont());
    QVERIFY(o.width() > field.width());
}

void TestTlt::measureUsesPixelSizeAndJoinsWithSpaces()
{
    TLT::Test t(I18nString("OK"), QSize(400, 100), 30, QString(), 0);
    t.texts << I18nString("now");
    QFont small = baseFont();
    // Deliberately another size than the record's 30: the plain measurement has to replace it, so
    // the result must match metrics taken at 30 pixels.
    small.setPixelSize(8);
    const QSize measured = t.measure(small);
    QFont big = baseFont();
    big.setPixelSize(30);
    const QFontMetrics metrics(big);
    // The two texts are measured as one line, "OK now", joined by a space.
    QCOMPARE(measured.width(), metrics.boundingRect(QRect(0, 0, 400, 100), 0, QStringLiteral("OK now")).width());
    QCOMPARE(measured.height(), metrics.height());
}

void TestTlt::measureFunctionGetsFontUnchanged()
{
    QFont seen;
    // With a measuring function the record's pixel size 40 is not applied: the function gets the
    // caller's font at 11 pixels, and its result comes back as it is. A function that needs the
    // record's size has to set it itself.
    const TLT::Test t(I18nString("x"), QSize(10, 10), 40, QString(), 0,
                      [&seen](const TLT::Test&, QFont f) {
                          seen = f;
                          return QSize(7, 9);
                      });
    QFont given = baseFont();
    given.setPixelSize(11);
    QCOMPARE(t.measure(given), QSize(7, 9));
    QCOMPARE(seen.pixelSize(), 11);
}

void TestTlt::richTextLaysOutInField()
{
    const TLT::Test t(I18nString("<b>Check</b> the breathing circuit and the test lung before you go on"),
                      QSize(150, 60), 40, QString(), 0, TLT::measureRichText);
    QFont small = baseFont();
    small.setPixelSize(10);
    QFont large = baseFont();
    large.setPixelSize(20);
    const QSize s = t.measure(small);
    const QSize l = t.measure(large);
    // Wrapped to the field's width; the pixel size of the record plays no part.
    QCOMPARE(s.width(), 150);
    // The width reported is that of the field, for either font size; only the height can show that
    // rich text does not fit.
    QCOMPARE(l.width(), 150);
    QVERIFY(l.height() >= s.height());
    QCOMPARE(TLT::measureRichText(t, small), s);
    QVERIFY(s.height() > 0);
}

void TestTlt::drawnHeightCountsOnlyWhatPokesOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    // For example, -2 makes the field two pixels lower than one line of the 30-pixel font, and 0
    // makes it exactly as high.
    QTest::addColumn<int>("height"); // field height, relative to the font's line height
    QTest::addColumn<bool>("inside");

    const int centred = Qt::AlignCenter;
    const int top = Qt::AlignLeft | Qt::AlignTop;
    // Capitals centred in a box a pixel lower than the line: the leading
    // pokes out, the glyphs do not.
    QTest::newRow("line box 1 px over") << "IPPV" << centred << -1 << true;
    QTest::newRow("line box 2 px over") << "CPAP + PS" << centred << -2 << true;
    QTest::newRow("exact line") << "Manual" << centred << 0 << true;
    // A quarter of a line leaves no room for capitals.
    QTest::newRow("quarter of a line") << "IPPV" << centred << -28 << false;
    // At the top of a box that ends just below the baseline, descenders
    // hang out.
    QTest::newRow("descenders below") << "gypsy" << top << -6 << false;
}

void TestTlt::drawnHeightCountsOnlyWhatPokesOut()
{
    QFETCH(QString, text);
    QFETCH(int, flags);
    QFETCH(int, height);
    QFETCH(bool, inside);
    QFont font = baseFont();
    font.setPixelSize(30);
    const QFontMetrics metrics(font);
    const QSize field(300, metrics.height() + height);
    const TLT::Test t{I18nString(text), field, 30, QString(), flags, TLT::measureDrawnHeight};
    const QSize drawn = t.measure(baseFont());
    // The same record without its function falls back to the plain measurement. The drawn height
    // may differ from that, the width may not.
    TLT::Test plain(t);
    plain.measureFunction = TLT::Test::MeasureFunction();
    QCOMPARE(drawn.width(), plain.measure(baseFont()).width());
    if (inside) {
        // If nothing is drawn outside, the field's own height is reported, even where the line box
        // is a pixel or two higher.
        QCOMPARE(drawn.height(), field.height());
    } else {
        QVERIFY(drawn.height() > field.height());
        // Never more than the line box plus the rows it is off the field.
        QVERIFY(drawn.height() <= 2 * metrics.height());
    }
}

void TestTlt::measuredInAnotherLanguage()
{
    QVERIFY(io->basics().setActiveLanguage(QStringLiteral("de-DE")));
    // Field and pixel size are the same for every call, so two results differ only by text and
    // function. An empty function means the plain measurement in the active language.
    const auto measured = [this](const I18nString& text, const TLT::Test::MeasureFunction& f) {
        return TLT::Test(text, QSize(400, 40), 30, QString(), 0, f).measure(baseFont());
    };
    // "Okay" is active, "OK" is what an English screen shows.
    const QSize english = measured(I18nString(BasicsPath("strings/dialog/ok")), TLT::measureIn(QStringLiteral("en-US")));
    QCOMPARE(english, measured(I18nString("OK"), {}));
    // Shows that the comparison above can tell the two apart: had the active German "Okay" been
    // measured, the width would be larger.
    QVERIFY(english.width() < measured(I18nString("Okay"), {}).width());

    // The argument goes into the other language's text; German is
    // "Parameter %1", English "Parameters %1".
    I18nString withArgument(BasicsPath("menus/confirmPresets"));
    withArgument.arg(I18nString("IPPV"));
    QCOMPARE(measured(withArgument, TLT::measureIn(QStringLiteral("en-US"))),
             measured(I18nString("Parameters IPPV"), {}));
    // A text without translation there falls back to the tree's own text.
    QCOMPARE(measured(I18nString(BasicsPath("strings/dialog/plain")), TLT::measureIn(QStringLiteral("en-US"))),
             measured(I18nString("Nur Basis"), {}));
    // The active language stays.
    QCOMPARE(io->basics().getActiveLanguage(), QStringLiteral("de-DE"));
}

// Fonts and their metrics need the application object that this macro creates before the tests
// start.
QTEST_MAIN(TestTlt)
#include "tst_tlt.moc"
