/*
 * Two self test pages that each present something to perceive, the alarm tone or the alarm light,
 * and ask with Yes and No whether it is there. The same helper builds both, and the answer from
 * the button row goes straight to finishFromYesNo. The stimulus is tied to visibility: the show
 * handler starts it and the hide handler ends it, so no answer handler has to stop the tone timer
 * or switch off the light.
 */
#include "functiontest/functiontestsound.h"

#include <QLabel>
#include <QVBoxLayout>

#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "screens/textlabels.h"
#include "widgets/resource.h"

using functiontest::io;

namespace {

// In the picture's own pixels, because the text label is a child of the picture label: x 305 to
// 475, y 5 to 123. A picture with a different layout needs a different rectangle.
const QRect questionRect(305, 5, 170, 118);
constexpr int highAlarmTone = 3;
constexpr int ledBlink = 0;
constexpr int ledOff = 2;
constexpr int soundRepeatMs = 8000;

// The picture with the question over its right part, and the Yes/No row
// under it. Returns the row; the caller connects it.
Dialog* buildYesNoPage(QWidget* page, QLabel*& image, BRMultilineLabel*& text, const AlternateImage& picture)
{
    image = new QLabel(page);
    text = new BRMultilineLabel(image);
    image->setPixmap(picture.getPix());
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text->setGeometry(questionRect);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(image);
    auto* buttons = new Dialog(page, I18nString(PATH::strings_dialog_yes), I18nString(),
                               I18nString(PATH::strings_dialog_no));
    layout->addWidget(buttons);
    page->setLayout(layout);
    return buttons;
}

void focusYes(Dialog* buttons)
{
    ButtonWidget* yes = buttons->button(Dialog::Right);
    yes->receiveFocus(2);
    yes->passFocusOn();
}

} // namespace

FunctionTestSound::FunctionTestSound(QWidget* parent) : FunctionTestInterface(parent)
{
    m_buttons = buildYesNoPage(this, m_image, m_text, Resource::instance()->functionTestSoundImage);
    ASSERT(connect(m_buttons, &Dialog::userSelect, this, &FunctionTestSound::finishFromYesNo));
    // Needs m_text, so it must follow buildYesNoPage.
    updateText();
    m_soundTimer.setInterval(soundRepeatMs);
    ASSERT(connect(&m_soundTimer, &QTimer::timeout, this, &FunctionTestSound::playSound));
}

void FunctionTestSound::showEvent(QShowEvent* event)
{
    FunctionTestInterface::showEvent(event);
    focusYes(m_buttons);
    // QTimer first fires after a full interval, so without this call the page would stay silent
    // for its first 8 s.
    playSound();
    m_soundTimer.start();
}

void FunctionTestSound::hideEvent(QHideEvent* event)
{
    FunctionTestInterface::hideEvent(event);
    // A tone already playing runs out by itself.
    m_soundTimer.stop();
}

void FunctionTestSound::updateText()
{
    m_text->setText(I18nString(PATH::strings_functiontest_sound).toQString());
}

void FunctionTestSound::playSound()
{
    io()->playAlarmSound(highAlarmTone);
}

std::list<TLT::Test> FunctionTestSound::textLengthTests(const FunctionTestSound& page)
{
    // Takes size and font from the built page, so a change to questionRect reaches this check
    // without an edit here.
    return {TLT::Test(PATH::strings_functiontest_sound, page.m_text->size(), page.m_text->font().pixelSize(),
                      QStringLiteral("Function check Sound"), Qt::AlignCenter | Qt::TextWordWrap)};
}

FunctionTestLED::FunctionTestLED(QWidget* parent) : FunctionTestInterface(parent)
{
    m_buttons = buildYesNoPage(this, m_image, m_text, Resource::instance()->functionTestLedImage);
    ASSERT(connect(m_buttons, &Dialog::userSelect, this, &FunctionTestLED::finishFromYesNo));
    updateText();
}

void FunctionTestLED::showEvent(QShowEvent* event)
{
    FunctionTestInterface::showEvent(event);
    focusYes(m_buttons);
    // One call is enough here, whereas the tone is repeated by a timer. The light stays in this
    // mode until hideEvent sends ledOff.
    io()->setAlarmLed(ledBlink);
}

void FunctionTestLED::hideEvent(QHideEvent* event)
{
    FunctionTestInterface::hideEvent(event);
    io()->setAlarmLed(ledOff);
}

void FunctionTestLED::updateText()
{
    m_text->setText(I18nString(PATH::strings_functiontest_led).toQString());
}

std::list<TLT::Test> FunctionTestLED::textLengthTests(const FunctionTestLED& page)
{
    return {TLT::Test(PATH::strings_functiontest_led, page.m_text->size(), page.m_text->font().pixelSize(),
                      QStringLiteral("Function check LED"), page.m_text->textFlags())};
}
