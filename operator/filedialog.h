#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include "widgets/dialog.h"
#include "widgets/efwidget.h"
#include "widgets/tabularview.h"

class DirModel;

// A knob-driven list of the file names of one folder with a Cancel button
// under it. Turning moves the highlighted row; a push on a row emits
// fileSelected(name) when that file is on the mounted SD card, a push on
// Cancel emits fileSelected() with a null name.
//
// Owner's order: construct; setFolder() (again whenever the folder may
// have changed); showList() and receiveFocus(2) on the dialog; wait for
// fileSelected.
class FileDialog : public EFWidget
{
    Q_OBJECT
public:
    FileDialog(QWidget* parent, const QRect& geometry);
    ~FileDialog() override;

    // Lists the regular files (no symbolic links) of `path` whose names
    // match one of the wildcard `nameFilters`, in case-insensitive order,
    // and makes the dialog selectable. An empty path leaves the list empty.
    void setFolder(const QString& path, const QStringList& nameFilters);
    // Empty list; the dialog can no longer take the knob focus.
    void clear();
    // Shows the list and gives it the knob focus.
    void showList();

    void encoderEvent(EFWidget::EncoderEvent event) override;

    Dialog& getDialog() { return dialog; }
    TabularView& getView() { return view; }
    DirModel* getModel() const { return model; }
    // First selected row, -1 when none.
    int selectedRow() const;

public slots:
    void clearSelection();
    void userSelect(Dialog::Button button);
    void lock();

signals:
    void fileSelected(QString name);

private:
    int currentRow() const;
    void updateCaptureMode();

    Dialog dialog;
    TabularView view;
    DirModel* model;
};
