#pragma once

#include <QTimer>
#include <QWidget>
#include <list>

#include "simulator/tlt.h"
#include "widgets/alternateimage.h"

class BasicSetting;

// Names the previous and the new ventilation mode for two seconds after a
// mode change. While it is up, the encoder fields ignore the knob.
class ModusPopup : public QWidget
{
    Q_OBJECT
public:
    explicit ModusPopup(QWidget* parent);
    ~ModusPopup() override;

    using QWidget::show;

    std::list<TLT::Test> textLengthTests() const;

    int getOldValue() const { return oldValue; }
    // The rectangles of the old and the new mode's name.
    static QRect oldModeRect() { return QRect(QPoint(78, 20), QPoint(283, 55)); }
    static QRect newModeRect() { return QRect(QPoint(78, 136), QPoint(283, 171)); }
    // The resource's popup size, or less where the glyphs of `text` drawn
    // centred in a mode box would reach past its top or bottom.
    static int fontSizeFor(const QString& text);

public slots:
    // Shows the popup (again) for 2000 ms; oldValue 0 names no old mode.
    void show(const BasicSetting& setting, int oldValue);

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void prepareHide();

private:
    QTimer timeout;
    AlternateImage image;
    int oldValue = 0;
};
