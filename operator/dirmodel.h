#pragma once

#include <QString>

#include "widgets/tablemodel.h"

// The rows of a file list: one entry name per row, shown untranslated across
// the whole width in the look of the device's menus. The owner decides which
// names are listed, and in which order: clear(), then addEntry() per name.
class DirModel : public TableModel
{
public:
    explicit DirModel(QObject* parent);
    ~DirModel() override;

    // Removes all rows.
    void clear();
    // Appends one row showing `name` as it is.
    void addEntry(const QString& name);
};
