/*
 * Shows the files of a folder as a list above a Cancel button and reports the choice through
 * fileSelected(). setFolder() fills the model, encoder turns move the highlighted row, and a push
 * checks the file on the SD card before its name is emitted. Cancel emits an empty name. After
 * each move updateCaptureMode() adapts the widget to the position in the list.
 */
#include "operator/filedialog.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPalette>

#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "operator/cardpath.h"
#include "operator/dirmodel.h"

FileDialog::FileDialog(QWidget* parent, const QRect& geometry)
    : EFWidget(parent),
      dialog(this, I18nString(PATH::strings_dialog_cancel), I18nString(), I18nString()),
      view(this),
      model(new DirModel(view.table()))
{
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(geometry);
    ASSERT(connect(&dialog, SIGNAL(userSelect(Dialog::Button)), this, SLOT(userSelect(Dialog::Button))));
    // When the button row takes the focus, the list loses its highlight, so only one place looks
    // active.
    ASSERT(connect(&dialog, SIGNAL(gotFocus()), this, SLOT(clearSelection())));

    const int dialogHeight = dialog.height();
    view.setGeometry(0, 0, width(), height() - dialogHeight);
    view.raise();
    view.setFocusPolicy(Qt::NoFocus);
    dialog.move(0, height() - dialogHeight);
    dialog.show();

    QTableView* table = view.table();
    table->setTextElideMode(Qt::ElideRight);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setFocusPolicy(Qt::NoFocus);
    QPalette palette = table->palette();
    palette.setColor(QPalette::All, QPalette::Highlight, QColor(255, 176, 0, 128));
    palette.setColor(QPalette::All, QPalette::Base, QColor(234, 234, 234, 255));
    // The amber highlight is light: white text on it cannot be read.
    palette.setColor(QPalette::All, QPalette::HighlightedText, Qt::black);
    table->setPalette(palette);
    view.setModel(model);

    // Ring: Cancel, this list, left, centre, Cancel. Left and centre never
    // take the focus, so both ways out of the list lead to Cancel.
    dialog.button(Dialog::Right)->insertNext(this);
}

FileDialog::~FileDialog() = default;

void FileDialog::setFolder(const QString& path, const QStringList& nameFilters)
{
    view.table()->clearSelection();
    model->clear();
    // With no path the list stays empty and is not made selectable.
    if (path.isEmpty()) {
        view.setModel(model);
        return;
    }
    const QDir dir(path);
    for (const QString& name : dir.entryList(nameFilters, QDir::Files | QDir::NoSymLinks))
        model->addEntry(name);
    // Sizes the new rows from their pictures.
    view.setModel(model);
    setSelectable(true, false);
}

void FileDialog::clear()
{
    setFolder(QString(), QStringList());
    setSelectable(false, true);
}

void FileDialog::showList()
{
    view.showAndFocus();
}

// Gives the topmost selected row, or -1 when nothing is selected. The const_cast is there only to
// reach the table for reading.
int FileDialog::selectedRow() const
{
    const QItemSelectionModel* selection = const_cast<TabularView&>(view).table()->selectionModel();
    if (!selection)
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    if (rows.isEmpty())
        return -1;
    int first = rows.first().row();
    for (const QModelIndex& index : rows)
        first = qMin(first, index.row());
    return first;
}

// No selection counts as row 0, so the result can be used for stepping without a test for -1.
int FileDialog::currentRow() const
{
    return qMax(0, selectedRow());
}

void FileDialog::encoderEvent(EFWidget::EncoderEvent event)
{
    const int count = model->rowCount();
    QTableView* table = view.table();
    switch (event) {
    // At either end of the list the row stays where it is; there is no wrap-around.
    case CounterClockwise:
        if (count > 0 && currentRow() > 0)
            table->selectRow(currentRow() - 1);
        updateCaptureMode();
        break;
    case Clockwise:
        if (count > 0 && currentRow() < count - 1)
            table->selectRow(currentRow() + 1);
        updateCaptureMode();
        break;
    case Push: {
        // A push without exactly one selected row does nothing, which also keeps -1 from
        // selectedRow() out of the lookup below.
        if (table->selectionModel()->selectedRows().size() != 1)
            break;
        const QString name = model->data(model->index(selectedRow(), 0), Qt::DisplayRole).toString();
        const IoManager* io = IoManager::instance();
        // The card may have been removed since the list was filled, so its presence is tested at
        // the push and not taken from the list.
        if (!io || !io->isSdCardMounted() || !CardPath::isPlainName(name))
            break;
        const QString card = io->sdCardPath();
        // The file may have gone too; then nothing is emitted and the list stays open for another
        // choice.
        if (CardPath::isFileInside(card, card + QLatin1Char('/') + name))
            emit fileSelected(name);
        break;
    }
    case FocusIn:
        if (count > 0) {
            // focusDirection 0 enters the list at its last row, other values at the first.
            table->selectRow(focusDirection == 0 ? count - 1 : 0);
            updateCaptureMode();
        }
        break;
    case FocusOut:
        break;
    }
}

// The value works as two bits: 1 when there is a row above, 2 when there is one below. In a list
// of five, row 0 gives 2, row 2 gives 3 and row 4 gives 1; a single row gives 0. An empty list is
// made unselectable instead.
void FileDialog::updateCaptureMode()
{
    const int count = model->rowCount();
    if (count == 0) {
        setSelectable(false, true);
        return;
    }
    const int row = currentRow();
    if (count == 1)
        captureMode = 0;
    else if (row == 0)
        captureMode = 2;
    else if (row == count - 1)
        captureMode = 1;
    else
        captureMode = 3;
}

void FileDialog::clearSelection()
{
    view.table()->clearSelection();
}

// The button is not looked at. Receivers can tell this from a choice because a push never emits an
// empty name: isPlainName() refuses it.
void FileDialog::userSelect(Dialog::Button)
{
    emit fileSelected(QString());
}

// Unlike clear(), this keeps the rows on display.
void FileDialog::lock()
{
    setSelectable(false, true);
}
