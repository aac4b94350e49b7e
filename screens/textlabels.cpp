/*
 * Paints label text over the full widget rectangle without calling QLabel's own paint code, either
 * as word-wrapped plain text or as HTML laid out by a temporary QTextDocument.
 */
#include "screens/textlabels.h"

#include <QPainter>
#include <QTextDocument>
#include <QTextOption>

BRMultilineLabel::BRMultilineLabel(QWidget* parent)
    : QLabel(parent, Qt::WindowFlags()), flags(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap)
{
}

void BRMultilineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    // Newlines in the text break lines too, since TextSingleLine is not among the flags.
    painter.drawText(QRect(0, 0, width(), height()), flags, text());
}

BRTextBrowser::BRTextBrowser(QWidget* parent) : QLabel(parent, Qt::WindowFlags()) {}

void BRTextBrowser::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WordWrap);
    // Built at every paint: the text and size may have changed since.
    QTextDocument document;
    document.setPageSize(QSizeF(width(), height()));
    document.setTextWidth(width());
    document.setDefaultTextOption(option);
    // Covers only text for which the HTML names no font of its own.
    document.setDefaultFont(font());
    document.setHtml(text());
    document.drawContents(&painter, QRectF(0, 0, width(), height()));
}
