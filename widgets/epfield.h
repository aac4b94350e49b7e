#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "widgets/field.h"

// A setting shown as name, value and unit (or as the value's own image). A
// check-box field ticks the setting between 0 and 1 instead.
class EPField : public Field
{
public:
    // The field shows `setting`, or ticks `checkboxSetting` when setting is
    // null.
    EPField(Setting* setting, Setting* checkboxSetting, const MenuStyleConfig& style,
            Setting::PREVIEW previewMode);

    bool isSelectable() const override;
    int stepUp(int v) override;
    int stepDown(int v) override;
    int adjustValue(int v) override;
    bool hasValue() const override { return true; }
    bool toggle() override;
    void paint(QPainter& painter, const QPoint& pos, bool zoom, int value, bool cursor) override;
    // Steps a unit setting through its values to measure each unit text
    // and sets it back to the value it had.
    std::list<TLT::Test> textLengthTests() override;

    // Texts, fonts, rectangles and flags for showing `value`.
    void layout(bool zoom, int value, const QPoint& pos = QPoint());
    int maxValueWidth() const;
    void paintTexts(QPainter& painter, const QPoint& pos, bool zoom, int value, bool cursor);
    // A row that shows a value gets the recessed value box behind it.
    bool showsValueWell(bool zoom) const;

    bool isCheckbox() const { return checkbox; }
    // The layout just made.
    const QRect& getNameRect() const { return nameRect; }
    const QRect& getValueRect() const { return valueRect; }
    const QRect& getUnitRect() const { return unitRect; }
    const QFont& getNameFont() const { return nameFont; }
    const QFont& getValueFont() const { return valueFont; }
    const QFont& getUnitFont() const { return unitFont; }
    const QString& getNameText() const { return nameText; }
    const QString& getValueText() const { return valueText; }
    const QString& getUnitText() const { return unitText; }
    int getNameFlags() const { return nameFlags; }
    int getValueFlags() const { return valueFlags; }
    int getUnitFlags() const { return unitFlags; }
    const QColor& getPenColor() const { return penColor; }
    int getShownValue() const { return shownValue; }

    // A name that does not fit its room is drawn smaller on one line down
    // to SmallestLinePx, else on two lines, down to SmallestNamePx.
    static constexpr int SmallestLinePx = 11;
    static constexpr int SmallestNamePx = 9;

private:
    void paintValueWell(QPainter& painter, const QPoint& pos);
    // The value text of v: its own text, else the number with the scale.
    QString valueTextOf(int v) const;

    QFont nameFont;
    QFont valueFont;
    QFont unitFont;
    QRect nameRect;
    QRect valueRect;
    QRect unitRect;
    QString nameText;
    QString valueText;
    int shownValue = 0;
    QString unitText;
    QColor penColor = Qt::black;
    int nameFlags = 0;
    int valueFlags = 0;
    int unitFlags = 0;
    bool checkbox = false;
};
