/*
 * Draws a menu entry that is only a label. layout() resolves the text and works out its rectangle
 * and font; painting and the text-length test both call it first, so the test measures what is
 * painted. The getters for rectangle and font return what the last layout() left.
 */
#include "widgets/buttonfield.h"

#include <QPainter>
#include <algorithm>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "widgets/resource.h"

namespace {

I18nString entryText(const BasicsPath& path)
{
    // Without loaded basics the label is simply empty and paintLabel() draws no text.
    if (!global::io || !global::io->hasBasics())
        return I18nString();
    return global::io->basics().getTagAttribute(path, QStringLiteral("text")).value;
}

} // namespace

ButtonField::ButtonField(const BasicsPath& path_, Setting* setting_, const MenuStyleConfig& style_)
    : Field(path_, setting_, style_), label(entryText(path_))
{
}

void ButtonField::setText(const QString& text)
{
    label = I18nString(text);
}

void ButtonField::layout(const QPoint& pos)
{
    // Resolve first: the font below is chosen from the resolved text.
    label.update();
    // Left-aligned text starts at least 5 pixels in: an offset of 2 becomes 5, while 12 stays 12
    // and leaves 83 of 100 pixels after the right margin.
    const int leftMargin = style.centerText ? 5 : std::max(style.textOffset, 5);
    labelRect = getSize(false).translated(pos).adjusted(leftMargin, 0, -5, 0);
    // A label of two lines in a 34-px row takes a size at which both lines,
    // descenders included, stay off the row's border.
    labelFont = Resource::linesFittingFont(labelRect.height(), style.textSize, label.toQString());
}

QColor ButtonField::labelColor() const
{
    // A colour set by the style wins even for an entry that cannot be selected, which is then not
    // greyed.
    if (style.textColor.isValid())
        return style.textColor;
    return isSelectable() ? Resource::instance()->textColor : QColor(Qt::darkGray);
}

int ButtonField::labelFlags() const
{
    return style.centerText ? (Qt::AlignHCenter | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter);
}

void ButtonField::paintLabel(QPainter& painter, const QPoint& pos)
{
    layout(pos);
    const QString text = label.toQString();
    if (text.isEmpty())
        return;
    painter.setPen(labelColor());
    painter.setFont(labelFont);
    painter.drawText(labelRect, labelFlags(), text);
}

void ButtonField::paint(QPainter& painter, const QPoint& pos, bool zoom, int, bool cursor)
{
    // The background goes first, or it would cover the label; the marker goes on top.
    paintBackground(painter, pos, zoom, cursor);
    paintLabel(painter, pos);
    paintMarker(painter, pos, zoom, cursor);
}

std::list<TLT::Test> ButtonField::textLengthTests()
{
    if (!label.isTranslatable())
        return {};
    // Only the size of the rectangle is used, so any position will do.
    layout(QPoint());
    return {TLT::Test(label, labelRect.size(), labelFont.pixelSize(), QStringLiteral("menu/ButtonField"), 0)};
}
