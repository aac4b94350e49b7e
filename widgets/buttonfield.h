#pragma once

#include <QFont>

#include "basics/i18nstring.h"
#include "widgets/field.h"

// A labelled entry without a value: a push selects it.
class ButtonField : public Field
{
public:
    // The label is the "text" of the entry at `path`.
    ButtonField(const BasicsPath& path, Setting* setting, const MenuStyleConfig& style);

    // Replaces the label by a fixed, untranslated text.
    void setText(const QString& text) override;
    bool hasValue() const override { return false; }
    void paint(QPainter& painter, const QPoint& pos, bool zoom, int value, bool cursor) override;
    std::list<TLT::Test> textLengthTests() override;

    void layout(const QPoint& pos);
    void paintLabel(QPainter& painter, const QPoint& pos);

    const I18nString& getLabel() const { return label; }
    const QRect& getLabelRect() const { return labelRect; }
    const QFont& getLabelFont() const { return labelFont; }
    // The pen of the label as it would be painted now.
    QColor labelColor() const;
    int labelFlags() const;

private:
    I18nString label;
    QRect labelRect;
    QFont labelFont;
};
