// Fields: value texts, check boxes, backgrounds, the layouts, colours,
// emergency presets and the text-length records; the menu style record.
#include <QFontMetrics>
#include <QPainter>
#include <QtTest>
#include <memory>

#include "basics/paths.h"
#include "widgetfixture.h"
#include "widgets/buttonfield.h"
#include "widgets/epfield.h"
#include "widgets/resource.h"

namespace {

// Short form for the tests. The parameter is a BasicsPath, so the PATH constants and plain texts
// such as "settings/flow" both work.
Setting* S(const BasicsPath& gid)
{
    return WidgetFixture::S(gid);
}

QImage blank(const QSize& size)
{
    // A new QImage has undefined pixels, so it must be filled before painting. White gives the
    // black texts contrast and makes undrawn areas comparable.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Keeps order and duplicates, because the tests compare the exact sequence of records, including
// its repetition per value or unit.
QStringList names(const std::list<TLT::Test>& tests)
{
    QStringList list;
    for (const TLT::Test& t : tests)
        list << t.name;
    return list;
}

// Stored as int because the flag getters are compared as int and QCOMPARE needs the same type on
// both sides.
const int leftV = Qt::AlignLeft | Qt::AlignVCenter;

} // namespace

class TestFields : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<WidgetFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<WidgetFixture>();
        // A failed check here ends the test before its body runs, so the bodies can use the
        // fixture without checking it again.
        QVERIFY(fx->isValid());
    }
    // Each test and each data row gets a new fixture, so limit hints, units and toggled values set
    // by one do not reach the next through it.
    void cleanup() { fx.reset(); }

    void menuStyleDefaults()
    {
        const MenuStyleConfig s;
        QVERIFY(s.normalImage.isEmpty());
        QVERIFY(s.zoomImage.isEmpty());
        QVERIFY(s.cursorImage.isEmpty());
        QVERIFY(s.warnImage.isEmpty());
        QVERIFY(s.limitImage.isEmpty());
        QVERIFY(s.fillerImage.isEmpty());
        QVERIFY(s.titleImage.isEmpty());
        QCOMPARE(s.backgroundImage.name(), QStringLiteral(":menu-background"));
        QCOMPARE(s.maxHeight, 272);
        QCOMPARE(s.minHeight, 0);
        QCOMPARE(s.textSize, 16);
        QCOMPARE(s.zoomTextSize, 26);
        QCOMPARE(s.valueSize, 16);
        QCOMPARE(s.zoomValueSize, 26);
        QCOMPARE(s.spareSize, 22);
        QCOMPARE(s.layoutKind, 0);
        // An invalid colour means that the style sets none, and the field picks its own.
        // nonSelectableColours() shows that a valid one wins even on a disabled button.
        QVERIFY(!s.textColor.isValid());
        QCOMPARE(s.editPreset, -1);
        // Nine measures are checked through their sum. On a failure the output shows just the
        // total, so look at the nine defaults one by one.
        QCOMPARE(s.rightInset + s.bottomInset + s.textOffset + s.marginLeft + s.marginRight + s.marginTop
                     + s.marginBottom + s.spacing + s.fillerMargin,
                 0);
        QVERIFY(!s.centerText && !s.anchorTop && !s.useNumVal && !s.serviceStyle && !s.spareFlag);
    }

    void valueText_data()
    {
        // The scale is the number of decimals, and trailing zeros stay: 10 with scale 1 gives
        // "1.0", 250 with scale 2 gives "2.50". A text attached to a value goes before the number,
        // so 0 gives "Off" while 150 of the same setting gives "1.50".
        QTest::addColumn<QString>("gid");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("scale 1") << "settings/tstScaled" << 5 << "0.5";
        QTest::newRow("scale 1, 10") << "settings/tstScaled" << 10 << "1.0";
        QTest::newRow("scale 2") << "settings/flow" << 250 << "2.50";
        QTest::newRow("scale 0") << "settings/peep" << 7 << "7";
        QTest::newRow("text over scale") << "settings/tstScaledText" << 0 << "Off";
        QTest::newRow("no text, scaled") << "settings/tstScaledText" << 150 << "1.50";
        QTest::newRow("value text") << "settings/gasType" << 1 << "93";
    }
    void valueText()
    {
        QFETCH(QString, gid);
        QFETCH(int, value);
        QFETCH(QString, text);
        EPField f(S(gid), nullptr, encoderFieldStyle(), Setting::PREV);
        QCOMPARE(f.getPath(), BasicsPath(gid));
        // The value is handed to layout() and not stored in the setting. That is how a field can
        // show a value that is still being edited. The text getters are read after this call,
        // which fills them.
        f.layout(false, value);
        QCOMPARE(f.getValueText(), text);
        QCOMPARE(f.getShownValue(), value);
        QCOMPARE(f.getNameText(), S(gid)->getText().toQString());
    }

    void checkBox()
    {
        Setting* s = S(PATH::settings_safetyCheckEnabled);
        QCOMPARE(s->get(), 1);
        // The place of the setting decides the kind of field: as the second argument, with null as
        // the first, it makes a check box; as the first it makes a value field.
        EPField f(nullptr, s, menuRowStyle(MenuStyleConfig::TwoLine), Setting::PREV);
        QVERIFY(f.isCheckbox());
        QCOMPARE(f.getSetting(), s);
        f.setSelectable(false);
        QVERIFY(f.isSelectable()); // a check box can always be ticked
        QVERIFY(f.hasValue());
        // Stepping up stops at the top: 1 stays 1 instead of wrapping round to 0.
        QCOMPARE(f.stepUp(1), 1);
        QCOMPARE(f.stepUp(0), 1);

        QImage image = blank(QSize(456, 34));
        QPainter p(&image);
        f.paint(p, QPoint(), false, 0, false);
        QCOMPARE(f.getMarker(), int(Field::BoxTicked));
        QCOMPARE(f.getPenColor(), QColor(Qt::black));
        // The name starts at x 15 and leaves 48 pixels free at the right: 456 - 48 - 15 = 393
        // wide. It is 32 high, two less than the row.
        QCOMPARE(f.getNameRect(), QRect(15, 0, 456 - 48 - 15, 32));
        // Counts the signals to show that one toggle changes the setting exactly once.
        int changed = 0;
        QObject::connect(s, &BasicSetting::changed, [&] { ++changed; });
        QVERIFY(f.toggle());
        QCOMPARE(s->get(), 0);
        QCOMPARE(changed, 1);
        // The marker is read after a new paint, so that it reflects the value just toggled.
        f.paint(p, QPoint(), false, 0, false);
        QCOMPARE(f.getMarker(), int(Field::BoxEmpty));
        QVERIFY(f.toggle());
        QCOMPARE(s->get(), 1);

        // Only check boxes handle a push themselves.
        EPField plain(S(PATH::settings_peep), nullptr, encoderFieldStyle(), Setting::PREV);
        // False tells the caller that the push was not handled here, and the setting stays
        // untouched.
        QVERIFY(!plain.toggle());
        QCOMPARE(plain.getMarker(), 0);
    }

    void background_data()
    {
        // The rows fix which picture wins. In the zoomed state the cursor and the limit do not
        // count, but a warning (hint 1) has its own picture. In the normal state the cursor goes
        // before the limit (hint 2), and a warning changes nothing.
        QTest::addColumn<int>("hint");
        QTest::addColumn<bool>("zoom");
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<QString>("image");
        QTest::newRow("normal") << 0 << false << false << ":EP-button";
        QTest::newRow("zoom") << 0 << true << false << ":EP-zoom";
        QTest::newRow("cursor") << 0 << false << true << ":EP-button_focus";
        QTest::newRow("limit, normal") << 2 << false << false << ":EP-limit";
        QTest::newRow("limit, cursor") << 2 << false << true << ":EP-button_focus";
        QTest::newRow("limit, zoom") << 2 << true << false << ":EP-zoom";
        QTest::newRow("warning, normal") << 1 << false << false << ":EP-button";
        QTest::newRow("warning, zoom") << 1 << true << false << ":EP-zoom-warn";
    }
    void background()
    {
        QFETCH(int, hint);
        QFETCH(bool, zoom);
        QFETCH(bool, cursor);
        QFETCH(QString, image);
        Setting* peep = S(PATH::settings_peep);
        peep->setLimitHint(hint);
        EPField f(peep, nullptr, encoderFieldStyle(), Setting::PREV);
        const AlternateImage expected(image);
        // The canvas has the size of the expected picture, as zoom pictures are higher than normal
        // ones. The comparison covers the whole canvas, so a wrong picture shows up wherever it
        // differs.
        QImage shot = blank(expected.size());
        QPainter p(&shot);
        f.paintBackground(p, QPoint(), zoom, cursor);
        // Painting must be finished before the image is compared.
        p.end();
        QCOMPARE(shot, pixOf(expected));
    }

    void unsetBackgroundIsNotDrawn()
    {
        MenuStyleConfig s = encoderFieldStyle();
        // The cursor state is asked for while its picture is empty. The field must not fall back
        // to the normal picture: the canvas stays white.
        s.cursorImage = AlternateImage();
        EPField f(S(PATH::settings_peep), nullptr, s, Setting::PREV);
        QImage shot = blank(QSize(120, 68));
        QPainter p(&shot);
        f.paintBackground(p, QPoint(), false, true);
        p.end();
        QCOMPARE(shot, blank(QSize(120, 68)));
    }

    void oneRowLayout_data()
    {
        // The name takes 70 percent of the 375 pixels, rounded down to 262, from x 15. After a gap
        // of 2 the value starts at 279 with the remaining 113. After another gap of 2 the unit
        // starts at 394, 58 wide. Without a unit the value also gets that gap and width: 113 + 2 +
        // 58 = 173.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("gid");
        QTest::addColumn<int>("valueWidth");
        QTest::addColumn<QRect>("unitRect");
        // N = 456 - 66 - 15 = 375, name 262, value 113 (+60 without unit).
        QTest::newRow("wide, unit") << 1 << "settings/peep" << 113 << QRect(394, 0, 58, 34);
        QTest::newRow("wide, no unit") << 1 << "settings/Pamb" << 173 << QRect();
        QTest::newRow("split, unit") << 2 << "settings/peep" << 113 << QRect(394, 0, 58, 34);
    }
    void oneRowLayout()
    {
        QFETCH(int, kind);
        QFETCH(QString, gid);
        QFETCH(int, valueWidth);
        QFETCH(QRect, unitRect);
        EPField f(S(gid), nullptr, menuRowStyle(kind), Setting::PREV);
        f.layout(false, S(gid)->get());
        QCOMPARE(f.getNameRect(), QRect(15, 0, 262, 34));
        QCOMPARE(f.getValueRect(), QRect(279, 0, valueWidth, 34));
        QCOMPARE(f.getUnitRect(), unitRect);
        QCOMPARE(f.getNameFlags(), leftV);
        QCOMPARE(f.getValueFlags(), leftV);
        QCOMPARE(f.getNameFont().pixelSize(), 16);
        // The value shrinks to fit its rectangle, from 16 pixels down.
        QCOMPARE(f.getValueFont().pixelSize(),
                 Resource::fittingFont(f.getValueRect(), 16, f.getValueText()).pixelSize());
        // Moved by the position given.
        f.layout(false, S(gid)->get(), QPoint(10, 40));
        // The position shifts the rectangle from (15, 0) to (25, 40) and leaves its size alone.
        QCOMPARE(f.getNameRect(), QRect(25, 40, 262, 34));
    }

    void oneRowLayoutShrinksLongValues()
    {
        MenuStyleConfig narrow = menuRowStyle(MenuStyleConfig::Split);
        narrow.normalImage = Resource::instance()->epButtonImage; // 120 wide: value gets 11 px
        EPField g(S("settings/gasTypeOverride"), nullptr, narrow, Setting::PREV);
        g.layout(false, 10);
        // In the narrow box the font goes below the style's 16 pixels, but 12 is the lower limit,
        // so that the value stays readable.
        QVERIFY(g.getValueFont().pixelSize() < 16);
        QVERIFY(g.getValueFont().pixelSize() >= 12);
    }

    void twoLineLayout()
    {
        EPField f(S(PATH::settings_peep), nullptr, encoderFieldStyle(), Setting::PREV);
        f.layout(false, 5);
        // The value column is sized for the text "20", not for the 5 being shown. Its width thus
        // does not depend on the current value, and the name and unit do not move while the knob
        // turns.
        const int m = QFontMetrics(f.getValueFont())
                          .boundingRect(QRect(0, 0, 480, 272), f.getValueFlags(), QStringLiteral("20"))
                          .width();
        QCOMPARE(f.maxValueWidth(), m);
        // k = (68 - 6) / 2 = 31
        QCOMPARE(f.getNameRect(), QRect(4, 2, 120 - m - 12, 31));
        // The unit starts at y 35, after the name's 31 rows from y 2 and a gap of 2. The 12 pixels
        // taken off the width are 4 at the left edge, 4 at the right edge and 4 between the
        // columns.
        QCOMPARE(f.getUnitRect(), QRect(4, 35, 120 - m - 12, 31));
        // The value ends 4 pixels before the right edge and spans both lines: 68 less 2 above and
        // 2 below gives 64.
        QCOMPARE(f.getValueRect(), QRect(120 - 4 - m, 2, m, 64));
        // The name sits at the bottom of its box and the unit at the top of its own, so the two
        // lines meet in the middle of the key.
        QCOMPARE(f.getNameFlags(), int(Qt::AlignLeft | Qt::AlignBottom));
        QCOMPARE(f.getUnitFlags(), int(Qt::AlignLeft | Qt::AlignTop));
        QCOMPARE(f.getValueFlags(), int(Qt::AlignRight | Qt::AlignVCenter));
        // The unit text comes from the value map of the pressure unit setting, here from its value
        // 1. A change of that setting therefore changes the label of the pressure fields.
        QCOMPARE(f.getUnitText(), S(PATH::settings_pressureUnit)->getValueDomain().getAttributes(1).text.toQString());

        // Without a unit the name is as tall as the value and centred.
        EPField g(S(PATH::settings_Pamb), nullptr, encoderFieldStyle(), Setting::PREV);
        g.layout(false, 1000);
        QVERIFY(g.getUnitText().isEmpty());
        // Measured anew, because the column width depends on the setting.
        const int m2 = g.maxValueWidth();
        QCOMPARE(g.getNameRect(), QRect(4, 2, 120 - m2 - 12, 64));
        QCOMPARE(g.getNameRect().height(), g.getValueRect().height());
        QCOMPARE(g.getNameFlags(), leftV);
    }

    // The name and unit boxes of the two-line look only anchor their texts:
    // a unit wider than the room the value column leaves ("l/min" beside
    // a six-digit maximum) is painted whole, not cut at the box; in a 28 px
    // service item, where two 14 px lines would reach over the item's
    // edges, the unit follows the name on one line.
    void twoLineTextsAreNotCut_data()
    {
        QTest::addColumn<QString>("gid");
        QTest::addColumn<bool>("serviceItem");
        QTest::newRow("flow unit beside a wide value") << "settings/flow" << false;
        QTest::newRow("14 px name in a service item") << "settings/peep" << true;
    }
    void twoLineTextsAreNotCut()
    {
        QFETCH(QString, gid);
        QFETCH(bool, serviceItem);
        MenuStyleConfig style = encoderFieldStyle();
        style.valueSize = 21; // the flow calibration editor's value
        // The service item replaces the three pictures as well as the font sizes. The field takes
        // its size from the picture, and the lower picture is what forces the name and unit onto
        // one line.
        if (serviceItem) {
            const Resource* r = Resource::instance();
            style.normalImage = r->moduleTestButtonImage;
            style.zoomImage = r->moduleTestButtonZoomImage;
            style.cursorImage = r->moduleTestButtonFocusImage;
            style.layoutKind = MenuStyleConfig::TwoLine;
            style.textSize = 14;
            style.valueSize = 14;
        }
        EPField f(S(BasicsPath(gid)), nullptr, style, Setting::PREV);
        QImage image = blank(f.getSize(false).size());
        {
            // The inner block ends the painter before the pixels are read. Just the texts are
            // painted, without a background, so a dark pixel can come from nothing but a letter.
            QPainter p(&image);
            f.paintTexts(p, QPoint(0, 0), false, 0, false);
        }
        // True when the area holds a pixel darker than middle grey. The area is first clipped to
        // the image, so rectangles may reach over its edges; an empty one gives false.
        auto inked = [&image](const QRect& area) {
            for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
                for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
                    if (qGray(image.pixel(x, y)) < 128)
                        return true;
            return false;
        };
        const QRect unit = f.getUnitRect();
        const QRect name = f.getNameRect();
        if (!serviceItem) {
            QCOMPARE(f.getUnitText(), QStringLiteral("l/min"));
            // Makes sure that the case is the intended one: if the unit fitted its box, the ink
            // check that follows would say nothing about cutting.
            QVERIFY(QFontMetrics(f.getUnitFont()).horizontalAdvance(f.getUnitText()) > unit.width());
            // Between the unit box and the value column.
            QVERIFY(inked(QRect(unit.right() + 1, unit.top(), f.getValueRect().left() - unit.right() - 1,
                                unit.height())));
        } else {
            // The expected rows below are worked out for this height, so a picture of another size
            // must fail here first.
            QCOMPARE(image.height(), 28);
            QCOMPARE(f.getUnitText(), QStringLiteral("mbar"));
            // A 14 px line is 17 px high (DejaVu Sans: 0.928 + 0.236 em):
            // above the middle it would end at y 12 and start above the item.
            QCOMPARE(f.getNameFont().pixelSize(), 14);
            const QFontMetrics metrics(f.getNameFont());
            // By the two-line formula each box would be (28 - 6) / 2 = 11 pixels high, less than
            // one line of this font needs.
            QVERIFY(metrics.height() > 13);
            // One line across the item's middle, the unit after the name.
            QCOMPARE(name.top(), 2);
            // The box covers the height less 2 pixels at the top and bottom. QRect::bottom() is
            // the last row inside, so 2 + 24 - 1 = 25.
            QCOMPARE(name.bottom(), 25);
            QCOMPARE(unit.top(), name.top());
            QCOMPARE(unit.bottom(), name.bottom());
            // The unit starts after the end of the name's text but still inside the name's box,
            // whose right edge limits both. The width check then shows that the unit text fits in
            // what is left.
            QVERIFY(unit.left() > name.left() + metrics.horizontalAdvance(f.getNameText()));
            QVERIFY(unit.right() <= name.right());
            QVERIFY(metrics.horizontalAdvance(f.getUnitText()) <= unit.width());
            // Both are painted, nothing above or below the line.
            QVERIFY(inked(QRect(unit.left(), 0, unit.width(), 28)));
            // Rows 0 to 2 and rows 26 and 27 must hold no ink, so neither text reaches the item's
            // edges.
            QVERIFY(!inked(QRect(0, 0, image.width(), 3)));
            QVERIFY(!inked(QRect(0, 26, image.width(), 2)));
        }
    }

    void maxValueWidthOfTexts()
    {
        // A value map: the widest of its texts, not the maximum's digits.
        EPField f(S("settings/gasTypeOverride"), nullptr, encoderFieldStyle(), Setting::PREV);
        // layout() chooses the fonts, so it has to run before the value font is used for
        // measuring.
        f.layout(false, 10);
        const QFontMetrics fm(f.getValueFont());
        // Measures with the same font, flags and bounding area that twoLineLayout() uses, so the
        // widths can be compared to the pixel.
        const auto width = [&](const QString& text) {
            return fm.boundingRect(QRect(0, 0, 480, 272), f.getValueFlags(), text).width();
        };
        // The tree's own texts "Nicht gesetzt", "100 %", "93 %" and "21 %": the
        // first is the widest.
        QVERIFY(width(QStringLiteral("Nicht gesetzt")) > width(QStringLiteral("100 %")));
        // The digits of the maximum must be narrower than the text. Otherwise the last check could
        // not tell a width taken from the texts from one taken from the number.
        QVERIFY(width(QStringLiteral("Nicht gesetzt")) > width(QString::number(S("settings/gasTypeOverride")->getMax())));
        QCOMPARE(f.maxValueWidth(), width(QStringLiteral("Nicht gesetzt")));
    }

    void zoomLayout()
    {
        EPField f(S(PATH::settings_peep), nullptr, encoderFieldStyle(), Setting::PREV);
        f.layout(true, 5);
        // q = (100 - 4) / 4 = 24
        QCOMPARE(f.getNameRect(), QRect(4, 2, 112, 24));
        // The value gets two of the four quarters, 48 pixels, and starts one row early, at 2 + 24
        // - 1 = 25. The unit follows at 2 + 3 * 24 = 74. The width is 120 less 4 on each side.
        QCOMPARE(f.getValueRect(), QRect(4, 25, 112, 48));
        QCOMPARE(f.getUnitRect(), QRect(4, 74, 112, 24));
        // The zoomed state takes its own sizes, 26 for name and value, where the normal state of
        // this style family uses 16.
        QCOMPARE(f.getNameFont().pixelSize(), 26);
        QCOMPARE(f.getValueFont().pixelSize(), 26);
        QCOMPARE(f.getValueFlags(), int(Qt::AlignRight | Qt::AlignVCenter));
    }

    void nonSelectableColours()
    {
        EPField f(S(PATH::settings_peep), nullptr, encoderFieldStyle(), Setting::PREV);
        f.layout(false, 5);
        QCOMPARE(f.getPenColor(), QColor(Qt::black));
        f.setSelectable(false);
        // The field is laid out again because layout() is what settles the pen colour. The button
        // below needs no such step: labelColor() follows setSelectable() directly.
        f.layout(false, 5);
        QCOMPARE(f.getPenColor(), QColor(Qt::darkGray));

        ButtonField b("menus/service/deviceInfo", nullptr, menuRowStyle(0));
        QCOMPARE(b.labelColor(), Resource::instance()->textColor);
        b.setSelectable(false);
        QCOMPARE(b.labelColor(), QColor(Qt::darkGray));
        MenuStyleConfig white = menuRowStyle(0);
        // A colour set by the style wins over the grey of a disabled button. Such a button
        // therefore looks the same whether it can be selected or not.
        white.textColor = Qt::white;
        ButtonField c("menus/service/deviceInfo", nullptr, white);
        c.setSelectable(false);
        QCOMPARE(c.labelColor(), QColor(Qt::white));
    }

    void emergencyPresetField()
    {
        Setting* flag = S("settings/tstFlag");
        // The setting's own value and its adult preset start out different, 0 and 1, so the first
        // paint shows which of the two the field reads.
        QCOMPARE(flag->get(), 0);
        QVERIFY(flag->hasEmergencyPreset());
        QCOMPARE(flag->get(Setting::CURRENT, PatientPresets::ADULT), 1);
        MenuStyleConfig s = menuRowStyle(0);
        // From here on the field works on the adult preset and not on the setting's own value,
        // both for painting and for toggling.
        s.editPreset = PatientPresets::ADULT;
        EPField f(nullptr, flag, s, Setting::PREV);
        QImage image = blank(QSize(456, 34));
        QPainter p(&image);
        f.paint(p, QPoint(), false, 0, false);
        QCOMPARE(f.getShownValue(), 1);
        QCOMPARE(f.getMarker(), int(Field::BoxTicked));

        // Two counters, because the own value is 0 before and after the toggle. The value alone
        // could not show that it was left alone; the missing changed signal does.
        int preset = 0, own = 0;
        QObject::connect(flag, &Setting::presetChanged, [&] { ++preset; });
        QObject::connect(flag, &BasicSetting::changed, [&] { ++own; });
        QVERIFY(f.toggle());
        QCOMPARE(flag->get(Setting::CURRENT, PatientPresets::ADULT), 0);
        QCOMPARE(flag->get(), 0);
        QCOMPARE(preset, 1);
        QCOMPARE(own, 0);
        f.paint(p, QPoint(), false, 0, false);
        // The box is empty because the preset went from 1 to 0, not because the own value has been
        // 0 all along.
        QCOMPARE(f.getMarker(), int(Field::BoxEmpty));
    }

    void valueImages()
    {
        Setting* trigger = S(PATH::settings_triggerInspSimple);
        // The attributes of the current value hold its picture. The field must take both its size
        // and its look from there.
        const SValue::VAttr& a = trigger->getValueDomain().getAttributes(trigger->get());
        MenuStyleConfig s = menuRowStyle(0);
        EPField f(trigger, nullptr, s, Setting::PREV);
        // The value's own picture sets the size and lies over the field's
        // own key, which shows where the picture is clear.
        QCOMPARE(f.getSize(false), QRect(0, 0, 120, 68));
        QCOMPARE(f.getSize(true), QRect(0, 0, 120, 100));
        QImage shot = blank(QSize(120, 68));
        QPainter p(&shot);
        f.paint(p, QPoint(), false, 0, false);
        p.end();
        const QImage picture = pixOf(a.imgN);
        const QImage key = pixOf(s.normalImage);
        int opaque = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) == 255) {
                    // Just the fully opaque pixels are compared directly, since partly clear ones
                    // are mixed with the key below. The count guards against a picture without
                    // opaque pixels, for which the loop would check nothing.
                    ++opaque;
                    QCOMPARE(shot.pixel(x, y), picture.pixel(x, y));
                }
        QVERIFY(opaque > 0);
        const QPoint clear(110, 3);
        // Confirms that the chosen point really is clear in the picture. Otherwise the next check
        // would not show the key underneath.
        QCOMPARE(qAlpha(picture.pixel(clear)), 0);
        QCOMPARE(shot.pixel(clear), key.pixel(clear));

        // useNumVal: the number instead, sized by the style.
        s.useNumVal = true;
        EPField g(trigger, nullptr, s, Setting::PREV);
        // Back to the size of the style's row, because the value's picture no longer counts.
        QCOMPARE(g.getSize(false), QRect(0, 0, 456, 34));
        QImage shot2 = blank(QSize(456, 34));
        QPainter p2(&shot2);
        g.paint(p2, QPoint(), false, 0, false);
        p2.end();
        QCOMPARE(g.getValueText(), QStringLiteral("2"));
        // The two images differ in size, so the comparison is limited to the area they share, 120
        // by 34 from the top left corner. A difference shows that the picture was not drawn there.
        QVERIFY(shot2.copy(0, 0, 120, 34) != pixOf(a.imgN).copy(0, 0, 120, 34));
    }

    // A full-width row that shows a value gets the recessed box behind its
    // value and unit (from x0 + (w - 66 - x0) * 70 / 100 = 273 for x0 = 2 and
    // w = 456, to w - 3); a row without a value keeps the plain picture.
    void valueRowsGetTheirBox_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("box");
        // A box needs both a value to show and a full-width row. The button and the check box lack
        // the value; the service row has one but is too narrow.
        QTest::newRow("wide value row") << ":main-item" << "wide" << true;
        QTest::newRow("two-line value row") << ":main-item" << "twoLine" << true;
        QTest::newRow("cursor on a value row") << ":main-cursor" << "wide" << true;
        QTest::newRow("button") << ":main-item" << "button" << false;
        QTest::newRow("check box") << ":main-item" << "checkbox" << false;
        QTest::newRow("narrow service row") << ":moduletest-button" << "twoLine" << false;
    }
    void valueRowsGetTheirBox()
    {
        QFETCH(QString, picture);
        QFETCH(QString, row);
        QFETCH(bool, box);
        MenuStyleConfig s = menuRowStyle(row == QLatin1String("twoLine") ? MenuStyleConfig::TwoLine
                                                                          : MenuStyleConfig::Wide);
        s.normalImage = AlternateImage(picture);
        // The same picture stands for both states, so the bare picture is the right reference for
        // each row. The cursor case simply passes the cursor's picture as the normal one.
        s.cursorImage = s.normalImage;
        const QImage bare = pixOf(s.normalImage);
        std::unique_ptr<Field> f;
        // Each kind of row needs its own construction: a button has no setting, a check box gets
        // it as the second argument and a value row as the first.
        if (row == QLatin1String("button"))
            f = std::make_unique<ButtonField>("menus/service/deviceInfo", nullptr, s);
        else if (row == QLatin1String("checkbox"))
            f = std::make_unique<EPField>(nullptr, S(PATH::settings_safetyCheckEnabled), s, Setting::PREV);
        else
            f = std::make_unique<EPField>(S(PATH::settings_vt), nullptr, s, Setting::PREV);
        QImage shot = blank(bare.size());
        QPainter p(&shot);
        f->paint(p, QPoint(), false, 0, false);
        p.end();
        // Row 7 lies inside the box's rim and above the text line.
        const int w = bare.width();
        // The last 2 skips the rim of the box. For a width of 456 this gives 2 + 388 * 70 / 100 +
        // 2 = 275, where the box itself starts at 273.
        const int valueLeft = 2 + (w - 68) * 70 / 100 + 2;
        const int y = 7;
        // Left of the box the row's picture must be untouched, whether there is a box or not.
        QCOMPARE(shot.pixel(valueLeft - 6, y), bare.pixel(valueLeft - 6, y));
        if (box) {
            QVERIFY(shot.pixel(valueLeft + 1, y) != bare.pixel(valueLeft + 1, y));
            // The same colour near both ends shows that a single box runs behind value and unit.
            // The pixel in the last column is outside it and keeps the row's picture.
            QCOMPARE(shot.pixel(w - 6, y), shot.pixel(valueLeft + 1, y));
            QCOMPARE(shot.pixel(w - 1, y), bare.pixel(w - 1, y));
        } else {
            // Without a box, both places that would lie inside it show the bare picture.
            QCOMPARE(shot.pixel(valueLeft + 1, y), bare.pixel(valueLeft + 1, y));
            QCOMPARE(shot.pixel(w - 6, y), bare.pixel(w - 6, y));
        }
    }

    // A label of two lines in a 34-px row ("Insert SD card with valid /
    // software version.") is drawn whole inside the row, its ink two pixels
    // off the border; a one-line label keeps the style's size.
    void twoLineLabelsStayInsideTheRow_data()
    {
        // The texts are given directly instead of switching the language. The Chinese and Arabic
        // rows bring in scripts whose glyphs may be higher than Latin ones at the same pixel size.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("twoLines");
        QTest::newRow("one line") << "Device information" << false;
        QTest::newRow("English") << "Insert SD card with valid\nsoftware version." << true;
        QTest::newRow("German") << QString::fromUtf8("SD-Karte mit gültiger\nFirmware einlegen!") << true;
        QTest::newRow("Chinese") << QString::fromUtf8("插入含有有效\n软件版本的 SD 卡。") << true;
        QTest::newRow("Arabic") << QString::fromUtf8("أدخل بطاقة SD بإصدار\nبرنامج صالح.") << true;
    }
    void twoLineLabelsStayInsideTheRow()
    {
        QFETCH(QString, text);
        QFETCH(bool, twoLines);
        MenuStyleConfig s = menuRowStyle(0);
        s.normalImage = AlternateImage(QStringLiteral(":sdcard_red"));
        s.centerText = true;
        ButtonField b("menus/nosdcardfw/cardtext", nullptr, s);
        b.setText(text);
        // The row's picture alone, on the same white ground.
        QImage bare = blank(pixOf(s.normalImage).size());
        {
            QPainter p(&bare);
            // Drawn on white just like the shot, so clear parts of the picture look alike in both
            // images and every difference between them comes from the label.
            p.drawImage(0, 0, pixOf(s.normalImage));
        }
        // The row numbers used below are valid for a height of 34.
        QCOMPARE(bare.height(), 34);
        QImage shot = blank(bare.size());
        {
            QPainter p(&shot);
            b.paint(p, QPoint(), false, 0, false);
        }
        // True when a pixel in rows top to bottom, both included, differs from the bare picture.
        // Comparing instead of looking for dark pixels works whatever the colours of picture and
        // text.
        auto inkedRows = [&](int top, int bottom) {
            for (int y = top; y <= bottom; ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixel(x, y) != bare.pixel(x, y))
                        return true;
            return false;
        };
        // The border row and the one inside it stay clear.
        QVERIFY(!inkedRows(0, 1));
        QVERIFY(!inkedRows(32, 33));
        if (twoLines) {
            // An empty name would mean that the screenshot was not saved. The data tag in the name
            // keeps the languages apart.
            QVERIFY(!saveScreenshot(shot, QStringLiteral("menu-two-line-label-") + QString::fromLatin1(QTest::currentDataTag()))
                         .isEmpty());
            // Two lines at the style's 16 pixels do not fit into the remaining 30 rows, so the
            // font has to shrink.
            QVERIFY(b.getLabelFont().pixelSize() < 16);
            // Ink in the upper half (rows 2 to 16) and in the lower half (17 to 31) shows that
            // neither line was lost.
            QVERIFY(inkedRows(2, 16));
            QVERIFY(inkedRows(17, 31));
        } else {
            QCOMPARE(b.getLabelFont().pixelSize(), 16);
        }
    }

    void buttonField()
    {
        MenuStyleConfig s = menuRowStyle(0);
        ButtonField b("menus/service/deviceInfo", nullptr, s);
        QVERIFY(!b.hasValue());
        QVERIFY(b.getLabel().isTranslatable());
        QVERIFY(!b.getLabel().toQString().isEmpty());
        b.layout(QPoint(0, 10));
        // The label keeps 15 pixels free on the left and 5 on the right: 456 - 15 - 5 = 436. The
        // position given to layout() moves it down by 10.
        QCOMPARE(b.getLabelRect(), QRect(15, 10, 456 - 15 - 5, 34));
        QCOMPARE(b.labelFlags(), leftV);
        QCOMPARE(b.getLabelFont().pixelSize(), 16);

        auto tests = b.textLengthTests();
        QCOMPARE(int(tests.size()), 1);
        QCOMPARE(tests.front().name, QStringLiteral("menu/ButtonField"));
        // The record has the size of the label's rectangle, so a translation is measured against
        // the room it really gets.
        QCOMPARE(tests.front().size, QSize(436, 34));
        QCOMPARE(tests.front().flags, 0);
        QCOMPARE(tests.front().pixelSize, 16);
        QCOMPARE(tests.front().texts.front().getKey(), BasicsPath("menus/service/deviceInfo"));

        s.centerText = true;
        ButtonField c("menus/service/deviceInfo", nullptr, s);
        c.layout(QPoint());
        // A centred label keeps 5 pixels free on both sides, 456 - 10 = 446. The 15 pixels at the
        // left apply to left-aligned labels.
        QCOMPARE(c.getLabelRect(), QRect(5, 0, 446, 34));
        QCOMPARE(c.labelFlags(), int(Qt::AlignHCenter | Qt::AlignVCenter));

        // A fixed text replaces the translated one and is not measured.
        b.setText(QStringLiteral("Serial 123"));
        QVERIFY(!b.getLabel().isTranslatable());
        QCOMPARE(b.getLabel().toQString(), QStringLiteral("Serial 123"));
        QVERIFY(b.textLengthTests().empty());
    }

    void textLengthOfANumberWithUnitSetting()
    {
        Setting* unit = S(PATH::settings_pressureUnit);
        // Set before the records are made, because collecting them steps the unit setting through
        // its values. The checks at the end look for this 2 again.
        unit->set(2);
        QList<int> seen;
        QObject::connect(unit, &BasicSetting::changed,
                         [&](const BasicSetting& s, int) { seen.append(s.get()); });
        EPField f(S(PATH::settings_peep), nullptr, encoderFieldStyle(), Setting::PREV);
        const auto tests = f.textLengthTests();
        QStringList perVariant{"menu/EPField/name(zoom)", "menu/EPField/unit(zoom)", "menu/EPField/name",
                               "menu/EPField/unit"};
        // The four records, zoomed ones first, come once for each of the three pressure units,
        // since a unit text of another length may not fit where the current one does.
        QCOMPARE(names(tests), perVariant + perVariant + perVariant);
        // One unit text per value of the unit setting, in order.
        QStringList units;
        for (const TLT::Test& t : tests)
            if (t.name == "menu/EPField/unit")
                units << t.texts.front().toQString();
        QStringList expected;
        for (const auto& e : unit->getValueDomain().getMap())
            expected << e.second.text.toQString();
        // Compared with the value map itself, so the test still holds when a unit's text changes.
        QCOMPARE(units, expected);
        const TLT::Test& first = tests.front();
        // These are the name's box and font from zoomLayout(): 112 by 24 with 26 pixels.
        QCOMPARE(first.size, QSize(112, 24));
        QCOMPARE(first.pixelSize, 26);
        QCOMPARE(first.flags, leftV);
        QVERIFY(!first.measureFunction);

        // The user's unit is back, and the last change every receiver saw
        // restores it.
        QCOMPARE(unit->get(), 2);
        // Looking at the stored value alone would not do. A receiver that heard of the other units
        // but not of the return to 2 would go on showing the wrong one.
        QCOMPARE(seen.last(), 2);
    }

    void textLengthOfValueTexts()
    {
        EPField f(S(PATH::settings_gasType), nullptr, encoderFieldStyle(), Setting::PREV);
        const QStringList perValue{"menu/EPField/value(zoom)", "menu/EPField/name(zoom)",
                                   "menu/EPField/value", "menu/EPField/name", "menu/EPField/unit"};
        const auto tests = f.textLengthTests();
        // The gas type has two values, and the five records repeat for each. The value's own text
        // is among them, unlike for a plain number, because it can be translated and so change its
        // length.
        QCOMPARE(names(tests), perValue + perValue);
        QCOMPARE(tests.front().texts.front().toQString(),
                 S(PATH::settings_gasType)->getValueDomain().getAttributes(0).text.toQString());

        // Values drawn as pictures get no value records.
        EPField t(S(PATH::settings_triggerInspSimple), nullptr, encoderFieldStyle(), Setting::PREV);
        const QStringList perPicture{"menu/EPField/name(zoom)", "menu/EPField/name", "menu/EPField/unit"};
        // Three values give three rounds. The records for name and unit stay, as they are drawn as
        // text even when the value is a picture.
        QCOMPARE(names(t.textLengthTests()), perPicture + perPicture + perPicture);
    }

    void textLengthWithoutZoom()
    {
        EPField box(nullptr, S(PATH::settings_safetyCheckEnabled), menuRowStyle(0), Setting::PREV);
        // A check box has no zoomed state, value text or unit, so its name is the one text to
        // measure.
        QCOMPARE(names(box.textLengthTests()), QStringList{"menu/EPField/name"});
        EPField view(S(PATH::settings_peep), nullptr, encoderFieldStyle(), Setting::PREV);
        // A field that cannot be edited is not zoomed, so the zoom records drop out. The remaining
        // two still repeat for the three units.
        view.setEditable(false);
        const QStringList perVariant{"menu/EPField/name", "menu/EPField/unit"};
        QCOMPARE(names(view.textLengthTests()), perVariant + perVariant + perVariant);
        // A number without name text yields nothing.
        EPField unnamed(S(PATH::settings_patientSize), nullptr, encoderFieldStyle(), Setting::PREV);
        // With no name there is no text to check, so the list is empty and callers must not rely
        // on a first record.
        QVERIFY(unnamed.textLengthTests().empty());
    }
};

// Supplies main() with a QApplication, needed here for fonts and pictures. The private slots run
// in order, with init() and cleanup() around each data row.
QTEST_MAIN(TestFields)
#include "tst_fields.moc"
