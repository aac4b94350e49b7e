/*
 * Saves test pictures, measures colours in them, and finds texts that a widget tree draws beyond
 * their boxes. A clipped picture cannot show what was cut off, so record() renders the tree again
 * into a TextDevice: PaintWatch tells the TextEngine which widget is painting, and the engine
 * notes unclipped ink and covered areas. cutIn() and labelsShown() compare these notes, kept in
 * the root's coordinates, with the boxes. The checks return their first fault as a message, while
 * saveScreenshot() fails the running test itself.
 */
#include "screenshot.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSaveFile>
#include <QTest>
#include <QTextItem>
#include <QWidget>
#include <QtGlobal>

#include "testenvironment.h"

namespace {

// Alpha is ignored and the bound is inclusive: with a tolerance of 16, a red of 100 matches 84 to
// 116.
bool close(QRgb pixel, const QColor& colour, int tolerance)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Only records the failure and comes back, so a caller has to return by itself.
void reportFailure(const QString& message)
{
    // Fails the running test even where the caller does not look at the
    // result.
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

// A text that a widget draws, with where its ink lies when nothing clips it.
struct Text
{
    const QWidget* widget = nullptr; // the widget that drew it
    QString text;
    QRect ink; // in the coordinates of the root that was drawn
    int layer = 0; // the paint event that drew it: a later one lies above
};

// A paint engine that draws nothing but notes where each text's ink would
// lie (the text drawn again on a scratch image with the painter's transform
// and no clip) and where each widget paints a picture or fills an area.
class TextEngine : public QPaintEngine
{
public:
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    struct Cover
    {
        int layer;
        QRect area;
    };
    QList<Text> texts;
    QList<Cover> covers;
    // Guarded, so it turns null if the widget is destroyed; cutIn() skips texts without a widget.
    QPointer<const QWidget> painting; // whose paint event runs
    int layer = 0;                    // counts the paint events

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { cover(r); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { cover(r); }
    void drawTiledPixmap(const QRectF& r, const QPixmap&, const QPointF&) override { cover(r); }
    // The bounding box stands for the path, so a filled shape also counts as covering its corners.
    void drawPath(const QPainterPath& path) override { fill(path.boundingRect()); }
    void drawPolygon(const QPointF* points, int n, PolygonDrawMode mode) override
    {
        // A polyline has no interior, so it hides nothing.
        if (mode != PolylineMode)
            fill(QPolygonF(QVector<QPointF>(points, points + n)).boundingRect());
    }
    void drawPolygon(const QPoint* points, int n, PolygonDrawMode mode) override
    {
        if (mode != PolylineMode)
            fill(QPolygon(QVector<QPoint>(points, points + n)).boundingRect());
    }
    void drawRects(const QRectF* rects, int n) override
    {
        for (int i = 0; i < n; ++i)
            fill(rects[i]);
    }
    void drawRects(const QRect* rects, int n) override
    {
        for (int i = 0; i < n; ++i)
            fill(rects[i]);
    }
    // Lines, ellipses and points never count as covers. Without the empty ellipse overrides the
    // base class would pass ellipses on as paths, and they would reach fill().
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QTransform transform = state->transform();
        // Room for any overhang around the text's advance.
        const QFontMetricsF metrics(item.font());
        // The point p lies on the baseline, hence the ascent below. With a font height of 15 the
        // pad is 30, so the untransformed box is 75 high and 60 wider than the advance.
        const qreal pad = 2 * metrics.height();
        const QRect area =
            transform.mapRect(QRectF(p.x() - pad, p.y() - metrics.ascent() - pad, item.width() + 2 * pad, metrics.height() + 2 * pad))
                .toAlignedRect();
        QImage scratch(area.size(), QImage::Format_ARGB32_Premultiplied);
        scratch.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter painter(&scratch);
            painter.setPen(Qt::black);
            // The shift applies after the text's own transform and moves the area's corner to the
            // scratch origin: with the area at (120, 40), device point (125, 45) lands on (5, 5).
            painter.setTransform(transform * QTransform::fromTranslate(-area.left(), -area.top()));
            painter.drawTextItem(p, item);
        }
        // Pixels at least half covered: what reads as ink.
        QRect ink;
        for (int y = 0; y < scratch.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
            for (int x = 0; x < scratch.width(); ++x)
                if (qAlpha(line[x]) >= 128)
                    ink |= QRect(x, y, 1, 1);
        }
        // A text of blanks leaves no ink and is not recorded. The translation undoes the shift
        // above, so (5, 5) becomes (125, 45) again.
        if (!ink.isNull())
            texts.append({painting.data(), item.text(), ink.translated(area.topLeft()), layer});
    }

private:
    // Rounds outwards, so a partly covered pixel counts: 10.4 to 20.2 becomes pixels 10 to 20.
    void cover(const QRectF& r) { covers.append({layer, state->transform().mapRect(r).toAlignedRect()}); }
    void fill(const QRectF& r)
    {
        // A shape with no brush or a fully transparent one leaves what is below visible. Any other
        // alpha counts as a cover.
        if (state->brush().style() != Qt::NoBrush && state->brush().color().alpha() > 0)
            cover(r);
    }
};

// A device of the root's size and resolution that paints through TextEngine.
class TextDevice : public QPaintDevice
{
public:
    explicit TextDevice(const QSize& size) : size(size), like(1, 1, QImage::Format_ARGB32_Premultiplied) {}

    QPaintEngine* paintEngine() const override { return &engine; }

    // Mutable because paintEngine() is const, yet painting changes the engine it hands out.
    mutable TextEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size.width();
        case PdmHeight:
            return size.height();
        case PdmWidthMM:
            // Pixels over dots per metre, in millimetres: 378 pixels at 3780 dots per metre give
            // 100.
            return qRound(size.width() * 1000.0 / like.dotsPerMeterX());
        case PdmHeightMM:
            return qRound(size.height() * 1000.0 / like.dotsPerMeterY());
        case PdmNumColors:
            return like.colorCount();
        case PdmDepth:
            return like.depth();
        case PdmDpiX:
            return like.logicalDpiX();
        case PdmDpiY:
            return like.logicalDpiY();
        case PdmPhysicalDpiX:
            return like.physicalDpiX();
        case PdmPhysicalDpiY:
            return like.physicalDpiY();
        case PdmDevicePixelRatio:
            // One device pixel per widget coordinate, so recorded ink compares directly with
            // boxOf().
            return 1;
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize size;
    QImage like; // an image's resolution, so that fonts take the picture's sizes
};

// Tells the engine whose paint event runs.
class PaintWatch : public QObject
{
public:
    // A filter on the application sees the paint events of child widgets too, without being
    // installed on each.
    explicit PaintWatch(TextEngine& engine) : engine(engine) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter runs before the widget handles the event, so the draw calls that follow find
        // their widget and layer set. The first paint event gets layer 1, which leaves 0 free to
        // mean no cover in cutIn().
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            engine.painting = static_cast<const QWidget*>(watched);
            ++engine.layer;
        }
        // Returning true would swallow the event and the widget would draw nothing.
        return false;
    }

private:
    TextEngine& engine;
};

// The part of `widget`'s box that it and its parents up to `root` show.
QRect shownPart(const QWidget* widget, const QWidget* root)
{
    QRect shown = Shot::boxOf(widget, root);
    // Each parent clips its children: a label 100 wide at the left edge of a parent 60 wide keeps
    // 60. A widget moved wholly out of view ends with an empty rectangle, which contains no point.
    for (const QWidget* w = widget->parentWidget(); w && w != root; w = w->parentWidget())
        shown &= Shot::boxOf(w, root);
    return shown & root->rect();
}

QString cutMessage(const Text& t, const QRect& box)
{
    // One arg() call fills all the markers, so a "%2" within the widget's text is not replaced.
    return QStringLiteral("\"%1\" cut: its ink %2 reaches out of %3")
        .arg(t.text.left(40), Shot::describe(t.ink), Shot::describe(box));
}

// What `root` and its visible children paint, recorded through TextEngine.
struct Drawn
{
    QList<Text> texts;
    QList<TextEngine::Cover> covers;
};

Drawn record(const QWidget* root)
{
    TextDevice device(root->size());
    // Declared after the device, so the filter is removed before the engine it refers to is
    // destroyed.
    PaintWatch watch(device.engine);
    const_cast<QWidget*>(root)->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return {device.engine.texts, device.engine.covers};
}

// cutText; `seen` counts the texts drawn there.
QString cutIn(const QWidget* root, const QRect& box, int margin, int* seen)
{
    const Drawn drawn = record(root);
    // The box shows what the last widget that paints a picture or fills an
    // area at its centre draws there, and what widgets draw above it.
    const QPoint centre = box.center();
    // Stays 0 when nothing covers the centre, and then no text is ruled out. If a panel fills the
    // box in layer 3, a label above it in layer 5 counts, but a text of layer 2 does not. A widget
    // that fills its own ground keeps its text, as both have the same layer.
    int below = 0;
    for (const TextEngine::Cover& c : drawn.covers)
        if (c.area.contains(centre))
            below = qMax(below, c.layer);
    const QRect room = box.adjusted(margin, margin, -margin, -margin);
    int count = 0;
    for (const Text& t : drawn.texts) {
        // A text that spills in from a neighbour counts as the neighbour's.
        if (t.layer < below || !t.widget || !shownPart(t.widget, root).contains(centre) || !t.ink.intersects(box))
            continue;
        // Returns without setting `seen`, so a caller must look at the message before the count.
        if (!room.contains(t.ink))
            return cutMessage(t, room);
        ++count;
    }
    if (seen)
        *seen = count;
    return QString();
}

} // namespace

QString saveScreenshot(const QImage& image, const QString& name)
{
    const QString path = TestEnvironment::screenshotPath(name);
    if (QFile::exists(path) && !QFile::remove(path)) {
        reportFailure(QStringLiteral("cannot remove the old picture %1").arg(path));
        return QString();
    }
    if (image.isNull()) {
        reportFailure(QStringLiteral("empty picture for %1").arg(path));
        return QString();
    }
    // QSaveFile puts the data under the final name only on commit(), so a failed write leaves no
    // partial picture there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        reportFailure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return QString();
    }
    return path;
}

namespace Shot {

QRect ink(const QImage& image, const QRect& area, const QColor& background, int tolerance)
{
    const QRect r = area.intersected(image.rect());
    // The bounds start crossed over: for columns 10 to 19, left is 20 and right is 9. A first hit
    // at 12 sets both to 12; without a hit they stay crossed, which gives the null result.
    int left = r.right() + 1, right = r.left() - 1, top = r.bottom() + 1, bottom = r.top() - 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!close(image.pixel(x, y), background, tolerance)) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

int count(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    // Clipping keeps pixel() within the image; an area wholly outside counts 0.
    const QRect r = area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += close(image.pixel(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

bool mostly(const QImage& image, const QRect& area, const QColor& colour, double part, int tolerance)
{
    const QRect r = area.intersected(image.rect());
    // Without this an empty area would pass, as 0 >= 0. The share refers to the clipped area: if
    // 50 pixels remain, a part of 0.9 needs 45.
    if (r.isEmpty())
        return false;
    return count(image, r, colour, tolerance) >= part * r.width() * r.height();
}

QColor ground(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int most = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            // Forcing the alpha to opaque makes pixels that differ only in alpha count as one
            // colour.
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            const int n = ++counts[pixel];
            // On a tie the colour that reaches the count first wins: for A B B A that is B.
            if (n > most) {
                most = n;
                best = pixel;
            }
        }
    // Opaque black when the area holds no pixel of the image.
    return QColor::fromRgb(best);
}

QColor average(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return QColor();
    // 64 bits, since a white area of about 8.5 million pixels would overflow a 32-bit sum. The
    // divisions below round down.
    qint64 red = 0, green = 0, blue = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
        }
    const qint64 n = qint64(r.width()) * r.height();
    return QColor(int(red / n), int(green / n), int(blue / n));
}

QRect textInk(const QImage& image, const QRect& area, int tolerance)
{
    // Works as long as the ground fills more pixels of the area than any single colour of the
    // text.
    return ink(image, area, ground(image, area), tolerance);
}

bool inside(const QRect& inner, const QRect& outer, int margin)
{
    // Missing ink counts as not inside. With a margin of 2, an outer range of 0 to 99 allows 2 to
    // 97.
    return !inner.isNull() && outer.adjusted(margin, margin, -margin, -margin).contains(inner);
}

int darkest(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    // One above the grey scale, so a result of 256 means that no pixel was looked at.
    int dark = 256;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark = qMin(dark, qGray(image.pixel(x, y)));
    return dark;
}

QRect boxOf(const QWidget* widget, const QWidget* root)
{
    // Not clipped, so the box may reach beyond the root; shownPart() does the clipping.
    return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
}

QString cutText(const QWidget* root, const QRect& box, int margin)
{
    // Also empty when no text is drawn there; textShown() tells that case apart.
    return cutIn(root, box, margin, nullptr);
}

QString textShown(const QImage& image, const QWidget* root, const QRect& box, int margin, int tolerance)
{
    // The ink comes from the picture but the texts from a new rendering, so `root` must still be
    // in the state the picture shows.
    if (textInk(image, box.adjusted(margin, margin, -margin, -margin), tolerance).isNull())
        return QStringLiteral("nothing shown in %1").arg(describe(box));
    int texts = 0;
    const QString cut = cutIn(root, box, margin, &texts);
    if (!cut.isEmpty())
        return cut;
    // An icon or a frame line would pass the ink test, so at least one text is required as well.
    return texts > 0 ? QString() : QStringLiteral("no text drawn in %1").arg(describe(box));
}

QString labelsShown(const QImage& image, const QWidget* root, int* labels)
{
    int checked = 0;
    const QList<Text> texts = record(root).texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        // isVisibleTo() also works while the root itself is not on the screen. Labels without
        // text, such as those holding a picture, are skipped.
        if (!label->isVisibleTo(root) || label->text().trimmed().isEmpty())
            continue;
        const QRect box = boxOf(label, root);
        // Lower than the default of 80 for the sake of greyed texts: grey 160 on a ground of 220
        // differs by 60, which 80 would miss.
        const QRect text = textInk(image, box, 40);
        if (!inside(text, box))
            return QStringLiteral("\"%1\" not shown in %2 (ink %3)").arg(label->text().left(40), describe(box), describe(text));
        const QRect shown = shownPart(label, root);
        bool drawn = false;
        // A label may draw its text in several pieces; each must fit, and one is enough to count
        // as drawn.
        for (const Text& t : texts) {
            if (t.widget != label)
                continue;
            if (!shown.contains(t.ink))
                return cutMessage(t, shown);
            drawn = true;
        }
        // Ink in the box could come from another widget, so the label must have drawn a text
        // itself.
        if (!drawn)
            return QStringLiteral("\"%1\" drew no text").arg(label->text().left(40));
        ++checked;
    }
    // Set only when every label passed.
    if (labels)
        *labels = checked;
    return QString();
}

QString describe(const QRect& r)
{
    // Only a null rectangle reads as none; one 0 wide and 10 high is still written out with its
    // numbers.
    if (r.isNull())
        return QStringLiteral("(none)");
    return QStringLiteral("(%1, %2 %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace Shot
