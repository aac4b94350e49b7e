/*
 * Turns knob events into signals and paints a picture with a label over it. The label controls the
 * button: it decides whether it can be selected and whether paintEvent() draws anything. Focus
 * changes only ask for a repaint, which then picks the picture.
 */
#include "widgets/buttonwidget.h"

#include <QPainter>

#include "widgets/resource.h"

// Only the addresses of the images are kept, so both must outlive the button. A string literal
// would convert to a temporary image and leave a dangling pointer.
ButtonWidget::ButtonWidget(QWidget* parent, const AlternateImage& normal, const AlternateImage& focus,
                           const I18nString& text_)
    : EFWidget(parent), text(text_), normalImage(&normal), focusImage(&focus)
{
    setFont(Resource::getFont(fontSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Asking for the size already loads the normal picture; the focus picture does not affect the
    // size.
    setFixedSize(normal.size());
    text.update();
    setSelectable(!text.toQString().isNull(), true);
    update();
}

void ButtonWidget::setText(const I18nString& t)
{
    text = t;
    const QString resolved = text.toQString();
    setSelectable(!resolved.isNull(), true);
    update();
    setVisible(!resolved.isEmpty());
}

void ButtonWidget::encoderEvent(EFWidget::EncoderEvent event)
{
    switch (event) {
    case Push:
        emit userSelect();
        break;
    case FocusIn:
        emit gotFocus();
        update();
        break;
    case FocusOut:
        update();
        break;
    default:
        break;
    }
}

void ButtonWidget::paintEvent(QPaintEvent*)
{
    const QString label = text.toQString();
    if (label.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(selectable ? QColor(Qt::black) : QColor(Qt::gray));
    // An unselectable button keeps the normal picture even with the focus.
    const AlternateImage* image = (hasEncoderFocus() && selectable) ? focusImage : normalImage;
    painter.drawPixmap(0, 0, image->getPix());
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter, label);
}

TLT::Test ButtonWidget::textLengthTests(const I18nString& t, const QString& name) const
{
    // Measures any given text against this button's picture and font without changing its label.
    return TLT::Test(t, normalImage->size(), font().pixelSize(), name, 0);
}
