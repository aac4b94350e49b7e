#include "screens/infooverlay.h"

#include <QPainter>
#include <QTextOption>

#include "basics/log.h"
#include "widgets/resource.h"

InfoOverlay::InfoOverlay(QWidget* parent)
    : QWidget(parent), timer(this), m_font(Resource::getFont(Resource::instance()->infoOverlayFontSize))
{
    timer.setSingleShot(false);
    timer.start(500);
    ASSERT(connect(&timer, SIGNAL(timeout()), this, SLOT(tick())));
    setGeometry(Resource::instance()->infoOverlayRect);
}

void InfoOverlay::tick()
{
    m_phase = !m_phase;
    update();
}

void InfoOverlay::setText(const QString& text, const QColor& colour)
{
    if (text == m_text && colour == m_colour)
        return;
    m_colour = colour;
    m_text = text;
    update();
}

void InfoOverlay::paintEvent(QPaintEvent*)
{
    if (!m_phase || m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_colour);
    // One line: a text wider than the overlay stays centred and is cut at
    // both edges rather than wrapped out of sight.
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(QRectF(0, 0, width(), height()), m_text, option);
}
