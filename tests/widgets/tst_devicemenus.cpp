// The device's own menus from the real tree and images: each one opens,
// fits the screen and can be walked item by item; screenshots of two menus.
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <memory>

#include "basics/basics.h"
#include "widgetfixture.h"
#include "widgets/field.h"
#include "widgets/menuitem.h"
#include "widgets/menuwidget.h"
#include "widgets/resource.h"
#include "widgets/zoomwidget.h"

namespace {

// Sets just the title image and leaves the rest of the style at its defaults.
MenuStyleConfig deviceStyle()
{
    MenuStyleConfig s;
    s.titleImage = Resource::instance()->menuTitleImage;
    return s;
}

// Starting points for allMenus(), which finds the submenus by itself. A menu that none of these
// leads to is not tested until it is added here.
const char* const topMenus[] = {"menus/startmenu", "menus/patPresParamPrev", "menus/patsize",
                                "menus/confirmPresets", "menus/main", "menus/service_sensors",
                                "menus/gasTypeOverride", "menus/nosdcard", "menus/nosdcardfw",
                                "menus/service", "menus/operator"};

} // namespace

// Each test gets its own fixture. The menus live on the stack of the test function, so they are
// gone before cleanup() deletes the root they were built on.
class TestDeviceMenus : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<WidgetFixture> fx;

    // Every menu path of the tree: the top menus and their submenus.
    QStringList allMenus()
    {
        QStringList paths;
        // A std::function, because the lambda has to call itself. A menu is listed before its
        // submenus, and one reached from two items is listed twice. Nothing records where the walk
        // has been, so a menu that led back to itself would never end it.
        std::function<void(const BasicsPath&)> visit = [&](const BasicsPath& path) {
            paths << path.toQString();
            // Built to read its items and not activated; it stays alive until its submenus have
            // been visited.
            MenuWidget m(path, fx->root, deviceStyle(), I18nString());
            for (MenuItem* item : m.getItems())
                if (!item->submenuPath.isEmpty())
                    visit(item->submenuPath);
        };
        for (const char* top : topMenus)
            visit(BasicsPath(top));
        return paths;
    }

private slots:
    void init()
    {
        fx = std::make_unique<WidgetFixture>();
        QVERIFY(fx->isValid());
        fx->root->show();
        fx->io->clearLog();
    }
    void cleanup() { fx.reset(); }

    void everyMenuOpensFitsAndWalks()
    {
        const QStringList paths = allMenus();
        // Eleven top menus are listed, so more than 20 paths shows that submenus were followed too
        // and that the loop below has real work.
        QVERIFY(paths.size() > 20);
        for (const QString& path : paths) {
            // Cleared for each menu, so a logged error is blamed on the path that caused it.
            fx->io->clearLog();
            MenuWidget m(BasicsPath(path), fx->root, deviceStyle(), I18nString("Title"));
            m.activate();
            QVERIFY2(QRect(0, 0, 480, 272).contains(m.geometry()), qPrintable(path));
            const int n = int(m.getAccessibleItems().size());
            QSet<MenuItem*> visited;
            // One round more than there are items, so the cursor also turns past the end. With 5
            // items 6 positions are noted, and the set drops the repeats.
            for (int i = 0; i < n + 1; ++i) {
                m.grab(); // paints the window: every picture it shows loads
                visited.insert(m.getCurrentItem());
                QTest::keyClick(fx->root, Qt::Key_2);
            }
            int selectable = 0;
            // Accessible items may still be unselectable. The cursor must have stopped on as many
            // different items as are selectable, so none was skipped and none counted too many.
            for (MenuItem* item : m.getAccessibleItems())
                selectable += item->field->isSelectable();
            QVERIFY2(visited.size() == selectable, qPrintable(path));
            QVERIFY2(fx->io->fatalCalls == 0, qPrintable(path));
            QVERIFY2(fx->io->count("", 4) == 0, qPrintable(path));
        }
    }

    void modeMenuAndServiceMenu()
    {
        MenuWidget mode("menus/main/mode/menu", fx->root, deviceStyle(), I18nString());
        QStringList lids;
        for (MenuItem* item : mode.getItems())
            lids << item->gid.toQString();
        // The order counts as well as the names. The last entry is the shared back item, whose
        // path lies outside the mode menu.
        QCOMPARE(lids, (QStringList{"menus/main/mode/menu/IPPV", "menus/main/mode/menu/CPAP_PS",
                                    "menus/main/mode/menu/PRVC", "menus/main/mode/menu/SIMV",
                                    "menus/main/mode/menu/SIPPV", "menus/main/mode/menu/CprManu",
                                    "menus/backdummy/item"}));

        MenuWidget service("menus/service", fx->root, deviceStyle(), I18nString());
        QVERIFY(!service.hasBackItem());
        QCOMPARE(service.getItems().back()->gid, BasicsPath("menus/service/serviceMenuEmptyEntry"));
        MenuWidget op("menus/operator", fx->root, deviceStyle(), I18nString());
        QVERIFY(op.hasBackItem());
    }

    void submenusWithoutTextTakeTheItemText()
    {
        MenuWidget op("menus/operator/settings/menu", fx->root, deviceStyle(), I18nString());
        // Chosen before activate(), so that the push opens this item's submenu and not that of the
        // first item.
        QVERIFY(op.setActiveItem("menus/operator/settings/menu/dateTime"));
        op.activate();
        QTest::keyClick(fx->root, Qt::Key_W);
        QVERIFY(op.getChild());
        // The parent is asked, yet the title it gives is that of the open submenu, which falls
        // back to the text of the item that opened it.
        QCOMPARE(op.currentTitle().toQString(),
                 I18nString(BasicsPath("menus/operator/settings/menu/dateTime")).toQString());
    }

    void screenshots()
    {
        WidgetFixture::S("settings/language")->set(1);
        MenuStyleConfig s = deviceStyle();
        MenuWidget main("menus/main", fx->root, s, I18nString());
        main.activate();
        QTest::keyClick(fx->root, Qt::Key_2);
        QImage shot = fx->root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("widgets-menu-main")).isEmpty());
        // Every row with its text; the second one under the cursor, in the
        // focus colour.
        int rows = 0;
        QString fault = checkMenuRows(shot, &main, fx->root, &rows);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(rows, 6);
        // The single turn above took the cursor from the first item to the second, at index 1.
        QCOMPARE(main.getCurrentItem(), main.getAccessibleItems().at(1));
        fault = checkMenuRowsAndCursor(shot, &main, fx->root);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The next grab takes the whole root, where this menu would otherwise still be visible.
        main.hide();
        // The settings submenu as the operator menu opens it (wide, like its parent).
        MenuWidget op("menus/operator", fx->root, s, I18nString());
        op.activate();
        QTest::keyClick(fx->root, Qt::Key_W);
        QVERIFY(op.getChild());
        // From the first item three turns lead to the fourth, which the push after them puts into
        // editing.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(fx->root, Qt::Key_2);
        QTest::keyClick(fx->root, Qt::Key_W); // audio volume in the zoom view
        // One step back changes the value, so the picture shows an edit in progress and not just
        // the stored volume.
        QTest::keyClick(fx->root, Qt::Key_1);
        shot = fx->root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("widgets-menu-operator-settings")).isEmpty());
        // The rows checked are those of the open submenu, not those of the operator menu under it.
        fault = checkMenuRows(shot, op.innermostMenu(), fx->root);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The volume's new value, in the zoom view over its row.
        ZoomWidget* zoom = EFWidget::getZoom();
        QVERIFY(zoom->isVisible());
        fault = Shot::textShown(shot, fx->root, Shot::boxOf(zoom, fx->root));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(TestDeviceMenus)
#include "tst_devicemenus.moc"
