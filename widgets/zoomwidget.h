#pragma once

#include <QTimer>
#include <QWidget>

#include "basics/basicspath.h"

class FieldWidget;

// The one zoom view of the screen: an enlarged copy of the field being
// edited, over the field. It holds a working value that knob turns step; a
// second push stores it, and 5000 ms without a turn close the view and drop
// it. Reached with EFWidget::getZoom(); the field it paints is always the
// current field of its field widget.
class ZoomWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int timeoutMs = 5000;

    explicit ZoomWidget(QWidget* parent);

    // Opens for widget (true), confirms when open for it (false), or closes
    // when open for another widget (true).
    bool toggle(FieldWidget* widget, const QRect& area);
    void stepUp(FieldWidget* widget);
    void stepDown(FieldWidget* widget);
    void confirmValue();
    // Centres the view over area (in the field widget's coordinates), never
    // below the parent's bottom edge.
    void positionWindow(const QRect& area);

    FieldWidget* getFieldWidget() const { return fieldWidget; }
    bool isOpen() const { return fieldWidget != nullptr; }
    int getValue() const { return value; }
    // Tests shorten the inactivity time-out.
    QTimer& timeoutTimer() { return timeoutT; }

public slots:
    // Closes the view and drops the working value.
    virtual void hide();

signals:
    void itemSelected(BasicsPath gid);
    void itemConfirmed();
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step(FieldWidget* widget, bool up);

    FieldWidget* fieldWidget = nullptr;
    int value = 0;
    QTimer timeoutT;
};
