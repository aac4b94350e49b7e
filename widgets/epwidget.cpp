/*
 * Shows one setting as a knob field and passes knob events on to the shared zoom view. A push sets
 * captureMode to 3 and opens the zoom, turns then step its value, and the next push sets
 * captureMode to 0 and toggles the zoom again. The zoom's closed() signal also resets captureMode,
 * so a zoom closed from elsewhere leaves no capture behind.
 */
#include "widgets/epwidget.h"

#include <QPainter>

#include "basics/log.h"
#include "widgets/resource.h"
#include "widgets/zoomwidget.h"

bool EPWidget::inputBlocked = false;

EPWidget::EPWidget(Setting* setting, QWidget* parent, const MenuStyleConfig& style)
    : FieldWidget(parent), field(setting, nullptr, style, Setting::PREV)
{
    setGeometry(field.getSize(false));
    ASSERT(connect(getZoom(), SIGNAL(closed()), this, SLOT(zoomClosed())));
    if (setting) {
        ASSERT(connect(setting, SIGNAL(changed(const BasicSetting&, int)), this, SLOT(update())));
        ASSERT(connect(setting, SIGNAL(limitHintChanged(const Setting&)), this, SLOT(update())));
    }
}

EPWidget::~EPWidget()
{
    // The FieldWidget part may still close the zoom view; its closed() must
    // not reach this half-destroyed widget.
    disconnect(getZoom(), SIGNAL(closed()), this, SLOT(zoomClosed()));
}

void EPWidget::setInputBlocked(bool blocked)
{
    inputBlocked = blocked;
}

void EPWidget::zoomClosed()
{
    captureMode = 0;
}

void EPWidget::encoderEvent(EFWidget::EncoderEvent event)
{
    if (inputBlocked)
        return;
    switch (event) {
    case CounterClockwise:
        if (isZoomOpen())
            zoomDown(&field);
        else
            captureMode = 0;
        break;
    case Clockwise:
        if (isZoomOpen())
            zoomUp(&field);
        else
            captureMode = 0;
        break;
    case Push:
        // The capture test comes before the visibility test, so a push that ends a capture still
        // reaches the zoom when this widget is hidden.
        if (captureMode == 3)
            captureMode = 0;
        else if (!isVisible())
            return;
        else
            captureMode = 3;
        openZoom(&field, field.getSize(false));
        break;
    case FocusIn:
        receiveFocus(2);
        update();
        break;
    case FocusOut:
        update();
        break;
    }
}

// The value 0 has no effect here because it counts in the zoom look only. An invisible field draws
// nothing.
void EPWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (field.isSelectable())
        field.paint(painter, QPoint(0, 0), false, 0, hasEncoderFocus() && selectable);
    else if (field.isVisible())
        painter.drawPixmap(0, 0, Resource::instance()->epEmptyImage.getPix());
}
