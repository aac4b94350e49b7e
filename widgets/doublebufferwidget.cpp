/*
 * Paints a widget by copying the exposed part of a pixmap prepared beforehand.
 */
#include "widgets/doublebufferwidget.h"

#include <QPaintEvent>
#include <QPainter>

#include "widgets/resource.h"

DoubleBufferWidget::DoubleBufferWidget(QWidget* parent, const QRect& geometry)
    : EFWidget(parent), buffer(geometry.width(), geometry.height())
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Each paint covers the exposed area from the buffer, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(geometry);
    clear();
}

void DoubleBufferWidget::clear()
{
    buffer.fill(Resource::instance()->backgroundColor);
}

void DoubleBufferWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect r = event->rect();
    painter.drawPixmap(r, buffer, r);
}
