/*
 * Runs the zoom session from opening to closing. A non-null fieldWidget marks the session as open:
 * toggle() sets it, and step(), confirmValue() and painting go through it to the current field.
 * Turns change only the working value, and confirmValue() is where it reaches the setting.
 * Confirming, timing out or input from another widget ends in hide(), which resets the state.
 */
#include "widgets/zoomwidget.h"

#include <QPainter>
#include <algorithm>

#include "basics/log.h"
#include "settings/settinglimits.h"
#include "settings/settingmanager.h"
#include "widgets/field.h"
#include "widgets/fieldwidget.h"

namespace {

void refreshLimitHints()
{
    // Without settings there are no hints to refresh.
    if (global::settingManager)
        SettingLimits::updateLimitHints();
}

} // namespace

ZoomWidget::ZoomWidget(QWidget* parent) : QWidget(parent), timeoutT(this)
{
    timeoutT.setInterval(timeoutMs);
    ASSERT(connect(&timeoutT, SIGNAL(timeout()), this, SLOT(hide())));
}

bool ZoomWidget::toggle(FieldWidget* widget, const QRect& area)
{
    if (fieldWidget && fieldWidget == widget) {
        confirmValue();
        return false;
    }
    if (fieldWidget) {
        hide();
        return true;
    }
    Field* field = widget ? widget->getCurrentField() : nullptr;
    ASSERT(field);
    if (!field)
        return false;
    fieldWidget = widget;
    // A field without a setting starts at 0.
    value = field->getSetting() ? SettingLimits::getPreviewValue(*field->getSetting()) : 0;
    // The size must be set before positionWindow(), which centres with width() and height().
    setGeometry(QRect(QPoint(0, 0), field->getSize(true).size()));
    positionWindow(area);
    timeoutT.start();
    raise();
    show();
    return true;
}

void ZoomWidget::step(FieldWidget* widget, bool up)
{
    if (!fieldWidget)
        return;
    if (widget != fieldWidget) {
        hide();
        return;
    }
    Field* field = fieldWidget->getCurrentField();
    ASSERT(field);
    if (!field)
        return;
    value = up ? field->stepUp(value) : field->stepDown(value);
    update();
    // Restarting the timer gives each turn the full time-out again.
    timeoutT.start();
}

void ZoomWidget::stepUp(FieldWidget* widget)
{
    step(widget, true);
}

void ZoomWidget::stepDown(FieldWidget* widget)
{
    step(widget, false);
}

void ZoomWidget::confirmValue()
{
    ASSERT(fieldWidget);
    Field* field = nullptr;
    if (fieldWidget) {
        field = fieldWidget->getCurrentField();
        ASSERT(field);
    }
    if (field) {
        if (Setting* setting = field->getSetting()) {
            value = field->adjustValue(value);
            setting->set(value, field->getPreviewMode(), field->getEditPreset());
            refreshLimitHints();
            emit itemConfirmed();
        } else {
            // Without a setting there is nothing to store, so the push reports the field's path
            // instead.
            emit itemSelected(field->getPath());
        }
    }
    // Closing comes last because hide() clears fieldWidget and value.
    hide();
}

void ZoomWidget::hide()
{
    fieldWidget = nullptr;
    timeoutT.stop();
    value = 0;
    refreshLimitHints();
    // The qualified call reaches the base class; a plain hide() would recurse.
    QWidget::hide();
    emit closed();
}

void ZoomWidget::positionWindow(const QRect& area)
{
    ASSERT(fieldWidget);
    if (!fieldWidget)
        return;
    QWidget* parent = parentWidget();
    QPoint p;
    // mapTo() needs an ancestor, so other parents go through global coordinates.
    if (parent && parent->isAncestorOf(fieldWidget))
        p = fieldWidget->mapTo(parent, area.topLeft());
    else if (parent)
        p = parent->mapFromGlobal(fieldWidget->mapToGlobal(area.topLeft()));
    else
        p = fieldWidget->mapToGlobal(area.topLeft());
    // Half the extra width goes on each side: a view 120 wide over an area 100 wide at x 40 starts
    // at 30.
    const int x = p.x() - (width() - area.width()) / 2;
    int y = p.y() - (height() - area.height()) / 2;
    if (parent)
        y = std::min(y, parent->height() - height());
    move(x, y);
}

void ZoomWidget::paintEvent(QPaintEvent*)
{
    ASSERT(fieldWidget);
    Field* field = fieldWidget ? fieldWidget->getCurrentField() : nullptr;
    if (!field)
        return;
    QPainter painter(this);
    field->paint(painter, QPoint(0, 0), true, value, false);
}
