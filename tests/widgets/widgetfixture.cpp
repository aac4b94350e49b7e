/*
 * Builds the surroundings a widget test needs and offers helpers that judge pictures of widgets.
 * The constructor copies the device's XML tree with extra settings and menus spliced in, starts
 * the test IO manager and the setting manager on that copy, and then makes the root widget and
 * hands it to EFWidget; the destructor takes this apart in reverse. The menu checks compare the
 * rows a MenuWidget reports with the ink found in a screenshot of the root. The remaining
 * functions supply ready styles and bring painted widgets and resource pictures into one format,
 * so that they can be compared pixel by pixel.
 */
#include "widgetfixture.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QImage>

#include "treefile.h"
#include "widgets/efwidget.h"
#include "widgets/menuitem.h"
#include "widgets/menuwidget.h"
#include "widgets/resource.h"

namespace {

// Settings the device tree lacks: a scale of 1, a scaled map with a text for
// one value only, and a check box with emergency presets.
const char* const extraSettings = R"(
    <setting lid="tstScaled" val="5" max="100" unit="l" scale="1"><txt>Scaled</txt></setting>
    <setting lid="tstScaledText" val="0" max="300" scale="2">
      <txt>Mixed</txt>
      <value lid="off" val="0"><txt>Off</txt></value>
      <value lid="some" val="150"/>
    </setting>
    <setting lid="tstFlag" val="0" min="0" max="1">
      <txt>Flag</txt>
      <preset lid="AllModes" i="0" c="0" a="1"/>
    </setting>
)";

// Menu items with every attribute an item may carry, and a few faults.
const char* const extraMenus = R"(
    <menu lid="tstItems">
      <item lid="plain"><txt>Plain</txt></item>
      <item lid="pictures" imgN=":menu-button,:menu-button-focus" imgC=":menu-button-focus" imgE=":menu-button-zoom" imgL=":menu-button-limit" imgW=":menu-button-warn"><txt>Pictures</txt></item>
      <item lid="sub"><txt>Sub</txt><menu><item lid="a"><txt>A</txt></item></menu></item>
      <item lid="twoMenus"><txt>Two</txt><menu><item lid="a"><txt>A</txt></item></menu><menu lid="other"><item lid="b"><txt>B</txt></item></menu></item>
      <item lid="vtEdit" edit="vt"/>
      <item lid="lockedEdit" edit="peep" notSelectable=""/>
      <item lid="viewOnly" view="serialDevice"/>
      <item lid="box" checkbox="safetyCheckEnabled"/>
      <item lid="splitColor" split="" color="white"><txt>Split</txt></item>
      <item lid="styled" color="white" center="" txtXOffs="260" useNumVal=""><txt>Styled</txt></item>
      <item lid="presetI" edit="vt" presetEdit="i"/>
      <item lid="presetC" edit="vt" presetEdit="c"/>
      <item lid="presetA" edit="vt" presetEdit="adult"/>
      <item lid="presetN" edit="vt" presetEdit="n"/>
      <item lid="presetEmpty" edit="vt" presetEdit=""/>
      <item lid="presetBad" edit="vt" presetEdit="x"/>
    </menu>
    <menu lid="tstFive" noback=""><item lid="i0" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 0</txt></item><item lid="i1" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 1</txt></item><item lid="i2" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 2</txt></item><item lid="i3" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 3</txt></item><item lid="i4" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 4</txt></item></menu>
    <menu lid="tstSix" noback=""><item lid="i0" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 0</txt></item><item lid="i1" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 1</txt></item><item lid="i2" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 2</txt></item><item lid="i3" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 3</txt></item><item lid="i4" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 4</txt></item><item lid="i5" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 5</txt></item></menu>
    <menu lid="tstTen" noback=""><item lid="i0" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 0</txt></item><item lid="i1" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 1</txt></item><item lid="i2" imgN=":startmenu-adult" imgC=":startmenu-adult-focus" notSelectable=""><txt>Item 2</txt></item><item lid="i3" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 3</txt></item><item lid="i4" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 4</txt></item><item lid="i5" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 5</txt></item><item lid="i6" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 6</txt></item><item lid="i7" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 7</txt></item><item lid="i8" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 8</txt></item><item lid="i9" imgN=":startmenu-adult" imgC=":startmenu-adult-focus"><txt>Item 9</txt></item></menu>
    <menu lid="tstOne" noback=""><item lid="only"><txt>Only</txt></item></menu>
    <menu lid="tstSub">
      <item lid="plain"><txt>Plain</txt></item>
      <item lid="open"><txt>Open</txt><menu><item lid="x"><txt>X</txt></item><item lid="y"><txt>Y</txt></item></menu></item>
      <item lid="peep" edit="peep"/>
      <item lid="box" checkbox="safetyCheckEnabled"/>
    </menu>
    <menu lid="tstSplit" noback=""><item lid="s0" split=""><txt>S0</txt></item><item lid="s1" split=""><txt>S1</txt></item><item lid="s2" split=""><txt>S2</txt></item><item lid="s3" split=""><txt>S3</txt></item><item lid="s4" split=""><txt>S4</txt></item><item lid="s5" split=""><txt>S5</txt></item></menu>
    <menu lid="tstSplitBad" noback=""><item lid="half" split=""><txt>Half</txt></item><item lid="full"><txt>Full</txt></item></menu>
    <menu lid="tstWide" wide="" bogus=""><item lid="a"><txt>A</txt></item></menu>
)";

// Works on the XML as plain text and returns the path of the new file, or an empty string if the
// source cannot be read, a closing tag is missing or writing fails. The additions go in front of
// the first closing tag found, which makes them the last children of that element.
QString buildTree(const QTemporaryDir& dir)
{
    QFile source(QStringLiteral(RESOURCE_DIR "/basics.xml"));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QString xml = QString::fromUtf8(source.readAll());
    const QString extra = QString::fromUtf8(extraSettings);
    const int end = xml.indexOf(QStringLiteral("</settings>"));
    if (end < 0)
        return QString();
    xml.insert(end, extra);
    // Searched only after the settings went in, because that insertion moves the text behind it; a
    // position found earlier would be too small.
    const int menusEnd = xml.indexOf(QStringLiteral("</menus>"));
    if (menusEnd < 0)
        return QString();
    xml.insert(menusEnd, QString::fromUtf8(extraMenus));
    const QString file = dir.filePath(QStringLiteral("widgets.bxml"));
    return writeTreeFile(xml, file) ? file : QString();
}

} // namespace

WidgetFixture::WidgetFixture()
{
    const QString tree = buildTree(dir);
    // Leaves io, manager and root null. isValid() then reports false, and the destructor copes
    // with the half-built object.
    if (tree.isEmpty())
        return;
    // Created before the manager and released after it, so the manager has the IO object for its
    // whole life. The tree file lies in dir, a member that is removed only after the destructor's
    // body has run.
    io = std::make_unique<TestBasicIoManager>(tree, QStringLiteral(":language"));
    io->echo = false;
    manager = std::make_unique<SettingManager>(false);
    root = new QWidget;
    root->resize(480, 272);
    EFWidget::installFilter(root);
    EFWidget::setRootWidget(root);
}

// The order counts: EFWidget lets go of the root before it is deleted, and the widgets die while
// the managers still exist. After a failed constructor root is null and the same steps do no harm.
WidgetFixture::~WidgetFixture()
{
    EFWidget::setRootWidget(nullptr);
    delete root;
    // Widgets that went with the root made a new set on their way out.
    EFWidget::setRootWidget(nullptr);
    manager.reset();
    io.reset();
}

// Looks at the rows from getFirstItem() up to but not including getLastItem(), and also stops at
// the end of the list. It returns at the first fault, in which case rows is not written.
QString checkMenuRows(const QImage& shot, const MenuWidget* menu, const QWidget* root, int* rows)
{
    // An item's rect is relative to the menu, while the shot shows the whole root; without this
    // offset the wrong part of the picture would be read.
    const QPoint origin = menu->mapTo(root, QPoint(0, 0));
    const std::vector<MenuItem*>& items = menu->getAccessibleItems();
    int checked = 0;
    for (int i = menu->getFirstItem(); i < menu->getLastItem() && i < int(items.size()); ++i) {
        const MenuItem* item = items[size_t(i)];
        // A row with neither text nor setting may rightly be without ink, so it is neither tested
        // nor counted.
        if (item->text.toQString().isEmpty() && !item->getSetting())
            continue;
        const QRect row = item->rect.translated(origin);
        // Inside the borders of the row's picture.
        const QRect text = Shot::textInk(shot, row.adjusted(3, 2, -3, -2));
        if (!Shot::inside(text, row, 2))
            return QStringLiteral("%1: ink %2 in row %3").arg(item->gid.toQString(), Shot::describe(text), Shot::describe(row));
        const QString cut = Shot::cutText(root, row, 2);
        if (!cut.isEmpty())
            return item->gid.toQString() + QStringLiteral(": ") + cut;
        ++checked;
    }
    if (rows)
        *rows = checked;
    // A menu that shows no row to check counts as a fault; otherwise an empty menu would pass.
    return checked > 0 ? QString() : QStringLiteral("%1: no row shown").arg(menu->getGid().toQString());
}

QString checkMenuRowsAndCursor(const QImage& shot, const MenuWidget* menu, const QWidget* root)
{
    const QString fault = checkMenuRows(shot, menu, root);
    if (!fault.isEmpty())
        return fault;
    const MenuItem* current = menu->getCurrentItem();
    if (!current)
        return QStringLiteral("%1: no row under the cursor").arg(menu->getGid().toQString());
    const QColor c = Shot::average(shot, current->rect.translated(menu->mapTo(root, QPoint(0, 0))));
    // Orange has much red and little blue, while grey or white has about as much of both. An
    // average of red 230 and blue 110 passes (230 > 190); red 200 and blue 130 does not (200 <=
    // 210).
    if (c.red() <= c.blue() + 80)
        return QStringLiteral("%1: the cursor's row is %2").arg(current->gid.toQString(), c.name());
    return QString();
}

MenuStyleConfig encoderFieldStyle()
{
    const Resource* r = Resource::instance();
    MenuStyleConfig s;
    s.normalImage = r->epButtonImage;
    s.zoomImage = r->epZoomImage;
    s.cursorImage = r->epButtonFocusImage;
    s.warnImage = r->epZoomWarnImage;
    s.limitImage = r->epLimitImage;
    s.layoutKind = MenuStyleConfig::Parameter;
    return s;
}

MenuStyleConfig menuRowStyle(int layoutKind)
{
    const Resource* r = Resource::instance();
    MenuStyleConfig s;
    s.normalImage = r->menuButtonImage;
    s.zoomImage = r->menuButtonZoomImage;
    s.cursorImage = r->menuButtonFocusImage;
    s.warnImage = r->menuButtonWarnImage;
    s.limitImage = r->menuButtonLimitImage;
    s.layoutKind = layoutKind;
    s.textOffset = 15;
    return s;
}

QImage renderOnWhite(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // The empty flags replace render()'s default, which draws the window background and the
    // children. Clear parts of the widget thus stay white, and child widgets are not in the
    // picture.
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// QImage treats pictures of different formats as unequal, so the conversion is needed before a
// comparison with renderOnWhite().
QImage pixOf(const AlternateImage& image)
{
    return image.getPix().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
