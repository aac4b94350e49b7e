#pragma once

// Drawing kit of the artwork generator: one palette and a few shapes from
// which every picture of the device is built.

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

namespace art {

namespace pal {
const QColor screen(13, 17, 23);        // device background, near black
const QColor panel(27, 36, 48);         // dark panels
const QColor panelLine(70, 84, 100);
const QColor title(38, 56, 78);         // title bars (white text)
const QColor button(214, 219, 224);     // normal items (black text)
const QColor buttonLine(120, 130, 140);
const QColor focus(255, 166, 26);       // knob cursor: amber
const QColor focusLine(150, 90, 0);
const QColor zoom(255, 255, 255);       // value being edited: white, blue frame
const QColor zoomLine(20, 110, 220);
const QColor warn(255, 221, 64);
const QColor warnLine(170, 130, 0);
const QColor limit(255, 120, 105);
const QColor limitLine(170, 30, 20);
const QColor green(40, 180, 80);
const QColor red(220, 30, 30);
const QColor yellow(250, 200, 0);
const QColor cyan(0, 190, 230);
const QColor ink(20, 24, 30);            // symbols on light ground
const QColor white(245, 247, 250);
const QColor grey(150, 158, 166);
} // namespace pal

enum class Look { Normal, Focus, Zoom, Warn, Limit, Disabled, Title, Dark };

QColor fillOf(Look look);
QColor lineOf(Look look);

// A rounded key face in one of the looks, filling r.
void face(QPainter& p, const QRectF& r, Look look, qreal radius = 5);
// Text in the artwork's own font (DejaVu Sans), pixel size px.
void label(QPainter& p, const QRectF& r, const QString& text, int px, const QColor& c,
           int flags = Qt::AlignCenter, bool bold = true);

// Symbols, each fitted into the square or rectangle given.
void person(QPainter& p, const QRectF& r, int age /*0 infant, 1 child, 2 adult*/, const QColor& c);
void bell(QPainter& p, const QRectF& r, const QColor& c, bool crossed);
void wrench(QPainter& p, const QRectF& r, const QColor& c);
void book(QPainter& p, const QRectF& r, const QColor& c);
void warningTriangle(QPainter& p, const QRectF& r);
void check(QPainter& p, const QRectF& r, const QColor& c, qreal width);
void cross(QPainter& p, const QRectF& r, const QColor& c, qreal width);
void arrow(QPainter& p, const QRectF& r, int direction /*0 up 1 right 2 down 3 left*/, const QColor& c);
void battery(QPainter& p, const QRectF& r, int level /*0..5, -1 failed*/, bool charging);
void cylinder(QPainter& p, const QRectF& r, const QColor& body);
void knob(QPainter& p, const QRectF& r, const QColor& ring);
void turnArrow(QPainter& p, const QRectF& r, bool clockwise, const QColor& c, qreal width);
void lungs(QPainter& p, const QRectF& r, const QColor& c);
void hose(QPainter& p, const QPointF& from, const QPointF& to, const QColor& c);
void filterFace(QPainter& p, const QRectF& r, int mood /*0 bad 1 medium 2 good*/);
void sdCard(QPainter& p, const QRectF& r, const QColor& c);
void speaker(QPainter& p, const QRectF& r, const QColor& c, bool waves);
void deviceFront(QPainter& p, const QRectF& r, bool alarmLit);
void stripes(QPainter& p, const QRectF& r, const QColor& a, const QColor& b, int width);

} // namespace art
