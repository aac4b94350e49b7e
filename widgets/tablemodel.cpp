/*
 * Answers a table view's role queries from a list of label/value rows, so text, colours and row
 * pictures all come out of data(). Rows are appended first and then read by index; whether a row
 * has a value function decides its header look. The closing row is told apart only by being last
 * while backRow is set.
 */
#include "widgets/tablemodel.h"

#include <QBrush>

#include "basics/paths.h"
#include "widgets/resource.h"

TableModel::TableModel(QObject* parent) : QAbstractTableModel(parent)
{
    const Resource* r = Resource::instance();
    headerPixmap = r->menuTitleImage.getPix();
    rowPixmap = r->menuButtonImage.getPix();
    backPixmap = r->operatorMenuButtonBackFocusImage.getPix();
}

TableModel::~TableModel() = default;

int TableModel::rowCount(const QModelIndex&) const
{
    return int(rows.size());
}

int TableModel::columnCount(const QModelIndex&) const
{
    return 2;
}

bool TableModel::isHeaderRow(int row) const
{
    return row >= 0 && row < rowCount() && !rows[size_t(row)].value;
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    // Answered before the index check because the view asks for it with index(0, 0), which is
    // invalid while the table has no rows.
    if (role == LabelShareRole)
        return labelShare;
    // Views only ask for cells that exist; anything else gets nothing rather
    // than a read past the rows.
    const int r = index.row();
    const int c = index.column();
    if (r < 0 || r >= rowCount())
        return QVariant();
    const TableRow& row = rows[size_t(r)];
    const bool header = !row.value;
    const bool last = r == rowCount() - 1;

    switch (role) {
    case Qt::DisplayRole:
        if (c == 0) {
            row.label.update();
            return row.label.toQString();
        }
        // The function runs on every request and nothing is cached, so whatever it captures must
        // outlive the model. The two spaces keep right-aligned text off the cell's edge.
        if (c == 1 && !header)
            return row.value() + QStringLiteral("  ");
        return QString();
    case Qt::FontRole:
        return Resource::getFont(Resource::instance()->tableFontSize);
    case Qt::TextAlignmentRole:
        if (c == 1)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return header ? int(Qt::AlignHCenter | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (last && backRow)
            return QBrush(backPixmap);
        return QBrush(header ? headerPixmap : rowPixmap);
    case Qt::ForegroundRole:
        // The closing row counts as a header too, but keeps the normal text colour.
        if (c == 0 && header && !last)
            return QColor(Qt::white);
        return Resource::instance()->textColor;
    case HeaderRole:
        return header;
    case LabelPathRole:
        return row.label.getKey().toQString();
    default:
        return QVariant();
    }
}

void TableModel::addHeader(const I18nString& label)
{
    rows.push_back(TableRow{label, {}});
}

void TableModel::addRow(const I18nString& label, std::function<QString()> value)
{
    // An empty function would turn this into a header row.
    rows.push_back(TableRow{label, std::move(value)});
}

void TableModel::addBackRow()
{
    // Must be the last row added, since data() gives the back picture to the last row only.
    addHeader(I18nString(PATH::strings_dialog_back));
}
