/*
 * Builds a menu from the basics tree, lays it out as a scrolling column and drives it with the
 * encoder knob. The constructor reads the tag into items, then picks the visible ones into
 * accessibleItems, and the cursor and the shown window [firstItem, lastItem) are indexes into that
 * list. Knob events move the cursor, edit through the shared zoom widget or open a submenu.
 * Submenus form a chain through child: the innermost one is shown and holds the focus, and its
 * signals pass outward so that a listener needs only the outermost menu. Whatever changes
 * visibility must go through refreshVisibility, or the indexes no longer match the list.
 */
#include "widgets/menuwidget.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "settings/settingmanager.h"
#include "widgets/field.h"
#include "widgets/menuitem.h"
#include "widgets/resource.h"
#include "widgets/zoomwidget.h"

namespace {

Basics& store()
{
    return global::io->basics();
}

// Fills in an image only where none is set, so images from the caller's style or the menu's tag
// win.
void defaultImage(AlternateImage& image, bool wide, const char* wideName, const char* name)
{
    if (!hasPixmap(image))
        image = AlternateImage(wide ? wideName : name);
}

} // namespace

// The order matters: reading the tag creates the items and finds valueSetting, prepareScrolling
// builds the row list from them, and only then can the cursor go to the current value. The widget
// stays hidden until activate shows it.
MenuWidget::MenuWidget(const BasicsPath& gid_, QWidget* parent, const MenuStyleConfig& style_,
                       const I18nString& title_)
    : FieldWidget(parent), style(style_), gid(gid_), title(title_), replacementTitle(QString())
{
    hide();
    setAttribute(Qt::WA_OpaquePaintEvent);
    CHECK_CALL(!readFromBasics(gid));
    ZoomWidget* zoom = getZoom();
    ASSERT(connect(zoom, SIGNAL(itemSelected(BasicsPath)), this, SIGNAL(itemSelected(BasicsPath))));
    // When the zoom closes, captureMode has to be worked out again from the cursor position.
    ASSERT(connect(zoom, SIGNAL(closed()), this, SLOT(updateEFWidget())));
    prepareScrolling();
    if (valueSetting)
        setActiveItem(currentValuePath());
}

MenuWidget::~MenuWidget()
{
    // A submenu is created with this menu's parent as its Qt parent, so it is a sibling in the
    // widget tree and has to be deleted here. Its own destructor takes down the rest of the chain.
    delete child;
    child = nullptr;
    for (MenuItem* item : items)
        delete item;
    // Only items owns the MenuItem objects; the other two lists borrow the same pointers and are
    // emptied along with it.
    items.clear();
    accessibleItems.clear();
    disabledItems.clear();
}

// Needs valueSetting to be set. The path returned is also the gid of the matching value item,
// which lets the cursor and the radio markers be found by path.
BasicsPath MenuWidget::currentValuePath() const
{
    return valueSetting->getValueDomain().getAttributes(valueSetting->get()).path;
}

bool MenuWidget::readFromBasics(const BasicsPath& path)
{
    NameValueList attributes;
    const bool found = store().getTagAttributes(path, attributes);
    ASSERT(found);
    // Attributes are applied to style before any item is made, because each item starts from a
    // copy of it. "text" makes the menu's own path the title key, replacing the title given to the
    // constructor; the attribute's value isn't used.
    for (const NameValue& nv : attributes) {
        const QString& name = nv.name;
        const QString value = nv.value.toQString();
        if (name == QLatin1String("lid") || name == QLatin1String("gid"))
            continue;
        if (name == QLatin1String("txtXOffs"))
            style.textOffset = value.toInt();
        else if (name == QLatin1String("fromSetting"))
            valueSetting = global::settingManager->getSetting(BasicsPath("settings") + BasicsPath(value), true);
        else if (name == QLatin1String("noback"))
            hasBack = false;
        else if (name == QLatin1String("imgN"))
            style.normalImage = AlternateImage(value);
        else if (name == QLatin1String("imgE"))
            style.zoomImage = AlternateImage(value);
        else if (name == QLatin1String("imgC"))
            style.cursorImage = AlternateImage(value);
        else if (name == QLatin1String("imgW"))
            style.warnImage = AlternateImage(value);
        else if (name == QLatin1String("imgL"))
            style.limitImage = AlternateImage(value);
        else if (name == QLatin1String("text"))
            title = I18nString(path);
        else if (name == QLatin1String("wide"))
            style.layoutKind = MenuStyleConfig::Wide;
        else
            LOG(1, "unknown key: %s", name.toUtf8().constData());
    }

    // Read after the loop because the wide layout can come from the caller's style as well as from
    // the tag.
    const bool wide = style.layoutKind == MenuStyleConfig::Wide;
    defaultImage(style.normalImage, wide, ":bigmenu-button", ":menu-button");
    defaultImage(style.cursorImage, wide, ":bigmenu-button-focus", ":menu-button-focus");
    defaultImage(style.zoomImage, wide, ":bigmenu-button-zoom", ":menu-button-zoom");
    defaultImage(style.warnImage, wide, ":bigmenu-button-warn", ":menu-button-warn");

    // Copied after the defaults are filled in, so split items share the zoom and warning images.
    // The three images set here replace even those named in the menu's tag; an item's own tag can
    // still override them.
    MenuStyleConfig split = style;
    split.layoutKind = MenuStyleConfig::Split;
    split.normalImage = AlternateImage(":bigmenu-button-split");
    split.cursorImage = AlternateImage(":bigmenu-button-split-focus");
    split.limitImage = AlternateImage(":bigmenu-button-split-limit");

    NameValueList children;
    const bool listed = store().getTagList(path, children, "item");
    ASSERT(listed);
    for (const NameValue& nv : children) {
        auto* item = new MenuItem(path + BasicsPath(nv.name), style, split, false);
        items.push_back(item);
        if (Setting* s = item->getSetting()) {
            // A menu that edits the current values repaints when they change; one that edits a
            // patient preset listens for preset changes instead.
            if (style.editPreset == -1)
                ASSERT(connect(s, SIGNAL(changed(const BasicSetting&, int)), this, SLOT(update())));
            else
                ASSERT(connect(s, SIGNAL(presetChanged(const Setting&, int, PatientPresets::PATIENT)), this,
                               SLOT(update())));
            ASSERT(connect(s, SIGNAL(limitHintChanged(const Setting&)), this, SLOT(update())));
        }
    }

    // One radio item for each value of the setting, placed after the items from the tag. Its gid
    // is the value's path, which selectCurrentItem later hands to the setting to choose that
    // value.
    if (valueSetting) {
        const SValue::Map& map = valueSetting->getValueDomain().getMap();
        if (map.empty())
            FATAL("no values found for Setting '%s' [%s]", valueSetting->getGid().c_str(), path.c_str());
        const BasicsPath current = currentValuePath();
        for (const auto& entry : map) {
            auto* item = new MenuItem(entry.second.path, style, split, true);
            item->field->setMarker(entry.second.path == current ? Field::RadioSelected : Field::RadioNotSelected);
            items.push_back(item);
        }
        ASSERT(connect(valueSetting, SIGNAL(changed(const BasicSetting&, int)), this, SLOT(updateSettingMarker())));
    }

    // The back item must be added last, since isBackItem recognises it purely by its place at the
    // end of items.
    if (hasBack) {
        // Starts from a fresh style, so the menu's own images, text offset and preset don't carry
        // over to the back button.
        MenuStyleConfig back;
        const Resource* r = Resource::instance();
        if (path == BasicsPath("menus/main")) {
            back.normalImage = r->mainBackImage;
            back.cursorImage = r->mainBackFocusImage;
            back.textOffset = 115;
        } else if (wide) {
            back.normalImage = r->operatorMenuButtonBackImage;
            back.cursorImage = r->operatorMenuButtonBackFocusImage;
            const int w = QFontMetrics(Resource::getFont(16))
                              .horizontalAdvance(I18nString(BasicsPath(backItemPath)).toQString());
            // Centres the label by its measured width. With an image 276 wide and a text 60 wide
            // this gives (276 + 24) / 2 - 30 = 120.
            back.textOffset = (r->operatorMenuButtonBackImage.size().width() + 24) / 2 - w / 2;
        } else {
            back.normalImage = r->mainBackImage;
            back.cursorImage = r->mainBackFocusImage;
            back.textOffset = 115;
        }
        // Comes after the branches above because the service look replaces whatever they chose.
        if (style.serviceStyle) {
            back.normalImage = r->moduleTestButtonBackImage;
            back.cursorImage = r->moduleTestButtonBackFocusImage;
            back.textOffset = 80;
        }
        items.push_back(new MenuItem(BasicsPath(backItemPath), back, back, false));
    }
    return true;
}

// Without a back item the last entry is an ordinary one, hence the test of hasBack.
bool MenuWidget::isBackItem(const MenuItem* item) const
{
    return hasBack && !items.empty() && item == items.back();
}

// Null when the cursor lies outside the list, as with an empty menu, so callers check the result.
MenuItem* MenuWidget::getCurrentItem() const
{
    if (currentItem < 0 || currentItem >= int(accessibleItems.size()))
        return nullptr;
    return accessibleItems[currentItem];
}

// Searches hidden items too, unlike setActiveItem; otherwise a hidden item could never be made
// visible again by path.
MenuItem* MenuWidget::findItem(const BasicsPath& path) const
{
    for (MenuItem* item : items)
        if (item->gid == path)
            return item;
    return nullptr;
}

// Rebuilds the row list and finds how many rows fit. It puts the cursor and the window back at the
// top, so a caller that wants to keep the position must restore it afterwards.
void MenuWidget::prepareScrolling()
{
    accessibleItems.clear();
    for (MenuItem* item : items)
        if (item->field->isVisible())
            accessibleItems.push_back(item);
    ASSERT(accessibleItems.size() > 0);
    if (accessibleItems.empty())
        return;
    firstItem = currentItem = 0;
    // One past the last shown row, not the row itself.
    lastItem = int(accessibleItems.size());
    scrolled = false;
    windowSize = lastItem;
    // Each pass lays out the window and compares the resulting height with the limit, dropping one
    // row at a time. Five rows of 50 with no margins or spacing and a maxHeight of 200 give 250,
    // then 200, so windowSize ends at 4.
    for (;;) {
        build();
        if (height() <= style.maxHeight)
            break;
        scrolled = true;
        --windowSize;
        --lastItem;
        ASSERT(firstItem != lastItem);
        // At least one row stays, even if it alone is taller than the limit.
        if (firstItem == lastItem) {
            ++lastItem;
            ++windowSize;
            build();
            break;
        }
    }
    // The top row may be a mere label, in which case the cursor moves down to the first row that
    // can be selected.
    if (!accessibleItems[currentItem]->field->isSelectable())
        selectNext();
}

// Gives the rows of the window their rectangles, then sizes and places the widget. Rows outside
// the window keep old rectangles, so painting has to check the index as well. Run it after each
// change of firstItem or lastItem.
void MenuWidget::build()
{
    int y = style.marginTop;
    if (!title.toQString().isEmpty() && hasPixmap(style.titleImage))
        y += style.titleImage.size().height() + style.spacing;
    bool pendingHalf = false;
    for (int i = firstItem; i < lastItem && i < int(accessibleItems.size()); ++i) {
        MenuItem* item = accessibleItems[i];
        // Row sizes come from the item's own image, which may differ from the menu's.
        const MenuStyleConfig& s = item->field->getStyle();
        const bool split = s.layoutKind == MenuStyleConfig::Split;
        const QSize size = s.normalImage.size();
        const int w = size.width();
        const int h = size.height();
        const int x = style.marginLeft;
        if (!split && pendingHalf) {
            LOG(3, "expected another split menu %s", gid.c_str());
            item->rect = QRect(x, y, w, h);
            pendingHalf = false;
            y += h + style.spacing;
            continue;
        }
        // Pushes the back button down to the bottom of a menu with a minimum height, but never up
        // over the rows before it. With minHeight 250, a button 50 high and no bottom margin it
        // lands at y = 200, or lower if the rows already reach further.
        if (isBackItem(item))
            y = std::max(y, style.minHeight - h - style.marginBottom);
        // The first half leaves y alone so that the second half lands beside it. With a left
        // margin of 10, halves 100 wide and spacing 4, they start at x = 10 and x = 114; only the
        // second moves y on.
        if (split && !pendingHalf) {
            item->rect = QRect(x, y, w, h);
            pendingHalf = true;
        } else if (split) {
            item->rect = QRect(x + w + style.spacing, y, w, h);
            pendingHalf = false;
            y += h + style.spacing;
        } else {
            item->rect = QRect(x, y, w, h);
            y += h + style.spacing;
        }
    }
    // The last row added a spacing that nothing follows, so it is taken off again.
    int h = y - style.spacing + style.marginBottom;
    int strip = 0;
    // Room for the scroll indicator. paintEvent draws the strip under the same condition, so the
    // two must change together.
    if (!title.toQString().isEmpty() && !style.serviceStyle)
        strip = Resource::instance()->scrollIndicatorUpImage.size().width();
    if (style.serviceStyle)
        h = std::max(h, style.minHeight);
    const int w = strip + style.normalImage.size().width() + style.marginLeft + style.marginRight;
    setFixedSize(w, h);
    if (QWidget* p = parentWidget()) {
        // The menu normally hangs from the parent's bottom edge and grows upwards. With anchorTop
        // the position is worked out from maxHeight, so the top edge stays put whatever the
        // height: parent 768, maxHeight 600 and no insets or margins give y = 168.
        const int H = style.anchorTop ? style.maxHeight : h;
        move(p->width() - w - style.rightInset + style.marginRight,
             p->height() - H - style.bottomInset + style.marginBottom);
    }
    // Also sent by the layouts made during construction, before an outside listener can have
    // connected; canScrollUp and canScrollDown give the state at any time.
    emit scrollabilityChanged(canScrollUp(), canScrollDown());
}

bool MenuWidget::canScrollUp() const
{
    return firstItem != 0;
}

bool MenuWidget::canScrollDown() const
{
    return lastItem != int(accessibleItems.size());
}

// Sets captureMode from the cursor's place: 0 for a single row, 1 on the last, 2 on the first, 3
// in between. The single row is tested first because it is first and last at once. An open zoom
// uses 3 wherever the cursor is.
void MenuWidget::applyPositionRule()
{
    const int n = int(accessibleItems.size());
    if (n == 1)
        captureMode = 0;
    else if (currentItem == n - 1)
        captureMode = 1;
    else if (currentItem == 0)
        captureMode = 2;
    else
        captureMode = 3;
}

void MenuWidget::updateItem(const MenuItem* item)
{
    if (item)
        update(item->rect);
}

void MenuWidget::selectNext()
{
    stepCursor(1);
}

void MenuWidget::selectPrevious()
{
    stepCursor(-1);
}

// Looks for the next selectable row in the given direction before moving anything, so without one
// the cursor and window stay as they are.
void MenuWidget::stepCursor(int direction)
{
    const int n = int(accessibleItems.size());
    int target = -1;
    for (int i = currentItem + direction; i >= 0 && i < n; i += direction)
        if (accessibleItems[i]->field->isSelectable()) {
            target = i;
            break;
        }
    if (target < 0)
        return;
    // With all rows in view no window has to follow, so the cursor jumps straight to the target
    // and just two rows are repainted.
    if (!scrolled) {
        updateItem(accessibleItems[currentItem]);
        currentItem = target;
        updateItem(accessibleItems[currentItem]);
        return;
    }
    // Single steps: leaving the last-but-one (second) shown item while more
    // follow (precede) scrolls the window by one.
    while (currentItem != target) {
        // Keeps a further row in view ahead of the cursor. With six rows and window [0, 4), moving
        // down from row 2 shifts the window to [1, 5) and the cursor to 3; once lastItem is 6 the
        // cursor may go on to the last row.
        const bool scroll = direction > 0 ? currentItem == lastItem - 2 && lastItem != n
                                          : currentItem == firstItem + 1 && firstItem != 0;
        if (scroll) {
            firstItem += direction;
            lastItem += direction;
            currentItem += direction;
            build();
            // Scrolling moves every shown row, so repainting two of them wouldn't do.
            update();
        } else {
            updateItem(accessibleItems[currentItem]);
            currentItem += direction;
            updateItem(accessibleItems[currentItem]);
        }
    }
}

void MenuWidget::encoderEvent(EFWidget::EncoderEvent event)
{
    MenuItem* item = getCurrentItem();
    switch (event) {
    case CounterClockwise:
        emit keyActivity();
        // The zoom gets the turn first. Only if it doesn't take the step does the cursor move.
        if (item && zoomDown(item->field)) {
            captureMode = 3;
        } else {
            selectPrevious();
            applyPositionRule();
        }
        break;
    case Clockwise:
        emit keyActivity();
        if (item && zoomUp(item->field)) {
            captureMode = 3;
        } else {
            selectNext();
            applyPositionRule();
        }
        break;
    case Push:
        emit keyActivity();
        selectCurrentItem();
        break;
    case FocusIn:
        if (isVisible() && !accessibleItems.empty()) {
            // Focus direction 0 enters at the last row and 1 at the first; other values leave the
            // cursor where it was, so returning from a submenu lands on the item that opened it.
            if (focusDirection == 0)
                setActiveItem(accessibleItems.back()->gid);
            else if (focusDirection == 1)
                setActiveItem(accessibleItems.front()->gid);
            applyPositionRule();
        }
        update();
        break;
    case FocusOut:
        update();
        break;
    }
}

// The order of the tests decides what a push means: back, then submenu, then choosing a value,
// then a plain button, and last a field with a setting. The first four end the push there, so only
// a plain button among them reports itemSelected.
void MenuWidget::selectCurrentItem()
{
    MenuItem* item = getCurrentItem();
    if (!item)
        return;
    if (isBackItem(item)) {
        emit closed();
        return;
    }
    if (!item->submenuPath.isEmpty()) {
        openSubmenu(item->submenuPath);
        return;
    }
    const BasicsPath id = item->gid;
    if (valueSetting && valueSetting->getValueDomain().hasValue(id)) {
        // The radio markers aren't touched here; they follow through updateSettingMarker when the
        // setting reports the change.
        valueSetting->set(id, Setting::CURRENT);
        return;
    }
    Field* field = item->field;
    if (!field->hasValue()) {
        emit itemSelected(id);
        return;
    }
    if (field->isEditable()) {
        openZoom(field, item->rect);
        // Tested after the call because openZoom can leave the zoom closed. An open zoom starts an
        // edit and a closed one ends it; itemSelected follows in both cases, and also for a field
        // that can't be edited.
        if (isZoomOpen()) {
            captureMode = 3;
            emit preEdit(id);
        } else {
            applyPositionRule();
            emit postEdit(id);
        }
    }
    emit itemSelected(id);
}

// Moves the cursor to a visible, selectable item and scrolls if needed. On failure it returns
// false and leaves the cursor alone.
bool MenuWidget::setActiveItem(const BasicsPath& path)
{
    const int n = int(accessibleItems.size());
    int index = -1;
    for (int i = 0; i < n; ++i)
        if (accessibleItems[i]->gid == path) {
            index = i;
            break;
        }
    if (index < 0) {
        LOG(3, "item %s not found", path.c_str());
        return false;
    }
    if (!accessibleItems[index]->field->isSelectable()) {
        LOG(3, "item %s is not selectable", path.c_str());
        return false;
    }
    // While more rows follow, the last shown row is out of reach for a direct move, in keeping
    // with the look-ahead in stepCursor. For window [0, 4) of six rows the limit is row 2; for [2,
    // 6) it is row 5.
    const int lastReachable = lastItem == n ? lastItem - 1 : lastItem - 2;
    if (index >= firstItem && index <= lastReachable) {
        updateItem(accessibleItems[currentItem]);
        currentItem = index;
        updateItem(accessibleItems[currentItem]);
        applyPositionRule();
        return true;
    }
    // Outside the reachable part, the window goes back to the top and the cursor walks down, so
    // that scrolling follows the same steps as the knob.
    firstItem = currentItem = 0;
    lastItem = std::min(windowSize, n);
    build();
    update();
    while (currentItem != index) {
        const int before = currentItem;
        selectNext();
        // Stops the loop if selectNext can't move any further.
        if (currentItem == before)
            break;
    }
    applyPositionRule();
    return true;
}

bool MenuWidget::setItemSelectable(const BasicsPath& path, bool s)
{
    MenuItem* item = findItem(path);
    if (!item) {
        LOG(3, "Item %s not found", path.c_str());
        return false;
    }
    if (item->field->isSelectable() == s)
        return true;
    item->field->setSelectable(s);
    // The cursor shouldn't rest on a row that can't be selected, so it tries downwards first and
    // upwards if that didn't move it. With no other selectable row it stays.
    if (!s && item == getCurrentItem()) {
        const int before = currentItem;
        selectNext();
        if (currentItem == before)
            selectPrevious();
    }
    update();
    return true;
}

bool MenuWidget::setItemVisible(const BasicsPath& path, bool v)
{
    MenuItem* item = findItem(path);
    if (!item) {
        LOG(3, "Item %s not found", path.c_str());
        return false;
    }
    if (item->field->isVisible() != v) {
        item->field->setVisible(v);
        // Needed only on a real change, as it may rebuild the row list and the layout.
        refreshVisibility();
    }
    return true;
}

// An unknown path also gives false, so the result alone doesn't tell a hidden item from a missing
// one.
bool MenuWidget::isItemVisible(const BasicsPath& path) const
{
    MenuItem* item = findItem(path);
    if (!item) {
        LOG(3, "Item %s not found", path.c_str());
        return false;
    }
    return item->field->isVisible();
}

void MenuWidget::refreshVisibility()
{
    std::vector<MenuItem*> visible;
    for (MenuItem* item : items)
        if (item->field->isVisible())
            visible.push_back(item);
    // With the same rows as before, the scroll position and cursor are left untouched.
    if (visible == accessibleItems)
        return;
    // Done while the old list is still in place, because the hidden item's neighbours can only be
    // found there.
    if (MenuItem* item = getCurrentItem(); item && !item->field->isVisible()) {
        selectNext();
        if (!getCurrentItem()->field->isVisible())
            selectPrevious();
    }
    MenuItem* remembered = getCurrentItem();
    // The gid is kept rather than the index, since rows shift when others appear or vanish, and
    // prepareScrolling resets the cursor.
    const BasicsPath path = remembered ? remembered->gid : BasicsPath();
    prepareScrolling();
    if (!path.isEmpty())
        setActiveItem(path);
    update();
}

// Replaces this menu on screen with a submenu, which becomes the new end of the chain.
void MenuWidget::openSubmenu(const BasicsPath& path)
{
    for (MenuWidget* m = this; m; m = m->child)
        m->hide();
    // The submenu inherits the style as changed by this menu's own tag, images and wide layout
    // included. Only the text offset is reset, since it belongs to this menu's labels.
    MenuStyleConfig childStyle = style;
    childStyle.textOffset = 0;
    MenuItem* item = getCurrentItem();
    // The text of the chosen item serves as the submenu's title unless the submenu's tag has a
    // "text" of its own.
    child = new MenuWidget(path, parentWidget(), childStyle, item ? item->text : I18nString());
    child->activate();
    // Relaying signal to signal repeats at each level, so events from any depth reach the
    // outermost menu. Only closed ends here, in childClosed, because it concerns just the direct
    // parent.
    ASSERT(connect(child, SIGNAL(itemSelected(BasicsPath)), this, SIGNAL(itemSelected(BasicsPath))));
    ASSERT(connect(child, SIGNAL(preEdit(BasicsPath)), this, SIGNAL(preEdit(BasicsPath))));
    ASSERT(connect(child, SIGNAL(postEdit(BasicsPath)), this, SIGNAL(postEdit(BasicsPath))));
    ASSERT(connect(child, SIGNAL(subMenuOpened(BasicsPath)), this, SIGNAL(subMenuOpened(BasicsPath))));
    ASSERT(connect(child, SIGNAL(subMenuClosed(BasicsPath)), this, SIGNAL(subMenuClosed(BasicsPath))));
    ASSERT(connect(child, SIGNAL(keyActivity()), this, SIGNAL(keyActivity())));
    ASSERT(connect(child, SIGNAL(scrollabilityChanged(bool, bool)), this, SIGNAL(scrollabilityChanged(bool, bool))));
    ASSERT(connect(child, SIGNAL(closed()), this, SLOT(childClosed())));
    innermostMenu()->receiveFocus(2);
    emit subMenuOpened(path);
}

void MenuWidget::childClosed()
{
    if (child) {
        // The child is still inside its own knob event: it goes when the
        // event loop next runs, cut off from this menu at once.
        MenuWidget* old = child;
        child = nullptr;
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }
    // With child already null, this menu is the innermost again, so activate shows this one and
    // not the closed submenu.
    activate();
    // Items may have been shown or hidden while the submenu was open.
    refreshVisibility();
    // Carries the path of this menu, which is now showing again, not that of the submenu that
    // closed.
    emit subMenuClosed(gid);
}

MenuWidget* MenuWidget::innermostMenu()
{
    MenuWidget* m = this;
    while (m->child)
        m = m->child;
    return m;
}

// Can be called on the outermost menu at any time: it is the end of the chain that is raised,
// shown and focused.
void MenuWidget::activate()
{
    MenuWidget* m = innermostMenu();
    m->raise();
    m->show();
    m->updateItem(m->getCurrentItem());
    m->receiveFocus(2);
    m->applyPositionRule();
}

// The zoom is closed before the focus goes; the menu itself stays visible.
void MenuWidget::deactivate()
{
    if (isZoomOpen())
        getZoom()->hide();
    innermostMenu()->releaseFocus();
}

// A menu with an open submenu passes the focus on and drops the direction, so the submenu keeps
// its cursor instead of jumping to its first or last row.
void MenuWidget::receiveFocus(int direction)
{
    if (child)
        child->receiveFocus(2);
    else
        EFWidget::receiveFocus(direction);
}

// A replacement title wins as long as it has a key. The reference points into the innermost menu
// and becomes invalid when that menu is deleted.
I18nString& MenuWidget::currentTitle()
{
    MenuWidget* m = innermostMenu();
    return m->replacementTitle.getKey().isEmpty() ? m->title : m->replacementTitle;
}

void MenuWidget::setTitle(const I18nString& text)
{
    innermostMenu()->replacementTitle = text;
    update(QRect(QPoint(style.marginLeft, style.marginTop), style.titleImage.size()));
}

// Remembers just the rows it switched off itself, so that enableItems doesn't make selectable a
// row that wasn't before. The cursor's row is left out and keeps the cursor valid.
void MenuWidget::disableOtherItems()
{
    for (int i = 0; i < int(accessibleItems.size()); ++i) {
        MenuItem* item = accessibleItems[i];
        if (i != currentItem && item->field->isSelectable()) {
            item->field->setSelectable(false);
            disabledItems.push_back(item);
        }
    }
    update();
}

void MenuWidget::enableItems()
{
    for (MenuItem* item : disabledItems)
        item->field->setSelectable(true);
    disabledItems.clear();
    update();
}

void MenuWidget::updateEFWidget(bool edit)
{
    if (edit)
        captureMode = 3;
    else
        applyPositionRule();
}

// The form without an argument is the slot for the zoom's closed signal, which carries no edit
// state.
void MenuWidget::updateEFWidget()
{
    applyPositionRule();
}

void MenuWidget::updateSettingMarker()
{
    if (!valueSetting) {
        LOG(3, "no setting assigned");
        return;
    }
    const BasicsPath current = currentValuePath();
    for (MenuItem* item : accessibleItems) {
        const int marker = item->field->getMarker();
        // Rows from the tag may stand beside the value rows; without a radio marker they are
        // passed over.
        if (marker != Field::RadioSelected && marker != Field::RadioNotSelected)
            continue;
        const int wanted = item->field->getPath() == current ? Field::RadioSelected : Field::RadioNotSelected;
        // Repaints only rows whose marker changes, usually the old choice and the new one.
        if (wanted != marker) {
            item->field->setMarker(wanted);
            updateItem(item);
        }
    }
}

void MenuWidget::paintEvent(QPaintEvent* event)
{
    const Resource* r = Resource::instance();
    QPainter painter(this);
    // The widget is declared opaque, so Qt doesn't clear it first; this fill covers what the rows
    // leave free.
    if (hasPixmap(style.backgroundImage))
        painter.fillRect(event->rect(), QBrush(style.backgroundImage.getPix()));

    const QString titleText = currentTitle().toQString();
    if (!titleText.isEmpty()) {
        // Without a title image the title borrows the normal button image; textLengthTests makes
        // the same choice, so it measures the box that is really drawn.
        const AlternateImage& image = hasPixmap(style.titleImage) ? style.titleImage : style.normalImage;
        const QPixmap& pix = image.getPix();
        const QRect box(QPoint(style.marginLeft, style.marginTop), pix.size());
        painter.drawPixmap(box.topLeft(), pix);
        painter.setPen(Qt::white);
        painter.setFont(Resource::getFont(style.textSize));
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, titleText);
    }

    const bool focused = hasEncoderFocus() && selectable;
    for (int i = 0; i < int(accessibleItems.size()); ++i) {
        MenuItem* item = accessibleItems[i];
        // The index test keeps out rows scrolled away, whose rectangles are stale, and the
        // intersection test skips rows outside the area to repaint.
        if (i < firstItem || i >= lastItem || !item->rect.intersects(event->rect()))
            continue;
        item->paint(painter, focused && i == currentItem);
    }

    if (!title.toQString().isEmpty() && !style.serviceStyle) {
        const int w = r->scrollIndicatorUpImage.size().width();
        const int titleHeight = style.titleImage.size().height();
        painter.fillRect(QRect(width() - w, titleHeight, w, height() - titleHeight), r->scrollColor);
        const AlternateImage* indicator = nullptr;
        if (canScrollUp() && canScrollDown())
            indicator = &r->scrollIndicatorUpDownImage;
        else if (canScrollUp())
            indicator = &r->scrollIndicatorUpImage;
        else if (canScrollDown())
            indicator = &r->scrollIndicatorDownImage;
        if (indicator)
            painter.drawPixmap(width() - w, (height() - titleHeight) / 2, indicator->getPix());
    }

    // Fills the space that build leaves above a back button pushed down to the minimum height.
    if (style.minHeight > 0 && hasPixmap(style.fillerImage)) {
        const QPixmap& filler = style.fillerImage.getPix();
        const int f = filler.height();
        QRect gap;
        const int shown = std::min(lastItem, int(accessibleItems.size())) - firstItem;
        if (items.size() >= 2 && shown >= 2) {
            const QRect& before = accessibleItems[lastItem - 2]->rect;
            const QRect& last = accessibleItems[lastItem - 1]->rect;
            // The gap runs between the last two shown rows, less the spacing at both ends. If the
            // upper row ends at y = 49, the lower starts at 200 and the spacing is 4, it covers 54
            // to 195 and is 142 high.
            gap = QRect(QPoint(before.left(), before.bottom() + 1 + style.spacing),
                        QPoint(last.right(), last.top() - style.spacing - 1));
        } else if (shown == 1) {
            const QRect& only = accessibleItems[firstItem]->rect;
            const int top = only.bottom() + 1 < style.minHeight - style.fillerMargin ? only.bottom() + 1 : 0;
            gap = QRect(0, top, filler.width(), height() - f);
        }
        if (!gap.isEmpty() && gap.height() >= f) {
            // A gap lower than the filler gets nothing. From about three filler heights on, the
            // background is stretched over it instead: with a filler of 40, a gap of 142 passes,
            // as 141 >= 120.
            if (gap.height() - 1 >= 3 * f && hasPixmap(style.backgroundImage))
                painter.drawPixmap(gap, style.backgroundImage.getPix());
            else
                painter.drawPixmap(gap, filler);
        }
    }
}

std::list<TLT::Test> MenuWidget::textLengthTests()
{
    std::list<TLT::Test> tests;
    if (!title.toQString().isEmpty()) {
        const AlternateImage& image = hasPixmap(style.titleImage) ? style.titleImage : style.normalImage;
        tests.emplace_back(title, image.size(), style.textSize, QStringLiteral("Menu/Title"), 0);
    }
    // Covers hidden items as well, since they may be shown later. splice moves the entries over
    // without copying them.
    for (MenuItem* item : items)
        tests.splice(tests.end(), item->textLengthTests());
    for (MenuItem* item : items) {
        if (item->submenuPath.isEmpty())
            continue;
        // Builds each submenu for a moment, never shown, to collect its tests, and so walks the
        // whole tree below this menu. The menu tree must not contain a loop, or this would not
        // end.
        MenuWidget sub(item->submenuPath, parentWidget(), style, I18nString());
        tests.splice(tests.end(), sub.textLengthTests());
    }
    return tests;
}
