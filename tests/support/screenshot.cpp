#include "screenshot.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QSaveFile>
#include <QTest>
#include <QWidget>
#include <QtGlobal>

#include "testenvironment.h"

namespace {

bool close(QRgb pixel, const QColor& colour, int tolerance)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

void reportFailure(const QString& message)
{
    // Fails the running test even where the caller does not look at the
    // result.
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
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
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            const int n = ++counts[pixel];
            if (n > most) {
                most = n;
                best = pixel;
            }
        }
    return QColor::fromRgb(best);
}

QColor average(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return QColor();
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
    return ink(image, area, ground(image, area), tolerance);
}

bool inside(const QRect& inner, const QRect& outer, int margin)
{
    return !inner.isNull() && outer.adjusted(margin, margin, -margin, -margin).contains(inner);
}

int darkest(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    int dark = 256;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark = qMin(dark, qGray(image.pixel(x, y)));
    return dark;
}

QRect boxOf(const QWidget* widget, const QWidget* root)
{
    return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
}

QString labelsShown(const QImage& image, const QWidget* root, int* labels)
{
    int checked = 0;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().trimmed().isEmpty())
            continue;
        const QRect box = boxOf(label, root);
        const QRect text = textInk(image, box, 40);
        if (!inside(text, box))
            return QStringLiteral("\"%1\" not shown in %2 (ink %3)").arg(label->text().left(40), describe(box), describe(text));
        ++checked;
    }
    if (labels)
        *labels = checked;
    return QString();
}

QString describe(const QRect& r)
{
    if (r.isNull())
        return QStringLiteral("(none)");
    return QStringLiteral("(%1, %2 %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace Shot
