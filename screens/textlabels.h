#pragma once

#include <QLabel>

// Labels that paint their text plainly over the whole widget; QLabel's
// alignment, margin, indent and frame play no part.

// Plain text, word-wrapped, left-aligned and vertically centred.
class BRMultilineLabel : public QLabel
{
    Q_OBJECT
public:
    explicit BRMultilineLabel(QWidget* parent);
    int textFlags() const { return flags; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int flags;
};

// Rich text (HTML) laid out in a document as wide and high as the widget,
// clipped at its edges.
class BRTextBrowser : public QLabel
{
public:
    explicit BRTextBrowser(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
