#pragma once

#include <QScrollBar>

// Vertical scroll bar in the device's look: a dark strip with arrows in its
// middle telling which ways the content can scroll (not where it is).
class BRScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit BRScrollBar(QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
