// The text-length tester over the real screens, and its window: verdicts,
// colours, filters, search, copy and a run over every language.

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScreen>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "basics/basics.h"
#include "basics/paths.h"
#include "screenshot.h"
#include "shellfixture.h"
#include "simulator/contextmenu.h"
#include "simulator/textlengthtester.h"
#include "simulator/textlengthwindow.h"
#include "simulator/toolwindows.h"
#include "testiomanager.h"
#include "treefile.h"

namespace {

// A record that measures as `measured`, whatever the font.
TLT::Test fixed(const I18nString& text, QSize field, QSize measured, const QString& name)
{
    // The lambda keeps its own copy of `measured` and ignores both the record and the font, so a
    // verdict depends just on the two sizes passed here. The pixel size 20 and the flags only show
    // up in the printed output.
    return TLT::Test(text, field, 20, name, 0x1081, [measured](const TLT::Test&, QFont) { return measured; });
}

// Reads through global::io, so a simulator must be alive when this is called.
QString activeLanguage()
{
    return global::io->basics().getActiveLanguage();
}

// Looked up afresh through the global manager at each call. The pointer must not be kept beyond
// the manager it came from, since some tests delete theirs halfway.
Setting* languageSetting()
{
    return global::settingManager->getSetting(PATH::settings_language);
}

// The device's tree with English as its only language; the file's path, or
// empty when it cannot be made.
QString oneLanguageTree(const QTemporaryDir& dir)
{
    QFile source(QStringLiteral(RESOURCE_DIR "/basics.xml"));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QString xml = QString::fromUtf8(source.readAll());
    // The lazy `.*?` ends at the first closing tag, so nested values go but the settings that
    // follow stay. The dot has to match line breaks because the element may span several lines.
    static const QRegularExpression languages(
        QStringLiteral("<setting lid=\"language\"[^>]*>.*?</setting>"),
        QRegularExpression::DotMatchesEverythingOption);
    const QString english = QStringLiteral(
        "<setting lid=\"language\" val=\"1\" pers=\"\"><value lid=\"enUS\" val=\"1\"><txt>English</txt></value></setting>");
    // Without this check a pattern that no longer matches would leave the tree as it was, and the
    // caller would unknowingly run over every language.
    if (!xml.contains(languages))
        return QString();
    xml.replace(languages, english);
    const QString file = dir.filePath(QStringLiteral("english.bxml"));
    // A failed write is reported like a failed read, by an empty path. The file lies inside `dir`,
    // so the caller has to keep that directory for as long as the tree is in use.
    return writeTreeFile(xml, file) ? file : QString();
}

} // namespace

// QtTest calls init() and cleanup() around each test slot, so every test starts with a fresh
// simulator and settings manager. A test that needs another store, or none, deletes the two itself
// and sets the pointers to null.
class TestTextLength : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The simulator is made before the settings manager and deleted after it. Tests that
        // replace the pair keep the same order.
        sim = new RecordingSim;
        settings = new SettingManager(false);
    }
    // Also runs after a failed test. Null pointers mean that the test has already taken the pair
    // down: the deletes then do nothing and the check for fatal calls is skipped.
    void cleanup()
    {
        delete settings;
        settings = nullptr;
        if (sim)
            QCOMPARE(sim->fatalCalls, 0);
        delete sim;
        sim = nullptr;
    }

    void testerSortsThePaths();
    void report();
    void verdicts();
    void filtersSearchAndCopy();
    void runOverEveryLanguage();
    void startedFromTheContextMenu();
    void nothingWhileSwitchedOff();

private:
    // Three records (pass, fail, hv) and one uncovered text in one column.
    void fillModel(BRTltTableModel& model);

    RecordingSim* sim = nullptr;
    SettingManager* settings = nullptr;
};

void TestTextLength::testerSortsThePaths()
{
    // Takes the first language of the map, which has to be one other than en-US. If en-US were
    // already active, a tester that switched to it and never switched back would go unnoticed.
    languageSetting()->set(languageSetting()->getValueDomain().getMap().begin()->first);
    const QString before = activeLanguage();
    QVERIFY(before != QLatin1String("en-US")); // the service menu's language must be undone
    // Construction does all the work: it collects the records and sorts the translatable paths
    // into covered and uncovered ones, and the active language must be the same afterwards.
    const TLT::TextLengthTester tester;
    QCOMPARE(activeLanguage(), before);

    // A lower bound, so that the loops below cannot pass merely because there was nothing to loop
    // over.
    QVERIFY(tester.tests.size() > 50);
    QCOMPARE(tester.translatables, global::io->basics().getAllTranslatables());
    QVERIFY(!tester.coveredPaths.isEmpty());
    // Not an equality: a translatable path without any text belongs to neither list, as the last
    // loop over the translatables checks.
    QCOMPARE(tester.coveredPaths.size() + tester.uncoveredPaths.size() <= tester.translatables.size(), true);
    for (const BasicsPath& path : tester.coveredPaths) {
        // A path used by several records is still listed once.
        QCOMPARE(tester.coveredPaths.count(path), 1);
        const TLT::Test found = tester.findTest(path);
        // Splitting at the separator compares whole keys, where a plain substring search would
        // also accept a longer path that merely contains this one. Line breaks inside fixed texts
        // come out escaped, so they add no false entries.
        QVERIFY(found.keys(QStringLiteral("\n")).split('\n').contains(path.toQString()));
    }
    for (const BasicsPath& path : tester.uncoveredPaths) {
        QVERIFY(tester.findTest(path).texts.isEmpty());
        QVERIFY(!I18nString(path).toQString().isEmpty());
    }
    // Translatable paths that are neither have no text.
    for (const BasicsPath& path : tester.translatables)
        if (!tester.coveredPaths.contains(path) && !tester.uncoveredPaths.contains(path))
            QVERIFY2(I18nString(path).toQString().isEmpty(), path.c_str());

    // An unknown path gives a default record and no error, so callers recognise a miss by its
    // empty text list.
    const TLT::Test none = tester.findTest(BasicsPath("strings/no/such/text"));
    QCOMPARE(none.size, QSize(-1, -1));
    QVERIFY(none.texts.isEmpty());
    QCOMPARE(none.pixelSize, 0);
    QVERIFY(!none.measureFunction);
}

void TestTextLength::report()
{
    // The constructor fills the lists from the real screens; they are replaced below by a few
    // records whose output can be counted exactly.
    TLT::TextLengthTester tester;
    // The first of two records with the same key is found.
    tester.tests = {fixed(I18nString(BasicsPath("strings/a")), {10, 10}, {10, 10}, "exact"),
                    fixed(I18nString(BasicsPath("strings/a")), {10, 10}, {11, 10}, "wide"),
                    fixed(I18nString(QStringLiteral("fixed")), {10, 10}, {5, 12}, "high")};
    QCOMPARE(tester.findTest(BasicsPath("strings/a")).name, QStringLiteral("exact"));
    tester.coveredPaths = {BasicsPath("strings/a")};
    tester.uncoveredPaths = {BasicsPath("strings/b")};
    // Drops whatever was logged while the tester was built, so that only the lines of debug() are
    // counted.
    sim->lines.clear();
    tester.debug();
    QStringList messages;
    for (const QByteArray& line : sim->lines)
        messages << QString::fromUtf8(line);
    const QString all = messages.join('\n');
    // Every record in the first part, only those that overflow in the second.
    QCOMPARE(all.count("\"Tests:\""), 2);
    // Both records for strings/a appear once each in the first part. The second part prints its
    // lines in another form, with the measured size first, and so adds nothing to this count.
    QCOMPARE(all.count("\"( 10, 10) 20 strings/a\""), 2);
    QVERIFY(all.contains("\"( 10, 10) 20 \"fixed\"\""));
    const QString second = all.mid(all.lastIndexOf("\"Tests:\""));
    // Overflow in one direction is enough: 11 x 10 is too wide for 10 x 10, and 5 x 12 is too high
    // although its width fits.
    QVERIFY(second.contains("\"( 11,10) > ( 10,10) "));
    QVERIFY(second.contains("\"(  5,12) > ( 10,10) "));
    // The record measuring exactly 10 x 10 is missing here, so a text that just fills its field
    // does not overflow.
    QCOMPARE(second.count(" > "), 2);
    // The opening quote directly before the path tells the list entry from the record lines, where
    // the quote stands before the size.
    QVERIFY(all.indexOf("\"Covered paths:\"") < all.indexOf("\"strings/a\""));
    QVERIFY(all.indexOf("\"Uncovered paths:\"") < all.indexOf("\"strings/b\""));
}

void TestTextLength::fillModel(BRTltTableModel& model)
{
    // One record per verdict: 100 x 20 in a field of the same size passes, 101 x 30 is too large
    // both ways and counts as a width failure, and 90 x 21 breaks the height alone.
    const TLT::Tests records = {
        fixed(I18nString(QStringLiteral("Exact")), {100, 20}, {100, 20}, "exact fit"),
        fixed(I18nString(QStringLiteral("Too wide")), {100, 20}, {101, 30}, "wide"),
        fixed(I18nString(QStringLiteral("Too high")), {100, 20}, {90, 21}, "high"),
    };
    // An uncovered path gets a row after the records; with three records it becomes row 3.
    const Basics::BasicsPathList uncovered = {PATH::settings_language};
    model.addColumn(QStringLiteral("xx-XX 'X'"), records, uncovered);
}

void TestTextLength::verdicts()
{
    BRTltTableModel model;
    fillModel(model);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("xx-XX 'X'"));
    // The row header shows the record's keys, which for a fixed text is the text in quotes. The
    // row of an uncovered path shows its text without quotes, as checked further down.
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("\"Exact\""));
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole), QVariant());

    // In the row order of fillModel(), because the loop below uses the row number as index.
    const struct
    {
        const char* verdict;
        Qt::GlobalColor background;
        Qt::GlobalColor foreground;
    } expected[] = {{"pass", Qt::darkGreen, Qt::white},
                    {"fail", Qt::red, Qt::white},
                    {"hv", Qt::magenta, Qt::white},
                    {"ut", Qt::yellow, Qt::black}};
    for (int row = 0; row < 4; ++row) {
        const QModelIndex index = model.index(row, 0);
        QCOMPARE(index.data(BRTltTableModel::VerdictRole).toString(), QString(expected[row].verdict));
        // Asks by the bare role number too, so changing the value of VerdictRole makes this fail.
        QCOMPARE(index.data(257).toString(), QString(expected[row].verdict));
        QCOMPARE(index.data(Qt::BackgroundRole).value<QBrush>(), QBrush(expected[row].background));
        QCOMPARE(index.data(Qt::ForegroundRole).value<QBrush>(), QBrush(expected[row].foreground));
        QCOMPARE(index.data(Qt::EditRole), QVariant());
    }
    QCOMPARE(model.index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("field: 100x20\ntext: 101x30\nwide"));
    QCOMPARE(model.index(3, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("untested"));
    QCOMPARE(model.index(3, 0).data().toString(), I18nString(PATH::settings_language).toQString());
    QCOMPARE(model.headerData(3, Qt::Vertical).toString(), I18nString(PATH::settings_language).toQString());

    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
}

void TestTextLength::filtersSearchAndCopy()
{
    TextLengthTestDialogController window;
    fillModel(window.resultModel());
    QTableView& table = window.tableView();
    // Reads the model of the view, which holds just the rows that the filters let through;
    // window.resultModel() keeps all of them.
    auto shownTexts = [&table] {
        QStringList texts;
        for (int row = 0; row < table.model()->rowCount(); ++row)
            texts << table.model()->index(row, 0).data().toString();
        return texts;
    };
    const QString uncovered = I18nString(PATH::settings_language).toQString();
    QCOMPARE(shownTexts(), (QStringList{"Exact", "Too wide", "Too high", uncovered}));

    const QList<QAction*> entries = window.tableMenu().actions();
    QCOMPARE(entries.size(), 5);
    QCOMPARE(entries.at(0)->text(), QStringLiteral("Show untested"));
    QCOMPARE(entries.at(3)->text(), QStringLiteral("Find"));
    // All three switches start checked. With all of them off only "Too wide" is left, since rows
    // that fail by width have no switch to hide them.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(entries.at(i)->isChecked());
        entries.at(i)->setChecked(false);
    }
    QCOMPARE(shownTexts(), QStringList{"Too wide"});
    entries.at(2)->setChecked(true); // height violations
    QCOMPARE(shownTexts(), (QStringList{"Too wide", "Too high"}));
    entries.at(0)->setChecked(true);
    entries.at(1)->setChecked(true);

    entries.at(3)->trigger();
    QVERIFY(window.searchWindow()->isVisible());
    // The search ignores case and finds a part of the text: "too" matches "Too wide" and "Too
    // high".
    window.searchWindow()->setText(QStringLiteral("too"));
    QCOMPARE(shownTexts(), (QStringList{"Too wide", "Too high"}));
    // The question mark stands for one character, so "h?gh" finds the "high" in "Too high".
    window.searchWindow()->setText(QStringLiteral("h?gh"));
    QCOMPARE(shownTexts(), QStringList{"Too high"});
    window.searchWindow()->clear();
    QCOMPARE(shownTexts().size(), 4);

    // A known content first, so that a copy without a current cell would show as a change.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    entries.at(4)->trigger(); // no current cell: nothing copied
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    // The index must come from the view's own model. With all filters open and the search cleared,
    // its row 1 is "Too wide".
    table.setCurrentIndex(table.model()->index(1, 0));
    entries.at(4)->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Too wide"));
}

// The one full run of the suite: the window's columns and rows, its
// pictures, and every record fitting its field in every language.
void TestTextLength::runOverEveryLanguage()
{
    TextLengthTestDialogController window;
    Setting* language = languageSetting();
    // The run steps through all languages. The setting and the language active in the store are
    // remembered separately, because both have to be back afterwards.
    const int before = language->get();
    const QString activeBefore = activeLanguage();
    const auto& values = language->getValueDomain().getMap();

    // On a 1600 x 1000 screen, larger than the test platform's, so that
    // nothing cuts the window: 1340 x 960 at (100, 120), moved up until its
    // frame (2 pixels on the test platform) ends at the screen's foot: the
    // frame from y 36, the window from y 38.
    ToolWindows::setScreenArea(QRect(0, 0, 1600, 1000));
    // A failing check returns from the function at once; the guard gives the real screen back to
    // the later tests in that case too.
    const auto realScreen = qScopeGuard([] { ToolWindows::setScreenArea(QRect()); });
    // Returns only when every language is done, so the results can be read straight away.
    window.runTests();
    const TLT::TextLengthTester* tester = window.textLengthTester();
    QVERIFY(tester);
    QCOMPARE(language->get(), before);
    QCOMPARE(activeLanguage(), activeBefore);
    QVERIFY(window.isVisible());
    QCOMPARE(window.geometry(), QRect(100, 38, 1340, 960));
    QCOMPARE(window.frameGeometry(), QRect(98, 36, 1344, 964));

    BRTltTableModel& model = window.resultModel();
    QCOMPARE(model.columnCount(), int(values.size()));
    int column = 0;
    for (const auto& v : values) {
        // The value's path name is a code such as enUS; a hyphen inserted at position 2 makes it
        // en-US, with which the column title begins. Columns follow the order of the map.
        const QString code = v.second.path.name().toQString().insert(2, '-');
        QVERIFY2(model.headerData(column, Qt::Horizontal).toString().startsWith(code + " '"), qPrintable(code));
        QCOMPARE(window.tableView().columnWidth(column), 320);
        ++column;
    }
    // Rows below this number are records in the tester's order, and the uncovered texts follow.
    // The loops below rely on that split.
    const int records = int(tester->tests.size());
    QCOMPARE(model.rowCount(), records + tester->uncoveredPaths.size());
    for (int row = records; row < model.rowCount(); ++row)
        for (int c = 0; c < model.columnCount(); ++c)
            QCOMPARE(model.index(row, c).data(BRTltTableModel::VerdictRole).toString(), QStringLiteral("ut"));

    // The first cell as the picture shows it: the verdict's colour.
    QTableView& table = window.tableView();
    const QImage shot = window.grab().toImage();
    QVERIFY(!saveScreenshot(shot, QStringLiteral("textlengthtest")).isEmpty());
    // visualRect() counts from the viewport, while the picture starts at the window's corner, so
    // the rectangle is shifted by the viewport's position.
    const QRect cell = table.visualRect(table.model()->index(0, 0))
                           .translated(table.viewport()->mapTo(&window, QPoint(0, 0)));
    const QColor first = model.index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color();
    QVERIFY2(Shot::mostly(shot, cell.adjusted(2, 2, -2, -2), first, 0.3),
             qPrintable(Shot::describe(cell) + QStringLiteral(" is not mostly ") + first.name()));
    // Only the rows with a text that is too wide somewhere: none.
    for (int i = 0; i < 3; ++i)
        window.tableMenu().actions().at(i)->setChecked(false);
    // Covers widths alone, as rows that break only the height are hidden now. The loop below
    // catches those, because it accepts no verdict but "pass".
    QCOMPARE(table.model()->rowCount(), 0);
    const QImage failing = window.grab().toImage();
    QVERIFY(!saveScreenshot(failing, QStringLiteral("textlengthtest-fail")).isEmpty());
    QCOMPARE(Shot::count(failing, QRect(QPoint(0, 0), failing.size()), Qt::red, 8), 0);

    // Every record fits its field in every language.
    QVERIFY(model.columnCount() > 1);
    // Collected instead of stopping at the first one, so that a single long run names every text
    // that does not fit.
    QStringList overflows;
    for (int c = 0; c < model.columnCount(); ++c) {
        for (int row = 0; row < records; ++row) {
            const QModelIndex cell = model.index(row, c);
            if (cell.data(BRTltTableModel::VerdictRole).toString() == QLatin1String("pass"))
                continue;
            const QString keys = model.headerData(row, Qt::Vertical).toString();
            overflows << QStringLiteral("%1 | %2 | %3 | %4")
                             .arg(model.headerData(c, Qt::Horizontal).toString(), keys,
                                  cell.data().toString().replace('\n', QLatin1String("\\n")),
                                  cell.data(Qt::ToolTipRole).toString().replace('\n', ' '));
        }
    }
    // Printed before the check, which leaves the function when it fails.
    for (const QString& overflow : overflows)
        qWarning("%s", qUtf8Printable(overflow));
    QVERIFY2(overflows.isEmpty(), qPrintable(QString::number(overflows.size()) + " cells do not fit"));
}

// The entry opens the window with the run done; a second run reuses the
// tester. On a store with one language: the run over all of them is the
// test above.
void TestTextLength::startedFromTheContextMenu()
{
    // The pair from init() has to go before another store takes its place, settings first. The
    // objects below are declared so that they are destroyed in a workable order: the manager
    // before the store, the store before the directory with its file.
    delete settings;
    settings = nullptr;
    delete sim;
    sim = nullptr;
    QTemporaryDir dir;
    const QString tree = oneLanguageTree(dir);
    QVERIFY(!tree.isEmpty());
    TestIoManager io(tree);
    io.echo = false;
    SettingManager oneLanguage(false);
    // Makes sure that the reduced tree is really in use; otherwise the column counts below would
    // mean nothing.
    QCOMPARE(languageSetting()->getValueDomain().getMap().size(), size_t(1));

    QWidget skin;
    PopupMenuController menu(&skin, true);
    QAction* entry = nullptr;
    // Found by its text, so the entry may move within the menu.
    for (QAction* a : menu.contextMenu().actions())
        if (a->text() == QLatin1String("run translationtest"))
            entry = a;
    QVERIFY(entry);
    QVERIFY(!menu.textLengthTest().isVisible());
    entry->trigger();
    TextLengthTestDialogController& window = menu.textLengthTest();
    QVERIFY(window.isVisible());
    const TLT::TextLengthTester* tester = window.textLengthTester();
    QVERIFY(tester);
    QVERIFY(tester->tests.size() > 50);
    QCOMPARE(window.resultModel().columnCount(), 1);
    // Both parts come from the tree written above: en-US from the lid enUS, and English from its
    // txt element.
    QCOMPARE(window.resultModel().headerData(0, Qt::Horizontal).toString(), QStringLiteral("en-US 'English'"));
    QCOMPARE(window.resultModel().rowCount(), int(tester->tests.size()) + tester->uncoveredPaths.size());

    entry->trigger();
    // The same pointer shows that the tester was kept, and the single column that the second run
    // replaced the first one's results instead of adding to them.
    QCOMPARE(window.textLengthTester(), tester);
    QCOMPARE(window.resultModel().columnCount(), 1);
    // Checked here because cleanup() finds `sim` null and skips its own check.
    QCOMPARE(io.fatalCalls, 0);
}

// With neither a simulator nor a settings manager, runTests() has to return before it builds a
// tester, shows the window or adds a column.
void TestTextLength::nothingWhileSwitchedOff()
{
    delete settings;
    settings = nullptr;
    delete sim;
    sim = nullptr;
    TextLengthTestDialogController window;
    window.runTests();
    QVERIFY(!window.textLengthTester());
    QVERIFY(!window.isVisible());
    QCOMPARE(window.resultModel().columnCount(), 0);
}

// Creates the application object before the test class, as the windows and the clipboard need it.
// The moc file is included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestTextLength)
#include "tst_textlength.moc"
