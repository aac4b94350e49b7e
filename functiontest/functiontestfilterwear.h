#pragma once

#include "functiontest/functiontestinterface.h"
#include "widgets/dialog.h"

class CodeDialog;
class FilterWearIndicator;

// The filter check: shows the filter's wear; after the filter-reset code
// (or the master code) the filter counters start anew. Passes when the
// filter is not worn at the moment the user goes on.
class FunctionTestFilterWear : public FunctionTestInterface
{
    Q_OBJECT
public:
    explicit FunctionTestFilterWear(QWidget* parent);

    // The master code as the code entry compares it: the setting
    // "settings/pinFilterResetMaster" as four decimal digits.
    static QString masterCode();

    // For tests.
    FilterWearIndicator* indicator() const { return m_indicator; }
    Dialog* buttons() const { return m_buttons; }
    CodeDialog* codeDialog() const { return m_codeDialog; }

protected:
    void showEvent(QShowEvent* event) override;

protected slots:
    // Every text here belongs to the child widgets, which refresh themselves.
    void updateText() override {}

private slots:
    void onButtonPressed(Dialog::Button button);
    void onCodeEntered(bool accepted);
    void onMasterCodeEntered();

private:
    FilterWearIndicator* m_indicator;
    Dialog* m_buttons;
    CodeDialog* m_codeDialog = nullptr;
};
