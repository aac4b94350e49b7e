#pragma once

#include <QTimer>
#include <list>

#include "device/icc.h"
#include "functiontest/functiontestinterface.h"
#include "simulator/tlt.h"

class FunctionTestResults;
class QLabel;

// The controls check: knob turns both ways, knob push, mute key, menu key
// and the trigger accessory's button. Each control turns its tile green
// when used. The step ends half a second after the last control, at a
// second press of the menu key, or after 20 ticks. It reports to the
// results page itself.
class FunctionTestButtons : public FunctionTestInterface
{
    Q_OBJECT
public:
    enum KalotriggerTestStatus { TriggerPassed = 0, TriggerFailed = 1 };

    FunctionTestButtons(QWidget* parent, FunctionTestResults& results);
    ~FunctionTestButtons() override;

    void encoderEvent(EFWidget::EncoderEvent event) override;
    void setKalotriggerTestStatus(KalotriggerTestStatus status);

    static std::list<TLT::Test> textLengthTests(const FunctionTestButtons& page);

    // The tick (1000 ms) and the pause after the last control (500 ms);
    // tests shorten them.
    int tickMs = 1000;
    int settleMs = 500;

    // For tests.
    int ticks() const { return m_ticks; }
    int tickLimit() const { return m_tickLimit; }
    const QTimer& timer() const { return m_timer; }
    QLabel* timeoutText() const { return m_timeoutText; }
    QLabel* instructionText() const { return m_instructionText; }
    QLabel* cancelText() const { return m_cancelText; }
    // The tiles: clockwise, counterclockwise, push, menu, mute, trigger.
    QLabel* tile(int n) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

protected slots:
    void updateText() override;

private slots:
    void timeout();
    void kaloTriggerChanged(const Icc::VentilatorStatus& ventilatorStatus);
    void finish();

private:
    bool keysPassed() const;
    bool allPassed() const;
    void checkCompletion();

    bool m_clockwise = false;
    bool m_counterClockwise = false;
    bool m_push = false;
    bool m_menu = false;
    bool m_mute = false;
    bool m_trigger = false;
    QLabel* m_clockwiseTile;
    QLabel* m_counterClockwiseTile;
    QLabel* m_pushTile;
    QLabel* m_menuTile;
    QLabel* m_muteTile;
    QLabel* m_triggerTile;
    QLabel* m_instructionText;
    QLabel* m_timeoutText;
    QLabel* m_cancelText;
    QTimer m_timer;
    int m_ticks = 0;
    const int m_tickLimit = 20;
    FunctionTestResults& m_results;
    int m_margin;
};
