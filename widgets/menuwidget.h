/*
 * Holds the state of one menu level: lists of item pointers, integer positions into the menu, and
 * a pointer to a submenu that is itself a MenuWidget, so levels can nest. The owning screen
 * addresses items by BasicsPath and is answered by signals that carry such a path instead of an
 * item pointer. Knob events come in through encoderEvent(), and the accessors let screens and
 * tests read the state without changing it.
 */
#pragma once

#include <list>
#include <vector>

#include "basics/basicspath.h"
#include "basics/i18nstring.h"
#include "simulator/tlt.h"
#include "widgets/fieldwidget.h"
#include "widgets/menustyleconfig.h"

// Only pointers to these two classes appear below, so forward declarations are enough; code that
// looks inside an item needs its full definition.
class MenuItem;
class Setting;

// A menu read from a "menu" tag of the basics tree: a column of items the
// knob walks through, scrolled in a window when it does not fit, with
// submenus opened in its place and settings edited through the zoom view.
// The owning screen decides what a chosen item does.
class MenuWidget : public FieldWidget
{
    Q_OBJECT
public:
    MenuWidget(const BasicsPath& gid, QWidget* parent, const MenuStyleConfig& style, const I18nString& title);
    ~MenuWidget() override;

    bool readFromBasics(const BasicsPath& gid);
    void build();
    void prepareScrolling();
    bool setActiveItem(const BasicsPath& path);
    bool setItemSelectable(const BasicsPath& path, bool selectable);
    bool setItemVisible(const BasicsPath& path, bool visible);
    bool isItemVisible(const BasicsPath& path) const;
    void openSubmenu(const BasicsPath& path);
    void activate();
    void deactivate();
    MenuWidget* innermostMenu();
    I18nString& currentTitle();
    void setTitle(const I18nString& text);
    void disableOtherItems();
    void enableItems();
    void updateItem(const MenuItem* item);
    std::list<TLT::Test> textLengthTests();

    void receiveFocus(int direction) override;
    bool canScrollUp() const override;
    bool canScrollDown() const override;
    void encoderEvent(EFWidget::EncoderEvent event) override;

    // For screens and tests.
    const BasicsPath& getGid() const { return gid; }
    // Returns the widget's own list by reference, not a copy, so a caller that keeps it sees later
    // changes and must not use it after the widget is gone.
    const std::vector<MenuItem*>& getItems() const { return items; }
    const std::vector<MenuItem*>& getAccessibleItems() const { return accessibleItems; }
    MenuItem* getCurrentItem() const;
    int getFirstItem() const { return firstItem; }
    int getLastItem() const { return lastItem; }
    int getWindowSize() const { return windowSize; }
    bool isScrolled() const { return scrolled; }
    MenuWidget* getChild() const { return child; }
    const MenuStyleConfig& getStyle() const { return style; }
    bool hasBackItem() const { return hasBack; }

    static constexpr const char* backItemPath = "menus/backdummy/item";

signals:
    void itemSelected(BasicsPath gid);
    void preEdit(BasicsPath gid);
    void postEdit(BasicsPath gid);
    void subMenuOpened(BasicsPath gid);
    void subMenuClosed(BasicsPath gid);
    void closed();
    void keyActivity();

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void childClosed();
    // Two slots share this name: SLOT() tells them apart by the argument list, while a connection
    // by member pointer has to pick one with qOverload.
    void updateEFWidget(bool edit);
    void updateEFWidget();
    void updateSettingMarker();

private:
    void selectNext();
    void selectPrevious();
    void stepCursor(int direction);
    void selectCurrentItem();
    void applyPositionRule();
    void refreshVisibility();
    bool isBackItem(const MenuItem* item) const;
    MenuItem* findItem(const BasicsPath& path) const;
    BasicsPath currentValuePath() const;

    std::vector<MenuItem*> items;
    std::vector<MenuItem*> accessibleItems;
    std::vector<MenuItem*> disabledItems;
    // The positions start at 0 while the lists are still empty, so 0 alone does not prove that an
    // item exists.
    int firstItem = 0;
    int lastItem = 0;
    int currentItem = 0;
    MenuStyleConfig style;
    Setting* valueSetting = nullptr;
    MenuWidget* child = nullptr;
    BasicsPath gid;
    bool hasBack = true;
    int windowSize = 0;
    bool scrolled = false;
    I18nString title;
    I18nString replacementTitle;
};
