/*
 * Runs the text-length test once per language and shows the outcome as a table. For each language
 * runTests() switches the store, collects the records anew and hands them to the model, which
 * measures them at once because the texts follow the active language. The model's cells pass
 * through two proxies in series, the status filter and then the search filter, before they reach
 * the table. The verdict words drive both the cell colours and the status filter, so verdict(),
 * data() and applyFilter() must use the same ones.
 */
#include "simulator/textlengthwindow.h"

#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegExp>

#include "basics/basiciomanager.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "settings/settingmanager.h"
#include "simulator/textlengthtester.h"
#include "simulator/toolwindows.h"
#include "widgets/resource.h"

// ---- BRTltTableModel -------------------------------------------------------

BRTltTableModel::BRTltTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The row titles come from the first column alone, so later columns cannot add rows.
int BRTltTableModel::rowCount(const QModelIndex&) const
{
    return rowTitles.size();
}

int BRTltTableModel::columnCount(const QModelIndex&) const
{
    return columnTitles.size();
}

QVariant BRTltTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // A row title can span several lines, as addColumn() joins a record's keys with line breaks.
    const QStringList& titles = orientation == Qt::Horizontal ? columnTitles : rowTitles;
    return section >= 0 && section < titles.size() ? QVariant(titles.at(section)) : QVariant();
}

// The column must be valid, which data() checks before it calls. Width is judged first: in a field
// of 100x20 a text of 120x30 gives "fail", 90x25 gives "hv" and 100x20 gives "pass".
QString BRTltTableModel::verdict(int row, int column) const
{
    const std::vector<QSize>& sizes = measured[size_t(column)];
    // Only records are measured, so a row past them holds an uncovered text or nothing in this
    // column.
    if (size_t(row) >= sizes.size())
        return QStringLiteral("ut");
    const QSize field = results[size_t(column)][size_t(row)].size;
    const QSize text = sizes[size_t(row)];
    if (text.width() > field.width())
        return QStringLiteral("fail");
    if (text.height() > field.height())
        return QStringLiteral("hv");
    return QStringLiteral("pass");
}

QVariant BRTltTableModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    const int column = index.column();
    // An invalid index has row and column -1, so this check must come before they serve as
    // subscripts.
    if (!index.isValid() || row >= rowTitles.size() || column >= columnTitles.size())
        return QVariant();
    // Asked of this column, since the number of records may differ between languages.
    const bool tested = size_t(row) < results[size_t(column)].size();

    switch (role) {
    case Qt::DisplayRole:
        // A language with fewer records than the first shows nothing below them.
        return cellTexts[size_t(column)].value(row);
    case Qt::ToolTipRole: {
        if (!tested)
            return QStringLiteral("untested");
        const TLT::Test& test = results[size_t(column)][size_t(row)];
        const QSize text = measured[size_t(column)][size_t(row)];
        // The name is filled in last, so a "%1" inside it is not taken for a placeholder.
        return QStringLiteral("field: %1x%2\ntext: %3x%4\n%5")
            .arg(test.size.width())
            .arg(test.size.height())
            .arg(text.width())
            .arg(text.height())
            .arg(test.name);
    }
    case Qt::BackgroundRole: {
        const QString v = verdict(row, column);
        if (v == QLatin1String("fail"))
            return QBrush(Qt::red);
        if (v == QLatin1String("hv"))
            return QBrush(Qt::magenta);
        if (v == QLatin1String("pass"))
            return QBrush(Qt::darkGreen);
        // Only "ut" is left here. ForegroundRole gives these cells black text and the tested ones
        // white.
        return QBrush(Qt::yellow);
    }
    case Qt::ForegroundRole:
        return QBrush(tested ? Qt::white : Qt::black);
    case VerdictRole:
        return verdict(row, column);
    default:
        return QVariant();
    }
}

void BRTltTableModel::clear()
{
    beginResetModel();
    columnTitles.clear();
    results.clear();
    cellTexts.clear();
    measured.clear();
    rowTitles.clear();
    // Lets the next addColumn() set the row titles again.
    firstColumn = true;
    endResetModel();
}

// The column's language must be active during the call. Records fill the rows from the top and the
// uncovered texts follow, so rows line up across languages only while each language yields the
// same records in the same order.
void BRTltTableModel::addColumn(const QString& title, const TLT::Tests& records,
                                const Basics::BasicsPathList& uncoveredPaths)
{
    beginResetModel();
    columnTitles.append(title);
    // These containers grow together, as data() and verdict() index them with the same column
    // number.
    results.emplace_back();
    cellTexts.emplace_back();
    measured.emplace_back();
    // Measured now: this column's language is the active one only during
    // the call.
    const QFont font = Resource::instance()->font;
    for (const TLT::Test& record : records) {
        results.back().push_back(record);
        cellTexts.back().append(record.text(QString()));
        measured.back().push_back(record.measure(font));
    }
    // Nothing goes into `measured` for these rows, which is what makes verdict() return "ut" for
    // them.
    for (const BasicsPath& path : uncoveredPaths)
        cellTexts.back().append(I18nString(path).toQString());

    if (firstColumn) {
        for (const TLT::Test& record : records)
            rowTitles.append(record.keys(QStringLiteral(" +\n")));
        // An uncovered row is titled with its text in the first column's language, a record's row
        // with its keys.
        for (const BasicsPath& path : uncoveredPaths)
            rowTitles.append(I18nString(path).toQString());
        firstColumn = false;
    }
    endResetModel();
}

// ---- TextLengthTestDialogController ---------------------------------------

TextLengthTestDialogController::TextLengthTestDialogController()
    : QMainWindow(nullptr)
    , table(this)
    , contextMenu(this)
    , findAction(QStringLiteral("Find"), nullptr)
    , copyAction(QStringLiteral("Copy"), nullptr)
    , searchBar(new QLineEdit)
{
    setWindowTitle(QStringLiteral("Text Length Test"));
    statusFilter.setSourceModel(&model);
    searchFilter.setSourceModel(&statusFilter);
    // The table sees only the last proxy, so sorting happens there and the model keeps its
    // collection order.
    table.setModel(&searchFilter);

    QHeaderView* header = table.horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder); // collection order until a click
    // A click on a column title sorts by it; a second click reverses.
    ASSERT(connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        // The header has already moved its indicator when this runs, so the order read here is the
        // new one.
        table.sortByColumn(column, table.horizontalHeader()->sortIndicatorOrder());
    }));

    QAction* showUntestedAction = new QAction(QStringLiteral("Show untested"), this);
    QAction* showPassedAction = new QAction(QStringLiteral("Show passed tests"), this);
    QAction* showHeightViolationsAction = new QAction(QStringLiteral("Show height violations"), this);
    for (QAction* a : {showUntestedAction, showPassedAction, showHeightViolationsAction})
        a->setCheckable(true);
    // Ticked before the connections are made, so no slot runs here. All three start switched on,
    // which agrees with a status filter that has no pattern yet and lets every row through.
    showUntestedAction->setChecked(showUntested);
    showPassedAction->setChecked(showAllPassed);
    showHeightViolationsAction->setChecked(showHeightViolations);
    ASSERT(connect(showUntestedAction, SIGNAL(toggled(bool)), this, SLOT(toggleShowUntested(bool))));
    ASSERT(connect(showPassedAction, SIGNAL(toggled(bool)), this, SLOT(toggleShowAllPassed(bool))));
    ASSERT(connect(showHeightViolationsAction, SIGNAL(toggled(bool)), this, SLOT(toggleShowHeightViolations(bool))));
    contextMenu.addAction(showUntestedAction);
    contextMenu.addAction(showPassedAction);
    contextMenu.addAction(showHeightViolationsAction);
    contextMenu.addAction(&findAction);
    contextMenu.addAction(&copyAction);
    table.setContextMenuPolicy(Qt::CustomContextMenu);
    ASSERT(connect(&table, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(openContextMenu(QPoint))));

    findAction.setShortcut(QKeySequence::Find);
    copyAction.setShortcut(QKeySequence::Copy);
    ASSERT(connect(&findAction, SIGNAL(triggered(bool)), this, SLOT(showSearchBar(bool))));
    ASSERT(connect(&copyAction, SIGNAL(triggered(bool)), this, SLOT(copyItemText(bool))));
    // Added to the window as well as to the menu, so that the shortcuts work while the menu is
    // closed.
    addAction(&findAction);
    addAction(&copyAction);

    searchBar->setWindowTitle(QStringLiteral("Search text"));
    searchBar->setGeometry(100, 30, 500, 30);
    ASSERT(connect(searchBar, SIGNAL(textChanged(QString)), this, SLOT(newSearchString(QString))));
}

TextLengthTestDialogController::~TextLengthTestDialogController()
{
    // The search bar was made without a parent, as a window of its own, so no parent deletes it.
    delete searchBar;
}

void TextLengthTestDialogController::runTests()
{
    if (!global::io || !global::io->hasBasics() || !global::settingManager)
        return;
    Setting* language = global::settingManager->getSetting(PATH::settings_language, false);
    if (!language)
        return;
    Basics& store = global::io->basics();
    // Only the first run builds the tester, whose constructor already makes a full collection. Its
    // uncoveredPaths stem from that moment and the language then active, and serve later runs too;
    // the loop below replaces only `tests`.
    if (!tester)
        tester.reset(new TLT::TextLengthTester);

    // Setting and store are remembered separately, because the loop changes both.
    const int remembered = language->get();
    const QString rememberedCode = store.getActiveLanguage();
    model.clear();
    for (const auto& v : language->getValueDomain().getMap()) {
        // The store's code has a hyphen after the second letter: a path name "deDE" becomes
        // "de-DE".
        const QString code = v.second.path.name().toQString().insert(2, QLatin1Char('-'));
        // A language that the store does not accept gets no column, and the setting is not moved
        // to it.
        if (!store.setActiveLanguage(code))
            continue;
        language->set(v.first);
        // Twenty-odd screens per language take a while: the model and the
        // device's timers run between two of them, the user's input waits.
        tester->tests = TLT::TextLengthTester::collectTests(
            [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
        // Resolved after the switch, so the language's name appears in that language.
        const QString title = code + QStringLiteral(" '") + v.second.text.toQString() + QLatin1Char('\'');
        model.addColumn(title, tester->tests, tester->uncoveredPaths);
    }
    language->set(remembered);
    // Also when the setting did not change (and so switched nothing back).
    if (store.getActiveLanguage() != rememberedCode)
        store.setActiveLanguage(rememberedCode);

    // At its place and size, moved or made smaller only as far as the
    // screen needs.
    ToolWindows::place(this, QRect(100, 120, 1340, 960), device);
    statusFilter.setSourceModel(&model);
    searchFilter.setSourceModel(&statusFilter);
    table.setModel(&searchFilter);
    // Neither proxy filters columns, so the model's column count holds for the table too.
    for (int column = 0; column < model.columnCount(); ++column)
        table.setColumnWidth(column, ColumnWidth);
    show();
    ToolWindows::keepOnScreen(this);
}

void TextLengthTestDialogController::setScreenOf(QWidget* deviceWindow)
{
    // Not owned. The QPointer turns null by itself if that window is destroyed before the next
    // run.
    device = deviceWindow;
}

void TextLengthTestDialogController::openContextMenu(QPoint pos)
{
    // The position arrives in the coordinates of the viewport, not of the table. popup() returns
    // at once; the chosen action runs later through its signal.
    contextMenu.popup(table.viewport()->mapToGlobal(pos));
}

void TextLengthTestDialogController::toggleShowUntested(bool show)
{
    // The flag must be stored first, since applyFilter() builds its pattern from the three flags.
    showUntested = show;
    applyFilter();
}

void TextLengthTestDialogController::toggleShowAllPassed(bool show)
{
    showAllPassed = show;
    applyFilter();
}

void TextLengthTestDialogController::toggleShowHeightViolations(bool show)
{
    showHeightViolations = show;
    applyFilter();
}

void TextLengthTestDialogController::showSearchBar(bool)
{
    // Placed only when it was hidden, so a bar that is already open stays where the user moved it.
    if (!searchBar->isVisible())
        ToolWindows::place(searchBar, QRect(100, 30, 500, 30), this);
    searchBar->show();
    ToolWindows::keepOnScreen(searchBar);
    searchBar->activateWindow();
}

void TextLengthTestDialogController::newSearchString(QString searchString)
{
    // Column -1 searches all columns, so a row stays when any language's cell matches; row titles
    // are not searched. Typing "abc" gives "*abc*", an empty string gives "**", which matches
    // everything, and a typed * or ? acts as a wildcard.
    searchFilter.setFilterKeyColumn(-1);
    searchFilter.setFilterCaseSensitivity(Qt::CaseInsensitive);
    searchFilter.setFilterRegExp(QRegExp(QLatin1Char('*') + searchString + QLatin1Char('*'), Qt::CaseInsensitive,
                                         QRegExp::Wildcard));
}

void TextLengthTestDialogController::copyItemText(bool)
{
    const QModelIndex current = table.currentIndex();
    if (!current.isValid())
        return;
    // The index belongs to the search filter, whose data() leads back through both proxies to the
    // model's cell.
    QApplication::clipboard()->setText(current.data(Qt::DisplayRole).toString(), QClipboard::Clipboard);
}

void TextLengthTestDialogController::applyFilter()
{
    QStringList words;
    if (showAllPassed)
        words << QStringLiteral("pass");
    if (showUntested)
        words << QStringLiteral("ut");
    if (showHeightViolations)
        words << QStringLiteral("hv");
    // Failures stay in the pattern whatever the flags say. With passed tests switched off it reads
    // "ut|hv|fail". As all columns are searched, a row that fails in one language stays, together
    // with its passing cells.
    words << QStringLiteral("fail");
    statusFilter.setFilterRole(BRTltTableModel::VerdictRole);
    statusFilter.setFilterKeyColumn(-1);
    statusFilter.setFilterRegExp(QRegExp(words.join(QLatin1Char('|'))));
}

void TextLengthTestDialogController::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The table is a plain child rather than the central widget, so the window does not size it by
    // itself.
    table.resize(size());
}
