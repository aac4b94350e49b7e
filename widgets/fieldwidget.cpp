/*
 * Connects a knob widget to the one zoom view, noting the field in currentField before it toggles
 * or steps the zoom.
 */
#include "widgets/fieldwidget.h"

#include "widgets/field.h"
#include "widgets/zoomwidget.h"

FieldWidget::FieldWidget(QWidget* parent) : EFWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

FieldWidget::~FieldWidget()
{
    if (currentField) {
        ZoomWidget* zoom = getZoom();
        // The zoom is shared, so it is hidden only when it edits for this widget.
        if (zoom->getFieldWidget() == this)
            zoom->hide();
    }
    currentField = nullptr;
}

bool FieldWidget::isZoomOpen()
{
    return getZoom()->isOpen();
}

bool FieldWidget::openZoom(Field* field, const QRect& rect)
{
    currentField = field;
    // A field that handles the push itself leaves the zoom untouched.
    if (field && field->toggle())
        return false;
    return getZoom()->toggle(this, rect);
}

bool FieldWidget::zoomUp(Field* field)
{
    currentField = field;
    if (!isZoomOpen())
        return false;
    getZoom()->stepUp(this);
    return true;
}

bool FieldWidget::zoomDown(Field* field)
{
    currentField = field;
    if (!isZoomOpen())
        return false;
    getZoom()->stepDown(this);
    return true;
}
