/*
 * Shows how worn the filter is and lets the user go on or start the filter counters anew. Going on
 * ends the page with a verdict read from the indicator at that moment. A reset first opens a code
 * dialog whose two signals lead back here: one closes the dialog and, if the code was accepted,
 * performs the reset, the other logs the use of the master code. m_codeDialog is the state they
 * share: while it is set, an entry is in progress and no second one can start.
 */
#include "functiontest/functiontestfilterwear.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "operator/maintenance.h"
#include "screens/filterwear.h"
#include "settings/settingmanager.h"
#include "widgets/codedialog.h"
#include "widgets/numbereditor.h"
#include "widgets/resource.h"

using functiontest::io;
using functiontest::setting;

namespace {

constexpr int codeLength = 4;
constexpr int editorFontSize = 16;

// The function-local static is built on the first call, not during static initialization, so it
// depends on no other global being ready.
const BasicsPath& masterCodePath()
{
    static const BasicsPath path("settings/pinFilterResetMaster");
    return path;
}

} // namespace

FunctionTestFilterWear::FunctionTestFilterWear(QWidget* parent) : FunctionTestInterface(parent)
{
    auto* picture = new QLabel(this);
    picture->setPixmap(Resource::instance()->filterWearImage.getPix());
    m_indicator = new FilterWearIndicator(this);
    // The picture spans the whole width; the indicator keeps its size and
    // the picture gives way beside it.
    m_indicator->setFixedSize(m_indicator->size());
    picture->setFixedSize(Resource::instance()->functionTestRect.width() - m_indicator->width(),
                          m_indicator->height());
    // The first text belongs to the right key and the third to the left, matching the cases in
    // onButtonPressed.
    m_buttons = new Dialog(this, I18nString(PATH::strings_dialog_next), I18nString(),
                           I18nString(PATH::strings_dialog_reset));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignRight);
    row->addWidget(picture);
    row->addWidget(m_indicator);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row);
    layout->addWidget(m_buttons);

    ASSERT(connect(m_buttons, &Dialog::userSelect, this, &FunctionTestFilterWear::onButtonPressed));
}

// Pads with leading zeros, so a setting of 42 gives "0042". The width is a minimum: a value above
// 9999 keeps all its digits.
QString FunctionTestFilterWear::masterCode()
{
    return QStringLiteral("%1").arg(setting(masterCodePath())->get(), codeLength, 10, QLatin1Char('0'));
}

void FunctionTestFilterWear::showEvent(QShowEvent* event)
{
    FunctionTestInterface::showEvent(event);
    // A worn filter invites the reset first.
    ButtonWidget* first = m_buttons->button(m_indicator->isFilterWorn() ? Dialog::Left : Dialog::Right);
    first->receiveFocus(2);
    first->passFocusOn();
}

void FunctionTestFilterWear::onButtonPressed(Dialog::Button button)
{
    switch (button) {
    case Dialog::Right:
        emit finished(!m_indicator->isFilterWorn());
        break;
    case Dialog::Left:
        if (m_codeDialog)
            return;
        m_codeDialog = new CodeDialog(this, codeLength, numericCharacterSet, setting(PATH::settings_pinFilterReset),
                                      false, false, masterCode());
        ASSERT(connect(m_codeDialog, &CodeDialog::completed, this, &FunctionTestFilterWear::onCodeEntered));
        ASSERT(connect(m_codeDialog, &CodeDialog::enteredMasterCode, this,
                       &FunctionTestFilterWear::onMasterCodeEntered));
        m_codeDialog->askCode(I18nString(PATH::strings_accessCode_filter_reset_code));
        if (NumberEditor* editor = m_codeDialog->editor())
            editor->setFont(Resource::getFont(editorFontSize));
        break;
    default:
        ASSERT(false);
        break;
    }
}

void FunctionTestFilterWear::onCodeEntered(bool accepted)
{
    if (accepted)
        resetFilterWear(ResetInFunctionCheck);
    // We are inside the dialog's own signal.
    if (m_codeDialog)
        m_codeDialog->deleteLater();
    // Cleared at once although the dialog itself is destroyed later by the event loop; otherwise
    // the left key would stay blocked.
    m_codeDialog = nullptr;
    m_buttons->button(Dialog::Right)->receiveFocus(2);
}

// Only logs; the counters are reset in onCodeEntered.
void FunctionTestFilterWear::onMasterCodeEntered()
{
    io()->reportStatusMessage(LogEntry_Event(LogEntry_Event::FILTER_RESET_MASTERCODE, std::string()));
}
