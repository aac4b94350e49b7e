/*
 * Checks that the knob, the two keys and the trigger react, turning a tile from its failed to its
 * passed picture for each. Input handlers set flags that stay set until the page is shown again,
 * and each handler then calls checkCompletion(). The page ends through finished(), raised by the
 * tick count reaching its limit, by the shortened wait after everything has passed, or by a second
 * press of the menu key. Key and trigger verdicts go to the results page separately. showEvent()
 * prepares a run, and finish() stops the timer and the trigger signal when it ends.
 */
#include "functiontest/functiontestbuttons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "device/ml.h"
#include "functiontest/functiontestresults.h"
#include "widgets/resource.h"

using functiontest::io;

namespace {

// The two trigger states the test accepts; any other value counts as unknown and fails the
// trigger.
constexpr int triggerReleased = 2;
constexpr int triggerPressed = 3;

QLabel* tileLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Three rows of two tiles without spacing give a grid of 320 by 204.
    label->setFixedSize(160, 68);
    return label;
}

void setPicture(QLabel* label, const AlternateImage& image)
{
    label->setPixmap(image.getPix());
}

// A picture with text labels of its size laid over it.
QWidget* panel(QWidget* parent, const AlternateImage& picture, std::initializer_list<QLabel*> texts)
{
    auto* widget = new QWidget(parent);
    auto* stack = new QStackedLayout(widget);
    // Keeps all layers visible at once; the default mode would show only the current one.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* background = new QLabel(widget);
    background->setPixmap(picture.getPix());
    background->setFixedSize(picture.size());
    widget->setFixedSize(picture.size());
    stack->addWidget(background);
    for (QLabel* text : texts) {
        // The labels were created as children of the page and move into the panel here, so that
        // they lie over its picture.
        text->setParent(widget);
        text->setFixedSize(picture.size());
        stack->addWidget(text);
    }
    // The stack raises its first widget; the texts belong on top.
    background->lower();
    return widget;
}

} // namespace

FunctionTestButtons::FunctionTestButtons(QWidget* parent, FunctionTestResults& results)
    : FunctionTestInterface(parent), m_results(results), m_margin(Resource::instance()->spacing)
{
    const Resource* r = Resource::instance();
    const QFont pageFont = Resource::getFont(r->functionTestFontSize);

    m_instructionText = new QLabel(this);
    m_instructionText->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_cancelText = new QLabel(this);
    m_cancelText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_cancelText->setContentsMargins(m_margin, m_margin, m_margin, m_margin);
    m_timeoutText = new QLabel(this);
    m_timeoutText->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // The bottom margin of 5 is repeated in textLengthTests(); change both together.
    m_timeoutText->setContentsMargins(m_margin, m_margin, m_margin, 5);
    for (QLabel* text : {m_instructionText, m_cancelText, m_timeoutText})
        text->setFont(pageFont);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(panel(this, r->buttonsBackgroundImage, {m_instructionText}));
    left->addWidget(panel(this, r->buttonsBackgroundMenuImage, {m_cancelText, m_timeoutText}));

    m_clockwiseTile = tileLabel(this);
    m_counterClockwiseTile = tileLabel(this);
    m_pushTile = tileLabel(this);
    m_menuTile = tileLabel(this);
    m_muteTile = tileLabel(this);
    m_triggerTile = tileLabel(this);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_clockwiseTile, 0, 0);
    grid->addWidget(m_muteTile, 0, 1);
    grid->addWidget(m_pushTile, 1, 0);
    grid->addWidget(m_menuTile, 1, 1);
    grid->addWidget(m_counterClockwiseTile, 2, 0);
    grid->addWidget(m_triggerTile, 2, 1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addLayout(left);
    row->addLayout(grid);

    updateText();
    ASSERT(connect(&m_timer, &QTimer::timeout, this, &FunctionTestButtons::timeout));
    // Connected in the constructor, ahead of the wizard's own connection, so finish() has stopped
    // the timer and the trigger signal before the wizard changes the page and hideEvent() sends
    // its commands.
    ASSERT(connect(this, &FunctionTestButtons::finished, this, &FunctionTestButtons::finish));
}

FunctionTestButtons::~FunctionTestButtons()
{
    m_timer.stop();
}

QLabel* FunctionTestButtons::tile(int n) const
{
    // This order is fixed by the array and differs from the grid, where the mute tile comes
    // second. Numbers outside 0 to 5 give null.
    QLabel* const tiles[] = {m_clockwiseTile, m_counterClockwiseTile, m_pushTile,
                             m_menuTile,      m_muteTile,             m_triggerTile};
    return n >= 0 && n < 6 ? tiles[n] : nullptr;
}

// Leaves out the trigger, which has its own verdict on the results page.
bool FunctionTestButtons::keysPassed() const
{
    return m_clockwise && m_counterClockwise && m_push && m_mute && m_menu;
}

bool FunctionTestButtons::allPassed() const
{
    return keysPassed() && m_trigger;
}

// Ends the step early through the normal timeout path. With a limit of 20, m_ticks becomes 19, and
// the one tick after settleMs makes it 20 and finishes. The wait leaves the last passed tile
// visible; further input during it starts the wait again.
void FunctionTestButtons::checkCompletion()
{
    if (!allPassed())
        return;
    // The next tick reaches the limit.
    m_ticks = m_tickLimit - 1;
    m_timer.start(settleMs);
}

void FunctionTestButtons::showEvent(QShowEvent* event)
{
    const Resource* r = Resource::instance();
    m_clockwise = m_counterClockwise = m_push = m_menu = m_mute = false;
    setPicture(m_clockwiseTile, r->encoderClockwiseFailedImage);
    setPicture(m_counterClockwiseTile, r->encoderCounterClockwiseFailedImage);
    setPicture(m_pushTile, r->encoderButtonFailedImage);
    setPicture(m_menuTile, r->buttonTestRedMenuImage);
    setPicture(m_muteTile, r->buttonTestRedAlarmImage);
    setPicture(m_triggerTile, r->buttonTestRedTriggerImage);
    // Clears m_trigger too and sets the stored verdict to failed, so a trigger that is never
    // pressed needs no report at the end. It also sends command 152 with 0, which is why 152 with
    // 1 has to follow later.
    setKalotriggerTestStatus(TriggerFailed);

    FunctionTestInterface::showEvent(event);

    // The interval is given again because checkCompletion() may have left the timer at settleMs in
    // an earlier run.
    m_timer.start(tickMs);
    m_ticks = 0;

    setFocus(Qt::OtherFocusReason);
    receiveFocus(2);
    // Both turns come here instead of moving the knob focus.
    setCaptureMode(3);

    // Still connected when the last run was left without an end.
    disconnect(io(), &IoManager::event_kaloTriggerChanged, this, &FunctionTestButtons::kaloTriggerChanged);
    // Made after the disconnect, since a second connection would call the slot twice per change,
    // and before command 152, so that a change raised inside sendCommand() is not missed.
    ASSERT(connect(io(), &IoManager::event_kaloTriggerChanged, this, &FunctionTestButtons::kaloTriggerChanged));
    io()->sendCommand(Icc::Cmd(152, 1));
}

void FunctionTestButtons::hideEvent(QHideEvent* event)
{
    FunctionTestInterface::hideEvent(event);
    if (io()->isSimulation)
        io()->sendCommand(Icc::Cmd(152, 0));
    // Goes out on every hide event, whether the step was completed or the test was left.
    io()->sendCommand(Icc::Cmd(106, ML::Standby));
}

// One event of each kind is enough. Turning back doesn't clear the other direction, so the order
// of the inputs is free.
void FunctionTestButtons::encoderEvent(EFWidget::EncoderEvent event)
{
    const Resource* r = Resource::instance();
    switch (event) {
    case Clockwise:
        setPicture(m_clockwiseTile, r->encoderClockwisePassedImage);
        m_clockwise = true;
        break;
    case CounterClockwise:
        setPicture(m_counterClockwiseTile, r->encoderCounterClockwisePassedImage);
        m_counterClockwise = true;
        break;
    case Push:
        setPicture(m_pushTile, r->encoderButtonPassedImage);
        m_push = true;
        break;
    default:
        break;
    }
    checkCompletion();
}

void FunctionTestButtons::keyPressEvent(QKeyEvent* event)
{
    const Resource* r = Resource::instance();
    switch (event->key()) {
    case Qt::Key_D:
        setPicture(m_menuTile, r->buttonTestGreenMenuImage);
        // Tested before the flag is set, so the first press only passes the tile and the second
        // one ends the step, with whatever has been reached so far.
        if (m_menu) {
            // A second press ends the step at once.
            m_results.setKALOtriggerStatus(m_trigger);
            m_results.setButtonStatus(keysPassed());
            emit finished(allPassed());
            // Must not fall through to checkCompletion(): with everything passed it would restart
            // the timer that finish() has just stopped, and finished() would come a second time.
            return;
        }
        m_menu = true;
        break;
    case Qt::Key_O:
        setPicture(m_muteTile, r->buttonTestGreenAlarmImage);
        m_mute = true;
        break;
    default:
        event->ignore();
        break;
    }
    checkCompletion();
}

// Counts the ticks up to the limit. Only the key verdict is written here, because
// setKalotriggerTestStatus() has already stored the one for the trigger.
void FunctionTestButtons::timeout()
{
    ++m_ticks;
    if (m_ticks >= m_tickLimit) {
        m_results.setButtonStatus(keysPassed());
        emit finished(allPassed());
    }
    updateText();
}

void FunctionTestButtons::kaloTriggerChanged(const Icc::VentilatorStatus& ventilatorStatus)
{
    auto known = [](int state) { return state == triggerReleased || state == triggerPressed; };
    // Only a change from 2 to 3 passes. From 3 to 2 nothing happens, so releasing the trigger
    // keeps a pass. From an unknown state to 3 the test fails, and the trigger has to be released
    // and pressed again.
    const int now = ventilatorStatus.triggerState;
    // The layer still holds the previous status while the signal runs.
    const int before = io()->getVStatus().triggerState;
    if (!known(now) || !known(before))
        setKalotriggerTestStatus(TriggerFailed);
    else if (before == triggerReleased && now == triggerPressed)
        setKalotriggerTestStatus(TriggerPassed);
}

// Keeps tile, flag and stored verdict in step, so the trigger result should be changed only
// through here. Either outcome sends command 152 with 0.
void FunctionTestButtons::setKalotriggerTestStatus(KalotriggerTestStatus status)
{
    const Resource* r = Resource::instance();
    switch (status) {
    case TriggerPassed:
        setPicture(m_triggerTile, r->buttonTestGreenTriggerImage);
        io()->sendCommand(Icc::Cmd(152, 0));
        m_trigger = true;
        m_results.setKALOtriggerStatus(true);
        break;
    case TriggerFailed:
        setPicture(m_triggerTile, r->buttonTestRedTriggerImage);
        io()->sendCommand(Icc::Cmd(152, 0));
        m_trigger = false;
        m_results.setKALOtriggerStatus(false);
        break;
    default:
        ASSERT(false);
        break;
    }
    // The trigger may be the last input still open, so completion is checked here as well; after a
    // failure the check returns at once.
    checkCompletion();
}

// Ends the run for good: no further tick can raise finished() again, and a late trigger change
// can't alter the verdict.
void FunctionTestButtons::finish()
{
    m_timer.stop();
    disconnect(io(), &IoManager::event_kaloTriggerChanged, this, &FunctionTestButtons::kaloTriggerChanged);
}

void FunctionTestButtons::updateText()
{
    m_instructionText->setText(I18nString(PATH::strings_functiontest_buttons).toQString());
    m_cancelText->setText(I18nString(PATH::strings_functiontest_cancel).toQString());
    I18nString timeoutText(PATH::strings_functiontest_timeout);
    // Shows the ticks left, not those passed: with a limit of 20 and 5 ticks counted it inserts
    // 15.
    timeoutText.arg(I18nString(QString::number(m_tickLimit - m_ticks)));
    m_timeoutText->setText(timeoutText.toQString());
}

std::list<TLT::Test> FunctionTestButtons::textLengthTests(const FunctionTestButtons& page)
{
    const int m = page.m_margin;
    // The room left for the text inside the margins. With a margin of 10, a label of 300 by 150
    // and a bottom of 5, this gives 280 by 135.
    auto box = [m](const QLabel* label, int bottom) {
        return QSize(label->width() - 2 * m, label->height() - m - bottom);
    };
    I18nString timeoutText(PATH::strings_functiontest_timeout);
    // Uses a fixed two-digit number, so the measured text doesn't depend on how far the count has
    // run.
    timeoutText.arg(I18nString(QStringLiteral("20")));
    return {
        TLT::Test(PATH::strings_functiontest_buttons, box(page.m_instructionText, m),
                  page.m_instructionText->font().pixelSize(), QStringLiteral("Function check Buttons top text"), 0),
        TLT::Test(PATH::strings_functiontest_cancel, box(page.m_cancelText, m),
                  page.m_cancelText->font().pixelSize(), QStringLiteral("Function check Buttons bottom top text"), 0),
        TLT::Test(timeoutText, box(page.m_timeoutText, 5), page.m_timeoutText->font().pixelSize(),
                  QStringLiteral("Function check Buttons bottom top text"), 0),
    };
}
