#pragma once

#include <list>

#include "device/icc.h"
#include "functiontest/functiontestinterface.h"
#include "simulator/tlt.h"
#include "widgets/dialog.h"

class BRMultilineLabel;
class QLabel;

// Preparation of the device, the co-processor's blower and pneumatics test
// and, on request, its oxygen test. The page judges nothing: the result word
// comes as reply 51, which the results page reads. Cancel abandons the
// whole self test.
//
// A simulated layer answers from inside sendCommand, so every step leaves
// the page consistent before it sends its command.
class FunctionTestBlower : public FunctionTestInterface
{
    Q_OBJECT
public:
    enum Page { Setup = 0, OxygenQuery = 1, OxygenStart = 2, OxygenEnd = 3 };

    explicit FunctionTestBlower(QWidget* parent);
    // Returns the co-processor to standby.
    ~FunctionTestBlower() override;

    static std::list<TLT::Test> textLengthTests(FunctionTestBlower& page);

    // For tests.
    Page page() const { return m_page; }
    bool withOxygen() const { return m_withOxygen; }
    Dialog* buttons() const { return m_buttons; }
    QLabel* image() const { return m_image; }
    BRMultilineLabel* line(int n) const { return m_lines[n]; }

protected:
    void showEvent(QShowEvent* event) override;

protected slots:
    void updateText() override;

private slots:
    void onButtonPressed(Dialog::Button button);
    void onCommandReply(const Icc::CmdReply& reply);

private:
    void showPage(Page page);
    void setButtonsSelectable(bool selectable);

    Page m_page = Setup;
    QLabel* m_image;
    BRMultilineLabel* m_lines[3];
    Dialog* m_buttons;
    bool m_withOxygen = false;
};
