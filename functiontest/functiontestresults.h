#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <list>

#include "device/icc.h"
#include "functiontest/functiontestinterface.h"
#include "simulator/tlt.h"
#include "widgets/dialog.h"

class BRTextBrowser;
class ButtonWidget;
class QLabel;
class QStackedLayout;

// The last page of the self test: judges the co-processor's result word
// and the verdicts of the other pages, shows the verdict with symbols and,
// on request, a list of findings and hints; logs the function check and
// stores the time of a passed one. Finish or repeat.
//
// Results arrive while the earlier pages run and are only looked at when
// the page is shown.
class FunctionTestResults : public FunctionTestInterface
{
    Q_OBJECT
public:
    explicit FunctionTestResults(QWidget* parent);

    static std::list<TLT::Test> textLengthTests(const FunctionTestResults& page);

    // Two bits per co-processor check k (bits 2k, 2k+1): 0 not tested,
    // 1 and 2 failed, 3 ok.
    static bool fieldPassed(uint32_t word, int k);

    // The verdict over the stored state.
    bool passed() const;
    bool breathingCircuitOk() const;
    bool serviceDue() const;
    static bool blowerServiceSoon();
    // "dd.MM.yyyy" of the nearer of maintenance and safety check when one
    // is due within 60 days; empty otherwise or while maintenance is
    // suppressed.
    static QString serviceDueDate();
    static bool batteryLow();
    static bool clockDoubtful();

    // For tests.
    uint32_t resultWord() const { return m_resultWord; }
    bool deviceConfigStatus() const { return m_deviceConfig; }
    bool alarmSoundStatus() const { return m_alarmSound; }
    bool alarmLEDStatus() const { return m_alarmLED; }
    bool buttonStatus() const { return m_buttons; }
    bool kaloTriggerStatus() const { return m_trigger; }
    bool filterWearStatus() const { return m_filterWear; }
    bool hintsPresent() const { return m_hintsPresent; }
    // The hint entries as shown (after fitting).
    const QStringList& hints() const { return m_hints; }
    int currentPage() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* attentionSymbol() const { return m_attention; }
    QLabel* instructionsSymbol() const { return m_instructions; }
    QLabel* serviceSymbol() const { return m_service; }
    BRTextBrowser* hintList() const { return m_hintList; }
    ButtonWidget* overviewButton() const { return m_overviewButton; }
    ButtonWidget* finishButton() const { return m_finishButton; }
    Dialog* finishRerunButtons() const { return m_finishRerunButtons; }
    // 0 the finish-and-repeat row, 1 the single finish button.
    int detailsButtonIndex() const;

signals:
    void rerunRequested();

public slots:
    void setDeviceConfigStatus(bool passed);
    void setAlarmSoundStatus(bool passed);
    void setAlarmLEDStatus(bool passed);
    void setButtonStatus(bool passed);
    void setKALOtriggerStatus(bool passed);
    void setFilterWearStatus(bool passed);

protected:
    void showEvent(QShowEvent* event) override;

protected slots:
    void onCommandReply(const Icc::CmdReply& reply);
    void updateText() override;
    void updateStatus();

private slots:
    void onOverviewPageButtonPressed();
    void onFinishButtonPressed();
    void onDetailsPageButtonPressed(Dialog::Button button);

private:
    bool allPageResults() const;
    void fitHints(QStringList& entries) const;

    uint32_t m_resultWord = 0;
    bool m_deviceConfig = false;
    bool m_alarmSound = false;
    bool m_alarmLED = false;
    bool m_buttons = false;
    bool m_trigger = false;
    bool m_filterWear = false;
    bool m_hintsPresent = false;
    QStringList m_hints;

    QStackedLayout* m_mainStack;
    QLabel* m_overviewBackground;
    QLabel* m_detailsBackground;
    QLabel* m_title;
    QLabel* m_message;
    QLabel* m_attention;
    QLabel* m_instructions;
    QLabel* m_service;
    QLabel* m_detailsTitle;
    BRTextBrowser* m_hintList;
    ButtonWidget* m_overviewButton;
    QStackedLayout* m_buttonStack;
    Dialog* m_finishRerunButtons;
    ButtonWidget* m_finishButton;
};
