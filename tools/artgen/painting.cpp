/*
 * Paints key faces and small symbols into a caller's QPainter, working out nearly all shapes as
 * fractions of the rectangle passed in, so one routine serves many sizes. Each drawing routine
 * saves the painter first and restores it last, so pens, brushes, clips and rotations stay local
 * and the routines can be nested: book and sdCard write through label, battery crosses itself out
 * through cross, and deviceFront sets in a knob. Colours come from the palette, from fixed values
 * or from the caller, and a Look is turned into its fill and outline by two lookups that face
 * combines. Within a routine the order of calls is the stacking order, as later shapes cover
 * earlier ones. Nothing is kept between calls.
 */
#include "painting.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QtMath>

namespace art {

// The switch has no default, so a compiler that checks enum switches can point out a Look added
// without a case here. A new Look needs an entry in lineOf too, or its outline falls back to that
// of a plain button.
QColor fillOf(Look look)
{
    switch (look) {
    case Look::Normal: return pal::button;
    case Look::Focus: return pal::focus;
    case Look::Zoom: return pal::zoom;
    case Look::Warn: return pal::warn;
    case Look::Limit: return pal::limit;
    case Look::Disabled: return QColor(120, 126, 132);
    case Look::Title: return pal::title;
    case Look::Dark: return pal::panel;
    }
    // Reached for numbers outside the enum, which can occur because the recipes cast plain ints to
    // Look. A value of 8, one past Dark, is painted as a normal button.
    return pal::button;
}

QColor lineOf(Look look)
{
    switch (look) {
    case Look::Normal: return pal::buttonLine;
    case Look::Focus: return pal::focusLine;
    case Look::Zoom: return pal::zoomLine;
    case Look::Warn: return pal::warnLine;
    case Look::Limit: return pal::limitLine;
    case Look::Disabled: return QColor(80, 86, 92);
    case Look::Title: return QColor(90, 120, 150);
    case Look::Dark: return pal::panelLine;
    }
    return pal::buttonLine;
}

void face(QPainter& p, const QRectF& r, Look look, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The frame width is part of the state shown: 3 for a value being edited, 2 for the cursor, 1
    // for the rest.
    const qreal frame = look == Look::Zoom ? 3 : (look == Look::Focus ? 2 : 1);
    // A pen is centred on the outline it draws, so the shape is inset by half the frame to keep
    // the stroke inside r. With Zoom the inset is 1.5 and the 3 wide stroke covers exactly the
    // outer 3 units.
    const QRectF inner = r.adjusted(frame / 2, frame / 2, -frame / 2, -frame / 2);
    QLinearGradient g(inner.topLeft(), inner.bottomLeft());
    const QColor base = fillOf(look);
    // Dark looks need a stronger lift at the top for the shading to show. Normal, with a
    // brightness of 224, runs from about 242 down to 200, while Zoom stays flat white, since white
    // cannot get lighter and a darker factor of 100 changes nothing.
    g.setColorAt(0, base.lighter(look == Look::Title || look == Look::Dark ? 135 : 108));
    g.setColorAt(1, base.darker(look == Look::Zoom ? 100 : 112));
    p.setBrush(g);
    p.setPen(QPen(lineOf(look), frame));
    p.drawRoundedRect(inner, radius, radius);
    p.restore();
}

// The size is in pixels, not points, so text keeps its proportion to the artwork whatever the
// resolution of the paint device. px must be above zero, because QFont refuses other pixel sizes;
// callers that derive it with int() need a rectangle large enough not to truncate to 0.
void label(QPainter& p, const QRectF& r, const QString& text, int px, const QColor& c, int flags,
           bool bold)
{
    p.save();
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, flags, text);
    p.restore();
}

// Age 0 takes the lying figure, 1 the standing figure at 72 percent, and any other value the
// full-size standing figure. The standing sizes share one foot line, so a child and an adult drawn
// in equal rectangles stand level.
void person(QPainter& p, const QRectF& r, int age, const QColor& c)
{
    // Head and body scaled by age; an infant lies in a cradle shape.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const qreal s = qMin(r.width(), r.height());
    const QPointF mid = r.center();
    if (age == 0) {
        const qreal h = s * 0.55;
        QRectF body(mid.x() - s * 0.38, mid.y() - h * 0.15, s * 0.62, h * 0.5);
        p.drawRoundedRect(body, h * 0.25, h * 0.25);
        // The head overlaps the body's right end: the body reaches 0.24 s right of the centre and
        // the head starts at 0.19 s, so no gap opens between them.
        p.drawEllipse(QPointF(mid.x() + s * 0.33, mid.y() - h * 0.02), s * 0.14, s * 0.14);
        // Without this the cradle's open curve would be filled as a solid shape. The pen has to
        // come back as well, since the body was drawn without one.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, qMax<qreal>(1.5, s * 0.06), Qt::SolidLine, Qt::RoundCap));
        QPainterPath cradle;
        cradle.moveTo(mid.x() - s * 0.46, mid.y() + h * 0.2);
        // A quadratic curve gets only halfway to its control point, so the cradle's lowest point
        // is 0.525 h below the centre, under the body's foot at 0.35 h.
        cradle.quadTo(mid.x(), mid.y() + h * 0.85, mid.x() + s * 0.46, mid.y() + h * 0.2);
        p.drawPath(cradle);
    } else {
        const qreal scale = age == 1 ? 0.72 : 1.0;
        const qreal h = s * 0.92 * scale;
        // Measured up from the foot of the centred square, less a 4 percent margin. In a 100 by
        // 100 rectangle at the origin an adult is 92 high with top at 4, a child 66.24 high with
        // top at 29.76, and both end at 96.
        const qreal top = r.bottom() - (r.height() - s) / 2 - s * 0.04 - h;
        const qreal head = h * 0.17;
        p.drawEllipse(QPointF(mid.x(), top + head), head, head);
        QPainterPath body;
        // The head ends two radii below top, so 2.3 leaves a gap of 0.3 radius that reads as the
        // neck.
        const qreal shoulders = top + head * 2.3;
        const qreal w = h * 0.36;
        // The outline runs clockwise from the left shoulder: across, down the right side, in to
        // the leg, up to the fork between the legs, then back in mirror image. A change to one
        // side needs the same change with the opposite sign on the other.
        body.moveTo(mid.x() - w / 2, shoulders + w * 0.15);
        body.quadTo(mid.x() - w / 2, shoulders, mid.x() - w * 0.3, shoulders);
        body.lineTo(mid.x() + w * 0.3, shoulders);
        body.quadTo(mid.x() + w / 2, shoulders, mid.x() + w / 2, shoulders + w * 0.15);
        body.lineTo(mid.x() + w / 2, shoulders + h * 0.33);
        body.lineTo(mid.x() + w * 0.28, shoulders + h * 0.33);
        body.lineTo(mid.x() + w * 0.26, top + h);
        body.lineTo(mid.x() + w * 0.03, top + h);
        body.lineTo(mid.x(), shoulders + h * 0.38);
        body.lineTo(mid.x() - w * 0.03, top + h);
        body.lineTo(mid.x() - w * 0.26, top + h);
        body.lineTo(mid.x() - w * 0.28, shoulders + h * 0.33);
        body.lineTo(mid.x() - w / 2, shoulders + h * 0.33);
        body.closeSubpath();
        p.drawPath(body);
    }
    p.restore();
}

void bell(QPainter& p, const QRectF& r, const QColor& c, bool crossed)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(r.width(), r.height());
    // A centred square, so the bell keeps its shape in a wide or tall r. Points on the right are
    // taken back from b.right() with the same fractions, which keeps the two halves symmetrical.
    const QRectF b(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    QPainterPath path;
    path.moveTo(b.left() + s * 0.12, b.top() + s * 0.74);
    path.quadTo(b.left() + s * 0.24, b.top() + s * 0.62, b.left() + s * 0.24, b.top() + s * 0.42);
    // The control points at 0.12 pull the dome up to about 0.195 s from the top. The small ball at
    // the crown reaches down to 0.20 s and so just touches it; moving the curve means moving the
    // ball.
    path.cubicTo(b.left() + s * 0.24, b.top() + s * 0.12, b.right() - s * 0.24, b.top() + s * 0.12,
                 b.right() - s * 0.24, b.top() + s * 0.42);
    path.quadTo(b.right() - s * 0.24, b.top() + s * 0.62, b.right() - s * 0.12, b.top() + s * 0.74);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
    p.drawEllipse(QPointF(b.center().x(), b.top() + s * 0.83), s * 0.09, s * 0.09);
    p.drawEllipse(QPointF(b.center().x(), b.top() + s * 0.14), s * 0.06, s * 0.06);
    if (crossed) {
        // The stroke comes last to lie over the bell, and is at least 2 wide so that it still
        // shows on small icons.
        p.setPen(QPen(pal::red, qMax<qreal>(2, s * 0.11), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(b.left() + s * 0.08, b.top() + s * 0.08),
                   QPointF(b.right() - s * 0.08, b.bottom() - s * 0.08));
    }
    p.restore();
}

void wrench(QPainter& p, const QRectF& r, const QColor& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(r.width(), r.height());
    // Moving the origin to the centre before rotating makes the wrench turn about the middle of r.
    // The shapes below are therefore given around (0, 0), upright, and the turn leans the jaw to
    // the upper left.
    p.translate(r.center());
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(-s * 0.08, -s * 0.18, s * 0.16, s * 0.62), s * 0.05, s * 0.05);
    QPainterPath jaw;
    jaw.addEllipse(QPointF(0, -s * 0.26), s * 0.2, s * 0.2);
    QPainterPath mouth;
    mouth.addRect(QRectF(-s * 0.075, -s * 0.5, s * 0.15, s * 0.26));
    // The mouth is cut out of the path, not painted over, so the background shows through. It
    // starts at -0.5 s, above the jaw's top at -0.46 s, which leaves the jaw open, and ends at
    // -0.24 s, clear of the handle starting at -0.18 s.
    p.drawPath(jaw.subtracted(mouth));
    p.restore();
}

void book(QPainter& p, const QRectF& r, const QColor& c)
{
    // Open instruction book with an "i".
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(r.width(), r.height());
    const QRectF b(r.center().x() - s / 2, r.center().y() - s * 0.4, s, s * 0.8);
    p.setPen(QPen(c, qMax<qreal>(1.5, s * 0.05)));
    p.setBrush(Qt::white);
    QPainterPath left, right;
    // Both pages start and end on the same two points of the centre line, so they share the spine
    // without a gap.
    left.moveTo(b.center().x(), b.top() + s * 0.1);
    left.quadTo(b.left() + s * 0.25, b.top(), b.left(), b.top() + s * 0.06);
    left.lineTo(b.left(), b.bottom() - s * 0.04);
    left.quadTo(b.left() + s * 0.25, b.bottom() - s * 0.1, b.center().x(), b.bottom());
    left.closeSubpath();
    right.moveTo(b.center().x(), b.top() + s * 0.1);
    right.quadTo(b.right() - s * 0.25, b.top(), b.right(), b.top() + s * 0.06);
    right.lineTo(b.right(), b.bottom() - s * 0.04);
    right.quadTo(b.right() - s * 0.25, b.bottom() - s * 0.1, b.center().x(), b.bottom());
    right.closeSubpath();
    p.drawPath(left);
    p.drawPath(right);
    // Written after the pages, whose white fill would otherwise cover it, and limited to the left
    // half of the book.
    label(p, QRectF(b.left(), b.top(), s / 2, b.height()), QStringLiteral("i"), int(s * 0.5), c);
    p.restore();
}

void warningTriangle(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(r.width(), r.height());
    const QPointF c = r.center();
    QPolygonF tri;
    tri << QPointF(c.x(), c.y() - s * 0.46) << QPointF(c.x() + s * 0.5, c.y() + s * 0.42)
        << QPointF(c.x() - s * 0.5, c.y() + s * 0.42);
    p.setPen(QPen(pal::ink, qMax<qreal>(1.5, s * 0.07), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(pal::yellow);
    p.drawPolygon(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(pal::ink);
    // Bar and dot are spaced to stay apart: the bar ends 0.16 s below the centre and the dot
    // starts at 0.21 s.
    p.drawRoundedRect(QRectF(c.x() - s * 0.05, c.y() - s * 0.2, s * 0.1, s * 0.36), s * 0.04, s * 0.04);
    p.drawEllipse(QPointF(c.x(), c.y() + s * 0.27), s * 0.06, s * 0.06);
    p.restore();
}

// The width is in painter units and does not scale with r, while the tick itself stretches with
// width and height separately. The brush is left as the caller set it and would fill the open
// shape, so set Qt::NoBrush first for a bare stroke, as the check icon does.
void check(QPainter& p, const QRectF& r, const QColor& c, qreal width)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.12, r.top() + r.height() * 0.55);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.82);
    path.lineTo(r.left() + r.width() * 0.9, r.top() + r.height() * 0.18);
    p.drawPath(path);
    p.restore();
}

void cross(QPainter& p, const QRectF& r, const QColor& c, qreal width)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    // Insets each side by 18 percent, so the strokes span the middle 64 percent and their round
    // ends have room inside r unless width is large.
    const QRectF b = r.adjusted(r.width() * 0.18, r.height() * 0.18, -r.width() * 0.18, -r.height() * 0.18);
    p.drawLine(b.topLeft(), b.bottomRight());
    p.drawLine(b.topRight(), b.bottomLeft());
    p.restore();
}

void arrow(QPainter& p, const QRectF& r, int direction, const QColor& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(r.center());
    p.rotate(direction * 90);
    // Odd directions turn the triangle on its side, so its sizes are swapped first to fill r
    // afterwards. For r of 22 by 28 pointing right, the triangle is built 28 wide and 22 long, and
    // the quarter turn makes it 22 by 28 again.
    const qreal w = (direction % 2) ? r.height() : r.width();
    const qreal h = (direction % 2) ? r.width() : r.height();
    QPolygonF tri;
    tri << QPointF(0, -h / 2) << QPointF(w / 2, h / 2) << QPointF(-w / 2, h / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(tri);
    p.restore();
}

void battery(QPainter& p, const QRectF& r, int level, bool charging)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The right side gives up 6 units for the terminal, which starts 1 beyond the body, just
    // outside its 2 wide outline. The fixed margins mean r must be wider than 21 and higher than 8
    // for the cells to have any size.
    const QRectF body(r.left() + 1, r.top() + 1, r.width() - 7, r.height() - 2);
    p.setPen(QPen(pal::ink, 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(body, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(pal::ink);
    p.drawRect(QRectF(body.right() + 1, r.center().y() - r.height() * 0.22, 4, r.height() * 0.44));
    const QRectF cells = body.adjusted(3, 3, -3, -3);
    // A negative level replaces the cells with a red cross, so a failed battery cannot be mistaken
    // for an empty one.
    if (level < 0) {
        cross(p, QRectF(cells.center().x() - cells.height() * 0.8, cells.top() - 1,
                        cells.height() * 1.6, cells.height() + 2), pal::red, 3);
    } else {
        const QColor fill = level == 0 ? pal::red : (level == 1 ? pal::yellow : pal::green);
        // Five cells share the width left by four gaps of 2. With r 60 wide the cells' area is 47,
        // so each is 7.8 wide and the last ends at 4 * 9.8 + 7.8 = 47. Levels above 5 look the
        // same as 5.
        const qreal cw = (cells.width() - 4 * 2) / 5;
        for (int i = 0; i < 5; ++i) {
            const QRectF cell(cells.left() + i * (cw + 2), cells.top(), cw, cells.height());
            p.setBrush(i < level ? fill : QColor(225, 228, 232));
            p.drawRect(cell);
        }
        // At level 0 the loop leaves all cells grey, so a narrow red strip marks the remaining
        // charge.
        if (level == 0)
            p.fillRect(QRectF(cells.left(), cells.top(), 3, cells.height()), pal::red);
    }
    // Independent of the level and drawn last, so the bolt lies over the cells or the failure
    // cross. It is sized by the body's height and reaches a tenth of that above and below the
    // body.
    if (charging) {
        QPolygonF bolt;
        const QPointF c = body.center();
        const qreal s = body.height();
        bolt << QPointF(c.x() + s * 0.1, c.y() - s * 0.6) << QPointF(c.x() - s * 0.35, c.y() + s * 0.08)
             << QPointF(c.x() - s * 0.02, c.y() + s * 0.08) << QPointF(c.x() - s * 0.12, c.y() + s * 0.6)
             << QPointF(c.x() + s * 0.35, c.y() - s * 0.08) << QPointF(c.x() + s * 0.02, c.y() - s * 0.08);
        p.setPen(QPen(pal::ink, 1.2));
        p.setBrush(QColor(255, 235, 59));
        p.drawPolygon(bolt);
    }
    p.restore();
}

void cylinder(QPainter& p, const QRectF& r, const QColor& body)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = r.width();
    const QRectF shell(r.left(), r.top() + r.height() * 0.2, w, r.height() * 0.8);
    QLinearGradient g(shell.topLeft(), shell.topRight());
    g.setColorAt(0, body.darker(130));
    // The highlight sits left of the middle and the right edge is darkest, which makes the flat
    // shape look round and lit from the left.
    g.setColorAt(0.4, body.lighter(130));
    g.setColorAt(1, body.darker(150));
    p.setPen(QPen(pal::ink, 1));
    p.setBrush(g);
    p.drawRoundedRect(shell, w * 0.45, w * 0.35);
    p.setBrush(QColor(190, 195, 200));
    // The parts overlap to avoid seams: the neck runs from 6 to 22 percent of the height into a
    // shell starting at 20, and the top piece ends at 7 percent, over the neck.
    p.drawRect(QRectF(r.center().x() - w * 0.18, r.top() + r.height() * 0.06, w * 0.36, r.height() * 0.16));
    p.drawRect(QRectF(r.center().x() - w * 0.4, r.top(), w * 0.8, r.height() * 0.07));
    p.restore();
}

// Expects a square r: the rim follows both sides, but the grip marks and the cap take their radius
// from the width alone. The ring's pen is centred on r, so half of it falls outside.
void knob(QPainter& p, const QRectF& r, const QColor& ring)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(r.center() - QPointF(r.width() * 0.15, r.height() * 0.15), r.width() * 0.6);
    g.setColorAt(0, QColor(120, 128, 138));
    g.setColorAt(1, QColor(40, 44, 50));
    p.setPen(QPen(ring, qMax<qreal>(2, r.width() * 0.05)));
    p.setBrush(g);
    p.drawEllipse(r);
    p.setPen(QPen(QColor(30, 33, 38), 1));
    for (int i = 0; i < 24; ++i) {
        const qreal a = qDegreesToRadians(i * 15.0);
        const QPointF c = r.center();
        // The marks stop short of the ring. At a width of 100 they run from radius 38 to 46, while
        // the 5 wide ring begins at 47.5.
        const qreal ro = r.width() / 2 - r.width() * 0.04, ri = ro - r.width() * 0.08;
        p.drawLine(QPointF(c.x() + ri * qCos(a), c.y() + ri * qSin(a)),
                   QPointF(c.x() + ro * qCos(a), c.y() + ro * qSin(a)));
    }
    p.setBrush(QColor(70, 76, 84));
    p.setPen(Qt::NoPen);
    p.drawEllipse(r.center(), r.width() * 0.22, r.width() * 0.22);
    p.restore();
}

void turnArrow(QPainter& p, const QRectF& r, bool clockwise, const QColor& c, qreal width)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF arc = r.adjusted(width, width, -width, -width);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Qt angles run counter-clockwise from 3 o'clock, in 1/16 degree.
    p.drawArc(arc, 200 * 16, -220 * 16);
    // The same arc over the top serves both directions, from 200 degrees on the left to -20 on the
    // right; only the end that carries the head changes.
    const qreal endDeg = clockwise ? -20.0 : 200.0;
    const qreal a = qDegreesToRadians(endDeg);
    // The sine is subtracted because these angles run counter-clockwise while y grows downwards.
    // At -20 degrees the tip therefore lies below the centre.
    const QPointF tip(arc.center().x() + arc.width() / 2 * qCos(a), arc.center().y() - arc.height() / 2 * qSin(a));
    p.translate(tip);
    // Tangent direction of travel at the end of the arc.
    p.rotate(clockwise ? 90 - endDeg : -90 - endDeg);
    QPolygonF head;
    head << QPointF(width * 1.8, 0) << QPointF(-width * 0.6, -width * 1.6) << QPointF(-width * 0.6, width * 1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(head);
    p.restore();
}

void lungs(QPainter& p, const QRectF& r, const QColor& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(r.width(), r.height());
    const QPointF m = r.center();
    p.setPen(QPen(c.darker(140), qMax<qreal>(1, s * 0.04)));
    p.setBrush(c);
    // Multiplying the x offsets by -1 and 1 draws both lobes from one set of numbers, as mirror
    // images.
    for (int side : {-1, 1}) {
        QPainterPath lobe;
        lobe.moveTo(m.x() + side * s * 0.06, m.y() - s * 0.2);
        lobe.cubicTo(m.x() + side * s * 0.45, m.y() - s * 0.45, m.x() + side * s * 0.55, m.y() + s * 0.35,
                     m.x() + side * s * 0.35, m.y() + s * 0.42);
        lobe.quadTo(m.x() + side * s * 0.12, m.y() + s * 0.42, m.x() + side * s * 0.08, m.y() + s * 0.2);
        lobe.closeSubpath();
        p.drawPath(lobe);
    }
    p.setPen(QPen(c.darker(160), qMax<qreal>(2, s * 0.07), Qt::SolidLine, Qt::RoundCap));
    // The airway goes over the lobes. Its branches end 0.1 s from the centre, past the lobes'
    // inner edges at 0.06 to 0.08 s, so they visibly enter them.
    p.drawLine(QPointF(m.x(), m.y() - s * 0.46), QPointF(m.x(), m.y() - s * 0.12));
    p.drawLine(QPointF(m.x(), m.y() - s * 0.12), QPointF(m.x() - s * 0.1, m.y() - s * 0.02));
    p.drawLine(QPointF(m.x(), m.y() - s * 0.12), QPointF(m.x() + s * 0.1, m.y() - s * 0.02));
    p.restore();
}

void hose(QPainter& p, const QPointF& from, const QPointF& to, const QColor& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path(from);
    // Each control point sits straight above or below its own end, so the hose meets both ends
    // vertically. The 30 unit offsets are fixed: from (60, 84) to (50, 130) the controls are (60,
    // 137) and (50, 77), and such a short hose bends strongly.
    path.cubicTo(QPointF(from.x(), (from.y() + to.y()) / 2 + 30), QPointF(to.x(), (from.y() + to.y()) / 2 - 30), to);
    p.setPen(QPen(c.darker(140), 9, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
    // The narrower stroke on the same path leaves 1.5 of the darker one showing on each side as an
    // edge.
    p.setPen(QPen(c, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
    p.restore();
}

void filterFace(QPainter& p, const QRectF& r, int mood)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Any mood other than 1 or 2 counts as bad, here and for the mouth below, so colour and
    // expression agree.
    const QColor colour = mood == 2 ? pal::green : (mood == 1 ? pal::yellow : pal::red);
    const qreal s = qMin(r.width(), r.height());
    const QRectF b(r.center().x() - s / 2 + 2, r.center().y() - s / 2 + 2, s - 4, s - 4);
    p.setPen(QPen(pal::ink, 3));
    p.setBrush(colour);
    p.drawEllipse(b);
    p.setBrush(pal::ink);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(b.center().x() - s * 0.16, b.center().y() - s * 0.12), s * 0.06, s * 0.08);
    p.drawEllipse(QPointF(b.center().x() + s * 0.16, b.center().y() - s * 0.12), s * 0.06, s * 0.08);
    p.setPen(QPen(pal::ink, s * 0.06, Qt::SolidLine, Qt::RoundCap));
    // The eyes left an ink brush set, which would fill the curve of the mouth.
    p.setBrush(Qt::NoBrush);
    const qreal y = b.center().y() + s * 0.2;
    QPainterPath mouth;
    mouth.moveTo(b.center().x() - s * 0.2, y);
    // As y grows downwards, a positive bend lowers the middle into a smile and a negative one
    // raises it into a frown. The curve moves by half the bend, 8 units for s of 100.
    const qreal bend = mood == 2 ? s * 0.16 : (mood == 1 ? 0 : -s * 0.16);
    mouth.quadTo(b.center().x(), y + bend, b.center().x() + s * 0.2, y);
    p.drawPath(mouth);
    p.restore();
}

void sdCard(QPainter& p, const QRectF& r, const QColor& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF card;
    card << QPointF(r.left() + r.width() * 0.3, r.top()) << QPointF(r.right(), r.top())
         << QPointF(r.right(), r.bottom()) << QPointF(r.left(), r.bottom())
         << QPointF(r.left(), r.top() + r.height() * 0.22);
    p.setPen(QPen(pal::ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPolygon(card);
    p.setBrush(QColor(250, 215, 90));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(r.left() + r.width() * (0.34 + i * 0.16), r.top() + r.height() * 0.06,
                          r.width() * 0.09, r.height() * 0.2));
    label(p, r.adjusted(0, r.height() * 0.3, 0, 0), QStringLiteral("SD"), int(r.height() * 0.32), Qt::white);
    p.restore();
}

void speaker(QPainter& p, const QRectF& r, const QColor& c, bool waves)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(r.width(), r.height());
    // Placed from the left edge, not centred, to leave room for the waves. They spread from the
    // cone's mouth at 0.45 s, and the largest, of radius 0.42 s, ends at 0.87 s.
    const QPointF m(r.left() + s * 0.35, r.center().y());
    QPolygonF cone;
    cone << QPointF(m.x() - s * 0.3, m.y() - s * 0.12) << QPointF(m.x() - s * 0.12, m.y() - s * 0.12)
         << QPointF(m.x() + s * 0.1, m.y() - s * 0.32) << QPointF(m.x() + s * 0.1, m.y() + s * 0.32)
         << QPointF(m.x() - s * 0.12, m.y() + s * 0.12) << QPointF(m.x() - s * 0.3, m.y() + s * 0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(cone);
    if (waves) {
        p.setPen(QPen(c, qMax<qreal>(2, s * 0.06), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 3; ++i) {
            const qreal rr = s * 0.14 * i;
            // Starts 45 degrees below 3 o'clock and sweeps 90, so the waves open to the right
            // whatever side the speaker stands on.
            p.drawArc(QRectF(m.x() + s * 0.1 - rr, m.y() - rr, 2 * rr, 2 * rr), -45 * 16, 90 * 16);
        }
    }
    p.restore();
}

void deviceFront(QPainter& p, const QRectF& r, bool alarmLit)
{
    // Small picture of the ventilator: housing, screen, knob, keys, alarm light.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(25, 28, 32), 2));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(92, 102, 114));
    g.setColorAt(1, QColor(58, 66, 76));
    p.setBrush(g);
    p.drawRoundedRect(r, r.height() * 0.1, r.height() * 0.1);
    const QRectF screen(r.left() + r.width() * 0.08, r.top() + r.height() * 0.1, r.width() * 0.6,
                        r.height() * 0.5);
    p.setBrush(QColor(12, 16, 22));
    p.drawRoundedRect(screen, 3, 3);
    p.fillRect(QRectF(screen.left() + 3, screen.top() + 3, screen.width() - 6, screen.height() * 0.16),
               QColor(200, 205, 210));
    p.fillRect(QRectF(screen.left() + 3, screen.top() + 5 + screen.height() * 0.16, screen.width() - 6,
                      screen.height() * 0.14), QColor(223, 223, 223));
    // knob restores the painter, so the 2 wide dark pen set for the housing is still in force for
    // the keys and the light drawn after it.
    knob(p, QRectF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.64, r.height() * 0.3,
                   r.height() * 0.3), QColor(180, 186, 192));
    const QRectF keys(r.left() + r.width() * 0.75, r.top() + r.height() * 0.2, r.width() * 0.14,
                      r.height() * 0.14);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor(190, 196, 202));
        p.drawRoundedRect(keys.translated(0, i * r.height() * 0.22), 3, 3);
    }
    const QRectF light(r.right() - r.width() * 0.07, r.top() + r.height() * 0.04, r.width() * 0.04,
                       r.height() * 0.45);
    p.setBrush(alarmLit ? pal::red : QColor(90, 40, 40));
    p.drawRoundedRect(light, 2, 2);
    if (alarmLit) {
        // Both stops use one colour and differ only in opacity, so the glow fades without a tint
        // at its edge. It spills past the housing: for r of 250 by 140 its radius is 49 around a
        // point 12.5 from the right edge, so about 36 units beside the picture must be free.
        QRadialGradient glow(light.center(), r.height() * 0.35);
        glow.setColorAt(0, QColor(255, 60, 60, 150));
        glow.setColorAt(1, QColor(255, 60, 60, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(light.center(), r.height() * 0.35, r.height() * 0.35);
    }
    p.restore();
}

// width must be above zero, since the loop advances by twice that value and would not end
// otherwise. Each band of b is followed by an equally wide one of a.
void stripes(QPainter& p, const QRectF& r, const QColor& a, const QColor& b, int width)
{
    p.save();
    // The slanted bands overhang r on both sides and are cut off here. This replaces a clip set by
    // the caller until the restore.
    p.setClipRect(r);
    p.fillRect(r, a);
    p.setPen(Qt::NoPen);
    p.setBrush(b);
    p.setRenderHint(QPainter::Antialiasing);
    // Bands lean right by the full height, so they start one height early to cover the upper left
    // corner. For r of 100 by 20 at the origin and a width of 10, the first band starts at -20 at
    // the foot and reaches 0 to 10 at the top.
    for (qreal x = r.left() - r.height(); x < r.right() + r.height(); x += 2 * width) {
        QPolygonF band;
        band << QPointF(x, r.bottom()) << QPointF(x + width, r.bottom()) << QPointF(x + width + r.height(), r.top())
             << QPointF(x + r.height(), r.top());
        p.drawPolygon(band);
    }
    p.restore();
}

} // namespace art
