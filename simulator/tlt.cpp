/*
 * Describes texts with the field they must fit and measures how much room they take. Texts are
 * resolved when asked for, so text() and measure() follow the language active at the time of the
 * call. measure() draws with a painter unless the record carries a measure function, which then
 * replaces that path. The functions that also want the plain result copy the record and clear the
 * copy's function first, as measure() would otherwise lead straight back into them.
 */
#include "simulator/tlt.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <utility>

#include "basics/basiciomanager.h"
#include "basics/basics.h"

namespace TLT {

Test::Test(const BasicsPath& key, const QSize& size, int pixelSize, const QString& name, int flags,
           MeasureFunction measureFunction)
    : Test(I18nString(key), size, pixelSize, name, flags, std::move(measureFunction))
{
}

Test::Test(const char* key, const QSize& size, int pixelSize, const QString& name, int flags,
           MeasureFunction measureFunction)
    : Test(BasicsPath(key), size, pixelSize, name, flags, std::move(measureFunction))
{
}

Test::Test(const I18nString& text, const QSize& size, int pixelSize, const QString& name, int flags,
           MeasureFunction measureFunction)
    : texts{text}
    , size(size)
    , font(QGuiApplication::font())
    , pixelSize(pixelSize)
    , name(name)
    , flags(flags)
    , measureFunction(std::move(measureFunction))
{
}

QString Test::text(const QString& separator) const
{
    QStringList parts;
    for (const I18nString& t : texts)
        parts << t.toQString();
    return parts.join(separator);
}

// Keyed texts appear as their path, fixed ones in quotes with a line break written as \n, so that
// each part stays on one line.
QString Test::keys(const QString& separator) const
{
    QStringList parts;
    for (const I18nString& t : texts) {
        if (t.isTranslatable()) {
            parts << t.getKey().toQString();
        } else {
            QString fixed = t.toQString();
            fixed.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            parts << QStringLiteral("\"%1\"").arg(fixed);
        }
    }
    return parts.join(separator);
}

QSize Test::measure(QFont font) const
{
    // The function gets the font as passed in; pixelSize is applied only further down.
    if (measureFunction)
        return measureFunction(*this, font);
    const QString all = text(QStringLiteral(" "));
    if (all.isEmpty())
        return QSize(0, 0);
    // Scratch surface for the layout only; what is drawn is thrown away.
    // One for all records: a run measures thousands.
    static QImage scratch(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    QRect bounds;
    // The bounds are what the text needs and may exceed the field. The field's width affects them
    // where the flags ask for word wrap.
    painter.drawText(QRect(QPoint(0, 0), size), flags, all, &bounds);
    return bounds.size();
}

QString Test::untranslatedText(const QString& separator) const
{
    const bool haveStore = global::io && global::io->hasBasics();
    QStringList parts;
    for (const I18nString& t : texts) {
        // Takes the store's own text for the key; an argument of the text is not filled in here.
        if (t.isTranslatable() && haveStore)
            parts << QString::fromUtf8(global::io->basics().getText(t.getKey()));
        else
            parts << t.toQString();
    }
    return parts.join(separator);
}

// Fixed texts do not count against a record, so one without any keyed text is reported as
// translated.
bool Test::isTranslated() const
{
    for (const I18nString& t : texts) {
        if (t.isTranslatable() && t.isUntranslated())
            return false;
    }
    return true;
}

QSize measureRichText(const Test& test, QFont font)
{
    const qreal width = test.size.width();
    const qreal height = test.size.height();
    QTextDocument doc;
    doc.setTextWidth(width);
    // Page size last: it must end as the field while the text width stays
    // the field's width.
    doc.setPageSize(QSizeF(width, height));
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(option);
    doc.setDefaultFont(font);
    doc.setHtml(test.text(QStringLiteral(" ")));
    const QSizeF laidOut = doc.documentLayout()->documentSize();
    // Rounded to the nearest pixel: a height of 39.4 becomes 39 and still fits a field of 39.
    return QSize(int(std::lround(laidOut.width())), int(std::lround(laidOut.height())));
}

namespace {

// First and one past the last row of `image` with a pixel that is not
// fully transparent; (0, 0) when there is none.
std::pair<int, int> inkRows(const QImage& image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        // Reads whole 32-bit pixels, so the image must have a 32-bit format with alpha.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return first < 0 ? std::make_pair(0, 0) : std::make_pair(first, last + 1);
}

// Resolves a text in the language `code` without switching the active one. If there is no
// translation the store's own text stands in, and an argument is resolved the same way by
// recursion.
QString resolvedIn(const I18nString& text, const QString& code)
{
    if (!text.isTranslatable() || !global::io || !global::io->hasBasics())
        return text.toQString();
    Basics& store = global::io->basics();
    QString pattern = QString::fromUtf8(store.translate(text.getKey(), code));
    if (pattern.isEmpty())
        pattern = QString::fromUtf8(store.getText(text.getKey()));
    if (!text.getArgument())
        return pattern;
    // A fixed text fills in its argument the same way a keyed one does.
    I18nString filled(pattern);
    filled.arg(I18nString(resolvedIn(*text.getArgument(), code)));
    return filled.toQString();
}

} // namespace

QSize measureDrawnHeight(const Test& test, QFont font)
{
    Test plain(test);
    plain.measureFunction = Test::MeasureFunction();
    const QSize box = plain.measure(font);
    const QString all = test.text(QStringLiteral(" "));
    if (all.isEmpty())
        return box;
    // Room above and below the field for whatever pokes out of it.
    const int pad = 2 * std::max(test.pixelSize, 1);
    QImage scratch(test.size.width() + 2 * pad, test.size.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    {
        // The inner block ends the painter before inkRows() reads the pixels.
        QPainter painter(&scratch);
        font.setPixelSize(test.pixelSize);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Unclipped, to see what a clipping screen would cut off.
        painter.drawText(QRect(QPoint(pad, pad), test.size), test.flags | Qt::TextDontClip, all);
    }
    const std::pair<int, int> rows = inkRows(scratch);
    // Text without ink, such as blanks, needs no height but keeps its width.
    if (rows.first == rows.second)
        return QSize(box.width(), 0);
    // With pixelSize 20 and a field 30 high, pad is 40 and the field covers rows 40 to 69. Ink
    // rows (38, 73) give 2 above and 3 below, so the height is 35. Ink that stays inside gives
    // exactly 30, never less.
    const int above = std::max(0, pad - rows.first);
    const int below = std::max(0, rows.second - pad - test.size.height());
    return QSize(box.width(), test.size.height() + above + below);
}

Test::MeasureFunction measureIn(const QString& code)
{
    // `code` is captured by value because the function outlives this call. The copy holds texts
    // already resolved to fixed ones, so the result does not depend on the active language.
    return [code](const Test& test, QFont font) {
        Test shown(test);
        shown.texts.clear();
        for (const I18nString& text : test.texts)
            shown.texts << I18nString(resolvedIn(text, code));
        shown.measureFunction = Test::MeasureFunction();
        return shown.measure(font);
    };
}

} // namespace TLT
