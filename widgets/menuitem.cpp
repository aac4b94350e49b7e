/*
 * Turns the attributes of one item tag into a ready field. The constructor either makes a button
 * straight away, for a setting's value, or hands over to readFromBasics, which gathers the
 * attributes first and picks style and field type only once all are known. Both paths leave field
 * set, which paint and textLengthTests rely on. The item owns that field, while the settings it
 * looks up belong to the setting manager.
 */
#include "widgets/menuitem.h"

#include <QPainter>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "settings/settingmanager.h"
#include "widgets/buttonfield.h"
#include "widgets/epfield.h"

namespace {

Setting* settingNamed(const I18nString& value)
{
    return global::settingManager->getSetting(BasicsPath("settings") + BasicsPath(value.toQString()), true);
}

// "i", "c", "a", "n" (first character) to a patient type; -1 otherwise.
int presetPatient(const QString& value)
{
    // Tested first because at(0) needs at least one character.
    if (value.isEmpty()) {
        FATAL("Empty patient preset");
        return PatientPresets::NOPRESET;
    }
    // Only the first character counts and case matters: "child" gives CHILD, while "Child" ends in
    // the default branch.
    switch (value.at(0).toLatin1()) {
    case 'i':
        return PatientPresets::INFANT;
    case 'c':
        return PatientPresets::CHILD;
    case 'a':
        return PatientPresets::ADULT;
    case 'n':
        return PatientPresets::NOPRESET;
    default:
        FATAL("Illegal patient preset");
        return PatientPresets::NOPRESET;
    }
}

} // namespace

// The rectangle starts out null, with width and height 0, and so intersects nothing until the
// menu's layout places the item.
MenuItem::MenuItem(const BasicsPath& gid_, const MenuStyleConfig& menuStyleConfig_n,
                   const MenuStyleConfig& menuStyleConfig_s, bool valueItem)
    : gid(gid_), rect(QPoint(0, 0), QPoint(-1, -1)), text(QString())
{
    if (valueItem)
        field = new ButtonField(gid, nullptr, menuStyleConfig_n);
    else
        readFromBasics(menuStyleConfig_n, menuStyleConfig_s);
}

MenuItem::~MenuItem()
{
    delete field;
}

// Both styles are taken by value, so an item's overrides stay with that item and don't reach its
// siblings. Call this once per item: field is assigned without deleting an earlier one.
bool MenuItem::readFromBasics(MenuStyleConfig n, MenuStyleConfig s)
{
    NameValueList attributes;
    const bool found = global::io->basics().getTagAttributes(gid, attributes);
    ASSERT(found);
    bool split = false;
    bool notSelectable = false;
    Setting* edit = nullptr;
    Setting* view = nullptr;
    Setting* checkbox = nullptr;
    // Image and layout overrides go into both n and s because "split" may come later in the list
    // than they do; the choice between the two waits until the loop is done.
    for (const NameValue& nv : attributes) {
        const QString& name = nv.name;
        if (name == QLatin1String("lid") || name == QLatin1String("gid")) {
            continue;
        } else if (name == QLatin1String("imgN")) {
            n.normalImage = s.normalImage = AlternateImage(nv.value.toQString());
        } else if (name == QLatin1String("imgC")) {
            n.cursorImage = s.cursorImage = AlternateImage(nv.value.toQString());
        } else if (name == QLatin1String("imgE")) {
            n.zoomImage = s.zoomImage = AlternateImage(nv.value.toQString());
        } else if (name == QLatin1String("imgL")) {
            n.limitImage = s.limitImage = AlternateImage(nv.value.toQString());
        } else if (name == QLatin1String("split")) {
            split = true;
        } else if (name == QLatin1String("edit")) {
            edit = settingNamed(nv.value);
        } else if (name == QLatin1String("view")) {
            view = settingNamed(nv.value);
        } else if (name == QLatin1String("checkbox")) {
            checkbox = settingNamed(nv.value);
        } else if (name == QLatin1String("presetEdit")) {
            n.editPreset = s.editPreset = presetPatient(nv.value.toQString());
        } else if (name == QLatin1String("text")) {
            text = nv.value;
        } else if (name == QLatin1String("notSelectable")) {
            notSelectable = true;
        } else if (name == QLatin1String("color")) {
            n.textColor = QColor(nv.value.toQString());
        } else if (name == QLatin1String("center")) {
            n.centerText = s.centerText = true;
        } else if (name == QLatin1String("txtXOffs")) {
            n.textOffset = s.textOffset = nv.value.toQString().toInt();
        } else if (name == QLatin1String("useNumVal")) {
            n.useNumVal = s.useNumVal = true;
        } else {
            LOG(1, "Unknown attribute: %s", name.toUtf8().constData());
        }
    }

    // Exactly one "menu" child gives the item a submenu. With two or more, submenuPath stays empty
    // and a push treats the item as having none.
    NameValueList menus;
    global::io->basics().getTagList(gid, menus, "menu");
    if (menus.size() == 1)
        submenuPath = gid + BasicsPath(menus.first().name);
    else if (menus.size() > 1)
        LOG(3, "No more than one submenu per menu item possible");

    const MenuStyleConfig& style = split ? s : n;
    // "edit" and "checkbox" take precedence over "view", so a view setting named beside either of
    // them is ignored.
    if (edit || checkbox) {
        field = new EPField(edit, checkbox, style, Setting::PREV);
        if (edit) {
            const Setting* mode = global::settingManager->getSetting(PATH::settings_ventilationMode, true);
            // While a mode change is being previewed the pending mode decides, otherwise the
            // current one. A setting hidden in that mode gets an invisible field, which the menu
            // leaves out of its rows.
            const int m = mode->isPreviewActive() ? mode->get(Setting::PREV, PatientPresets::NOPRESET)
                                                  : mode->get();
            if (edit->isHidden(ML::VentMode(m)))
                field->setVisible(false);
        }
    } else if (view) {
        field = new EPField(view, nullptr, style, Setting::PREV);
        field->setEditable(false);
    } else {
        field = new ButtonField(gid, nullptr, style);
    }
    if (notSelectable)
        field->setSelectable(false);
    return true;
}

Setting* MenuItem::getSetting() const
{
    return field ? field->getSetting() : nullptr;
}

void MenuItem::paint(QPainter& painter, bool focused)
{
    field->paint(painter, rect.topLeft(), false, 0, focused);
}

std::list<TLT::Test> MenuItem::textLengthTests()
{
    return field->textLengthTests();
}
