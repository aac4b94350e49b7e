// Menu items read from the basics tree.
#include <QPainter>
#include <QtTest>
#include <memory>

#include "basics/paths.h"
#include "widgetfixture.h"
#include "widgets/buttonfield.h"
#include "widgets/epfield.h"
#include "widgets/menuitem.h"
#include "widgets/resource.h"

namespace {

// Shortens the fixture's static lookup so that the setting tests read as S(path)->set(value).
Setting* S(const BasicsPath& gid)
{
    return WidgetFixture::S(gid);
}

// Leaves layoutKind at its default. splitStyle() sets it to Split, which is how styleAttributes()
// can tell from a finished item which of the two styles it was given.
MenuStyleConfig normalStyle()
{
    MenuStyleConfig s;
    s.normalImage = Resource::instance()->bigMenuButtonImage;
    s.zoomImage = Resource::instance()->bigMenuButtonZoomImage;
    return s;
}

MenuStyleConfig splitStyle()
{
    MenuStyleConfig s;
    s.normalImage = Resource::instance()->bigMenuButtonSplitImage;
    s.layoutKind = MenuStyleConfig::Split;
    return s;
}

// Builds a fresh item below menus/tstItems, so "plain" becomes menus/tstItems/plain. The caller
// owns it. A temporary such as item("sub")->submenuPath lives until the whole comparison is done.
std::unique_ptr<MenuItem> item(const char* lid)
{
    return std::make_unique<MenuItem>(BasicsPath("menus/tstItems") + BasicsPath(lid), normalStyle(),
                                      splitStyle(), false);
}

} // namespace

// Each test builds items from the basics tree and inspects the field the item chose: a ButtonField
// for plain entries, an EPField for entries bound to a setting. Items are locals of the test
// functions, so they are gone before cleanup() drops the fixture they were built on.
class TestMenuItem : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<WidgetFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<WidgetFixture>();
        QVERIFY(fx->isValid());
        // Messages logged while the fixture was set up must not count in the log checks of the
        // tests.
        fx->io->clearLog();
    }
    void cleanup() { fx.reset(); }

    void plainItemIsAButton()
    {
        auto i = item("plain");
        auto* b = dynamic_cast<ButtonField*>(i->field);
        // The cast gives null for another kind of field, and QVERIFY then leaves the test before b
        // is dereferenced.
        QVERIFY(b);
        QVERIFY(b->isSelectable() && b->isVisible() && b->isEditable());
        QCOMPARE(i->getSetting(), nullptr);
        QVERIFY(i->submenuPath.isEmpty());
        QCOMPARE(i->gid, BasicsPath("menus/tstItems/plain"));
        QCOMPARE(i->text.toQString(), QStringLiteral("Plain"));
        QCOMPARE(b->getLabel().toQString(), QStringLiteral("Plain"));
        QVERIFY(i->rect.isNull());
        QCOMPARE(fx->io->count("", 3) + fx->io->count("", 4), 0);
    }

    void emptyEntryReadsSilently()
    {
        MenuItem empty("menus/service/serviceMenuEmptyEntry", normalStyle(), splitStyle(), false);
        auto* b = dynamic_cast<ButtonField*>(empty.field);
        QVERIFY(b);
        QVERIFY(b->getLabel().toQString().isEmpty());
        QVERIFY(!b->isSelectable());
        QCOMPARE(fx->io->count("", 3), 0);
    }

    void submenus()
    {
        QCOMPARE(item("sub")->submenuPath, BasicsPath("menus/tstItems/sub/menu"));
        // Must come before "twoMenus" is built, because the message of that item contains the word
        // "submenu" too.
        QVERIFY(!fx->io->logged("submenu"));
        auto two = item("twoMenus");
        // With two submenus neither is picked: the path stays empty and the clash is logged.
        QVERIFY(two->submenuPath.isEmpty());
        QVERIFY(fx->io->logged("\"No more than one submenu per menu item possible\"", 3));
        // The device tree's emergency entry.
        MenuItem emergency("menus/main/emergencyMode", normalStyle(), splitStyle(), false);
        QCOMPARE(emergency.submenuPath, BasicsPath("menus/main/emergencyMode/menu"));
    }

    void imagesAndUnknownAttributes()
    {
        auto i = item("pictures");
        const MenuStyleConfig& s = i->field->getStyle();
        QCOMPARE(s.normalImage.name(), QStringLiteral(":menu-button"));
        // One style image can carry two names. Here the alternate of the normal image is the same
        // picture as the cursor image.
        QCOMPARE(s.normalImage.alternateName(), QStringLiteral(":menu-button-focus"));
        QCOMPARE(s.cursorImage.name(), QStringLiteral(":menu-button-focus"));
        QCOMPARE(s.zoomImage.name(), QStringLiteral(":menu-button-zoom"));
        QCOMPARE(s.limitImage.name(), QStringLiteral(":menu-button-limit"));
        // An unknown attribute is logged, and the item is still built and can be selected.
        QVERIFY(fx->io->logged("\"Unknown attribute: imgW\"", 1));
        QVERIFY(i->field->isSelectable());
    }

    void settingItems()
    {
        S(PATH::settings_ventilationMode)->set(1); // IPPV: vt shown
        auto vt = item("vtEdit");
        QVERIFY(dynamic_cast<EPField*>(vt->field));
        QCOMPARE(vt->getSetting(), S(PATH::settings_vt));
        QVERIFY(vt->field->isVisible());

        // A second item is built after the mode change, so this shows what a new item makes of the
        // mode, not that an existing one follows it.
        S(PATH::settings_ventilationMode)->set(3); // CPAP + PS hides vt
        QVERIFY(!item("vtEdit")->field->isVisible());

        // Two kinds of restriction: a locked item is visible but cannot be selected, while a
        // view-only item can be selected but not edited.
        auto locked = item("lockedEdit");
        QVERIFY(locked->field->isVisible());
        QVERIFY(!locked->field->isSelectable());

        auto view = item("viewOnly");
        QCOMPARE(view->getSetting(), S(PATH::settings_serialDevice));
        QVERIFY(view->field->isSelectable());
        QVERIFY(!view->field->isEditable());

        auto box = item("box");
        auto* f = dynamic_cast<EPField*>(box->field);
        QVERIFY(f && f->isCheckbox());
        QCOMPARE(box->getSetting(), S(PATH::settings_safetyCheckEnabled));
    }

    void styleAttributes()
    {
        // The colour goes to the normal style only: a split item keeps its own.
        auto split = item("splitColor");
        QCOMPARE(split->field->getStyle().layoutKind, int(MenuStyleConfig::Split));
        QVERIFY(!split->field->getStyle().textColor.isValid());
        auto styled = item("styled");
        const MenuStyleConfig& s = styled->field->getStyle();
        QCOMPARE(s.textColor, QColor(Qt::white));
        QVERIFY(s.centerText);
        QCOMPARE(s.textOffset, 260);
        QVERIFY(s.useNumVal);
    }

    // Row by row: the entry, the preset expected in the style and the message expected in the log.
    // A preset of -1 stands both for "none" and for a faulty entry, so the message tells them
    // apart.
    void presetEdit_data()
    {
        QTest::addColumn<QString>("lid");
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("fault");
        QTest::newRow("infant") << "presetI" << 0 << "";
        QTest::newRow("child") << "presetC" << 1 << "";
        QTest::newRow("adult, first letter") << "presetA" << 2 << "";
        QTest::newRow("none") << "presetN" << -1 << "";
        QTest::newRow("empty") << "presetEmpty" << -1 << "Empty patient preset";
        QTest::newRow("illegal") << "presetBad" << -1 << "Illegal patient preset";
    }
    void presetEdit()
    {
        QFETCH(QString, lid);
        QFETCH(int, preset);
        QFETCH(QString, fault);
        // The Latin-1 copy is a temporary that lives to the end of this statement, long enough for
        // item() to read the pointer.
        auto i = item(lid.toLatin1().constData());
        QCOMPARE(i->field->getStyle().editPreset, preset);
        // init() makes a new fixture for each row, so the count starts afresh and a faulty entry
        // must raise it exactly once.
        QCOMPARE(fx->io->fatalCalls, fault.isEmpty() ? 0 : 1);
        if (!fault.isEmpty())
            QVERIFY(fx->io->logged(fault.toUtf8(), 4));
    }

    // With the last argument true the entry is a value of a setting: its wording goes to the
    // button's label, while the item's own text stays empty and no setting is attached.
    void valueItemsAreButtons()
    {
        MenuItem de("settings/language/deDE", normalStyle(), splitStyle(), true);
        auto* b = dynamic_cast<ButtonField*>(de.field);
        QVERIFY(b);
        QCOMPARE(b->getLabel().toQString(), QStringLiteral("Deutsch"));
        QCOMPARE(de.getSetting(), nullptr);
        QVERIFY(de.text.toQString().isEmpty());
        QCOMPARE(b->getMarker(), 0);
    }

    void textLengthRecordsAreTheFields()
    {
        auto i = item("plain");
        const auto tests = i->textLengthTests();
        QCOMPARE(int(tests.size()), 1);
        QCOMPARE(tests.front().name, QStringLiteral("menu/ButtonField"));
    }

    void paintsAtItsRectangle()
    {
        auto i = item("plain");
        i->rect = QRect(0, 10, 456, 34);
        // Taller than the item on purpose: the item covers rows 10 to 43, so rows above and below
        // show whether it paints outside its rectangle.
        QImage image(456, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        i->paint(p, false);
        // Painting has to be finished before the image is read.
        p.end();
        const QImage pix = Resource::instance()->bigMenuButtonImage.getPix().toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        // Row 27 of the image is row 17 of the picture, because the rectangle starts at row 10.
        // Both images have the same format, so the pixels compare directly.
        QCOMPARE(image.pixel(4, 10 + 17), pix.pixel(4, 17));
        QCOMPARE(image.pixel(0, 5), qRgb(255, 255, 255));
    }
};

// The test class is declared in a .cpp, so its moc output has to be included at the end.
QTEST_MAIN(TestMenuItem)
#include "tst_menuitem.moc"
