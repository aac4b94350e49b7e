// Draws every picture of the device and of the simulator skins into PNG
// files and writes the resource collection file that embeds them.
//
//   artgen <output dir> [--contact-sheet <png>]
//
// With a contact sheet it also writes <png>-screens.png, two screens put
// together from the pictures.
//
// The table below is the single list of pictures: resource name (without
// the leading ':'), size in pixels and how it is drawn.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "painting.h"
#include "recipes.h"

using namespace art;

namespace {

using Draw = std::function<void(QPainter&, const QRect&)>;

// One row of table(). A row is filled in by position, so the order of these members is part of the
// table's syntax: a new member belongs at the end, or every row has to change. The size and the
// drawing live together because many painters below use fixed coordinates that fit just the size
// given in the row.
struct Picture {
    // Serves three times: as the file name (through fileName()), as the alias in the resource file
    // and as the key mockups() looks up. It must be unique. With two rows of one name the second
    // picture would replace the first on disk and in the map, and both files' contents would be
    // written afresh on each run.
    const char* name;
    // Width and height are the size of the canvas in pixels. The painter gets the rectangle (0, 0,
    // width, height), so painting beyond it is lost.
    int width;
    int height;
    const char* recipe;
    // Called once per run by render(). It takes its rectangle from the caller but carries its
    // other parameters inside, which lets one factory serve rows that differ only in look, icon or
    // level.
    Draw draw;
};

// Looks of menuItem()/iconItem(): Normal, Focus, Zoom, Warn, Limit, Disabled, Title, Dark.
const int N = 0, F = 1, Z = 2, W = 3, L = 4;

// Like the other factories below, this paints nothing yet: it returns a function that render()
// calls later. The [=] copies look and well into it, which is needed because the parameters are
// gone by then; a capture by reference would dangle.
Draw item(int look, bool well = false) { return [=](QPainter& p, const QRect& r) { menuItem(p, r, look, well); }; }
// iconWidth is the space kept for the icon at the left, and text is placed to the right of it. The
// start menu rows use 120, and mockups() writes their text from x 130; the main menu rows use 110
// with text from x 113. Widening an icon area therefore means checking the text that goes on the
// key.
Draw iconic(int look, int icon, int iconWidth = 110)
{
    return [=](QPainter& p, const QRect& r) { iconItem(p, r, look, icon, iconWidth); };
}
// A level of 0 to 5 is the number of lit cells, and -1 gives the crossed-out battery of the
// battery-fail row.
Draw battery(int level, bool charging)
{
    // The art:: is needed. Inside this namespace the plain name finds the factory itself, which
    // hides the painter of the same name, and a call with four arguments would not compile.
    return [=](QPainter& p, const QRect& r) { art::battery(p, r, level, charging); };
}
// The age is 0 for an infant, 1 for a child and 2 for an adult, the same numbers patientValue()
// takes. The figure keeps 2 px clear all round, so a 34 x 34 picture leaves it 30 x 30.
Draw personIcon(int age)
{
    return [=](QPainter& p, const QRect& r) { person(p, QRectF(r).adjusted(2, 2, -2, -2), age, pal::ink); };
}
// Only the pointer to the text is copied into the returned function, not the characters. The table
// lives until the program ends, so percent has to be a string literal or something else that lasts
// as long.
Draw gasType(const char* percent)
{
    return [=](QPainter& p, const QRect& r) {
        // The cylinder takes x 4 to 18 and the two labels start at 18, so they never run into it.
        // In the 60 px wide picture that leaves 42 px for the text. The coordinates are counted
        // from the picture's corner, not from r.
        cylinder(p, QRectF(4, 5, 14, 25), QColor(250, 250, 250));
        p.fillRect(QRectF(4, 13, 14, 4), pal::green);
        // The subscript two lies outside Latin-1 and is given as UTF-8 by the compiler, hence
        // fromUtf8() here and fromLatin1() for the plain percentage.
        label(p, QRectF(18, 2, r.width() - 18, 16), QString::fromUtf8("O\u2082"), 12, pal::ink);
        label(p, QRectF(18, 17, r.width() - 18, 15), QString::fromLatin1(percent), 11, pal::ink);
    };
}
// A default-made QColor is invalid and stands for a colour that is not given. The rows use one of
// two forms: alarm(colour) for a plain band, and alarm(QColor(), colour) for a dark band that has
// only a frame in that colour.
Draw alarm(const QColor& solid, const QColor& frame = QColor())
{
    return [=](QPainter& p, const QRect& r) { alarmLine(p, r, solid, frame); };
}
// Fills the whole rectangle with one flat colour, without a frame or rounded corners, for areas
// that other pictures are laid upon.
Draw line(const QColor& c)
{
    return [=](QPainter& p, const QRect& r) { p.fillRect(r, c); };
}
// The limit line is drawn at x 24 over the bar graph's scale face; the peak
// number (55 px, centred on x 70) is printed on the face too and may stand at
// the limit's height. The line leaves the number's columns (x 40 to 103)
// open, so it never crosses a digit: it shows over the ticks and at the right
// edge.
const int kLimitOpenFrom = 40 - 24;
// Counted from the picture's own left edge, the open columns are 16 to 79, both included. The
// picture starts at x 24 of the graph, so both numbers change if it is ever placed elsewhere.
const int kLimitOpenTo = 103 - 24;
// Calls paint for the left and the right piece and leaves the gap between them untouched. Since
// render() starts from a clear picture, the graph's face shows through there. Both limit lines go
// through this function, so their gaps always match.
void openLimit(QPainter& p, const QRect& r, const std::function<void(QPainter&, const QRect&)>& paint)
{
    paint(p, QRect(r.left(), r.top(), kLimitOpenFrom, r.height()));
    // The + 1 is there because kLimitOpenTo is still an open column. For the 93 px wide picture
    // the left piece covers columns 0 to 15, and the right one starts at 80 and is 93 - 79 - 1 =
    // 13 px wide, up to column 92. A picture of 80 px or less would have no right piece.
    paint(p, QRect(r.left() + kLimitOpenTo + 1, r.top(), r.width() - kLimitOpenTo - 1, r.height()));
}
// Has the signature of Draw itself, so the table names it directly; a factory is only needed where
// a row passes parameters.
void redLimit(QPainter& p, const QRect& r)
{
    openLimit(p, r, [](QPainter& q, const QRect& part) { q.fillRect(part, QColor(235, 30, 30)); });
}
void whiteLimit(QPainter& p, const QRect& r)
{
    openLimit(p, r, [](QPainter& q, const QRect& part) {
        q.fillRect(part, Qt::white);
        // Painted after the white, as it covers part of it. The line is 2 px high: row 0 stays
        // white and row 1, which is bottom(), becomes dark. On a light scale the white alone would
        // not be seen.
        q.fillRect(QRect(part.left(), part.bottom(), part.width(), 1), pal::ink);
    });
}
// Unlit filter segments stay dark: the replace-filter text is white.
const QColor kUnlitSegment(52, 62, 76);
// Directions count quarter turns clockwise from up: 0 is up, 1 right, 2 down and 3 left. The rows
// use 1 and 3 here, and overlay() uses 0 and 2.
Draw peakMarker(int direction)
{
    return [=](QPainter& p, const QRect& r) { arrow(p, QRectF(r), direction, Qt::white); };
}
// The motion is 0 for clockwise, 1 for counter-clockwise and 2 for the push; passed picks green or
// red. The two results are separate pictures, so a page can swap one for the other in the same
// place.
Draw encoderImg(int motion, bool passed)
{
    return [=](QPainter& p, const QRect& r) { encoderResult(p, r, motion, passed); };
}
// The key is 0 for the menu key, 1 for the alarm key and 2 for the trigger button. The rows come
// in pairs, red for a key that has not passed and green for one that has.
Draw keyImg(int key, bool passed)
{
    return [=](QPainter& p, const QRect& r) { keyResult(p, r, key, passed); };
}
// The bottom form is the rounded end of the column, and its rows are 16 px high instead of 14. The
// flag does not set the height, so flag and row size have to be changed together.
Draw segment(const QColor& c, bool bottom)
{
    return [=](QPainter& p, const QRect& r) { filterSegment(p, r, c, bottom); };
}
// The number runs from bad to good: 0 sad and red, 1 level and yellow, 2 smiling and green.
Draw mood(int m)
{
    return [=](QPainter& p, const QRect& r) { filterFace(p, r, m); };
}
// The numbers 0 to 6 pick the picture of a function-test page. They have no names, so the
// description in the table row is the place to see which scene a number means.
Draw scene(int s)
{
    return [=](QPainter& p, const QRect& r) { testPicture(p, r, s); };
}
// Kind 0 is the plain band, 1 the amber one for the side that holds the knob, and 2 and 3 are the
// bands with an arrow up or down. The same four serve the left and the right side at different
// widths, which works because the painter is given r.
Draw frame(int kind)
{
    return [=](QPainter& p, const QRect& r) { moduleFrame(p, r, kind); };
}
// The level is the number of blue bars, 1 to 3. The zoom flag goes with the row's height, 100 px
// when it is set and 68 px when not; the two are stated separately in the row and have to agree.
Draw triggerImg(int level, bool zoom)
{
    return [=](QPainter& p, const QRect& r) { trigger(p, r, level, zoom); };
}
Draw patientValue(int age, int look)
{
    return [=](QPainter& p, const QRect& r) {
        // The key comes first, since it fills the rectangle and would cover a figure drawn before
        // it. The figure gets 40 px in the middle and keeps 10 px above and below: on a 120 x 68
        // key that is 48 px of height, on the 120 x 100 zoom key 80 px, so the person grows with
        // the key.
        epField(p, r, look);
        person(p, QRectF(r.center().x() - 20, r.top() + 10, 40, r.height() - 20), age, pal::ink);
    };
}
// The two flags say which arrows are lit, so up, down and both are three pictures of one painter.
// The arrow that is not lit stays part of the strip.
Draw indicator(bool up, bool down)
{
    return [=](QPainter& p, const QRect& r) { scrollIndicator(p, r, up, down, r.width()); };
}
// Direction 0 gives the fade for the upper edge, and any other value the one for the lower edge;
// the table passes 2 there. The overlay lies over menu rows and shows that the list goes on in
// that direction, so most of it has to stay see-through.
Draw overlay(int direction)
{
    return [=](QPainter& p, const QRect& r) {
        // The gradient runs straight down, with 0 at the top and 1 at the bottom. The dense end
        // (alpha 230 of 255, about nine tenths) is put at 0 for the upper overlay and at 1 for the
        // lower one. Both ends use the same colour and differ in alpha only, so the fade brings in
        // no other tint.
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        const QColor c = pal::screen;
        g.setColorAt(direction == 0 ? 0 : 1, QColor(c.red(), c.green(), c.blue(), 230));
        g.setColorAt(direction == 0 ? 1 : 0, QColor(c.red(), c.green(), c.blue(), 0));
        p.fillRect(r, g);
        // Painted over the fade, 20 px wide around the middle and 4 px clear at top and bottom.
        // For the 456 x 20 picture center().x() is 227, so the arrow stands at x 217 and is 12 px
        // high.
        arrow(p, QRectF(r.center().x() - 10, r.top() + 4, 20, r.height() - 8), direction == 0 ? 0 : 2,
              QColor(220, 225, 230));
    };
}
// As in gasType() only the pointer is kept, so the text must be a literal or live as long as the
// table. A text without characters skips label() and leaves a bare bar.
Draw titled(const char* text)
{
    return [=](QPainter& p, const QRect& r) {
        titleBar(p, r);
        if (*text)
            label(p, r, QString::fromUtf8(text), 14, pal::white);
    };
}
// Always asks for the value well, which item() leaves out unless told otherwise. The half-width
// rows share this, so a name and a value are set apart on them in each look.
Draw split(int look)
{
    return [=](QPainter& p, const QRect& r) { menuItem(p, r, look, true); };
}
// Takes no parameters and so captures nothing; it is still a factory to read like its neighbours
// in the table. The face has to be painted before the card. At a height of 34 the card is 26 x 22,
// with 6 px free above and below.
Draw sdRed()
{
    return [](QPainter& p, const QRect& r) {
        face(p, r, Look::Limit, 6);
        sdCard(p, QRectF(12, 6, 26, r.height() - 12), QColor(60, 70, 80));
    };
}

// Built on the first call and kept until the program ends, so callers share one list and may hold
// the reference. The order of the rows matters: main() renders them in turn, and contactSheet()
// finds the name of image i in row i. A row added anywhere is fine as long as both walk the same
// list.
const std::vector<Picture>& table()
{
    static const std::vector<Picture> pictures = {
        // ---- status line (480 x 34 strip) ----
        {"battery-0", 60, 20, "battery outline, empty, red edge", battery(0, false)},
        {"battery-0-charge", 60, 20, "battery-0 with a charging bolt", battery(0, true)},
        {"battery-1", 60, 20, "battery, 1 of 5 cells yellow", battery(1, false)},
        {"battery-1-charge", 60, 20, "battery-1 with bolt", battery(1, true)},
        {"battery-2", 60, 20, "battery, 2 of 5 cells green", battery(2, false)},
        {"battery-2-charge", 60, 20, "battery-2 with bolt", battery(2, true)},
        {"battery-3", 60, 20, "battery, 3 of 5 cells green", battery(3, false)},
        {"battery-3-charge", 60, 20, "battery-3 with bolt", battery(3, true)},
        {"battery-4", 60, 20, "battery, 4 of 5 cells green", battery(4, false)},
        {"battery-4-charge", 60, 20, "battery-4 with bolt", battery(4, true)},
        {"battery-5", 60, 20, "battery, full, 5 cells green", battery(5, false)},
        {"battery-5-charge", 60, 20, "battery-5 with bolt", battery(5, true)},
        {"battery-fail", 60, 20, "battery outline with a red cross", battery(-1, false)},
        {"statusline", 480, 34, "light grey strip, separators at mode/gas/icons/clock/battery", statusLine},
        {"alarm-mute", 31, 34, "bell, struck through in red", [](QPainter& p, const QRect& r) { bell(p, QRectF(r).adjusted(2, 4, -2, -4), pal::ink, true); }},
        {"alarm-on", 31, 34, "bell", [](QPainter& p, const QRect& r) { bell(p, QRectF(r).adjusted(2, 4, -2, -4), pal::ink, false); }},
        {"adult", 34, 34, "adult figure", personIcon(2)},
        {"child", 34, 34, "smaller child figure", personIcon(1)},
        {"infant", 34, 34, "infant lying in a cradle", personIcon(0)},
        {"statusline-modus", 120, 34, "raised light key for the mode name", item(N)},
        {"statusline-o2-100", 60, 34, "oxygen cylinder, 'O2' over '100%'", gasType("100%")},
        {"statusline-o2-93", 60, 34, "oxygen cylinder, 'O2' over '93%'", gasType("93%")},
        {"maintenance", 20, 34, "amber wrench", [](QPainter& p, const QRect& r) { wrench(p, QRectF(r).adjusted(0, 7, 0, -7), QColor(200, 110, 0)); }},

        // ---- alarm line (480 x 34, colours fixed by the alarm bar) ----
        {"alarmline-gray", 480, 34, "plain grey (223, 223, 223)", alarm(QColor(223, 223, 223))},
        {"alarmline-cyan-1", 480, 34, "plain cyan (0, 222, 255)", alarm(QColor(0, 222, 255))},
        {"alarmline-yellow-1", 480, 34, "plain yellow (253, 196, 0)", alarm(QColor(253, 196, 0))},
        {"alarmline-yellow-2", 480, 34, "dark blue (0, 0, 31), 3 px yellow frame", alarm(QColor(), QColor(253, 196, 0))},
        {"alarmline-red-1", 480, 34, "plain red (230, 0, 4)", alarm(QColor(230, 0, 4))},
        {"alarmline-red-2", 480, 34, "dark blue (0, 0, 31), 3 px red frame", alarm(QColor(), QColor(230, 0, 4))},

        // ---- pressure bar graph (zero line y 178, 10/3 px per unit to 30, 5/3 above) ----
        {"bargraph_bg", 120, 204, "dark, empty bar well x 4-21 with the scale numbers 0..70 printed in it, light scale face from x 23 with ticks -5..70 at x 24-32", [](QPainter& p, const QRect& r) { bargraph(p, r, 0); }},
        {"bargraph_fill", 120, 204, "bargraph_bg with the well filled light blue, its numbers dark", [](QPainter& p, const QRect& r) { bargraph(p, r, 1); }},
        {"bargraph_fill_red", 120, 204, "bargraph_bg with the well filled red, its numbers white", [](QPainter& p, const QRect& r) { bargraph(p, r, 2); }},
        {"bargraph_max_up", 6, 9, "white peak marker pointing right", peakMarker(1)},
        {"bargraph_max_down", 6, 9, "white peak marker pointing left", peakMarker(3)},
        {"bargraph_Pmax_red", 93, 2, "red limit line, open where the peak number stands (x 16-79)", redLimit},
        {"bargraph_Pmax_white", 93, 2, "white limit line, dark lower row so it shows on the light scale, open at x 16-79", whiteLimit},

        // ---- main (user) menu ----
        {"main-menu-up-overlay", 456, 20, "fade to dark at the top with an up arrow", overlay(0)},
        {"main-menu-down-overlay", 456, 20, "fade to dark at the bottom with a down arrow", overlay(2)},
        {"main-menu-title", 480, 34, "slate title bar", titled("")},
        {"main-menu-background", 480, 204, "dark panel", darkTile},
        {"main-limit", 456, 34, "light red item: value at a hard limit", item(L)},
        {"menu-scroll_indicator_up", 24, 60, "grey strip, up arrow lit", indicator(true, false)},
        {"menu-scroll_indicator_down", 24, 60, "grey strip, down arrow lit", indicator(false, true)},
        {"menu-scroll_indicator_up_down", 24, 60, "grey strip, both arrows lit", indicator(true, true)},
        {"main-back", 456, 34, "light item with a back arrow", iconic(N, IconBack)},
        {"main-back-focus", 456, 34, "amber item with a back arrow", iconic(F, IconBack)},
        {"startmenu-adult", 480, 40, "light key: emergency badge and adult", iconic(N, IconEmergencyAdult, 120)},
        {"startmenu-adult-focus", 480, 40, "amber key: emergency badge and adult", iconic(F, IconEmergencyAdult, 120)},

        // ---- menus, dialogs, editors, fields ----
        {"patientSizeEntryParamPreview_zoom", 228, 34, "half-width split item being edited: white, blue frame", split(Z)},
        {"patientSizeEntryParamPreview_warn", 228, 34, "half-width split item at a warning: yellow", split(W)},
        {"preview_vent_params_head", 480, 34, "slate title bar", titled("")},
        {"new_patient_preview_vent_params_head", 480, 34, "slate title bar", titled("")},
        {"confirmPresetsMenu_button", 456, 34, "light item (value rows get their well when painted)", item(N)},
        {"confirmPresetsMenu_zoom", 456, 34, "white item with blue frame (editing)", item(Z, true)},
        {"confirmPresetsMenu_focus", 456, 34, "amber item (cursor)", item(F)},
        {"confirmMenuHead", 480, 34, "slate title bar", titled("")},
        {"main-cursor", 456, 34, "amber item (cursor)", item(F)},
        {"confirmMenuLimit", 456, 34, "light red item (hard limit)", item(L)},
        {"bigmenu-button", 456, 34, "light item (value rows get their well when painted)", item(N)},
        {"bigmenu-button-zoom", 456, 34, "white item with blue frame", item(Z, true)},
        {"bigmenu-button-focus", 456, 34, "amber item", item(F)},
        {"bigmenu-button-no-scrollbar", 480, 34, "light item, full width", item(N)},
        {"bigmenu-button-focus-no-scrollbar", 480, 34, "amber item, full width", item(F)},
        {"menu-button-warn", 456, 34, "yellow item (warning)", item(W)},
        {"bigmenu-button-warn", 456, 34, "yellow item with value well", item(W, true)},
        {"bigmenu-button-split", 228, 34, "half-width light item with value well", split(N)},
        {"bigmenu-button-split-focus", 228, 34, "half-width amber item", split(F)},
        {"bigmenu-button-split-no-scrollbar", 160, 34, "dialog key, a third of the full width, light", item(N)},
        {"bigmenu-button-split-focus-no-scrollbar", 160, 34, "dialog key, a third of the full width, amber", item(F)},
        {"bigmenu-button-split-limit", 228, 34, "half-width light red item", split(L)},
        {"dialog-button-check", 480, 34, "light key, green check at x 100, text area from x 223", [](QPainter& p, const QRect& r) { dialogButton(p, r, true, false); }},
        {"dialog-button-check-focus", 480, 34, "amber key, green check", [](QPainter& p, const QRect& r) { dialogButton(p, r, true, true); }},
        {"dialog-button-x", 480, 34, "light key, red cross at x 100", [](QPainter& p, const QRect& r) { dialogButton(p, r, false, false); }},
        {"dialog-button-x-focus", 480, 34, "amber key, red cross", [](QPainter& p, const QRect& r) { dialogButton(p, r, false, true); }},
        {"operator-menu-button-back", 456, 34, "light item, back arrow", iconic(N, IconBack)},
        {"operator-menu-button-back-focus", 456, 34, "amber item, back arrow", iconic(F, IconBack)},
        {"menu-title", 480, 34, "slate title bar (white title text)", titled("")},
        {"menu-background", 480, 204, "dark panel", darkTile},
        {"menu-button", 456, 34, "light item", item(N)},
        {"menu-button-zoom", 456, 34, "white item, blue frame", item(Z)},
        {"menu-button-limit", 456, 34, "light red item", item(L)},
        {"menu-button-focus", 456, 34, "amber item", item(F)},
        {"menu-option-enabled", 22, 22, "done mark: ticked box", [](QPainter& p, const QRect& r) { optionItem(p, r, 0, false); }},
        {"menu-option-enabled-focus", 22, 22, "ticked box, amber rim", [](QPainter& p, const QRect& r) { optionItem(p, r, 0, true); }},
        {"menu-option-disabled", 22, 22, "failed mark: box with a red cross", [](QPainter& p, const QRect& r) { optionItem(p, r, 1, false); }},
        {"menu-option-disabled-focus", 22, 22, "crossed box, amber rim", [](QPainter& p, const QRect& r) { optionItem(p, r, 1, true); }},
        {"menu-option-not-available", 22, 22, "greyed box with a dash", [](QPainter& p, const QRect& r) { optionItem(p, r, 2, false); }},
        {"EP-button", 120, 68, "light parameter key, plain face", [](QPainter& p, const QRect& r) { epField(p, r, N); }},
        {"EP-empty", 120, 68, "dashed outline on dark (no parameter)", [](QPainter& p, const QRect& r) { epField(p, r, -1); }},
        {"EP-limit", 120, 68, "light red parameter key", [](QPainter& p, const QRect& r) { epField(p, r, L); }},
        {"EP-zoom", 120, 100, "white parameter key, blue frame 2 px at top and foot, 3 px at the sides (editing)", [](QPainter& p, const QRect& r) { epField(p, r, Z); }},
        {"EP-zoom-warn", 120, 100, "yellow parameter key (editing at a warning)", [](QPainter& p, const QRect& r) { epField(p, r, W); }},
        {"EP-button_focus", 120, 68, "amber parameter key (cursor)", [](QPainter& p, const QRect& r) { epField(p, r, F); }},
        {"measure-field", 120, 68, "dark slate measured-value panel, rule under the name row", [](QPainter& p, const QRect& r) { measureField(p, r, false); }},
        {"measure-field_alarm", 120, 68, "dark measured-value panel, red bell at the bottom right", [](QPainter& p, const QRect& r) { measureField(p, r, true); }},
        {"o2-setpoint-measure-field", 240, 204, "dark O2 panel on top, dark panel with cylinder and white value box below", o2Setpoint},
        {"codedialog-background", 480, 136, "dark panel with slate title band", codeBackground},
        {"codedialog-background-big", 480, 221, "tall dark panel with slate title band", codeBackground},
        {"codedialog-default", 86, 86, "light digit key", [](QPainter& p, const QRect& r) { codeCell(p, r, false); }},
        {"codedialog-cursor", 86, 86, "amber digit key with up/down marks", [](QPainter& p, const QRect& r) { codeCell(p, r, true); }},
        {"codedialog-small-default", 37, 39, "small light digit key", [](QPainter& p, const QRect& r) { codeCell(p, r, false); }},
        {"codedialog-small-cursor", 37, 39, "small amber digit key", [](QPainter& p, const QRect& r) { codeCell(p, r, true); }},

        // ---- trigger values and mode popup ----
        {"triggerInspSimple_insensitive", 120, 68, "one of three bars blue at x 94-114, clear ground", triggerImg(1, false)},
        {"triggerInspSimple_insensitive-zoom", 120, 100, "zoom form, one bar", triggerImg(1, true)},
        {"triggerInspSimple_normal", 120, 68, "two of three bars blue at x 94-114, clear ground", triggerImg(2, false)},
        {"triggerInspSimple_normal-zoom", 120, 100, "zoom form, two bars", triggerImg(2, true)},
        {"triggerInspSimple_sensitive", 120, 68, "three bars blue at x 94-114, clear ground", triggerImg(3, false)},
        {"triggerInspSimple_sensitive-zoom", 120, 100, "zoom form, three bars", triggerImg(3, true)},
        {"moduspopup", 360, 204, "light popup in a blue frame: grey box (old mode), down arrow, white box (new mode)", modePopup},

        // ---- function tests (480 x 170 pages, text drawn in the free part) ----
        {"fkt_prep", 480, 170, "device, hose and test lung at the left", scene(0)},
        {"fkt_o2_test", 480, 170, "oxygen cylinder with 'O2 ?'", scene(1)},
        {"fkt_o2_starttest", 480, 170, "cylinder with an opening turn arrow", scene(2)},
        {"functiontest-blower-end", 480, 170, "cylinder with a closing arrow and red cross", scene(3)},
        {"functiontest-led", 480, 170, "device with its alarm light lit red", scene(4)},
        {"functiontest-sound", 480, 170, "device between two speakers with sound waves", scene(5)},
        {"functiontest-buttons-background", 160, 102, "light panel", [](QPainter& p, const QRect& r) { face(p, r, Look::Normal, 8); }},
        {"functiontest-buttons-background-menu", 160, 102, "light panel", [](QPainter& p, const QRect& r) { face(p, r, Look::Normal, 8); }},
        {"functiontest-buttons-encoder-clockwise-failed", 60, 60, "knob, red clockwise arrow", encoderImg(0, false)},
        {"functiontest-buttons-encoder-clockwise-passed", 60, 60, "knob, green clockwise arrow", encoderImg(0, true)},
        {"functiontest-buttons-encoder-counterclockwise-failed", 60, 60, "knob, red counter-clockwise arrow", encoderImg(1, false)},
        {"functiontest-buttons-encoder-counterclockwise-passed", 60, 60, "knob, green counter-clockwise arrow", encoderImg(1, true)},
        {"functiontest-buttons-encoder-button-failed", 60, 60, "knob, red push arrow", encoderImg(2, false)},
        {"functiontest-buttons-encoder-button-passed", 60, 60, "knob, green push arrow", encoderImg(2, true)},
        {"fkt_buttontest_red_menu", 50, 40, "red key with the menu lines", keyImg(0, false)},
        {"fkt_buttontest_green_menu", 50, 40, "green key with the menu lines", keyImg(0, true)},
        {"fkt_buttontest_red_alarm", 50, 40, "red key with the muted bell", keyImg(1, false)},
        {"fkt_buttontest_green_alarm", 50, 40, "green key with the muted bell", keyImg(1, true)},
        {"fkt_buttontest_red_kalotrigger", 50, 40, "red key with the trigger button", keyImg(2, false)},
        {"fkt_buttontest_green_kalotrigger", 50, 40, "green key with the trigger button", keyImg(2, true)},
        {"functiontest-filterwear", 480, 170, "used pleated filter (red cross), arrow, new filter (green check) in the left 329 px", scene(6)},
        {"functiontest-filterwear-replace-filter", 151, 170, "red and black warning stripes", [](QPainter& p, const QRect& r) { stripes(p, r, pal::ink, pal::red, 14); }},
        {"functiontest-filterwear-bad", 87, 87, "red sad face", mood(0)},
        {"functiontest-filterwear-medium", 87, 87, "yellow level face", mood(1)},
        {"functiontest-filterwear-good", 87, 87, "green smiling face", mood(2)},
        {"functiontest-filterwear-empty", 151, 14, "unlit dark slate segment", segment(kUnlitSegment, false)},
        {"functiontest-filterwear-empty-bottom", 151, 16, "unlit dark rounded bottom segment", segment(kUnlitSegment, true)},
        {"functiontest-filterwear-green", 151, 14, "green segment", segment(pal::green, false)},
        {"functiontest-filterwear-green-bottom", 151, 16, "green bottom segment", segment(pal::green, true)},
        {"functiontest-filterwear-red-bottom", 151, 16, "red bottom segment", segment(pal::red, true)},
        {"functiontest-filterwear-yellow", 151, 14, "yellow segment", segment(pal::yellow, false)},
        {"functiontest-filterwear-yellow-bottom", 151, 16, "yellow bottom segment", segment(pal::yellow, true)},
        {"functiontest-results-failed", 480, 204, "light page, red bands, faint cross", [](QPainter& p, const QRect& r) { resultBackground(p, r, false); }},
        {"functiontest-results-passed", 480, 204, "light page, green bands, faint check", [](QPainter& p, const QRect& r) { resultBackground(p, r, true); }},
        {"fkt_symbol_achtung", 40, 40, "yellow warning triangle with '!'", [](QPainter& p, const QRect& r) { warningTriangle(p, r); }},
        {"fkt_symbol_ga", 40, 40, "open instruction book with 'i'", [](QPainter& p, const QRect& r) { book(p, r, pal::ink); }},
        {"fkt_symbol_service", 40, 40, "wrench", [](QPainter& p, const QRect& r) { wrench(p, r, pal::ink); }},
        {"ga-icon-yellow-screen", 60, 60, "instruction book on yellow", [](QPainter& p, const QRect& r) { yellowIcon(p, r, false); }},
        {"service-icon-yellow-screen", 60, 60, "wrench on yellow", [](QPainter& p, const QRect& r) { yellowIcon(p, r, true); }},

        // ---- screen test and module-test page (white page) ----
        {"screentest", 480, 272, "checkerboard above a hue band", screenTest},
        {"moduletest-left", 319, 20, "grey frame band", frame(0)},
        {"moduletest-left-focus", 319, 20, "amber frame band (side has the knob)", frame(1)},
        {"moduletest-left-scroll-up", 319, 20, "grey band with up arrow", frame(2)},
        {"moduletest-left-scroll-down", 319, 20, "grey band with down arrow", frame(3)},
        {"moduletest-right", 158, 20, "grey frame band", frame(0)},
        {"moduletest-right-focus", 158, 20, "amber frame band", frame(1)},
        {"moduletest-right-scroll-up", 158, 20, "grey band with up arrow", frame(2)},
        {"moduletest-right-scroll-down", 158, 20, "grey band with down arrow", frame(3)},
        {"moduletest-background", 158, 228, "pale grey", line(QColor(242, 244, 246))},
        {"moduletest-title", 158, 24, "slate title band", titled("")},
        {"moduletest-button", 158, 28, "light item", item(N)},
        {"moduletest-button-focus", 158, 28, "amber item", item(F)},
        {"moduletest-button-zoom", 158, 68, "white editor, blue frame: name, value and unit on three lines", item(Z)},
        {"moduletest-data", 319, 24, "white data row with hairline", [](QPainter& p, const QRect& r) { p.fillRect(r, Qt::white); p.fillRect(QRect(0, r.bottom(), r.width(), 1), QColor(200, 205, 210)); }},
        {"moduletest-header", 480, 24, "slate header band", titled("")},
        {"moduletest-left-button", 319, 24, "white value row with hairline", [](QPainter& p, const QRect& r) { p.fillRect(r, Qt::white); p.fillRect(QRect(0, r.bottom(), r.width(), 1), QColor(200, 205, 210)); }},
        {"moduletest-left-button-title", 319, 24, "slate header row", titled("")},
        {"moduletest-left-button-back", 319, 24, "light row with back arrow", iconic(N, IconBack, 60)},
        {"moduletest-left-button-back-focus", 319, 24, "amber row with back arrow", iconic(F, IconBack, 60)},
        {"moduletest-button-back", 158, 28, "light item, back arrow", iconic(N, IconBack, 60)},
        {"moduletest-button-back-focus", 158, 28, "amber item, back arrow", iconic(F, IconBack, 60)},

        // ---- named by the basics tree's menus and values ----
        {"main-item", 456, 34, "light item (value rows get their well when painted)", item(N)},
        {"main-zoom", 456, 34, "white item, blue frame", item(Z, true)},
        {"main-warn", 456, 34, "yellow item", item(W, true)},
        {"confirmMenuWarn", 456, 34, "yellow item", item(W, true)},
        {"confirmPresetsMenu-start", 456, 34, "light item, green start button", iconic(N, IconStart, 150)},
        {"confirmPresetsMenu-start-focus", 456, 34, "amber item, green start button", iconic(F, IconStart, 150)},
        {"confirmPresetsMenu-back", 456, 34, "light item, back arrow", iconic(N, IconBack, 150)},
        {"confirmPresetsMenu-back-focus", 456, 34, "amber item, back arrow", iconic(F, IconBack, 150)},
        {"startmenu-infant", 480, 40, "light key: emergency badge and infant", iconic(N, IconEmergencyInfant, 120)},
        {"startmenu-infant-focus", 480, 40, "amber key: emergency badge and infant", iconic(F, IconEmergencyInfant, 120)},
        {"startmenu-child", 480, 40, "light key: emergency badge and child", iconic(N, IconEmergencyChild, 120)},
        {"startmenu-child-focus", 480, 40, "amber key: emergency badge and child", iconic(F, IconEmergencyChild, 120)},
        {"startmenu-new-patient", 480, 40, "light key: figure with a plus", iconic(N, IconNewPatient, 120)},
        {"startmenu-new-patient-focus", 480, 40, "amber key: figure with a plus", iconic(F, IconNewPatient, 120)},
        {"startmenu-function-check", 480, 40, "light key: ticked box", iconic(N, IconCheck, 120)},
        {"startmenu-function-check-focus", 480, 40, "amber key: ticked box", iconic(F, IconCheck, 120)},
        {"patientmenu-sex", 456, 34, "light item with female/male signs", iconic(N, IconSex, 120)},
        {"patientmenu-sex-focus", 456, 34, "amber item with female/male signs", iconic(F, IconSex, 120)},
        {"patientmenu-sex-zoom", 456, 34, "white item with female/male signs", iconic(Z, IconSex, 120)},
        {"patientmenu-size", 456, 34, "light item: figure beside a ruler", iconic(N, IconSize, 120)},
        {"patientmenu-size-focus", 456, 34, "amber item: figure beside a ruler", iconic(F, IconSize, 120)},
        {"patientmenu-size-zoom", 456, 34, "white item: figure beside a ruler", iconic(Z, IconSize, 120)},
        {"patientmenu-mode", 456, 34, "light item: pressure waveform", iconic(N, IconMode, 120)},
        {"patientmenu-mode-focus", 456, 34, "amber item: pressure waveform", iconic(F, IconMode, 120)},
        {"patientmenu-mode-zoom", 456, 34, "white item: pressure waveform", iconic(Z, IconMode, 120)},
        {"patientmenu-start", 456, 34, "light item, green start button", iconic(N, IconStart, 250)},
        {"patientmenu-start-focus", 456, 34, "amber item, green start button", iconic(F, IconStart, 250)},
        {"menu-button-back", 456, 34, "light item, back arrow", iconic(N, IconBack, 250)},
        {"menu-button-back-focus", 456, 34, "amber item, back arrow", iconic(F, IconBack, 250)},
        {"menu-button-next", 456, 34, "light item, green forward arrow", iconic(N, IconNext, 250)},
        {"menu-button-next-focus", 456, 34, "amber item, green forward arrow", iconic(F, IconNext, 250)},
        {"main-emergency", 456, 34, "light item, emergency badge", iconic(N, IconEmergency)},
        {"main-emergency-focus", 456, 34, "amber item, emergency badge", iconic(F, IconEmergency)},
        {"main-emergency-infant", 456, 34, "light item, badge and infant", iconic(N, IconEmergencyInfant, 120)},
        {"main-emergency-infant-focus", 456, 34, "amber item, badge and infant", iconic(F, IconEmergencyInfant, 120)},
        {"main-emergency-child", 456, 34, "light item, badge and child", iconic(N, IconEmergencyChild, 120)},
        {"main-emergency-child-focus", 456, 34, "amber item, badge and child", iconic(F, IconEmergencyChild, 120)},
        {"main-emergency-adult", 456, 34, "light item, badge and adult", iconic(N, IconEmergencyAdult, 120)},
        {"main-emergency-adult-focus", 456, 34, "amber item, badge and adult", iconic(F, IconEmergencyAdult, 120)},
        {"main-alarmLimits", 456, 34, "light item, bell", iconic(N, IconBell)},
        {"main-alarmLimits-focus", 456, 34, "amber item, bell", iconic(F, IconBell)},
        {"main-mode", 456, 34, "light item, pressure waveform", iconic(N, IconMode)},
        {"main-mode-focus", 456, 34, "amber item, pressure waveform", iconic(F, IconMode)},
        {"main-ventilationParameters", 456, 34, "light item, three sliders", iconic(N, IconParams)},
        {"main-ventilationParameters-focus", 456, 34, "amber item, three sliders", iconic(F, IconParams)},
        {"main-deviceSettings", 456, 34, "light item, gear", iconic(N, IconSettings)},
        {"main-deviceSettings-focus", 456, 34, "amber item, gear", iconic(F, IconSettings)},
        {"operatormenu-infant", 456, 34, "light item, infant", iconic(N, IconInfant, 120)},
        {"operatormenu-infant-focus", 456, 34, "amber item, infant", iconic(F, IconInfant, 120)},
        {"operatormenu-child", 456, 34, "light item, child", iconic(N, IconChild, 120)},
        {"operatormenu-child-focus", 456, 34, "amber item, child", iconic(F, IconChild, 120)},
        {"operatormenu-adult", 456, 34, "light item, adult", iconic(N, IconAdult, 120)},
        {"operatormenu-adult-focus", 456, 34, "amber item, adult", iconic(F, IconAdult, 120)},
        {"missionmenu_neo", 120, 68, "patient-type value: infant on a light key", patientValue(0, N)},
        {"missionmenu_neo_cursor", 120, 68, "infant on an amber key", patientValue(0, F)},
        {"missionmenu_neo_focus", 120, 100, "infant on the zoom key", patientValue(0, Z)},
        {"missionmenu_child", 120, 68, "child on a light key", patientValue(1, N)},
        {"missionmenu_child_cursor", 120, 68, "child on an amber key", patientValue(1, F)},
        {"missionmenu_child_focus", 120, 100, "child on the zoom key", patientValue(1, Z)},
        {"missionmenu_adult", 120, 68, "adult on a light key", patientValue(2, N)},
        {"missionmenu_adult_cursor", 120, 68, "adult on an amber key", patientValue(2, F)},
        {"missionmenu_adult_focus", 120, 100, "adult on the zoom key", patientValue(2, Z)},
        {"sdcard_red", 456, 34, "light red item with an SD card", sdRed()},

        // ---- simulator skins ----
        {"device.png", 800, 600, "housing, display cut-out at (93, 80), knob, mute, menu, power, dark LEDs", [](QPainter& p, const QRect& r) { deviceSkin(p, r, false); }},
        {"device_down_lights.png", 800, 600, "the housing with every key pressed and every LED lit", [](QPainter& p, const QRect& r) { deviceSkin(p, r, true); }},
        {"patient.png", 249, 624, "valve wheel with arrows, trigger with LED, five grey bars", [](QPainter& p, const QRect& r) { patientSkin(p, r, false); }},
        {"patient_down_lights.png", 249, 624, "the same, arrows filled and LED lit", [](QPainter& p, const QRect& r) { patientSkin(p, r, true); }},
        {"patient_type_adult.png", 249, 55, "grey bar, adult at the right end", [](QPainter& p, const QRect& r) { patientType(p, r, 2); }},
        {"patient_type_child.png", 249, 55, "grey bar, child at the right end", [](QPainter& p, const QRect& r) { patientType(p, r, 1); }},
        {"patient_type_infant.png", 249, 55, "grey bar, infant at the right end", [](QPainter& p, const QRect& r) { patientType(p, r, 0); }},
        {"patient_type_none.png", 249, 55, "grey bar, cross at the right end", [](QPainter& p, const QRect& r) { patientType(p, r, 3); }},
        {"fader.png", 11, 22, "slider handle", fader},
        {"markerAndLogo.png", 42, 117, "orange mark down at the top centre, emblem below", markerAndLogo},
    };
    return pictures;
}

// Makes sure of exactly one suffix: battery-0 becomes battery-0.png, while device.png stays as it
// is. The alias in the resource file does not go through here, so the first picture is known to
// the program without a suffix and the second with one.
QString fileName(const char* name)
{
    const QString n = QString::fromLatin1(name);
    return n.endsWith(QLatin1String(".png")) ? n : n + QLatin1String(".png");
}

// Returns true if the file holds the data afterwards, whether or not it had to be written. An
// unchanged file keeps its time stamp, so a build that compares times does not embed all the
// pictures again after each run.
bool writeIfChanged(const QString& path, const QByteArray& data)
{
    QFile old(path);
    // A file that does not exist yet fails to open, and one with other contents fails the
    // comparison; both go on to be written.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == data)
        return true;
    // QSaveFile writes to a temporary file and puts it in place on commit(). If anything fails
    // before that, the former picture is still there whole. Errors of write() are remembered and
    // make commit() return false, so its result covers both.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(data);
    return out.commit();
}

QImage render(const Picture& pic)
{
    QImage img(pic.width, pic.height, QImage::Format_ARGB32_Premultiplied);
    // Needed because QImage does not clear its memory: without it, places the painter leaves open,
    // such as the gap in a limit line or the space round a figure, would hold chance contents
    // instead of being transparent.
    img.fill(Qt::transparent);
    // Each picture gets a painter of its own, so pens, clips or transforms left behind by one
    // drawing cannot reach the next.
    QPainter p(&img);
    pic.draw(p, img.rect());
    // The painter has to be finished before the image is handed out; leaving it to the destructor
    // would keep it active on img while the return value is being made.
    p.end();
    return img;
}

// Lays the pictures out in two passes: the first brings them to their shown size, the second
// places them. The split is needed because a row is as high as its tallest picture, and the sheet
// must have its full height before painting starts. images has to hold one entry per table row, in
// table order.
QImage contactSheet(const std::vector<QImage>& images)
{
    // Three columns; small pictures enlarged (2x or 3x) so their details show,
    // large ones shrunk to the column.
    const int cols = 3, cellW = 500, caption = 18, maxH = 320;
    const auto& pics = table();
    std::vector<QImage> shown;
    for (const QImage& img : images) {
        int factor = 1;
        // Raises the factor while the next step still fits into 492 x 120 px, up to 3. A 34 x 34
        // icon reaches 102 x 102 at factor 3; a 120 x 68 key stays at 1, since twice its height is
        // 136; a 456 px wide row stays at 1 because of its width.
        while (factor < 3 && img.width() * (factor + 1) <= cellW - 8 && img.height() * (factor + 1) <= 120)
            ++factor;
        // The default fast scaling repeats pixels in blocks, which keeps the edges of an enlarged
        // icon sharp. The shrinking below asks for smooth scaling instead, because dropping pixels
        // would lose thin lines.
        QImage s = img.scaled(img.size() * factor);
        // Only pictures too large at factor 1 get here. The 800 x 600 housing is limited by its
        // height and comes out at about 426 x 320; a 480 x 272 screen fits and is left alone.
        if (s.width() > cellW - 8 || s.height() > maxH)
            s = s.scaled(QSize(cellW - 8, maxH), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        shown.push_back(s);
    }
    // Holds the top edge of each row and, as its last entry, the bottom of the sheet, so there is
    // one entry more than there are rows. It starts with 0 for the first row.
    std::vector<int> rowTop{0};
    for (size_t i = 0; i < shown.size(); i += cols) {
        int h = 0;
        // The last row may have fewer than three pictures, so the end is limited to the number
        // there are.
        for (size_t j = i; j < qMin(shown.size(), i + cols); ++j)
            h = qMax(h, shown[j].height());
        // Below the tallest picture come 18 px for the caption and 10 px of space. If the first
        // row's tallest picture is 60 px high, the second row starts at 60 + 18 + 10 = 88.
        rowTop.push_back(rowTop.back() + h + caption + 10);
    }
    QImage sheet(cols * cellW, rowTop.back(), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(70, 74, 80));
    QPainter p(&sheet);
    for (size_t i = 0; i < shown.size(); ++i) {
        // The remainder gives the column and the quotient the row: picture 4 goes to column 1 of
        // row 1, at x 504 and 4 px below rowTop[1].
        const int x = int(i % cols) * cellW + 4, y = rowTop[i / cols] + 4;
        // A patch of lighter grey under the picture shows its real extent, and with it which parts
        // are transparent; on the bare sheet the two could not be told apart.
        p.fillRect(QRect(QPoint(x, y), shown[i].size()), QColor(110, 114, 120));
        p.drawImage(x, y, shown[i]);
        // The caption starts 2 px under its own picture, not at the foot of the row, so it stays
        // close to a small picture beside a tall one. It ends at most 20 px below the picture's
        // height, within the 28 px the row allows. The size printed is the true one from the
        // table, not the enlarged one.
        label(p, QRectF(x, y + shown[i].height() + 2, cellW - 8, caption - 4),
              QStringLiteral("%1  %2x%3").arg(QString::fromLatin1(pics[i].name)).arg(pics[i].width).arg(pics[i].height),
              11, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, false);
    }
    return sheet;
}

// Two screens put together from the pictures, to judge them side by side:
// the start view and the main view with an open menu (not embedded).
QImage mockups(const std::map<QString, QImage>& img)
{
    // Two screens of 480 x 272 with 10 px to the left, between and to the right of them, which
    // makes the 30, and 10 px above and below, which makes the 20.
    QImage sheet(2 * 480 + 30, 272 + 20, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(70, 74, 80));
    QPainter p(&sheet);
    // x and y are screen coordinates as the device would use them; ox picks the screen, and the 10
    // is the top margin. at() throws for a name that is not in the map, so a picture renamed or
    // taken out of the table has to be changed here as well.
    auto put = [&](int ox, int x, int y, const char* name) { p.drawImage(ox + x, 10 + y, img.at(QString::fromLatin1(name))); };
    // Applies the same offsets as put, so that a text and the picture under it can be given in the
    // same screen coordinates.
    auto text = [&](int ox, const QRect& r, const QString& t, int px, const QColor& c, int flags) {
        label(p, QRectF(r.translated(ox, 10)), t, px, c, flags, false);
    };
    // The left edges of the two screens: the second starts after the first one's 10 px margin, its
    // 480 px and the 10 px gap.
    const int a = 10, b = 500;
    for (int ox : {a, b}) {
        p.fillRect(QRect(ox, 10, 480, 272), Qt::black);
        put(ox, 0, 0, "statusline");
        put(ox, 0, 0, "statusline-modus");
        text(ox, QRect(0, 0, 120, 34), QStringLiteral("IPPV"), 20, Qt::black, Qt::AlignCenter);
        put(ox, 120, 0, "statusline-o2-100");
        put(ox, 200, 0, "alarm-on");
        text(ox, QRect(354, 0, 66, 34), QStringLiteral("07:05"), 20, Qt::black, Qt::AlignCenter);
        // The battery is 20 px high in a strip of 34, so y 7 centres it; with its 60 px it ends at
        // x 478, just inside the screen.
        put(ox, 418, 7, "battery-4");
    }
    // Start view.
    put(a, 0, 34, "alarmline-gray");
    text(a, QRect(8, 34, 460, 34), QStringLiteral("Function check recommended"), 20, Qt::black, Qt::AlignVCenter | Qt::AlignLeft);
    const char* items[][2] = {{"startmenu-infant", "Emergency Infant"}, {"startmenu-child", "Emergency Child"},
                              {"startmenu-adult-focus", "Emergency Adult"}, {"startmenu-new-patient", "New patient"},
                              {"startmenu-function-check", "Function check"}};
    // Five keys of 40 px starting at y 72 end at 72 + 200 = 272, the lower edge of the screen. A
    // sixth would not fit.
    for (int i = 0; i < 5; ++i) {
        put(a, 0, 72 + i * 40, items[i][0]);
        // The text starts 10 px to the right of the 120 px these keys keep for their icon.
        text(a, QRect(130, 72 + i * 40, 340, 40), QString::fromLatin1(items[i][1]), 16, Qt::black, Qt::AlignVCenter | Qt::AlignLeft);
    }
    // Main view: bar graph, fields, flashing high alarm, menu with a zoomed item.
    put(b, 0, 34, "alarmline-red-2");
    text(b, QRect(8, 34, 460, 34), QStringLiteral("Pressure high"), 22, QColor(255, 0, 0), Qt::AlignVCenter | Qt::AlignLeft);
    put(b, 0, 68, "bargraph_fill");
    put(b, 0, 68, "bargraph_bg");
    {
        const QImage fill = img.at(QStringLiteral("bargraph_fill"));
        // Copies rows 78 to 177 of the filled graph over the same place of the empty one, which is
        // how a bar of a given height is made. By the scale in the table, zero lies at row 178 and
        // a unit takes 10/3 px up to 30, so these 100 rows show a value of 30.
        p.drawImage(QPoint(b, 10 + 68 + 78), fill, QRect(0, 78, 120, 100));
    }
    put(b, 24, 68 + 78, "bargraph_Pmax_red");
    // Row 28 of the graph is where 60 lies: the first 30 units take 100 px and the next 30, at 5/3
    // px each, take 50, and 178 - 150 = 28. It goes with the number 60 printed beside it, so the
    // two have to be changed together.
    put(b, 0, 68 + 28, "bargraph_max_up");
    text(b, QRect(20, 68 + 32, 100, 50), QStringLiteral("60"), 40, Qt::black, Qt::AlignHCenter | Qt::AlignTop);
    text(b, QRect(50, 68, 66, 21), QStringLiteral("pAW"), 12, Qt::black, Qt::AlignRight | Qt::AlignVCenter);
    text(b, QRect(50, 68 + 178, 66, 23), QStringLiteral("mbar"), 12, Qt::black, Qt::AlignRight | Qt::AlignVCenter);
    put(b, 120, 68, "main-menu-title");
    text(b, QRect(120, 68, 360, 34), QStringLiteral("User menu"), 16, Qt::white, Qt::AlignCenter);
    const char* menu[][2] = {{"main-emergency", "Emergency mode"}, {"main-alarmLimits-focus", "Alarm limits"},
                             {"main-mode", "Ventilation mode"}, {"main-ventilationParameters", "Ventilation parameters"}};
    for (int i = 0; i < 4; ++i) {
        // The row pictures are 456 px wide, but the menu starts at x 120 and the scroll strip at
        // 456, which leaves 336 px. The picture is cut, not scaled, so the icon at the left keeps
        // its shape. Four rows of 34 px from y 102 end at 238, where the fields begin.
        const QImage item = img.at(QString::fromLatin1(menu[i][0])).copy(0, 0, 336, 34);
        p.drawImage(b + 120, 10 + 102 + i * 34, item);
        // The 113 puts the text just past the 110 px that iconic() keeps for an icon by default.
        text(b, QRect(120 + 113, 102 + i * 34, 220, 34), QString::fromLatin1(menu[i][1]), 16, Qt::black, Qt::AlignVCenter | Qt::AlignLeft);
    }
    put(b, 456, 102, "menu-scroll_indicator_down");
    put(b, 120, 238, "EP-zoom-warn");
    text(b, QRect(120, 238, 120, 30), QStringLiteral("PEEP"), 14, Qt::black, Qt::AlignCenter);
    put(b, 240, 238, "measure-field");
    text(b, QRect(240, 238, 60, 19), QStringLiteral("MVi"), 15, Qt::white, Qt::AlignCenter);
    put(b, 360, 238, "measure-field_alarm");
    text(b, QRect(360, 238, 60, 19), QStringLiteral("f"), 15, Qt::white, Qt::AlignCenter);
    return sheet;
}

} // namespace

// Renders and writes the pictures first, then the resource file that lists them, and last the
// sheets if asked for. The exit code is 0 when all went well, 1 when something could not be
// created or written, and 2 for a call without an output directory, so a build can stop on it.
int main(int argc, char** argv)
{
    // Must be set before the application object is made, because that is when Qt picks its
    // platform plugin. With offscreen the tool runs on a build machine without a display; a value
    // already set in the environment is replaced.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Needed although no window is shown: drawing text and loading fonts work only once a
    // QGuiApplication exists, so this comes before the fonts and the first picture.
    QGuiApplication app(argc, argv);
    // Taken from Qt and not from argv, so options Qt handles itself are already gone. The output
    // directory is then always entry 1, with the options after it.
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: artgen <output dir> [--contact-sheet <png>]\n");
        return 2;
    }
    // The pictures' own lettering always uses the same free font.
    for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(f));

    const QDir out(args.at(1));
    // mkpath() creates missing parents too and counts an existing directory as a success, so the
    // tool can be run again on the same place.
    if (!out.mkpath(QStringLiteral("images"))) {
        std::fprintf(stderr, "artgen: cannot create %s\n", qPrintable(out.absolutePath()));
        return 1;
    }
    QString qrc;
    // Writes into qrc through a buffer of its own, which is why the stream is flushed before the
    // string is read further down; without that the end of the list could be missing.
    QTextStream qs(&qrc);
    qs << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    std::vector<QImage> images;
    // The same pictures in two orders: images by table row for contactSheet(), byName for
    // mockups(). QImage shares its pixels between copies, so holding both costs little memory.
    std::map<QString, QImage> byName;
    for (const Picture& pic : table()) {
        const QImage img = render(pic);
        QByteArray png;
        {
            // Encodes into memory first, so that writeIfChanged() can compare the finished bytes
            // with the file on disk. The extra scope ends the buffer before png, which it writes
            // into, is used.
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, "PNG");
        }
        // Relative to the output directory, and entered like that in the resource file, which lies
        // in the same directory. The whole directory can thus be moved without breaking the list.
        const QString file = QStringLiteral("images/") + fileName(pic.name);
        // Stops at the first failure. Pictures written so far stay, but the resource file is not
        // reached, so the former list remains in place.
        if (!writeIfChanged(out.filePath(file), png)) {
            std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(file));
            return 1;
        }
        // The alias is what the program asks for, the text between the tags is where the file
        // lies. The name goes in without escaping, so a table name must not hold quotes, & or <.
        qs << "  <file alias=\"" << pic.name << "\">" << file << "</file>\n";
        images.push_back(img);
        byName[QString::fromLatin1(pic.name)] = img;
    }
    qs << "</qresource>\n</RCC>\n";
    qs.flush();
    // Written last, after the pictures it lists are on disk, and only if the list has changed.
    if (!writeIfChanged(out.filePath(QStringLiteral("look_images.qrc")), qrc.toUtf8()))
        return 1;

    const int sheetArg = args.indexOf(QStringLiteral("--contact-sheet"));
    // indexOf() gives -1 when the option is absent, and entry 0 is the program's own name. The
    // second test makes sure that a path follows before it is read; without one no sheets are
    // made.
    if (sheetArg > 0 && sheetArg + 1 < args.size()) {
        QString mockPath = args.at(sheetArg + 1);
        // Puts the second sheet beside the first: out/look.png is joined by out/look-screens.png.
        mockPath.replace(QLatin1String(".png"), QLatin1String("-screens.png"));
        // If the first sheet cannot be saved, the || skips the second, and the tool ends with the
        // same message for both. The pictures and the resource file are already complete at this
        // point.
        if (!contactSheet(images).save(args.at(sheetArg + 1)) || !mockups(byName).save(mockPath)) {
            std::fprintf(stderr, "artgen: cannot write the contact sheet\n");
            return 1;
        }
    }
    return 0;
}
