/*
 * Builds one edit widget per configured setting and keeps them in a list whose order drives both
 * the focus ring and the placing on screen. The constructor reads the configuration once;
 * afterwards callers change the visible and selectable flags, then have the visible fields placed
 * and one of them focused. Fields are found by the identity of their Setting object, so callers
 * must pass the instance the setting manager hands out.
 */
#include "screens/encoderfields.h"

#include <QWidget>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "settings/settingmanager.h"
#include "widgets/epwidget.h"
#include "widgets/menustyleconfig.h"
#include "widgets/resource.h"

namespace {

MenuStyleConfig encoderFieldStyle()
{
    const Resource* r = Resource::instance();
    MenuStyleConfig style;
    style.normalImage = r->epButtonImage;
    style.cursorImage = r->epButtonFocusImage;
    style.zoomImage = r->epZoomImage;
    style.warnImage = r->epZoomWarnImage;
    style.limitImage = r->epLimitImage;
    style.textSize = 15;
    style.zoomTextSize = 15;
    style.valueSize = 35;
    style.zoomValueSize = 50;
    style.layoutKind = MenuStyleConfig::Parameter;
    return style;
}

} // namespace

EncoderFields::EncoderFields(const BasicsPath& path, QObject* parent) : QObject(parent)
{
    readFromBasics(path);
}

EncoderFields::~EncoderFields()
{
    // A QObject child leaves its parent's child list when it is destroyed, so a parent that goes
    // later does not delete these widgets again. As a member of MainView this object is destroyed
    // before MainView's own QWidget base.
    qDeleteAll(widgets);
    widgets.clear();
}

void EncoderFields::readFromBasics(const BasicsPath& path)
{
    Basics& basics = global::io->basics();
    NameValueList attributes;
    ASSERT(basics.getTagAttributes(path, attributes));

    const MenuStyleConfig style = encoderFieldStyle();
    NameValueList items;
    ASSERT(basics.getTagList(path, items, "item"));

    QWidget* parentWidget = qobject_cast<QWidget*>(parent());
    for (const NameValue& item : items) {
        const NameValue edit = basics.getTagAttribute(path + BasicsPath(item.name), QStringLiteral("edit"));
        // The item's "edit" attribute holds the path of the setting relative to "settings".
        Setting* s = global::settingManager->getSetting(BasicsPath("settings") + BasicsPath(edit.value.toQString()), true);
        ASSERT(s);
        if (!s)
            continue;
        EPWidget* w = new EPWidget(s, parentWidget, style);
        if (!widgets.isEmpty())
            widgets.last()->setNext(w);
        widgets.append(w);
    }
    // Closes the ring from the last field to the first. A single field becomes its own successor.
    if (!widgets.isEmpty())
        widgets.last()->setNext(widgets.first());
}

EPWidget* EncoderFields::getEPWidget(const Setting& setting) const
{
    for (EPWidget* w : widgets)
        if (w->getField().getSetting() == &setting)
            return w;
    LOG(3, "not found for setting %s", setting.getGid().c_str());
    return nullptr;
}

void EncoderFields::setVisible(const Setting& setting, bool visible)
{
    EPWidget* w = getEPWidget(setting);
    if (!w) {
        FATAL("failed to set %s visible", setting.getGid().c_str());
        return;
    }
    w->getField().setVisible(visible);
}

void EncoderFields::setSelectable(const Setting& setting, bool selectable)
{
    EPWidget* w = getEPWidget(setting);
    if (!w) {
        FATAL("failed to set %s selectable", setting.getGid().c_str());
        return;
    }
    w->getField().setSelectable(selectable);
    w->setSelectable(selectable, true);
}

void EncoderFields::setAllUnselectable()
{
    for (EPWidget* w : widgets) {
        w->getField().setSelectable(false);
        w->setSelectable(false, true);
    }
}

void EncoderFields::layoutFields()
{
    if (widgets.isEmpty())
        return;
    // The first field's size serves as the grid step, so the fields are expected to share one
    // size.
    const int W = widgets.first()->width();
    const int H = widgets.first()->height();
    const QWidget* parentWidget = widgets.first()->parentWidget();
    const int PW = parentWidget ? parentWidget->width() : 0;
    const int PH = parentWidget ? parentWidget->height() : 0;

    // Steps from one place of the grid to the next, clockwise from the top
    // right; the seventh and later fields stay on the sixth place.
    static const QPoint steps[] = {{0, 0}, {0, 1}, {-1, 0}, {-1, 0}, {0, -1}, {1, 0}};
    // Example: a 640 x 480 parent and 100 x 80 fields give (539, 319) for the first field, then
    // (539, 399), (439, 399), (339, 399), (339, 319) and (439, 319). One pixel stays free at the
    // right and bottom edges.
    QPoint pos(PW - W - 1, PH - 1 - 2 * H);
    int placed = 0;
    for (EPWidget* w : widgets) {
        if (!w->getField().isVisible())
            continue;
        if (placed < 6)
            pos += QPoint(steps[placed].x() * W, steps[placed].y() * H);
        // Counts visible fields, so a hidden one leaves no gap: the next visible field takes its
        // place.
        ++placed;
        w->move(pos);
        w->update();
    }
}

void EncoderFields::focusFirstVisible()
{
    for (EPWidget* w : widgets) {
        if (w->getField().isVisible()) {
            w->receiveFocus(2);
            return;
        }
    }
}

std::list<TLT::Test> EncoderFields::textLengthTests() const
{
    std::list<TLT::Test> tests;
    for (EPWidget* w : widgets)
        tests.splice(tests.end(), w->getField().textLengthTests());
    return tests;
}
