#include "operator/dirmodel.h"

DirModel::DirModel(QObject* parent) : TableModel(parent)
{
    // TableModel already holds the menu-title, menu-button and back-row
    // pictures; a file list has no back row and no value column.
    backRow = false;
    labelShare = 1.0f;
}

DirModel::~DirModel() = default;

void DirModel::clear()
{
    // A reset tells attached views that the row count changed; there is no
    // data left to announce.
    beginResetModel();
    rows.clear();
    endResetModel();
}

void DirModel::addEntry(const QString& name)
{
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    // A fixed text: a name that looks like a text key stays as it is.
    addRow(I18nString(name), [] { return QString(); });
    endInsertRows();
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {});
}
