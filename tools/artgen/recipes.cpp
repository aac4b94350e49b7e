#include "recipes.h"

#include <QPainterPath>
#include <QtMath>

#include "painting.h"

namespace art {

namespace {

// Pressure scale of the bar graph: 10/3 px per unit up to 30, 5/3 above.
int barHeight(double p)
{
    const double scale = 5.0 / 3.0;
    const double h = p <= 30 ? 2 * scale * p : 2 * scale * 30 + scale * (p - 30);
    return int(std::lround(h));
}

const int kZeroLine = 178;

Look lookOf(int look)
{
    return static_cast<Look>(look);
}

void icon(QPainter& p, const QRectF& r, int which, const QColor& c)
{
    switch (which) {
    case IconInfant: person(p, r, 0, c); break;
    case IconChild: person(p, r, 1, c); break;
    case IconAdult: person(p, r, 2, c); break;
    case IconNewPatient:
        person(p, r.adjusted(0, 0, -r.width() * 0.3, 0), 2, c);
        label(p, r.adjusted(r.width() * 0.45, -r.height() * 0.2, 0, 0), QStringLiteral("+"),
              int(r.height() * 0.8), pal::green.darker(120));
        break;
    case IconCheck: {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c, 2.5));
        p.setBrush(Qt::NoBrush);
        const qreal s = qMin(r.width(), r.height()) * 0.9;
        const QRectF b(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
        p.drawRoundedRect(b, 4, 4);
        check(p, b.adjusted(4, 4, -4, -4), pal::green.darker(130), 3.5);
        p.restore();
        break;
    }
    case IconEmergency:
    case IconEmergencyInfant:
    case IconEmergencyChild:
    case IconEmergencyAdult: {
        // A red cross badge, with the patient beside it.
        const qreal s = qMin(r.width(), r.height());
        QRectF badge(r.left(), r.center().y() - s * 0.35, s * 0.7, s * 0.7);
        if (which != IconEmergency)
            person(p, QRectF(r.left() + s * 0.6, r.top(), r.width() - s * 0.6, r.height()),
                   which - IconEmergencyInfant, c);
        else
            badge.moveCenter(r.center());
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pal::red);
        p.drawEllipse(badge);
        p.setBrush(Qt::white);
        const qreal a = badge.width() * 0.16, b = badge.width() * 0.58;
        p.drawRect(QRectF(badge.center().x() - a, badge.center().y() - b / 2, 2 * a, b));
        p.drawRect(QRectF(badge.center().x() - b / 2, badge.center().y() - a, b, 2 * a));
        p.restore();
        break;
    }
    case IconBell: bell(p, r, c, false); break;
    case IconMode: {
        // Pressure waveform: ventilation mode.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath wave;
        const qreal y0 = r.bottom() - r.height() * 0.2, y1 = r.top() + r.height() * 0.25;
        const qreal w = r.width() / 2;
        wave.moveTo(r.left(), y0);
        for (int i = 0; i < 2; ++i) {
            const qreal x = r.left() + i * w;
            wave.lineTo(x + w * 0.1, y1);
            wave.lineTo(x + w * 0.45, y1);
            wave.lineTo(x + w * 0.55, y0);
            wave.lineTo(x + w, y0);
        }
        p.drawPath(wave);
        p.restore();
        break;
    }
    case IconParams: {
        // Three sliders: parameters.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 3; ++i) {
            const qreal y = r.top() + r.height() * (0.22 + i * 0.28);
            p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
            p.setPen(QPen(c, 1.5));
            p.setBrush(pal::white);
            p.drawEllipse(QPointF(r.left() + r.width() * (0.3 + 0.25 * ((i * 2) % 3)), y), 4.5, 4.5);
        }
        p.restore();
        break;
    }
    case IconSettings: {
        // Gear: device settings.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = qMin(r.width(), r.height());
        QPainterPath gear;
        const int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            const qreal a = M_PI * i / teeth;
            const qreal rad = (i % 2 ? 0.36 : 0.48) * s;
            const QPointF pt(r.center().x() + rad * qCos(a), r.center().y() + rad * qSin(a));
            if (i == 0)
                gear.moveTo(pt);
            else
                gear.lineTo(pt);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(r.center(), s * 0.16, s * 0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(gear.subtracted(hole));
        p.restore();
        break;
    }
    case IconBack: arrow(p, QRectF(r.center().x() - r.height() * 0.3, r.top() + r.height() * 0.2,
                                   r.height() * 0.5, r.height() * 0.6), 3, c); break;
    case IconNext: arrow(p, QRectF(r.center().x() - r.height() * 0.2, r.top() + r.height() * 0.2,
                                   r.height() * 0.5, r.height() * 0.6), 1, pal::green.darker(130)); break;
    case IconStart: {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = qMin(r.width(), r.height());
        p.setPen(Qt::NoPen);
        p.setBrush(pal::green.darker(110));
        p.drawEllipse(r.center(), s * 0.45, s * 0.45);
        arrow(p, QRectF(r.center().x() - s * 0.14, r.center().y() - s * 0.22, s * 0.36, s * 0.44), 1, Qt::white);
        p.restore();
        break;
    }
    case IconSex:
        label(p, r, QString::fromUtf8("\u2640\u2642"), int(r.height() * 0.75), c);
        break;
    case IconSize: {
        // Person beside a height ruler.
        person(p, r.adjusted(0, 0, -r.width() * 0.35, 0), 2, c);
        p.save();
        p.setPen(QPen(c, 2));
        const qreal x = r.right() - r.width() * 0.25;
        p.drawLine(QPointF(x, r.top() + 2), QPointF(x, r.bottom() - 2));
        for (int i = 0; i <= 6; ++i) {
            const qreal y = r.top() + 2 + (r.height() - 4) * i / 6;
            p.drawLine(QPointF(x, y), QPointF(x + (i % 2 ? 4 : 8), y));
        }
        p.restore();
        break;
    }
    case IconSd: sdCard(p, r, QColor(60, 70, 80)); break;
    default: break;
    }
}

// A pleated filter cartridge: frame, pleats, and the dust of its use.
void filterCartridge(QPainter& p, const QRectF& r, bool used)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal::ink, 2.5));
    p.setBrush(QColor(120, 130, 140));
    p.drawRoundedRect(r, 5, 5);
    const QRectF media = r.adjusted(7, 7, -7, -7);
    const QColor paper = used ? QColor(176, 160, 128) : QColor(250, 250, 246);
    p.setPen(Qt::NoPen);
    p.setBrush(paper);
    p.drawRect(media);
    // Pleats: a zigzag of light and shaded folds.
    const int folds = 8;
    const qreal fw = media.width() / folds;
    for (int i = 0; i < folds; ++i) {
        const QRectF fold(media.left() + i * fw, media.top(), fw / 2, media.height());
        p.fillRect(fold, paper.darker(used ? 125 : 112));
    }
    p.setPen(QPen(paper.darker(150), 1));
    for (int i = 0; i <= 2 * folds; ++i) {
        const qreal x = media.left() + i * fw / 2;
        p.drawLine(QPointF(x, media.top()), QPointF(x, media.bottom()));
    }
    if (used) {
        // Dust spots on the intake side.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 78, 60, 170));
        const qreal spots[][3] = {{0.2, 0.3, 3.5}, {0.55, 0.2, 2.5}, {0.8, 0.45, 3}, {0.35, 0.7, 4},
                                  {0.65, 0.8, 3}, {0.15, 0.85, 2.5}, {0.5, 0.5, 2}};
        for (const auto& d : spots)
            p.drawEllipse(QPointF(media.left() + media.width() * d[0], media.top() + media.height() * d[1]), d[2],
                          d[2]);
    }
    p.restore();
}

void arcArrow(QPainter& p, const QPointF& c, qreal radius, qreal fromDeg, qreal toDeg, const QColor& colour,
              qreal width)
{
    // Angles counter-clockwise from 3 o'clock, screen y pointing down.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(box, int(fromDeg * 16), int((toDeg - fromDeg) * 16));
    const qreal a = qDegreesToRadians(toDeg);
    const qreal sign = toDeg > fromDeg ? 1 : -1;
    const QPointF tip(c.x() + radius * qCos(a), c.y() - radius * qSin(a));
    const QPointF dir(-qSin(a) * sign, -qCos(a) * sign);
    p.translate(tip);
    p.rotate(qRadiansToDegrees(qAtan2(dir.y(), dir.x())));
    QPolygonF head;
    head << QPointF(width * 2.2, 0) << QPointF(-width * 0.4, -width * 1.7) << QPointF(-width * 0.4, width * 1.7);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
    p.restore();
}

} // namespace

void statusLine(QPainter& p, const QRect& r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(232, 235, 238));
    g.setColorAt(1, QColor(196, 202, 208));
    p.fillRect(r, g);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(90, 100, 110));
    // Separators between mode, gas, icons, clock and battery.
    for (int x : {120, 180, 231, 354, 420})
        p.fillRect(QRect(x, 4, 1, r.height() - 8), QColor(150, 158, 166));
}

void alarmLine(QPainter& p, const QRect& r, const QColor& solid, const QColor& frame)
{
    if (frame.isValid()) {
        p.fillRect(r, QColor(0, 0, 31));
        p.fillRect(QRect(r.left(), r.top(), r.width(), 3), frame);
        p.fillRect(QRect(r.left(), r.bottom() - 2, r.width(), 3), frame);
        p.fillRect(QRect(r.left(), r.top(), 3, r.height()), frame);
        p.fillRect(QRect(r.right() - 2, r.top(), 3, r.height()), frame);
    } else {
        p.fillRect(r, solid);
    }
}

void bargraph(QPainter& p, const QRect& r, int bar)
{
    p.fillRect(r, pal::screen);
    // Light scale face right of the well: the graph writes its label, unit
    // and peak number on it in black.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF scaleFace(23.5, 0.5, r.width() - 24, r.height() - 1);
    QLinearGradient fg(scaleFace.topLeft(), scaleFace.bottomLeft());
    fg.setColorAt(0, pal::button.lighter(104));
    fg.setColorAt(1, pal::button.darker(106));
    p.setPen(QPen(pal::buttonLine, 1));
    p.setBrush(fg);
    p.drawRoundedRect(scaleFace, 5, 5);
    p.restore();
    // Bar well.
    const QRect well(4, 8, 18, 194);
    p.fillRect(well, QColor(30, 38, 50));
    if (bar) {
        QLinearGradient g(well.topLeft(), well.topRight());
        const QColor c = bar == 2 ? QColor(235, 40, 30) : QColor(120, 200, 255);
        g.setColorAt(0, c.darker(120));
        g.setColorAt(0.5, c.lighter(115));
        g.setColorAt(1, c.darker(120));
        p.fillRect(well, g);
    }
    // Printed scale: ticks every 5 units on the face's left edge, numbers
    // every 10 (knee at 30) inside the well, in a colour that reads on the
    // empty well and on the bar alike. The face right of x 40 stays free:
    // the peak number (centred on x 70) and the limit line use it. Left of
    // x 7 the peak marker passes.
    const QColor scaleInk(40, 46, 54);
    const QColor wellInk = bar == 0 ? QColor(215, 222, 230) : bar == 1 ? QColor(16, 40, 70) : QColor(Qt::white);
    for (int v = -5; v <= 70; v += 5) {
        const int y = kZeroLine - barHeight(v);
        const bool major = v % 10 == 0;
        p.fillRect(QRect(24, y, major ? 9 : 5, 1), scaleInk);
        if (major)
            label(p, QRectF(7, y - 7, 14, 14), QString::number(v), 10, wellInk, Qt::AlignHCenter | Qt::AlignVCenter,
                  false);
    }
    p.fillRect(QRect(24, kZeroLine, 10, 1), pal::ink);
    p.fillRect(QRect(22, kZeroLine, 2, 1), Qt::white);
    p.fillRect(QRect(23, 8, 1, 194), pal::buttonLine);
}

void menuItem(QPainter& p, const QRect& r, int look, bool valueWell)
{
    face(p, r, lookOf(look), 5);
    if (valueWell) {
        // The recessed box holds the value and the unit of a one-row field:
        // with x0 = 2 and N = w - 66 - x0 the value starts at x0 + N * 70 / 100 + 2
        // and the unit ends at w - 5.
        const int x0 = 2;
        const int valueLeft = x0 + (r.width() - 66 - x0) * 70 / 100 + 2;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF well(r.left() + valueLeft - 2.5, r.top() + 4.5, r.width() - valueLeft - 0.5, r.height() - 9);
        p.setPen(QPen(lineOf(lookOf(look)).lighter(130), 1));
        p.setBrush(fillOf(lookOf(look)).lighter(lookOf(look) == Look::Zoom ? 100 : 112));
        p.drawRoundedRect(well, 3, 3);
        p.restore();
    }
}

void iconItem(QPainter& p, const QRect& r, int look, int which, int iconWidth)
{
    face(p, r, lookOf(look), 5);
    const QRectF slot(r.left() + 8, r.top() + 3, iconWidth - 16, r.height() - 6);
    icon(p, slot, which, lookOf(look) == Look::Title ? pal::white : pal::ink);
}

void titleBar(QPainter& p, const QRect& r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, pal::title.lighter(140));
    g.setColorAt(1, pal::title.darker(110));
    p.fillRect(r, g);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(110, 150, 190));
}

void darkTile(QPainter& p, const QRect& r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, pal::panel);
    g.setColorAt(1, pal::screen);
    p.fillRect(r, g);
}

void scrollIndicator(QPainter& p, const QRect& r, bool up, bool down, int width)
{
    p.fillRect(r, QColor(60, 60, 60));
    const QColor on(240, 240, 240), off(95, 95, 95);
    const qreal w = width * 0.6;
    arrow(p, QRectF(r.center().x() - w / 2, r.top() + 6, w, r.height() * 0.28), 0, up ? on : off);
    arrow(p, QRectF(r.center().x() - w / 2, r.bottom() - 6 - r.height() * 0.28, w, r.height() * 0.28), 2,
          down ? on : off);
}

void dialogButton(QPainter& p, const QRect& r, bool ok, bool focus)
{
    face(p, r, focus ? Look::Focus : Look::Normal, 5);
    const QRectF sym(r.left() + 100, r.top() + 4, r.height() - 8, r.height() - 8);
    if (ok)
        check(p, sym, pal::green.darker(focus ? 160 : 120), 4);
    else
        cross(p, sym, pal::red.darker(focus ? 140 : 100), 4);
}

void optionItem(QPainter& p, const QRect& r, int state, bool focus)
{
    // A small box drawn next to a menu line's text (done / failed marks),
    // so the line itself stays visible around it.
    p.fillRect(r, Qt::transparent);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(focus ? pal::focus.darker(130) : pal::ink, 2));
    p.setBrush(state == 2 ? QColor(150, 155, 160) : Qt::white);
    p.drawRoundedRect(box, 3, 3);
    if (state == 0)
        check(p, box.adjusted(2, 2, -2, -2), pal::green.darker(130), 3);
    if (state == 1) {
        p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(box.topLeft() + QPointF(5, 5), box.bottomRight() - QPointF(5, 5));
        p.drawLine(box.topRight() + QPointF(-5, 5), box.bottomLeft() + QPointF(5, -5));
    }
    if (state == 2)
        p.drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.right() - 4, box.center().y()));
    p.restore();
}

void epField(QPainter& p, const QRect& r, int look)
{
    if (look < 0) {
        // Empty slot: a faint outline only.
        p.fillRect(r, pal::screen);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(50, 60, 72), 1, Qt::DashLine));
        p.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        p.restore();
        return;
    }
    // The field writes its name, value and unit from 2 rows below the top,
    // 4 columns in from the sides, down to 2 rows above the foot: the frame
    // keeps to that rim and nothing is drawn across the face, so no line
    // runs through a text.
    p.fillRect(r, pal::screen);
    const Look l = lookOf(look);
    const bool strong = l == Look::Zoom || l == Look::Warn || l == Look::Focus;
    const QRectF outer = strong ? QRectF(r) : QRectF(r).adjusted(1, 1, -1, -1);
    const qreal band = strong ? 2 : 1;
    const qreal side = l == Look::Zoom || l == Look::Warn ? 3 : band;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(lineOf(l));
    p.drawRoundedRect(outer, 6, 6);
    const QRectF inner = outer.adjusted(side, band, -side, -band);
    QLinearGradient g(inner.topLeft(), inner.bottomLeft());
    const QColor base = fillOf(l);
    g.setColorAt(0, base.lighter(108));
    g.setColorAt(1, base.darker(l == Look::Zoom ? 100 : 112));
    p.setBrush(g);
    p.drawRoundedRect(inner, 4, 4);
    p.restore();
}

void measureField(QPainter& p, const QRect& r, bool alarm)
{
    // Dark slate panel: measured values are read-only and written in white,
    // unlike the light keys of the settable fields below them.
    p.fillRect(r, pal::screen);
    face(p, QRectF(r).adjusted(1, 1, -1, -1), Look::Dark, 6);
    // Name and unit above, value below: a faint rule between them.
    p.fillRect(QRect(r.left() + 8, r.top() + 19, r.width() - 16, 1), pal::panelLine);
    if (alarm)
        bell(p, QRectF(r.right() - 19, r.bottom() - 19, 15, 15), QColor(255, 70, 60), false);
}

void o2Setpoint(QPainter& p, const QRect& r)
{
    p.fillRect(r, pal::screen);
    measureField(p, QRect(r.left(), r.top(), r.width(), 68), false);
    const QRect panel(r.left(), r.top() + 70, r.width(), r.height() - 70);
    face(p, QRectF(panel).adjusted(1, 1, -1, -1), Look::Dark, 6);
    // The widget writes the title (rows 80..98), the set point (110..157)
    // and the unit (170..188) from column 120 on: the cylinder and its
    // O2 label keep to the columns left of the white box, the label below
    // the cylinder's foot with plain panel between them.
    const QRectF bottle(panel.left() + 16, panel.top() + 10, 36, 86);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    cylinder(p, bottle, QColor(245, 245, 245));
    p.fillRect(QRectF(bottle.left(), bottle.top() + 0.25 * bottle.height(), bottle.width(), 7), pal::green);
    // White box around the set point (box 120..194 x 110..157, centred).
    p.setPen(QPen(pal::panelLine, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(r.left() + 110.5, r.top() + 104.5, 93, 59), 4, 4);
    p.restore();
    label(p, QRectF(bottle.left() - 10, bottle.bottom() + 6, bottle.width() + 20, 16), QString::fromUtf8("O\u2082"), 13,
          pal::white);
}

void codeBackground(QPainter& p, const QRect& r)
{
    darkTile(p, r);
    titleBar(p, QRect(r.left(), r.top(), r.width(), 34));
}

void codeCell(QPainter& p, const QRect& r, bool cursor)
{
    p.fillRect(r, Qt::transparent);
    face(p, QRectF(r).adjusted(2, 2, -2, -2), cursor ? Look::Focus : Look::Normal, 6);
    if (cursor) {
        arrow(p, QRectF(r.center().x() - 5, r.top() + 4, 10, 5), 0, pal::ink);
        arrow(p, QRectF(r.center().x() - 5, r.bottom() - 9, 10, 5), 2, pal::ink);
    }
}

void trigger(QPainter& p, const QRect& r, int level, bool zoom)
{
    // Only the bars: the field's own key (normal, cursor, limit or zoom)
    // shows through, so the knob focus and the name stay visible.
    p.fillRect(r, Qt::transparent);
    // Sensitivity as rising bars where the value's digit would stand: more
    // bars, more sensitive. On the key that is the column right of the name
    // and the unit (from x 94, a digit's width in from the value's right
    // edge); the zoom form keeps them inside its value row.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal baseY = zoom ? r.top() + 72 : r.top() + 60;
    const qreal unit = zoom ? 11 : 10;
    const qreal bw = zoom ? 12 : 5;
    const qreal gap = zoom ? 6 : 3;
    const qreal x0 = zoom ? r.right() - 9 - (3 * bw + 2 * gap) : r.left() + 94;
    for (int i = 0; i < 3; ++i) {
        const QRectF bar(x0 + i * (bw + gap) + 0.5, baseY - unit * (i + 1.5) + 0.5, bw, unit * (i + 1.5));
        p.setPen(QPen(pal::ink, 1));
        p.setBrush(i < level ? pal::zoomLine : QColor(235, 238, 241));
        p.drawRect(bar);
    }
    p.restore();
}

void modePopup(QPainter& p, const QRect& r)
{
    // Light face in a blue frame; the popup writes the old mode into the
    // upper box and the new one into the lower box, both in black.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(r, pal::screen);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, pal::button.lighter(106));
    g.setColorAt(1, pal::button.darker(110));
    p.setPen(QPen(pal::zoomLine, 3));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
    // Previous mode (78..283 x 20..55): a sunken grey box.
    p.setPen(QPen(pal::buttonLine, 1));
    p.setBrush(QColor(228, 231, 234));
    p.drawRoundedRect(QRectF(r.left() + 70.5, r.top() + 14.5, 220, 47), 5, 5);
    // New mode (78..283 x 136..171): white with the blue frame of a value being set.
    p.setPen(QPen(pal::zoomLine, 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(r.left() + 71, r.top() + 131, 219, 46), 5, 5);
    p.restore();
    arrow(p, QRectF(r.left() + 158, r.top() + 76, 44, 40), 2, pal::zoomLine);
}

void testPicture(QPainter& p, const QRect& r, int scene)
{
    p.fillRect(r, QColor(236, 239, 242));
    p.setRenderHint(QPainter::Antialiasing);
    switch (scene) {
    case 0: { // preparation: device, hose, test lung
        deviceFront(p, QRectF(8, 20, 90, 64), false);
        hose(p, QPointF(60, 84), QPointF(50, 130), QColor(90, 160, 220));
        lungs(p, QRectF(26, 118, 50, 46), QColor(240, 150, 150));
        break;
    }
    case 1: // oxygen question
        cylinder(p, QRectF(30, 24, 44, 124), QColor(245, 245, 245));
        p.fillRect(QRectF(30, 54, 44, 10), pal::green);
        label(p, QRectF(20, 150, 64, 18), QString::fromUtf8("O\u2082 ?"), 14, pal::ink);
        break;
    case 2: // oxygen start: open the valve
        cylinder(p, QRectF(30, 24, 44, 124), QColor(245, 245, 245));
        p.fillRect(QRectF(30, 54, 44, 10), pal::green);
        turnArrow(p, QRectF(18, 2, 68, 40), false, pal::green.darker(120), 4);
        break;
    case 3: // oxygen end: close the valve
        cylinder(p, QRectF(90, 24, 56, 134), QColor(245, 245, 245));
        p.fillRect(QRectF(90, 58, 56, 12), pal::green);
        turnArrow(p, QRectF(72, 0, 92, 48), true, pal::red, 4);
        cross(p, QRectF(170, 50, 60, 60), pal::red, 7);
        break;
    case 4: // alarm light
        deviceFront(p, QRectF(20, 20, 250, 140), true);
        break;
    case 5: // sound
        speaker(p, QRectF(0, 55, 60, 60), pal::ink, true);
        deviceFront(p, QRectF(54, 20, 190, 130), false);
        speaker(p, QRectF(244, 55, 60, 60), pal::ink, true);
        break;
    case 6: { // filter wear: the used filter gives way to a new one (left of the 151-px gauge)
        filterCartridge(p, QRectF(22, 30, 96, 110), true);
        cross(p, QRectF(92, 14, 36, 36), pal::red, 6);
        p.setPen(QPen(pal::ink, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(136, 85), QPointF(172, 85));
        arrow(p, QRectF(170, 71, 22, 28), 1, pal::ink);
        filterCartridge(p, QRectF(204, 30, 96, 110), false);
        check(p, QRectF(276, 12, 42, 42), pal::green.darker(110), 7);
        break;
    }
    }
}

void encoderResult(QPainter& p, const QRect& r, int motion, bool passed)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = passed ? pal::green : pal::red;
    p.fillRect(r, Qt::transparent);
    const QRectF k = QRectF(r).adjusted(r.width() * 0.22, r.height() * 0.22, -r.width() * 0.22, -r.height() * 0.22);
    knob(p, k, c);
    if (motion == 2) {
        arrow(p, QRectF(k.center().x() - 7, r.top() + 1, 14, r.height() * 0.18), 2, c);
    } else {
        turnArrow(p, QRectF(r).adjusted(2, 2, -2, -2), motion == 0, c, 3);
    }
    p.restore();
}

void keyResult(QPainter& p, const QRect& r, int key, bool passed)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = passed ? pal::green : pal::red;
    p.setPen(QPen(c.darker(130), 2));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 6, 6);
    const QRectF in = QRectF(r).adjusted(6, 6, -6, -6);
    if (key == 0) {
        // Menu key: three lines.
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const qreal y = in.top() + in.height() * (0.25 + 0.25 * i);
            p.drawLine(QPointF(in.left() + in.width() * 0.2, y), QPointF(in.right() - in.width() * 0.2, y));
        }
    } else if (key == 1) {
        bell(p, in, Qt::white, true);
    } else {
        // Manual trigger: a hand pressing a round button.
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(in.center(), in.width() * 0.3, in.width() * 0.3);
        p.setBrush(Qt::white);
        p.drawEllipse(in.center(), in.width() * 0.14, in.width() * 0.14);
    }
    p.restore();
}

void filterSegment(QPainter& p, const QRect& r, const QColor& c, bool bottom)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(r, Qt::transparent);
    p.setPen(QPen(pal::ink, 1));
    p.setBrush(c);
    if (bottom) {
        QPainterPath path;
        const QRectF b = QRectF(r).adjusted(1.5, 0.5, -1.5, -1.5);
        path.moveTo(b.topLeft());
        path.lineTo(b.topRight());
        path.lineTo(b.right(), b.bottom() - 6);
        path.quadTo(b.right(), b.bottom(), b.right() - 6, b.bottom());
        path.lineTo(b.left() + 6, b.bottom());
        path.quadTo(b.left(), b.bottom(), b.left(), b.bottom() - 6);
        path.closeSubpath();
        p.drawPath(path);
    } else {
        p.drawRect(QRectF(r).adjusted(1.5, 0.5, -1.5, -1.5));
    }
    p.restore();
}

void resultBackground(QPainter& p, const QRect& r, bool passed)
{
    p.fillRect(r, QColor(236, 239, 242));
    const QColor c = passed ? pal::green : pal::red;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 8), c);
    p.fillRect(QRect(r.left(), r.bottom() - 7, r.width(), 8), c);
    p.save();
    p.setOpacity(0.12);
    if (passed)
        check(p, QRectF(r.center().x() - 60, r.center().y() - 60, 120, 120), c, 18);
    else
        cross(p, QRectF(r.center().x() - 60, r.center().y() - 60, 120, 120), c, 18);
    p.restore();
}

void yellowIcon(QPainter& p, const QRect& r, bool service)
{
    p.fillRect(r, QColor(255, 221, 0));
    if (service)
        wrench(p, QRectF(r).adjusted(6, 6, -6, -6), pal::ink);
    else
        book(p, QRectF(r).adjusted(4, 8, -4, -8), pal::ink);
}

void screenTest(QPainter& p, const QRect& r)
{
    const int band = 48;
    const int cell = 16;
    for (int y = 0; y < r.height() - band; y += cell)
        for (int x = 0; x < r.width(); x += cell)
            p.fillRect(QRect(x, y, cell, cell), ((x + y) / cell) % 2 ? Qt::white : Qt::black);
    for (int x = 0; x < r.width(); ++x)
        p.fillRect(QRect(x, r.height() - band, 1, band), QColor::fromHsv(x * 359 / r.width(), 255, 255));
}

void moduleFrame(QPainter& p, const QRect& r, int kind)
{
    const QColor line = kind == 1 ? pal::focus : QColor(150, 160, 170);
    p.fillRect(r, kind == 1 ? pal::focus.lighter(120) : QColor(220, 225, 230));
    p.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), line);
    if (kind == 2)
        arrow(p, QRectF(r.center().x() - 8, r.top() + 4, 16, r.height() - 8), 0, pal::ink);
    if (kind == 3)
        arrow(p, QRectF(r.center().x() - 8, r.top() + 4, 16, r.height() - 8), 2, pal::ink);
}

void deviceSkin(QPainter& p, const QRect& r, bool down)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(r, QColor(44, 48, 54));
    // Housing.
    QLinearGradient g(0, 0, 0, r.height());
    g.setColorAt(0, QColor(120, 130, 142));
    g.setColorAt(1, QColor(74, 82, 92));
    p.setPen(QPen(QColor(20, 22, 26), 3));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(6, 2, 788, 594), 36, 36);
    // Display bezel around the 480 x 272 cut-out at (93, 80).
    p.setBrush(QColor(22, 25, 30));
    p.drawRoundedRect(QRectF(73, 60, 520, 312), 14, 14);
    p.fillRect(QRect(93, 80, 480, 272), Qt::black);
    // Knob in its recess; the arrows beside it mark the two turning zones.
    const QRectF knobRect(306, 437, 53, 53);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 66, 74));
    p.drawEllipse(knobRect.center(), 50, 50);
    knob(p, knobRect.adjusted(-12, -12, 12, 12), down ? pal::focus : QColor(180, 186, 192));
    const QColor arrowColour = down ? pal::focus : QColor(225, 229, 233);
    // Left zone sends a clockwise turn, right zone a counter-clockwise one:
    // both arrows run upwards along the knob.
    arcArrow(p, knobRect.center(), 72, 235, 125, arrowColour, 6);
    arcArrow(p, knobRect.center(), 72, -55, 55, arrowColour, 6);
    // Keys: mute, menu, power.
    auto key = [&](const QRectF& k, int kind) {
        p.setPen(QPen(QColor(20, 22, 26), 2));
        QLinearGradient kg(k.topLeft(), k.bottomLeft());
        kg.setColorAt(0, down ? QColor(140, 146, 152) : QColor(210, 214, 218));
        kg.setColorAt(1, down ? QColor(110, 116, 122) : QColor(165, 170, 176));
        p.setBrush(kg);
        p.drawRoundedRect(k.adjusted(down ? 3 : 0, down ? 3 : 0, down ? -1 : 0, down ? -1 : 0), 12, 12);
        const QRectF sym = k.adjusted(k.width() * 0.28, k.height() * 0.2, -k.width() * 0.28, -k.height() * 0.2);
        if (kind == 0)
            bell(p, sym, pal::ink, true);
        else if (kind == 1) {
            p.setPen(QPen(pal::ink, 4, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 3; ++i) {
                const qreal y = sym.top() + sym.height() * (0.2 + 0.3 * i);
                p.drawLine(QPointF(sym.left(), y), QPointF(sym.right(), y));
            }
        } else {
            p.setPen(QPen(pal::ink, 5, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(sym, 120 * 16, 300 * 16);
            p.drawLine(QPointF(sym.center().x(), sym.top() - 2), QPointF(sym.center().x(), sym.center().y()));
        }
    };
    key(QRectF(629, 120, 83, 64), 0);
    key(QRectF(638, 243, 83, 64), 1);
    key(QRectF(608, 463, 113, 93), 2);
    // LEDs: power, battery, alarm light bar.
    auto led = [&](const QRectF& l, const QColor& lit) {
        p.setPen(QPen(QColor(20, 22, 26), 2));
        p.setBrush(down ? lit : lit.darker(400));
        p.drawRoundedRect(l.adjusted(3, 3, -3, -3), 5, 5);
        if (down) {
            QRadialGradient glow(l.center(), l.width());
            glow.setColorAt(0, QColor(lit.red(), lit.green(), lit.blue(), 140));
            glow.setColorAt(1, QColor(lit.red(), lit.green(), lit.blue(), 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(l.center(), l.width() * 0.7, l.height() * 0.7);
        }
    };
    led(QRectF(645, 20, 26, 25), QColor(60, 230, 90));
    led(QRectF(645, 47, 26, 25), QColor(255, 190, 30));
    led(QRectF(714, 0, 61, 247), QColor(255, 40, 40));
}

void patientSkin(QPainter& p, const QRect& r, bool down)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(r, QColor(52, 58, 66));
    // Oxygen valve wheel: the window draws the flow labels around (124, 98).
    p.setPen(QPen(QColor(20, 22, 26), 2));
    p.setBrush(QColor(72, 160, 90));
    p.drawEllipse(QPointF(124, 98), 78, 78);
    p.setBrush(QColor(235, 238, 240));
    p.drawEllipse(QPointF(124, 98), 68, 68);
    p.setBrush(QColor(72, 160, 90));
    p.drawEllipse(QPointF(124, 98), 32, 32);
    // The emblem of the wheel's mark (markerAndLogo, drawn at x 104) fills
    // the hub's upper half down to y 97; the gas's name sits below it.
    label(p, QRectF(92, 100, 64, 24), QString::fromUtf8("O\u2082"), 18, Qt::white);
    const QColor arrowColour = down ? pal::focus : QColor(200, 205, 210);
    for (int side : {0, 1}) {
        const QRectF zone = side ? QRectF(156, 19, 88, 160) : QRectF(2, 19, 88, 160);
        p.setPen(QPen(arrowColour, 3));
        p.setBrush(down ? QColor(pal::focus.red(), pal::focus.green(), pal::focus.blue(), 60) : Qt::transparent);
        arrow(p, QRectF(zone.center().x() + (side ? 16 : -36), zone.center().y() - 14, 20, 28), side ? 1 : 3,
              arrowColour);
    }
    // Trigger accessory: LED strip above a large button.
    p.setPen(QPen(QColor(20, 22, 26), 2));
    p.setBrush(QColor(90, 98, 108));
    p.drawRoundedRect(QRectF(4, 196, 241, 134), 12, 12);
    p.setBrush(down ? QColor(60, 230, 90) : QColor(30, 70, 40));
    p.drawRoundedRect(QRectF(96, 204, 57, 18), 6, 6);
    QLinearGradient bg(0, 232, 0, 322);
    bg.setColorAt(0, down ? QColor(150, 156, 162) : QColor(215, 219, 223));
    bg.setColorAt(1, down ? QColor(115, 120, 126) : QColor(170, 175, 181));
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(30, 234, 189, 88), 16, 16);
    arrow(p, QRectF(12, 266, 14, 24), 1, arrowColour);
    arrow(p, QRectF(223, 266, 14, 24), 3, arrowColour);
    // Five grey bars: patient type, lung condition and three sliders.
    for (int i = 0; i < 5; ++i) {
        const QRectF bar(0, 341 + i * 57, 249, 55);
        p.setPen(QPen(QColor(70, 76, 84), 1));
        p.setBrush(QColor(196, 200, 205));
        p.drawRect(bar.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void patientType(QPainter& p, const QRect& r, int type)
{
    p.fillRect(r, QColor(196, 200, 205));
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(70, 76, 84));
    const QRectF sym(r.right() - 46, r.top() + 6, 40, r.height() - 12);
    if (type == 3)
        cross(p, sym, QColor(110, 116, 124), 4);
    else
        person(p, sym, type, pal::ink);
}

void fader(QPainter& p, const QRect& r)
{
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(230, 233, 236));
    g.setColorAt(1, QColor(150, 156, 162));
    p.setPen(QPen(QColor(40, 44, 50), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.setPen(QPen(QColor(60, 64, 70), 1));
    p.drawLine(QPointF(r.center().x(), 4), QPointF(r.center().x(), r.height() - 4));
}

void markerAndLogo(QPainter& p, const QRect& r)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF mark;
    mark << QPointF(r.center().x() - 10, 0) << QPointF(r.center().x() + 10, 0) << QPointF(r.center().x(), 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 130, 0));
    p.drawPolygon(mark);
    // Emblem: a stylised breath wave in a ring, inside the wheel's hub
    // (radius 32 around y 98 of the window) above the gas's name.
    const QPointF c(r.center().x(), 83);
    p.setPen(QPen(QColor(255, 255, 255), 2));
    p.setBrush(QColor(30, 90, 160));
    p.drawEllipse(c, 13, 13);
    QPainterPath wave;
    wave.moveTo(c.x() - 9, c.y());
    wave.cubicTo(c.x() - 4.5, c.y() - 9, c.x() - 1.5, c.y() - 9, c.x(), c.y());
    wave.cubicTo(c.x() + 1.5, c.y() + 9, c.x() + 4.5, c.y() + 9, c.x() + 9, c.y());
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
}

} // namespace art
