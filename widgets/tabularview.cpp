/*
 * Shows a table model in a frameless table that is scrolled by encoder steps instead of a cell
 * cursor. setModel() takes row heights and header spans from the model's item data, and
 * resizeEvent() splits the width by the model's label share. Each scroll or range change ends in
 * onScrolled(), which tells listeners whether rows remain above or below. A push of the encoder
 * emits completed().
 */
#include "widgets/tabularview.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include "basics/log.h"
#include "widgets/brscrollbar.h"
#include "widgets/tablemodel.h"

TabularView::TabularView(QWidget* parent) : EFWidget(parent), mTable(this)
{
    mTable.setFrameShape(QFrame::NoFrame);
    mTable.setLineWidth(0);
    mTable.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes one scroll bar unit one row, which the single steps in encoderEvent() rely on.
    mTable.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    mTable.horizontalHeader()->hide();
    mTable.verticalHeader()->hide();
    mTable.setShowGrid(false);
    mTable.setTextElideMode(Qt::ElideNone);
    QWidget::setFocus(Qt::OtherFocusReason);
    mTable.setVerticalScrollBar(new BRScrollBar(this));
    ASSERT(connect(mTable.verticalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(onScrolled())));
    // The range changes when rows come or the view is resized, without a
    // value change: listeners must hear of that too.
    ASSERT(connect(mTable.verticalScrollBar(), SIGNAL(rangeChanged(int, int)), this, SLOT(onScrolled())));
}

void TabularView::setModel(QAbstractItemModel* model)
{
    // The view owns its model: the previous one is deleted here, but only after the table has let
    // go of it. The guarded pointer turns null if that model was already destroyed elsewhere,
    // which avoids a second delete.
    QPointer<QAbstractItemModel> old = mModel;
    mModel = model;
    // Spans belong to the table, not the model, so those of the old rows would otherwise stay.
    mTable.clearSpans();
    mTable.setModel(model);
    // The same model set again stays.
    if (old && old != model)
        delete old.data();
    if (!model)
        return;

    const int columns = model->columnCount();
    for (int r = model->rowCount() - 1; r >= 0; --r) {
        const QModelIndex index = model->index(r, 0);
        // A header label is stretched over all columns; with a single column there is nothing to
        // join.
        if (model->data(index, TableModel::HeaderRole).toBool() && columns > 1)
            mTable.setSpan(r, 0, 1, columns);
        const QBrush brush = qvariant_cast<QBrush>(model->data(index, Qt::BackgroundRole));
        // The row becomes as high as its background picture, so a model has to supply a textured
        // brush; a plain colour has no texture and would give height 0.
        mTable.verticalHeader()->resizeSection(r, brush.texture().height());
    }
    const QVariant share = model->data(model->index(0, 0), TableModel::LabelShareRole);
    // Only stored here; the column widths follow at the next resizeEvent().
    if (share.isValid())
        labelShare = share.toFloat();
}

int TabularView::columnWidth(int column) const
{
    return mTable.columnWidth(column);
}

QFont TabularView::rowFont(int row) const
{
    if (!mModel)
        return QFont();
    const QVariant font = mModel->data(mModel->index(row, 0), Qt::FontRole);
    return font.canConvert<QFont>() ? qvariant_cast<QFont>(font) : QFont();
}

void TabularView::setScrollBarEnabled(bool enabled)
{
    // resizeEvent() chooses its width formula by this policy, so column widths match a change only
    // after the next resize.
    mTable.setVerticalScrollBarPolicy(enabled ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TabularView::showAndFocus()
{
    receiveFocus(2);
    show();
}

bool TabularView::canScrollUp() const
{
    const QScrollBar* bar = mTable.verticalScrollBar();
    // When all rows fit, minimum and maximum are equal and both directions report false.
    return bar->value() > bar->minimum();
}

bool TabularView::canScrollDown() const
{
    const QScrollBar* bar = mTable.verticalScrollBar();
    return bar->value() < bar->maximum();
}

void TabularView::onScrolled()
{
    emit scrollabilityChanged(canScrollUp(), canScrollDown());
}

void TabularView::encoderEvent(EFWidget::EncoderEvent event)
{
    QScrollBar* bar = mTable.verticalScrollBar();
    switch (event) {
    case CounterClockwise:
        bar->setValue(bar->value() - 1);
        // At either end setValue() changes nothing and sends no valueChanged, so the state is
        // reported here as well. A step that does move is reported twice.
        onScrolled();
        break;
    case Clockwise:
        bar->setValue(bar->value() + 1);
        onScrolled();
        break;
    case Push:
        emit completed();
        break;
    case FocusIn:
        captureMode = 3;
        break;
    case FocusOut:
        break;
    }
}

void TabularView::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    float available;
    // Both widths are cut to whole pixels, so one extra pixel keeps the columns from falling
    // short: at width 480 and share 0.7, 481 gives 336 + 144 = 480. With the bar allowed, its
    // width is reserved even while it is hidden.
    if (mTable.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        available = float(w + 1);
    else
        available = float(w - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    mTable.setGeometry(0, 0, w, h);
    mTable.setColumnWidth(0, int(available * labelShare));
    mTable.setColumnWidth(1, int((1.0f - labelShare) * available));
}

TLT::Tests TabularView::textLengthTests()
{
    // Applies the current label share to the columns first, since columnWidth(0) is the limit each
    // label is measured against.
    QResizeEvent resize(size(), size());
    resizeEvent(&resize);

    TLT::Tests tests;
    if (!mModel)
        return tests;
    static const QString flowLabel = QStringLiteral("strings/service_module_test/flow");
    for (int i = 0; i < mModel->rowCount(); ++i) {
        const QModelIndex index = mModel->index(i, 0);
        const QString path = mModel->data(index, TableModel::LabelPathRole).toString();
        // A label with a path key is rebuilt from that key, so the test can work on the
        // translatable string; one without a key is measured as the text shown.
        I18nString text = path.isEmpty() ? I18nString(mModel->data(index, Qt::DisplayRole).toString())
                                         : I18nString(BasicsPath(path));
        // That label reads "Flow (%1)"; measure it with its widest argument.
        if (path == flowLabel)
            text.arg(I18nString(QStringLiteral("100% O₂")));
        const int flags = mModel->data(index, Qt::TextAlignmentRole).toInt();
        tests.emplace_back(text, QSize(columnWidth(0), 25), rowFont(i).pixelSize(),
                           QStringLiteral("TabularView"), flags);
    }
    return tests;
}
