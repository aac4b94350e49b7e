#pragma once

#include <QPointer>
#include <QTableView>

#include "simulator/tlt.h"
#include "widgets/efwidget.h"

class QAbstractItemModel;

// Knob-driven two-column table: a borderless QTableView without headers or
// grid whose rows take the height of their background images. Each turn
// scrolls one row; a push emits completed().
//
// setModel() deletes the model it replaces. The last model shown is not the
// view's: the page that made it owns it, or gives it a Qt parent.
class TabularView : public EFWidget
{
    Q_OBJECT
public:
    explicit TabularView(QWidget* parent);

    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return mModel; }
    QTableView* table() { return &mTable; }
    int columnWidth(int column) const;
    QFont rowFont(int row) const;
    void setScrollBarEnabled(bool enabled);
    void showAndFocus();
    float getLabelShare() const { return labelShare; }

    bool canScrollUp() const override;
    bool canScrollDown() const override;
    void encoderEvent(EFWidget::EncoderEvent event) override;

    TLT::Tests textLengthTests();

signals:
    void completed();

protected slots:
    void onScrolled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    float labelShare = 0.7f;
    QTableView mTable;
    QPointer<QAbstractItemModel> mModel;
};
