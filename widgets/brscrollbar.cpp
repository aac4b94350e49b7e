/*
 * Paints the whole bar itself, as a strip with one picture chosen by where the value stands in its
 * range. The base class's painting is not called, so no slider handle appears.
 */
#include "widgets/brscrollbar.h"

#include <QPainter>

#include "widgets/resource.h"

BRScrollBar::BRScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
}

QSize BRScrollBar::sizeHint() const
{
    return QSize(24, 1000);
}

void BRScrollBar::paintEvent(QPaintEvent*)
{
    const Resource* r = Resource::instance();
    QPainter painter(this);
    painter.fillRect(rect(), r->scrollColor);
    // Minimum first: an empty range shows the "down" arrows.
    const AlternateImage& image = value() == minimum()   ? r->scrollIndicatorDownImage
                                  : value() == maximum() ? r->scrollIndicatorUpImage
                                                         : r->scrollIndicatorUpDownImage;
    const QPixmap& pix = image.getPix();
    // Centred by height only: a 40-pixel picture in a 200-pixel bar starts at 80.
    painter.drawPixmap(0, height() / 2 - pix.height() / 2, pix);
}
