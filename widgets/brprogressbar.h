#pragma once

#include <QColor>
#include <QWidget>

// A bar that fills from the left in proportion to a percentage.
class BRProgressBar : public QWidget
{
public:
    explicit BRProgressBar(QWidget* parent);
    // Takes the percentage as it is (no range) and repaints at once.
    void setValue(int percent);
    int getValue() const { return value; }

    static QColor backgroundColor() { return QColor(234, 234, 234); }
    static QColor fillColor() { return QColor(255, 176, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value = 50;
};
