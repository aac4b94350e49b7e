#pragma once

#include <QLabel>
#include <QList>
#include <QTimer>
#include <functional>
#include <list>

#include "basics/i18nstring.h"
#include "simulator/tlt.h"
#include "widgets/efwidget.h"

// The digits of the device's code and number entries.
extern const QString numericCharacterSet;      // "0123456789"
extern const QString alphanumericCharacterSet; // "0..9A..Z"

// One cell of a NumberEditor: a character stepped through an ordered set by
// turning while it holds the knob, or the confirm or cancel button.
class PerDigitData : public EFWidget
{
    Q_OBJECT
public:
    enum Kind { Digit = 0, Ok = 1, Cancel = 2 };

    PerDigitData(QWidget* parent, Kind kind, const QString& characters);

    bool isSpecialButton() const { return kind != Digit; }
    void updateButtonText(const I18nString& text);
    void encoderEvent(EFWidget::EncoderEvent event) override;
    // The character shown, "•" while none is set; the label of a button.
    QString shownText() const;

    QString characters;
    int index = -1;
    QColor textColor;
    AlternateImage image;
    QColor focusTextColor;
    AlternateImage focusImage;
    Kind kind;
    std::function<bool()> validator;
    int textFlags;
    int textLeft;

signals:
    void keyActivity();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step(int delta);
};

// A row of character cells, a confirm cell and a cancel cell: the knob
// enters a number or an access code one character at a time. While open it
// holds the knob (the previous holder is pushed and popped back); 5000 ms
// without a knob event close it without OK.
class NumberEditor : public EFWidget
{
    Q_OBJECT
public:
    struct Styles
    {
        Styles();
        QColor textColor;
        QColor focusTextColor;
        AlternateImage background;
        AlternateImage digitImage;
        AlternateImage cursorImage;
        int digitPixelSize = 50;
        AlternateImage okImage;
        AlternateImage okFocusImage;
        AlternateImage cancelImage;
        AlternateImage cancelFocusImage;
    };

    static constexpr int timeoutMs = 5000;

    NumberEditor(QWidget* parent, int length, const QString& orderedCharacterSet, const Styles& styles);

    void open();
    void setValue(const QString& text);
    void setValidRange(const QString& min, const QString& max);
    void setCancelFirst(bool on);
    int getValue() const;
    QString getValueString() const;
    static int toNumber(const QString& text);
    static std::list<TLT::Test> textLengthTests();

    void encoderEvent(EFWidget::EncoderEvent event) override;

    const QList<PerDigitData*>& getCells() const { return cells; }
    // The marked cell, or null.
    PerDigitData* markedCell() const;
    QLabel* getLabel() const { return label; }
    QTimer& inactivityTimer() { return timer; }

    // The owner sets these directly.
    I18nString title;
    bool confirmOnly = false;
    bool closedWithOk = false;

signals:
    void closed(bool successfully);

public slots:
    void finish(bool withOk);
    void finish();
    void refreshData();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setup(bool withOk, bool withCancel);
    void moveCursor(bool forward);
    void editCell(PerDigitData* cell);
    int digitCount() const;
    bool inRange() const;

    Styles styles;
    QLabel* label;
    QTimer timer;
    QList<PerDigitData*> cells;
    int cursor = -1;
    QString rangeMin;
    QString rangeMax;
    bool entryDone = false;
    bool startOnCancel = false;
    bool turnStartsEntry = false;
};
