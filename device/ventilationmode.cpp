/*
 * Controls which screen is shown: start view, function test, ventilation view, code dialog or the
 * yellow device error screen. Signals of the current view lead to the next one, and each switch
 * first removes the old view and clears its pointer, because the null tests on these pointers tell
 * the other methods what is open. The error screen has no widget of its own: paintEvent draws it
 * whenever the IoManager holds a device error. The class also wires alarms to the notifier bar and
 * status line, supervises the co-processor's on-state during ventilation, and turns key presses
 * into muting and code entry.
 */
#include "device/ventilationmode.h"

#include "functiontest/functiontestfactory.h"

#include <QKeyEvent>
#include <QPainter>

#include "basics/basics.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "screens/mainview.h"
#include "screens/startview.h"
#include "settings/settingmanager.h"
#include "widgets/efwidget.h"
#include "widgets/numbereditor.h"
#include "widgets/resource.h"
#include "widgets/zoomwidget.h"

namespace {

IoManager* io()
{
    // The callers use the result without a null test, so the IoManager must exist before a
    // VentilationMode is constructed and as long as it is in use.
    return IoManager::instance();
}

Setting* setting(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

bool triggerConnected(int state)
{
    // State 3 is a connected trigger that is pressed, state 2 one that is not; see
    // logKaloTriggerChanged.
    return state == 2 || state == 3;
}

const BasicsPath& masterCodePath()
{
    // Built on the first call, not at program start, so it does not depend on the initialization
    // order of other static objects.
    static const BasicsPath path("settings/opModeMasterCode");
    return path;
}

// Shared by errorNumbers and textLengthTests, so that the tested text is as long as the longest
// list shown.
constexpr int maxErrorNumbers = 6;
constexpr int longMutePressMs = 1000;

} // namespace

VentilationMode::VentilationMode(QWidget* parent)
    : QWidget(parent),
      statusLine(this, false),
      m_alarmNotifier(this),
      messageLabel(this),
      instructionsIcon(this),
      serviceIcon(this),
      errorNumbersLabel(this),
      enterCodeTimer(this)
{
    // A held key D starts this timer and its release stops it, so the code dialog opens only after
    // the full delay.
    enterCodeTimer.setSingleShot(true);
    ASSERT(connect(&enterCodeTimer, &QTimer::timeout, this, &VentilationMode::openCodeDialog));

    io()->sendCommand(Icc::Cmd(106, io()->isSimulation ? ML::SimStandby : ML::Standby));

    Resource* r = Resource::instance();
    setGeometry(r->screenRect);
    m_alarmNotifier.move(0, statusLine.y() + statusLine.height());

    ASSERT(connect(io(), &IoManager::deviceError, this, &VentilationMode::enterDeviceError));
    ASSERT(connect(io(), &IoManager::event_devErrBitsChanged, this, [this] { update(); }));
    ASSERT(connect(&m_alarmNotifier, &AlarmNotifier::muteStateChanged, &m_alarmManager,
                   &AlarmManager::setMuteState));
    ASSERT(connect(&m_alarmNotifier, &AlarmNotifier::muteStateChanged, &statusLine, &StatusLine::setMuteIcon));
    ASSERT(connect(&m_alarmManager, &AlarmManager::activeAlarmChanged, &m_alarmNotifier,
                   &AlarmNotifier::alarmChanged));
    ASSERT(connect(&m_alarmManager, &AlarmManager::alarmChanged, &statusLine, &StatusLine::alarmChanged));
    ASSERT(connect(io(), &IoManager::event_kaloTriggerChanged, this, &VentilationMode::logKaloTriggerChanged));
    ASSERT(connect(setting(PATH::settings_ventilationMode), &BasicSetting::changed, this,
                   &VentilationMode::logVModeChange));

    // The signal connected above reports later changes; an alarm that is already active has to be
    // handed over here.
    m_alarmNotifier.alarmChanged(m_alarmManager.activeAlarm());
    show();

    // A QRect made from two points includes both corners, so the label is 480 wide and 146 - 66 +
    // 1 = 81 rows high. The margins of 6 and 3 leave exactly 72 rows.
    messageLabel.setGeometry(QRect(QPoint(0, 66), QPoint(479, 271 - 125)));
    messageLabel.setFont(Resource::getFont(20));
    messageLabel.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Three lines of 24 px need 72 of the label's 81 rows: a 15 px margin
    // all round would cut the third line off.
    messageLabel.setContentsMargins(15, 6, 15, 3);
    messageLabel.setWordWrap(true);

    const QPixmap& instructions = r->gaIconYellowScreenImage.getPix();
    instructionsIcon.setPixmap(instructions);
    instructionsIcon.move(15, messageLabel.geometry().bottom() + 1);
    instructionsIcon.resize(instructions.size());
    instructionsIcon.hide();

    const QPixmap& service = r->serviceIconYellowScreenImage.getPix();
    serviceIcon.setPixmap(service);
    serviceIcon.move(instructionsIcon.x() + instructionsIcon.width() + 15, instructionsIcon.y());
    serviceIcon.resize(service.size());

    errorNumbersLabel.setGeometry(QRect(QPoint(0, 271 - 59), QPoint(479, 271)));
    errorNumbersLabel.setFont(messageLabel.font());
    // Six codes do not fit one line beside every language's words: the line
    // wraps, inside the message's side margins, and the label's 60 rows hold
    // two lines with a few to spare at the bottom.
    const int side = 15;
    // Of the 60 rows, 54 remain above this margin; two lines of 24 px take 48 of them.
    const int bottom = 6;
    errorNumbersLabel.setMargin(0);
    errorNumbersLabel.setContentsMargins(side, 0, side, bottom);
    errorNumbersLabel.setWordWrap(true);
    errorNumbersLabel.setAlignment(Qt::AlignLeft | Qt::AlignBottom);

    // showMainView starts this timer, so the on-state is first checked some time after the
    // ventilation view opens and not at once.
    onStateCheckTimer.setSingleShot(true);
    ASSERT(connect(&onStateCheckTimer, &QTimer::timeout, this, &VentilationMode::startOnStateSupervision));
}

VentilationMode::~VentilationMode()
{
    removeViews();
    onStateCheckTimer.stop();
}

void VentilationMode::removeViews()
{
    // Deleting null does nothing, so this works whatever view is open. The pointers are cleared
    // because keyPressEvent, enterDeviceError and the assertion in showStartView test them.
    delete mainView;
    mainView = nullptr;
    deleteStartView();
    // Both may be inside their own signal right now.
    if (functionTestView) {
        functionTestView->hide();
        functionTestView->deleteLater();
    }
    functionTestView = nullptr;
    if (codeDialog) {
        codeDialog->hide();
        codeDialog->deleteLater();
    }
    codeDialog = nullptr;
}

void VentilationMode::deleteStartView()
{
    // The start view asks for the next screen from inside its own signals.
    if (startView) {
        startView->hide();
        // deleteLater keeps the object alive until control is back in the event loop, so the
        // signal being emitted can finish; hide() takes it off the screen at once.
        startView->deleteLater();
    }
    startView = nullptr;
}

void VentilationMode::showInitialView()
{
    // The pointer is null without an error. An error reported before the signal was connected
    // would go unseen without this test.
    if (io()->isDeviceError())
        enterDeviceError(*io()->isDeviceError());
    else
        showStartView();
}

void VentilationMode::showStartView()
{
    if (io()->isDeviceError()) {
        // With a device error there is no start view, and the yellow screen stays. This widget
        // takes the focus itself so that key D can still open the code dialog.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // The pointer would be overwritten below, so callers must have removed an earlier start view.
    ASSERT(startView == 0);
    startView = new StartView(this);
    startView->showStartMenu();
    ASSERT(connect(startView, &StartView::showFunctionTest, this, &VentilationMode::showFunctionTest));
    ASSERT(connect(startView, &StartView::showMainView, this, &VentilationMode::showMainView));

    statusLine.maintenanceHidden = false;
    statusLine.gasTypeVisible = true;
    statusLine.update();

    io()->reportStatusMessage(LogEntry_State(LogEntry_State::STATE_START_SCREEN, 0));
}

void VentilationMode::reopenStartView()
{
    // Has to come first, since showStartView expects no start view to exist. The steps after it
    // undo what the function test changed, its title in the notifier bar and the reduced status
    // line, and end a mute that is still on.
    removeViews();
    m_alarmNotifier.setText(I18nString());
    m_alarmNotifier.alarmChanged(m_alarmManager.activeAlarm());
    if (m_alarmNotifier.isMuted())
        m_alarmNotifier.toggleMute();
    statusLine.setReduced(false);
    showStartView();
}

void VentilationMode::showMainView()
{
    deleteStartView();
    mainView = new MainView(this);
    const QRect bar = m_alarmNotifier.geometry();
    mainView->setGeometry(QRect(QPoint(0, bar.bottom() + 1), QPoint(x() + width(), y() + height())));
    mainView->show();
    mainView->setFocus(Qt::OtherFocusReason);

    statusLine.maintenanceHidden = true;
    statusLine.update();

    // Each opening of the view restarts the delay before the on-state is checked.
    onStateCheckTimer.start(onStateCheckDelay);
    io()->reportStatusMessage(
        LogEntry_State(LogEntry_State::STATE_VENTILATION, setting(PATH::settings_ventilationMode)->get()));
}

QWidget* VentilationMode::createFunctionTest()
{
    return newFunctionTest(this);
}

void VentilationMode::showFunctionTest()
{
    // This runs inside a signal of the start view, which is why the view is only hidden and
    // scheduled for deletion.
    deleteStartView();
    m_alarmNotifier.setText(I18nString(PATH::strings_functiontest_title));
    statusLine.setReduced(true);
    functionTestView = createFunctionTest();
    // The title and the reduced status line are already set at this point; reopenStartView puts
    // both back.
    if (!functionTestView) {
        LOG(2, "function test not available");
        reopenStartView();
    }
}

void VentilationMode::enterDeviceError(const LogEntry_Error&)
{
    // An open main view is the sign that patient settings are in use, so they must be stored
    // before removeViews clears the pointer.
    if (mainView)
        storeLastPatient();
    removeViews();
    io()->sendCommand(Icc::Cmd(106, ML::DeviceError));
    // The view that had the focus is gone, and without the focus key D would not reach this
    // widget. The repaint then draws the yellow screen from the error held by the IoManager, not
    // from the argument.
    setFocus(Qt::OtherFocusReason);
    update();
}

void VentilationMode::startOnStateSupervision()
{
    // Ventilation can be entered more than once, and a second connect would make the slot run
    // twice for each event.
    if (!onStateSupervised) {
        ASSERT(connect(io(), &IoManager::event_stateChanged, this, &VentilationMode::checkVentilationOnState));
        onStateSupervised = true;
    }
    // The signal tells only of later changes, so the present state is checked directly.
    checkVentilationOnState(io()->getVStatus());
}

void VentilationMode::checkVentilationOnState(const Icc::VentilatorStatus& status)
{
    // The switch-off record carries no on-state; the device is going off,
    // not failing.
    if (status.shutdown)
        return;
    // DeviceError passes because enterDeviceError commands that state itself; treating it as wrong
    // would report a further error on top of the first.
    switch (status.onState) {
    case ML::Ventilation:
    case ML::DeviceError:
    case ML::SimVentilation:
        return;
    default:
        break;
    }
    const std::string extra = QStringLiteral("on state was %1").arg(status.onState).toStdString();
    io()->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WRONG_ONSTATE, extra));
}

void VentilationMode::openCodeDialog()
{
    // The dialog takes the place of the start view. verifyCode brings the start view back after a
    // cancelled or wrong entry.
    deleteStartView();
    if (codeDialog) {
        codeDialog->hide();
        codeDialog->deleteLater();
    }
    codeDialog = new NumberEditor(this, 4, alphanumericCharacterSet, NumberEditor::Styles());
    codeDialog->setFont(Resource::getFont(16));
    codeDialog->title = I18nString(PATH::strings_accessCode_verify);
    codeDialog->move(0, 68);
    ASSERT(connect(codeDialog, &NumberEditor::closed, this, &VentilationMode::verifyCode));
    codeDialog->open();
}

// Returns the master code in the number form of the editor, or -1 when there is none that can be
// used. Upper case is folded, so AB12 and ab12 give the same number.
int VentilationMode::masterCodeValue()
{
    if (!global::io || !global::io->hasBasics())
        return -1;
    const QString code =
        global::io->basics().getTagAttribute(masterCodePath(), QStringLiteral("val")).value.toQString();
    // Anything but four letters or digits matches no entry.
    if (code.size() != 4)
        return -1;
    // isLetterOrNumber also accepts letters beyond ASCII, such as an umlaut, so the limit of 127
    // is needed too.
    for (const QChar c : code)
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            return -1;
    return NumberEditor::toNumber(code.toLower());
}

void VentilationMode::verifyCode(bool successful)
{
    if (!codeDialog)
        return;
    const int entered = codeDialog->getValue();
    if (!successful) {
        reopenStartView();
        return;
    }
    // The setting is a plain number, while the editor reads four characters. A value of 42 becomes
    // "0042" and is then converted the same way as an entry, so leading zeros have to be typed.
    const QString opCode = QStringLiteral("%1").arg(setting(PATH::settings_pinOpMode)->get(), 4, 10, QLatin1Char('0'));
    const int op = NumberEditor::toNumber(opCode);
    const int master = masterCodeValue();
    // The test for master >= 0 keeps the -1 of a missing code out of the comparison. This branch
    // comes before the service PIN, so an entry that matches both opens the operator mode with
    // false.
    if (entered == op || (master >= 0 && entered == master)) {
        if (master >= 0 && entered == master)
            io()->reportStatusMessage(LogEntry_Event(LogEntry_Event::OMODE_MASTERCODE, std::string()));
        emit enterOMode(false);
    } else if (entered == setting(PATH::settings_pinSMode)->get()) {
        emit enterOMode(true);
    } else {
        reopenStartView();
    }
}

void VentilationMode::logKaloTriggerChanged(const Icc::VentilatorStatus& status)
{
    // The old state comes from the IoManager's stored record, so the signal has to be emitted
    // before the new record replaces it; otherwise both states are equal and nothing is logged.
    const int oldState = io()->getVStatus().triggerState;
    const int newState = status.triggerState;
    const char* what = nullptr;
    // Plugging in or out outranks the button: 2 to 3 is "pressed" and 3 to 2 "released", but 0 to
    // 3 is only "connected". A change between two unconnected states, such as 0 to 1, logs
    // nothing.
    if (triggerConnected(oldState) == triggerConnected(newState)) {
        if ((oldState == 3) != (newState == 3))
            what = newState == 3 ? "pressed" : "released";
    } else {
        what = triggerConnected(newState) ? "connected" : "disconnected";
    }
    if (what)
        io()->reportStatusMessage(LogEntry_Event(LogEntry_Event::KALOTRIGGER, what));
}

void VentilationMode::logVModeChange(const BasicSetting& s, int)
{
    io()->reportStatusMessage(LogEntry_State(LogEntry_State::STATE_VENTILATION, s.get()));
}

void VentilationMode::saveLastPatient()
{
    // Without the main view nothing is stored, so leaving from the start view keeps the previous
    // patient's values.
    if (mainView)
        storeLastPatient();
}

void VentilationMode::storeLastPatient()
{
    SettingManager* manager = global::settingManager;
    // Read once before the loop, so that all values are stored under the same ventilation mode.
    const auto mode = static_cast<ML::VentMode>(setting(PATH::settings_ventilationMode)->get());
    for (const auto& entry : manager->getSettings())
        entry.second->updateLastPatient(mode, false, Setting::CURRENT);
    // The loop has already passed these two settings with false; they go through again with true,
    // so the calls must stay after the loop.
    setting(PATH::settings_ventilationMode)->updateLastPatient(mode, true, Setting::CURRENT);
    setting(PATH::settings_patientType)->updateLastPatient(mode, true, Setting::CURRENT);
}

void VentilationMode::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_O) {
        // Pressing only notes the time. The release decides whether the press was short enough to
        // toggle the mute.
        mutePressTime = static_cast<qint64>(io()->uptimeMsecs());
        event->accept();
        return;
    }
    if (key == Qt::Key_Backspace) {
        if (codeDialog) {
            // Replaces the open dialog by an empty one. On the way the start view is rebuilt and
            // removed again, which also resets the notifier bar and the status line.
            reopenStartView();
            openCodeDialog();
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    if (key == Qt::Key_D) {
        bool consumed = false;
        // The code dialog can be reached from the start view, unless it shows its patient
        // configuration, and from the error screen. This test comes before the dialog is finished
        // below, so a start view brought back by closing it cannot start the timer in the same
        // press.
        if ((startView && !startView->getPatientConfig()) || io()->isDeviceError()) {
            enterCodeTimer.start(io()->isSimulation ? 1 : 1000);
            consumed = true;
        }
        if (codeDialog) {
            codeDialog->finish(false);
            consumed = true;
        }
        if (consumed)
            event->accept();
        else
            event->ignore();
        return;
    }
    event->ignore();
}

void VentilationMode::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_D) {
        enterCodeTimer.stop();
    } else if (event->key() == Qt::Key_O && mutePressTime >= 0) {
        // Measured with the uptime, so setting the clock during a press does not matter. 400 ms
        // toggles the mute, 1000 ms or more does not; a negative mutePressTime means that no press
        // was seen.
        const qint64 held = static_cast<qint64>(io()->uptimeMsecs()) - mutePressTime;
        if (held < longMutePressMs) {
            EFWidget::getZoom()->hide();
            m_alarmNotifier.toggleMute();
        }
    }
    event->accept();
}

QStringList VentilationMode::errorNumbers(const std::list<int>& codes, uint32_t devErrBits)
{
    QStringList numbers;
    // The codes of the error come first and the device error bits fill what is left of the six
    // places, lowest bit first. Codes 5 and 7 with bits 0x5 give 5, 7, 2000 and 2002.
    for (int code : codes) {
        if (numbers.size() >= maxErrorNumbers)
            break;
        numbers << QString::number(code);
    }
    for (unsigned bit = 0; bit < 32 && numbers.size() < maxErrorNumbers; ++bit)
        if (devErrBits & (1u << bit))
            numbers << QString::number(2000 + bit);
    return numbers;
}

void VentilationMode::paintEvent(QPaintEvent* event)
{
    // Visibility changes only on a change: toggling a child from inside the
    // paint handler would schedule the next paint.
    QPainter painter(this);
    const LogEntry_Error* error = io()->isDeviceError();
    if (!error) {
        if (instructionsIcon.isVisible())
            instructionsIcon.hide();
        painter.fillRect(event->rect(), Resource::instance()->backgroundColor);
        return;
    }
    // Collected anew at each paint; the constructor connects event_devErrBitsChanged to update(),
    // so bits that arrive later join the list.
    const QStringList numbers = errorNumbers(error->codes, io()->getVStatus().devErrBits);
    messageLabel.setText(I18nString(PATH::strings_device_error_message).toQString());
    I18nString numbersText(PATH::strings_device_error_error_codes_text);
    numbersText.arg(I18nString(numbers.join(QStringLiteral(", "))));
    errorNumbersLabel.setText(numbersText.toQString());
    painter.fillRect(event->rect(), Qt::yellow);
    if (!instructionsIcon.isVisible())
        instructionsIcon.show();
}

std::list<TLT::Test> VentilationMode::textLengthTests() const
{
    QStringList nines;
    // Six codes of four digits stand for the longest list that errorNumbers can give with codes of
    // that length.
    for (int i = 0; i < maxErrorNumbers; ++i)
        nines << QStringLiteral("9999");
    I18nString numbersText(PATH::strings_device_error_error_codes_text);
    numbersText.arg(I18nString(nines.join(QStringLiteral(", "))));
    // A label draws its text inside its contents margins and its margin,
    // wrapped when it wraps.
    auto textBox = [](const QLabel& label) {
        // Taken from the live labels, so a change of their geometry reaches the tests by itself.
        // The message label gives 480 - 30 = 450 by 72, the error numbers label 450 by 54.
        const int m = label.margin();
        return label.contentsRect().adjusted(m, m, -m, -m).size();
    };
    auto flags = [](const QLabel& label) {
        return int(label.alignment()) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0);
    };
    return {
        TLT::Test(PATH::strings_device_error_message, textBox(messageLabel), messageLabel.font().pixelSize(),
                  QStringLiteral("Device error (yellow screen) user instruction"), flags(messageLabel)),
        TLT::Test(numbersText, textBox(errorNumbersLabel), errorNumbersLabel.font().pixelSize(),
                  QStringLiteral("Device error (yellow screen) error numbers text"), flags(errorNumbersLabel)),
    };
}
