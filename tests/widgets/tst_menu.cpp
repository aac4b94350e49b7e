// Menus: layout and scrolling, the cursor, submenus, setting menus, back
// items, split rows and visibility changes.
#include <QFontMetrics>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/paths.h"
#include "widgetfixture.h"
#include "widgets/field.h"
#include "widgets/menuitem.h"
#include "widgets/menuwidget.h"
#include "widgets/resource.h"
#include "widgets/zoomwidget.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return WidgetFixture::S(gid);
}

EFWidget* holder()
{
    return EFWidget::getFilter()->holder();
}

// Last part of the cursor item's path, such as i0 for menus/tstTen/i0, or an empty string when no
// item is current.
QString current(MenuWidget* m)
{
    MenuItem* item = m->getCurrentItem();
    return item ? item->gid.name().toQString() : QString();
}

} // namespace

// Each test runs on a fresh fixture, because tests change settings and search the log by text.
// cleanup() also demands that no fatal call was made, so even the deliberately bad menus may only
// log.
class TestMenu : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<WidgetFixture> fx;

    // Builds a menu below the fixture's root and activates it, which makes it the focus holder and
    // so the receiver of the keys sent by key().
    MenuWidget* menu(const char* path, MenuStyleConfig style = MenuStyleConfig())
    {
        auto* m = new MenuWidget(BasicsPath(path), fx->root, style, I18nString());
        m->activate();
        return m;
    }
    // Keys go to the root, not to the menu, so they reach whichever widget holds the focus, be it
    // a submenu or the zoom view.
    void key(int k) { QTest::keyClick(fx->root, Qt::Key(k)); }

private slots:
    // QSignalSpy can record an argument only if its type is known to the meta-object system, which
    // the spies on BasicsPath signals depend on.
    void initTestCase() { qRegisterMetaType<BasicsPath>("BasicsPath"); }
    void init()
    {
        fx = std::make_unique<WidgetFixture>();
        QVERIFY(fx->isValid());
        fx->root->show();
        // Language 1 is enUS; the starting cursor in the language menu relies on it. The log is
        // cleared last, so that messages from the set-up cannot satisfy a later search.
        S(PATH::settings_language)->set(1);
        fx->io->clearLog();
    }
    void cleanup()
    {
        QCOMPARE(fx->io->fatalCalls, 0);
        fx.reset();
    }

    void fiveFitSixScroll()
    {
        MenuStyleConfig s;
        // Items are 40 high: five need 200 and fit into 204, a sixth would need 240 and forces
        // scrolling.
        s.maxHeight = 204;
        MenuWidget* five = menu("menus/tstFive", s);
        QCOMPARE(five->height(), 200);
        QVERIFY(!five->isScrolled());
        QVERIFY(!five->canScrollDown());
        QCOMPARE(five->getAccessibleItems()[4]->rect, QRect(0, 160, 480, 40));
        // As wide as the style's item picture (456), at the bottom right.
        QCOMPARE(five->geometry(), QRect(24, 72, 456, 200));

        MenuWidget* six = menu("menus/tstSix", s);
        QVERIFY(six->isScrolled());
        QCOMPARE(six->getWindowSize(), 5);
        QCOMPARE(six->height(), 200);
        QVERIFY(six->canScrollDown());
        QVERIFY(!six->canScrollUp());
    }

    void cursorStaysLastButOneWhileMoreFollow()
    {
        MenuStyleConfig s;
        s.maxHeight = 204;
        MenuWidget* m = menu("menus/tstTen", s); // i2 is not selectable
        QCOMPARE(holder(), m);
        QCOMPARE(current(m), QStringLiteral("i0"));
        // The capture mode tells which turns the menu keeps: 2 on the first item (onwards), 1 on
        // the last (back), 3 in between and 0 when there is nowhere to go.
        QCOMPARE(m->getCaptureMode(), 2);
        QStringList seen;
        for (int i = 0; i < 8; ++i) {
            key(Qt::Key_2);
            seen << current(m) + "@" + QString::number(m->getFirstItem());
        }
        // Each entry is the cursor and the first shown item. Five items show at once: i4@1 shows
        // i1 to i5 with the cursor on the fourth. At i8@5 the window i5 to i9 has reached the end,
        // so only the cursor moves on to i9.
        QCOMPARE(seen, (QStringList{"i1@0", "i3@0", "i4@1", "i5@2", "i6@3", "i7@4", "i8@5", "i9@5"}));
        QCOMPARE(m->getCaptureMode(), 1);
        QVERIFY(!m->canScrollDown());
        QVERIFY(m->canScrollUp());
        // Back up: the cursor rests on the second shown item while more precede.
        key(Qt::Key_1);
        key(Qt::Key_1);
        key(Qt::Key_1);
        // The window stays at i5 to i9 until the cursor is on its second item, i6; the next turn
        // back moves both by one.
        QCOMPARE(current(m), QStringLiteral("i6"));
        QCOMPARE(m->getFirstItem(), 5);
        key(Qt::Key_1);
        QCOMPARE(current(m), QStringLiteral("i5"));
        QCOMPARE(m->getFirstItem(), 4);
        QCOMPARE(m->getCaptureMode(), 3);
    }

    void notSelectableItems()
    {
        MenuWidget* m = menu("menus/tstTen");
        QVERIFY(!m->setActiveItem("menus/tstTen/i2"));
        QVERIFY(fx->io->logged("\"item menus/tstTen/i2 is not selectable\"", 3));
        QVERIFY(!m->setActiveItem("menus/tstTen/nothing"));
        QVERIFY(fx->io->logged("\"item menus/tstTen/nothing not found\"", 3));
        QVERIFY(m->setActiveItem("menus/tstTen/i7"));
        QCOMPARE(current(m), QStringLiteral("i7"));
        QVERIFY(!m->isItemVisible("menus/tstTen/none"));
        QVERIFY(fx->io->logged("\"Item menus/tstTen/none not found\"", 3));
        // Making the cursor item unselectable moves the cursor to the next selectable one, here
        // i8.
        QVERIFY(m->setItemSelectable("menus/tstTen/i7", false));
        QCOMPARE(current(m), QStringLiteral("i8"));
    }

    void singleItemLetsBothTurnsGo()
    {
        MenuWidget* m = menu("menus/tstOne");
        QCOMPARE(int(m->getItems().size()), 1);
        QCOMPARE(m->getCaptureMode(), 0);
    }

    void submenuOpensAndBackRestoresParent()
    {
        MenuWidget* m = menu("menus/tstSub");
        QSignalSpy opened(m, SIGNAL(subMenuOpened(BasicsPath)));
        QSignalSpy closedSub(m, SIGNAL(subMenuClosed(BasicsPath)));
        QSignalSpy closed(m, SIGNAL(closed()));
        QSignalSpy selected(m, SIGNAL(itemSelected(BasicsPath)));
        key(Qt::Key_2);
        QCOMPARE(current(m), QStringLiteral("open"));
        key(Qt::Key_W);
        MenuWidget* child = m->getChild();
        QVERIFY(child);
        QCOMPARE(child->getGid(), BasicsPath("menus/tstSub/open/menu"));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().value<BasicsPath>(), BasicsPath("menus/tstSub/open/menu"));
        QVERIFY(!m->isVisible());
        QVERIFY(child->isVisible());
        QCOMPARE(holder(), child);
        QCOMPARE(m->innermostMenu(), child);
        QCOMPARE(m->currentTitle().toQString(), QStringLiteral("Open"));
        // Items of the submenu are reported through the top menu.
        key(Qt::Key_W);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().value<BasicsPath>(), BasicsPath("menus/tstSub/open/menu/x"));
        // Back item: x, y, back.
        key(Qt::Key_2);
        key(Qt::Key_2);
        QVERIFY(child->hasBackItem());
        QCOMPARE(child->getCurrentItem(), child->getItems().back());
        key(Qt::Key_W);
        QCOMPARE(m->getChild(), nullptr);
        QVERIFY(m->isVisible());
        QCOMPARE(holder(), m);
        QCOMPARE(current(m), QStringLiteral("open"));
        QCOMPARE(closedSub.count(), 1);
        // subMenuClosed carries the path of the menu returned to, whereas subMenuOpened carried
        // that of the submenu.
        QCOMPARE(closedSub.first().first().value<BasicsPath>(), BasicsPath("menus/tstSub"));
        // Leaving a submenu does not close the top menu, so closed() waits for the top menu's own
        // back item.
        QCOMPARE(closed.count(), 0);
        QTest::qWait(1); // the old submenu goes on the next loop run
        // The top menu's back item closes the menu itself.
        QVERIFY(m->setActiveItem(MenuWidget::backItemPath));
        key(Qt::Key_W);
        QCOMPARE(closed.count(), 1);
    }

    void editingInPlace()
    {
        MenuWidget* m = menu("menus/tstSub");
        QSignalSpy pre(m, SIGNAL(preEdit(BasicsPath)));
        QSignalSpy post(m, SIGNAL(postEdit(BasicsPath)));
        QVERIFY(m->setActiveItem("menus/tstSub/peep"));
        const int peep = S(PATH::settings_peep)->get();
        key(Qt::Key_W);
        QVERIFY(EFWidget::getZoom()->isOpen());
        QCOMPARE(m->getCaptureMode(), 3);
        QCOMPARE(pre.count(), 1);
        // With the zoom view open the turn raises the value instead of moving the cursor, and the
        // next push closes the view.
        key(Qt::Key_2);
        key(Qt::Key_W);
        QVERIFY(!EFWidget::getZoom()->isOpen());
        QCOMPARE(S(PATH::settings_peep)->get(), peep + 1);
        QCOMPARE(post.count(), 1);
        QCOMPARE(m->getCaptureMode(), 3); // a middle item keeps both turns

        // A check box toggles without the zoom view.
        QVERIFY(m->setActiveItem("menus/tstSub/box"));
        const int box = S(PATH::settings_safetyCheckEnabled)->get();
        key(Qt::Key_W);
        QVERIFY(!EFWidget::getZoom()->isOpen());
        // 1 - box flips 0 and 1. postEdit is emitted for this change as well, though no view was
        // opened.
        QCOMPARE(S(PATH::settings_safetyCheckEnabled)->get(), 1 - box);
        QCOMPARE(post.count(), 2);
    }

    void languageMenuMarksTheCurrentValue()
    {
        MenuStyleConfig s;
        s.maxHeight = 204;
        MenuWidget* m = menu("menus/operator/settings/menu/lang/menu", s);
        QCOMPARE(current(m), QStringLiteral("enUS"));
        int selectedMarks = 0;
        // Value items carry paths below the setting, not below the menu, which is how the current
        // one is recognised. The back item stands for no value and is left out.
        for (MenuItem* item : m->getItems()) {
            if (item->gid == BasicsPath(MenuWidget::backItemPath))
                continue;
            const bool isCurrent = item->gid == BasicsPath("settings/language/enUS");
            QCOMPARE(item->field->getMarker(), isCurrent ? int(Field::RadioSelected) : int(Field::RadioNotSelected));
            selectedMarks += isCurrent;
        }
        QCOMPARE(selectedMarks, 1);
        QSignalSpy selected(m, SIGNAL(itemSelected(BasicsPath)));
        key(Qt::Key_2); // esES
        key(Qt::Key_W);
        QCOMPARE(S(PATH::settings_language)->get(), 2);
        // A push in a setting menu writes the setting itself and reports no itemSelected.
        QCOMPARE(selected.count(), 0);
        // The cursor stays on esES, so both marks can be checked in the open menu: esES has gained
        // its mark and enUS, at index 1, has lost it.
        MenuItem* es = m->getCurrentItem();
        QCOMPARE(es->field->getMarker(), int(Field::RadioSelected));
        QCOMPARE(m->getItems()[1]->field->getMarker(), int(Field::RadioNotSelected));
    }

    void backItemStyles()
    {
        const Resource* r = Resource::instance();
        MenuWidget* plain = menu("menus/tstSub");
        const MenuStyleConfig& b1 = plain->getItems().back()->field->getStyle();
        QCOMPARE(b1.normalImage, r->mainBackImage);
        QCOMPARE(b1.textOffset, 115);

        MenuWidget* wide = menu("menus/tstWide");
        // An unknown key in the definition is logged, and the wide layout from the same definition
        // still takes effect.
        QVERIFY(fx->io->logged("\"unknown key: bogus\"", 1));
        QCOMPARE(wide->getStyle().layoutKind, int(MenuStyleConfig::Wide));
        QCOMPARE(wide->getStyle().normalImage.name(), QStringLiteral(":bigmenu-button"));
        const MenuStyleConfig& b2 = wide->getItems().back()->field->getStyle();
        QCOMPARE(b2.normalImage, r->operatorMenuButtonBackImage);
        const int w = QFontMetrics(Resource::getFont(16))
                          .horizontalAdvance(I18nString(BasicsPath(MenuWidget::backItemPath)).toQString());
        // Centres the text about 240, half of 456 + 24: with w = 100 the offset is 240 - 50 = 190.
        // The width comes from the translated text, so it follows the language.
        QCOMPARE(b2.textOffset, (456 + 24) / 2 - w / 2);

        MenuStyleConfig service;
        service.serviceStyle = true;
        MenuWidget* svc = menu("menus/tstSub", service);
        const MenuStyleConfig& b3 = svc->getItems().back()->field->getStyle();
        QCOMPARE(b3.normalImage, r->moduleTestButtonBackImage);
        QCOMPARE(b3.textOffset, 80);

        MenuWidget* main = menu("menus/main");
        const MenuStyleConfig& b4 = main->getItems().back()->field->getStyle();
        QCOMPARE(b4.normalImage, r->mainBackImage);
        QCOMPARE(b4.textOffset, 115);
    }

    void splitRows()
    {
        MenuWidget* m = menu("menus/tstSplit");
        const auto& items = m->getAccessibleItems();
        QCOMPARE(int(items.size()), 6);
        // Two columns of 228 share the width of 456. Item 5 is in row 5 / 2 = 2 and column 5 % 2 =
        // 1, hence x = 228 and y = 2 * 34 = 68; three rows make a height of 102.
        QCOMPARE(items[0]->rect, QRect(0, 0, 228, 34));
        QCOMPARE(items[1]->rect, QRect(228, 0, 228, 34));
        QCOMPARE(items[5]->rect, QRect(228, 68, 228, 34));
        QCOMPARE(m->height(), 102);
        QVERIFY(!fx->io->logged("expected another split menu"));

        MenuWidget* bad = menu("menus/tstSplitBad");
        QVERIFY(fx->io->logged("\"expected another split menu menus/tstSplitBad\"", 3));
        QCOMPARE(bad->getAccessibleItems()[1]->rect.y(), 0);
    }

    void invisibleCursorItemMovesTheCursor()
    {
        MenuWidget* m = menu("menus/tstTen");
        QVERIFY(m->setActiveItem("menus/tstTen/i4"));
        QVERIFY(m->setItemVisible("menus/tstTen/i4", false));
        // The cursor goes forward to i5; hiding the last item, i9, leaves nothing ahead, so it
        // then goes back to i8.
        QCOMPARE(current(m), QStringLiteral("i5"));
        // Hidden items leave this list, but i2, which cannot be selected, still counts among the
        // 9.
        QCOMPARE(int(m->getAccessibleItems().size()), 9);
        QVERIFY(!m->isItemVisible("menus/tstTen/i4"));
        QVERIFY(m->setActiveItem("menus/tstTen/i9"));
        QVERIFY(m->setItemVisible("menus/tstTen/i9", false));
        QCOMPARE(current(m), QStringLiteral("i8"));
    }

    void textLengthRecords()
    {
        MenuWidget* m = menu("menus/tstSub");
        const auto tests = m->textLengthTests();
        // A list and not a set, because repeats are counted. The records include the submenu's
        // items though no key has opened it.
        QStringList names;
        for (const TLT::Test& t : tests)
            names << t.name;
        // plain, open, peep (3 unit variants), box, back, then x, y, back of the submenu.
        QCOMPARE(names.count("menu/ButtonField"), 6);
        QVERIFY(names.contains("menu/EPField/name"));
        QVERIFY(!names.contains("Menu/Title"));
    }
};

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
