#pragma once

#include "widgets/efwidget.h"

class Field;

// A knob widget that shows fields and hands its current field to the one
// zoom view: a push opens, confirms or toggles, a turn steps the zoom value.
// Listing and scrolling fields belong to the subclasses.
class FieldWidget : public EFWidget
{
public:
    explicit FieldWidget(QWidget* parent);
    // Closes the zoom view if it still edits for this widget.
    ~FieldWidget() override;

    // Whether the zoom view edits for some field widget.
    static bool isZoomOpen();
    // A check box toggles (false); else the zoom view's toggle result.
    bool openZoom(Field* field, const QRect& rect);
    // False when the zoom view is closed; else it steps (or closes when it
    // edits for another widget) and true.
    bool zoomUp(Field* field);
    bool zoomDown(Field* field);

    Field* getCurrentField() const { return currentField; }

protected:
    void paintEvent(QPaintEvent* event) override = 0;
    void encoderEvent(EFWidget::EncoderEvent event) override = 0;

    Field* currentField = nullptr;
};
