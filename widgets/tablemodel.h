#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <functional>
#include <vector>

#include "basics/i18nstring.h"

// One line of an information table: a label and, for a value row, the
// function that formats the current value. A row without value function is
// a header row.
struct TableRow
{
    I18nString label;
    std::function<QString()> value;
};

// Base of the two-column information tables (battery, device data, live
// sensor values, directory listings). Subclasses append their rows and set
// labelShare in their constructor; the look of each row is item data, so
// the view needs no knowledge of the page.
class TableModel : public QAbstractTableModel
{
public:
    enum Roles {
        HeaderRole = Qt::UserRole,           // bool: header row
        LabelShareRole = Qt::UserRole + 1,   // float: share of the left column
        LabelPathRole = Qt::UserRole + 256,  // QString: the label's path key
    };

    explicit TableModel(QObject* parent);
    ~TableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    bool isHeaderRow(int row) const;

protected:
    void addHeader(const I18nString& label);
    void addRow(const I18nString& label, std::function<QString()> value);
    // The closing row labelled "back" (strings/dialog/back).
    void addBackRow();

    bool backRow = true;
    std::vector<TableRow> rows;
    QPixmap headerPixmap;
    QPixmap rowPixmap;
    QPixmap backPixmap;
    float labelShare = 0.7f;
};
