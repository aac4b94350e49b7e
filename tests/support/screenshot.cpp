#include "screenshot.h"

#include <QFile>
#include <QSaveFile>
#include <QTest>
#include <QtGlobal>

#include "testenvironment.h"

namespace {

bool close(QRgb pixel, const QColor& colour, int tolerance)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

bool close(QRgb a, QRgb b, int tolerance)
{
    return close(a, QColor::fromRgb(b), tolerance);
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

QRect ink(const QImage& image, const QRect& area, const QImage& background, int tolerance)
{
    const QRect r = area.intersected(image.rect()).intersected(background.rect());
    int left = r.right() + 1, right = r.left() - 1, top = r.bottom() + 1, bottom = r.top() - 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!close(image.pixel(x, y), background.pixel(x, y), tolerance)) {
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

int darkest(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    int dark = 256;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark = qMin(dark, qGray(image.pixel(x, y)));
    return dark;
}

QString describe(const QRect& r)
{
    if (r.isNull())
        return QStringLiteral("(none)");
    return QStringLiteral("(%1, %2 %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace Shot
