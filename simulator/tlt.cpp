#include "simulator/tlt.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>
#include <cmath>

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
    if (measureFunction)
        return measureFunction(*this, font);
    const QString all = text(QStringLiteral(" "));
    if (all.isEmpty())
        return QSize(0, 0);
    // Scratch surface for the layout only; what is drawn is thrown away.
    QImage scratch(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    QRect bounds;
    painter.drawText(QRect(QPoint(0, 0), size), flags, all, &bounds);
    return bounds.size();
}

QString Test::untranslatedText(const QString& separator) const
{
    const bool haveStore = global::io && global::io->hasBasics();
    QStringList parts;
    for (const I18nString& t : texts) {
        if (t.isTranslatable() && haveStore)
            parts << QString::fromUtf8(global::io->basics().getText(t.getKey()));
        else
            parts << t.toQString();
    }
    return parts.join(separator);
}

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
    return QSize(int(std::lround(laidOut.width())), int(std::lround(laidOut.height())));
}

} // namespace TLT
