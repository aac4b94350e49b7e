/*
 * Leads the user through the blower test and the optional oxygen test, as a small state machine
 * over m_page. Buttons send commands and replies move the page on: command 150 is followed by
 * reply 50, which opens the oxygen question, and command 151 by reply 51, which ends the test or
 * shows the closing page. m_withOxygen remembers which of the two applies. showPage() sets
 * picture, buttons and focus for a state, while updateText() sets only the text lines, so that
 * they can be laid out again on their own.
 */
#include "functiontest/functiontestblower.h"

#include <QLabel>
#include <QVBoxLayout>

#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "device/ml.h"
#include "screens/textlabels.h"
#include "widgets/resource.h"

using functiontest::io;

namespace {

// Positions are relative to the picture, the parent of the labels. The three setup lines join
// without a gap: 5 + 27 = 32 and 32 + 27 = 59.
const QRect setupLine1(110, 5, 360, 27);
const QRect setupLine2(110, 32, 360, 27);
const QRect setupLine3(110, 59, 360, 27);
const QRect oxygenLine(110, 5, 360, 50);
const QRect endLine(260, 13, 210, 130);

} // namespace

FunctionTestBlower::FunctionTestBlower(QWidget* parent) : FunctionTestInterface(parent)
{
    m_image = new QLabel(this);
    // Taken by reference, so that the new labels are stored in m_lines and not in a copy of the
    // pointer.
    for (BRMultilineLabel*& line : m_lines) {
        line = new BRMultilineLabel(m_image);
        line->setTextFormat(Qt::RichText);
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_buttons = new Dialog(this, I18nString(PATH::strings_dialog_start), I18nString(),
                           I18nString(PATH::strings_dialog_cancel));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_image);
    layout->addWidget(m_buttons);

    ASSERT(connect(m_buttons, &Dialog::userSelect, this, &FunctionTestBlower::onButtonPressed));
    // Stays connected until the destructor, so replies also arrive while the page is hidden.
    ASSERT(connect(io(), &IoManager::event_commandReply, this, &FunctionTestBlower::onCommandReply));
}

// Disconnects before sending, because a layer that answers from inside sendCommand() would
// otherwise call onCommandReply() on a page that is being destroyed.
FunctionTestBlower::~FunctionTestBlower()
{
    // The answer to this one needs no reaction any more.
    disconnect(io(), &IoManager::event_commandReply, this, &FunctionTestBlower::onCommandReply);
    io()->sendCommand(Icc::Cmd(106, ML::Standby));
}

void FunctionTestBlower::setButtonsSelectable(bool selectable)
{
    m_buttons->setLeftButtonSelectable(selectable);
    m_buttons->setRightButtonSelectable(selectable);
}

void FunctionTestBlower::showPage(Page page)
{
    const Resource* r = Resource::instance();
    switch (page) {
    case Setup:
        m_image->setPixmap(r->fktPrepImage.getPix());
        m_buttons->setLeftButtonText(I18nString(PATH::strings_dialog_cancel));
        m_buttons->setRightButtonText(I18nString(PATH::strings_dialog_start));
        break;
    case OxygenQuery:
        m_image->setPixmap(r->fktO2TestImage.getPix());
        m_buttons->setLeftButtonText(I18nString(PATH::strings_dialog_no));
        m_buttons->setRightButtonText(I18nString(PATH::strings_dialog_yes));
        break;
    case OxygenStart:
        m_image->setPixmap(r->fktO2StartTestImage.getPix());
        m_buttons->setLeftButtonText(I18nString(PATH::strings_dialog_cancel));
        m_buttons->setRightButtonText(I18nString(PATH::strings_dialog_start));
        break;
    case OxygenEnd:
        m_image->setPixmap(r->functionTestBlowerEndImage.getPix());
        m_buttons->setLeftButtonText(I18nString(PATH::strings_dialog_cancel));
        m_buttons->setRightButtonText(I18nString(PATH::strings_dialog_next));
        break;
    default:
        ASSERT(false);
        break;
    }
    // Setting a text made the buttons selectable; on Setup they wait for
    // the co-processor's answer.
    setButtonsSelectable(page != Setup);
    m_buttons->button(Dialog::Right)->receiveFocus(2);
    // Set before updateText(), which chooses the lines by m_page and would otherwise lay out the
    // previous page.
    m_page = page;
    updateText();
    setFocus(Qt::OtherFocusReason);
}

void FunctionTestBlower::updateText()
{
    switch (m_page) {
    case Setup:
        // OxygenQuery hides these two lines, so a return to Setup has to show them again.
        m_lines[1]->show();
        m_lines[2]->show();
        m_lines[0]->setGeometry(setupLine1);
        m_lines[0]->setText(I18nString(PATH::strings_functiontest_blower_setup_hose_system).toQString());
        m_lines[1]->setGeometry(setupLine2);
        m_lines[1]->setText(I18nString(PATH::strings_functiontest_blower_setup_test_lung).toQString());
        m_lines[2]->setGeometry(setupLine3);
        m_lines[2]->setText(I18nString(PATH::strings_functiontest_blower_setup_kalotrigger).toQString());
        break;
    case OxygenQuery:
        m_lines[0]->setText(I18nString(PATH::strings_functiontest_blower_o2).toQString());
        m_lines[0]->setGeometry(oxygenLine);
        m_lines[1]->hide();
        m_lines[2]->hide();
        break;
    case OxygenStart:
        m_lines[0]->setText(I18nString(PATH::strings_functiontest_blower_o2bottle).toQString());
        m_lines[0]->setGeometry(oxygenLine);
        break;
    case OxygenEnd:
        m_lines[0]->setText(I18nString(PATH::strings_functiontest_blower_end).toQString());
        m_lines[0]->setWordWrap(true);
        m_lines[0]->setGeometry(endLine);
        break;
    default:
        ASSERT(false);
        break;
    }
}

void FunctionTestBlower::showEvent(QShowEvent* event)
{
    // Each showing starts over at Setup, also on a rerun. This has to come before the command
    // below, because showPage(Setup) locks the buttons and would undo the unlocking by a reply
    // that arrives inside sendCommand().
    showPage(Setup);
    FunctionTestInterface::showEvent(event);
    ButtonWidget* right = m_buttons->button(Dialog::Right);
    right->receiveFocus(2);
    right->passFocusOn();
    // The buttons stay unselectable until the co-processor confirms (reply 6).
    io()->sendCommand(Icc::Cmd(106, ML::FcnTest));
}

// Advances the page on the co-processor's replies. The signal also delivers replies that mean
// nothing to this page; they fall through to the default.
void FunctionTestBlower::onCommandReply(const Icc::CmdReply& reply)
{
    switch (reply.id) {
    case 50:
        showPage(OxygenQuery);
        setButtonsSelectable(true);
        break;
    case 51:
        // Command 151 goes out with 0 after "no" and with 1 after the oxygen start, yet both lead
        // to reply 51, so the flag has to tell them apart. Without oxygen there is nothing to
        // close, and the page reports at once.
        if (m_withOxygen)
            showPage(OxygenEnd);
        else
            emit finished(true);
        setButtonsSelectable(true);
        break;
    case 6:
        setButtonsSelectable(true);
        break;
    default:
        break;
    }
}

// Translates a button into the next command or page. What left and right mean depends on m_page,
// matching the texts set by showPage().
void FunctionTestBlower::onButtonPressed(Dialog::Button button)
{
    if (button == Dialog::Center) {
        ASSERT(false);
        return;
    }
    const bool right = button == Dialog::Right;
    switch (m_page) {
    case Setup:
        // Locks the buttons before command 150 goes out. Reply 50 unlocks them, and when it comes
        // from inside sendCommand(), locking afterwards would leave the oxygen question unusable.
        setButtonsSelectable(false);
        // Forgets the last run's choice; otherwise a rerun answered with "no" would still end on
        // the OxygenEnd page.
        m_withOxygen = false;
        if (right)
            io()->sendCommand(Icc::Cmd(150, 0));
        else
            emit cancelled();
        break;
    // "Yes" sends nothing yet and only asks the user to prepare the oxygen; "no" sends command 151
    // with 0 straight away.
    case OxygenQuery:
        if (right)
            showPage(OxygenStart);
        else
            io()->sendCommand(Icc::Cmd(151, 0));
        break;
    case OxygenStart:
        // Has to be set before the command, since reply 51 reads it and may arrive during the
        // call.
        m_withOxygen = right;
        if (right) {
            setButtonsSelectable(false);
            io()->sendCommand(Icc::Cmd(151, m_withOxygen ? 1 : 0));
        } else {
            emit cancelled();
        }
        break;
    case OxygenEnd:
        if (right)
            emit finished(true);
        else
            emit cancelled();
        break;
    default:
        break;
    }
}

// Collects each text with the size of the label it must fit. It sets m_page directly instead of
// calling showPage(), so picture, buttons and focus stay untouched while the lines are laid out
// page by page.
std::list<TLT::Test> FunctionTestBlower::textLengthTests(FunctionTestBlower& page)
{
    struct Record
    {
        Page page;
        int line;
        BasicsPath key;
        const char* name;
    };
    const Record records[] = {
        {Setup, 0, PATH::strings_functiontest_blower_setup_hose_system, "Function check setup page (Blower) line 1"},
        {Setup, 1, PATH::strings_functiontest_blower_setup_test_lung, "Function check setup page (Blower) line 2"},
        {Setup, 2, PATH::strings_functiontest_blower_setup_kalotrigger, "Function check setup page (Blower) line 3"},
        {OxygenQuery, 0, PATH::strings_functiontest_blower_o2, "Function check o2 page (Blower)"},
        {OxygenStart, 0, PATH::strings_functiontest_blower_o2bottle, "Function check o2 start page (Blower)"},
        {OxygenEnd, 0, PATH::strings_functiontest_blower_end, "Function check o2 end page (Blower)"},
    };
    const Page shown = page.m_page;
    std::list<TLT::Test> tests;
    for (const Record& rec : records) {
        // Laid out for its page even when that page is the one shown: a page
        // never shown has its lines at their default size.
        page.m_page = rec.page;
        page.updateText();
        const BRMultilineLabel* line = page.m_lines[rec.line];
        // The size is read right after the layout for this record: 360 by 27 for a Setup line, 210
        // by 130 for the OxygenEnd text.
        tests.emplace_back(rec.key, line->size(), line->font().pixelSize(), QString::fromLatin1(rec.name),
                           line->textFlags());
    }
    // Puts back the page that was shown, with its texts and positions, so the measuring leaves no
    // trace on the screen.
    page.m_page = shown;
    page.updateText();
    return tests;
}
