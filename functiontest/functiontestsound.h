#pragma once

#include <QTimer>
#include <list>

#include "functiontest/functiontestinterface.h"
#include "simulator/tlt.h"
#include "widgets/dialog.h"

class BRMultilineLabel;
class QLabel;

// The alarm tone check: while shown, the high alarm tone sounds at once and
// then every 8 s; the user answers whether it sounds.
class FunctionTestSound : public FunctionTestInterface
{
    Q_OBJECT
public:
    explicit FunctionTestSound(QWidget* parent);

    static std::list<TLT::Test> textLengthTests(const FunctionTestSound& page);

    // The repeat period (8000 ms); tests shorten it.
    QTimer& soundTimer() { return m_soundTimer; }
    Dialog* buttons() const { return m_buttons; }
    BRMultilineLabel* text() const { return m_text; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

protected slots:
    void updateText() override;

private slots:
    void playSound();

private:
    QTimer m_soundTimer;
    Dialog* m_buttons = nullptr;
    QLabel* m_image;
    BRMultilineLabel* m_text;
};

// The alarm light check: while shown, the alarm LED blinks; the user
// answers whether it flashes. Leaving the page switches the LED off.
class FunctionTestLED : public FunctionTestInterface
{
    Q_OBJECT
public:
    explicit FunctionTestLED(QWidget* parent);

    static std::list<TLT::Test> textLengthTests(const FunctionTestLED& page);

    Dialog* buttons() const { return m_buttons; }
    BRMultilineLabel* text() const { return m_text; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

protected slots:
    void updateText() override;

private:
    BRMultilineLabel* m_text;
    Dialog* m_buttons;
    QLabel* m_image;
};
