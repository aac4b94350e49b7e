/*
 * Paints a two-colour bar from the last percentage set.
 */
#include "widgets/brprogressbar.h"

#include <QPainter>

BRProgressBar::BRProgressBar(QWidget* parent) : QWidget(parent)
{
}

void BRProgressBar::setValue(int percent)
{
    value = percent;
    repaint();
}

void BRProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    // Multiplying first keeps precision: 50 percent of 101 pixels gives 50. Zero or less draws no
    // fill.
    const int filled = width() * value / 100;
    if (filled > 0)
        painter.fillRect(QRect(0, 0, filled, height()), fillColor());
}
