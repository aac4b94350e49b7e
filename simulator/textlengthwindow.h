#pragma once

#include <QAbstractTableModel>
#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSize>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QTableView>
#include <memory>
#include <vector>

#include "basics/basics.h"
#include "simulator/tlt.h"

class QLineEdit;

namespace TLT {
class TextLengthTester;
}

// Results of a text-length run: one column per language, one row per
// record followed by one row per uncovered text. Each record is measured
// when its column is added, while that column's language is active.
class BRTltTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The role that carries a cell's verdict: "fail", "hv", "pass" or "ut".
    enum : int { VerdictRole = Qt::UserRole + 1 };

    explicit BRTltTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void clear();
    void addColumn(const QString& title, const TLT::Tests& records, const Basics::BasicsPathList& uncoveredPaths);

private:
    QString verdict(int row, int column) const;

    QStringList columnTitles;
    QStringList rowTitles;
    std::vector<std::vector<TLT::Test>> results;
    std::vector<QStringList> cellTexts;
    // Measured size of each record, per column, in the column's language.
    std::vector<std::vector<QSize>> measured;
    bool firstColumn = true;
};

// The text-length test window: runs the test over every language and shows
// the verdicts, with a status filter, a search bar and copying of a cell.
class TextLengthTestDialogController : public QMainWindow
{
    Q_OBJECT
public:
    enum : int { ColumnWidth = 320 };

    TextLengthTestDialogController();
    ~TextLengthTestDialogController() override;

    // For tests and the context menu.
    BRTltTableModel& resultModel() { return model; }
    QTableView& tableView() { return table; }
    QMenu& tableMenu() { return contextMenu; }
    QLineEdit* searchWindow() const { return searchBar; }
    const TLT::TextLengthTester* textLengthTester() const { return tester.get(); }
    // The window whose screen the table opens on (else the primary one).
    void setScreenOf(QWidget* device);

public slots:
    void runTests();

private slots:
    void openContextMenu(QPoint pos);
    void toggleShowUntested(bool show);
    void toggleShowAllPassed(bool show);
    void toggleShowHeightViolations(bool show);
    void showSearchBar(bool);
    void newSearchString(QString searchString);
    void copyItemText(bool);
    void applyFilter();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BRTltTableModel model;
    QSortFilterProxyModel statusFilter;
    QSortFilterProxyModel searchFilter;
    QTableView table;
    std::unique_ptr<TLT::TextLengthTester> tester;
    QMenu contextMenu;
    bool showUntested = true;
    bool showAllPassed = true;
    bool showHeightViolations = true;
    QAction findAction;
    QAction copyAction;
    QLineEdit* searchBar;
    QPointer<QWidget> device;
};
