#pragma once

#include "basics/i18nstring.h"
#include "simulator/tlt.h"
#include "widgets/efwidget.h"

// The device's push button: a fixed-size picture with a centred label that
// takes the knob focus and reports a push. A null label makes it
// unselectable; a null or empty label paints nothing at all.
class ButtonWidget : public EFWidget
{
    Q_OBJECT
public:
    // The images are the caller's (Resource images live for the whole run).
    ButtonWidget(QWidget* parent, const AlternateImage& normalImage, const AlternateImage& focusImage,
                 const I18nString& text);

    void encoderEvent(EFWidget::EncoderEvent event) override;

    const I18nString& getText() const { return text; }
    // Stores and resolves the label; selectable exactly when it is not
    // null, visible exactly when it is not empty.
    void setText(const I18nString& text);
    TLT::Test textLengthTests(const I18nString& text, const QString& name) const;

    static constexpr int fontSize = 16;

signals:
    void userSelect();
    void gotFocus();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    I18nString text;
    const AlternateImage* normalImage;
    const AlternateImage* focusImage;
};
