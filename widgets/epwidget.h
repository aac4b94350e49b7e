#pragma once

#include "widgets/epfield.h"
#include "widgets/fieldwidget.h"

// The encoder field of exactly one setting, as screens place them: a push
// opens the zoom view over it, turns step the zoom value, a second push
// stores it.
class EPWidget : public FieldWidget
{
    Q_OBJECT
public:
    // Sized to the field's normal look at the parent's origin; the owner
    // moves it.
    EPWidget(Setting* setting, QWidget* parent, const MenuStyleConfig& style);
    ~EPWidget() override;

    // While set, every EPWidget ignores knob events (the mode popup).
    static void setInputBlocked(bool blocked);
    static bool isInputBlocked() { return inputBlocked; }

    EPField& getField() { return field; }
    const EPField& getField() const { return field; }

    void encoderEvent(EFWidget::EncoderEvent event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void zoomClosed();

private:
    EPField field;
    static bool inputBlocked;
};
