/*
 * Runs the device's top-level screen flow and writes status and setting changes to the event log.
 * The constructor prepares settings, subscribes to IoManager's signals and ends in start(), which
 * shows the slide show or the ventilation screen. The menus and the update screen take over by
 * first releasing the tracked screens; if their factory returns null, start() brings ventilation
 * back. Status bits are compared with lastStatus so that newly raised ones are logged. The runtime
 * counters live in members and reach the settings through saveSettings(), while settingChanged()
 * copies outside writes back into them.
 */
#include "device/main.h"

#include "operator/modefactory.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>

#include "basics/basics.h"
#include "basics/clock.h"
#include "basics/eventtexts.h"
#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "device/slideshow.h"
#include "device/ventilationmode.h"
#include "service/commandtable.h"
#include "settings/svalue.h"
#include "widgets/efwidget.h"
#include "widgets/resource.h"

namespace {

// IoManager has to exist before a Main is built and for as long as its slots can run: apart from
// the destructor, callers here use the pointer without a null check.
IoManager* io()
{
    return IoManager::instance();
}

// The lookup goes through global::settingManager, not the member, so that pointer must be set
// before the constructor body runs. Callers dereference the result unchecked, so the path must
// name an existing setting.
Setting* setting(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

enum BitWord { DebugWord, ServiceWord, ErrorWord };

constexpr uint32_t pcDisabledHwBit = 1u << 8;

} // namespace

Main::Main(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      settingManager(true),
      serviceInterpreter(createServiceCommands()),
      keyCombinationDetector(qApp, Qt::Key_D, Qt::Key_O),
      infoOverlay(this)
{
    io()->main = this;
    if (!io()->isSimulation) {
        // In simulation the timer is not started, so the notice for unapproved versions does not
        // replace the simulation text set further down.
        ASSERT(connect(&infoOverlayTimer, &QTimer::timeout, this, &Main::setInfoOverlayText));
        infoOverlayTimer.setSingleShot(true);
        infoOverlayTimer.start(500);
    }
    EFWidget::installFilter(this);
    EFWidget::setRootWidget(this);

    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::Window, Qt::white);
    p.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    setPalette(p);

    setting(PATH::settings_vt)->registerStepFunction(&vtStepSize);
    setting(PATH::settings_patsimR)->registerStepFunction(&patsimStepSize);
    setting(PATH::settings_patsimC)->registerStepFunction(&patsimStepSize);

    Setting* powerCycles = setting(PATH::settings_powerCycles);
    // Counts this start by one step of the setting. settingChanged() is not connected yet, so the
    // count gives no log entry; a later saveSettings() takes it to the file.
    powerCycles->set(powerCycles->stepUp(powerCycles->get()));

    io()->reportStatusMessage(LogEntry_Power(LogEntry_Power::PWR_ON, io()->getVStatus().powerLeds));
    VentilationMode::applyPatientPresets(PatientPresets::ADULT, ML::IPPV);
    LOG(2, "Device ID: %x", io()->deviceId());
    io()->settingsReady();

    Resource* r = Resource::instance();
    QApplication::setFont(r->font);
    setGeometry(r->screenRect);
    show();

    ASSERT(connect(&io()->basics(), &Basics::languageChanged, this, &Main::updateAllWidgets));
    infoOverlay.raise();
    if (io()->isLiveSystem)
        infoOverlay.setText(QStringLiteral("livesystem"), r->infoOverlayColor);
    else if (io()->isSimulation && io()->isOnDeviceSimulation())
        infoOverlay.setText(QStringLiteral("Simulation Mode!"), r->infoOverlayColor);

    // Connected first, then called once by hand: a signal does not replay what came before the
    // connection, so a state already reached, such as a shutdown, would go unhandled.
    ASSERT(connect(io(), &IoManager::event_stateChanged, this, &Main::stateChanged));
    stateChanged(io()->getVStatus());
    ASSERT(connect(io(), &IoManager::newServiceData, &serviceInterpreter, &ServiceInterpreter::newServiceData));
    ASSERT(connect(io(), &IoManager::event_serviceBitsChanged, this, &Main::serviceBitsChanged));
    ASSERT(connect(io(), &IoManager::event_debugBitsChanged, this, &Main::debugBitsChanged));
    ASSERT(connect(io(), &IoManager::event_devErrBitsChanged, this, &Main::errorBitsChanged));
    debugBitsChanged(io()->getVStatus());
    serviceBitsChanged(io()->getVStatus());
    errorBitsChanged(io()->getVStatus());
    ASSERT(connect(io(), &IoManager::event_powerLedsChanged, this, &Main::powerLedsChanged));
    // Both counters must be loaded before start(), whose saveSettings() writes them back; left at
    // 0 they would erase the stored runtimes.
    blowerRuntime = setting(PATH::settings_blowerRuntime)->get();
    ASSERT(connect(io(), &IoManager::event_blowerAged, this, &Main::onBlowerAged));
    filterRuntime = setting(PATH::settings_filterRuntime)->get();
    ASSERT(connect(io(), &IoManager::event_blowerAged, this, &Main::onFilterAged));
    // Connected after the writes above, so start-up adjustments do not reach settingChanged();
    // changes made from start() onward do.
    for (const auto& entry : settingManager.getSettings())
        ASSERT(connect(entry.second, &BasicSetting::changed, this, &Main::settingChanged));

    io()->sendCommand(Icc::Cmd(102, 0));
    start();
}

Main::~Main()
{
    EFWidget::setRootWidget(nullptr);
    releaseScreens();
    // Clears the registration only while it still names this object, so a Main registered later
    // keeps its own.
    if (io() && io()->main == this)
        io()->main = nullptr;
}

void Main::releaseScreens()
{
    // Deferred: a screen may be inside its own signal (close(), a code check).
    if (ventilationMode)
        ventilationMode->deleteLater();
    // The pointer is cleared at once although the object lives until the event loop deletes it.
    // The getters and the ASSERT in start() therefore see no screen straight away, and a second
    // call finds nothing to release.
    ventilationMode = nullptr;
    if (operatingMode)
        operatingMode->deleteLater();
    operatingMode = nullptr;
    operatingModeIsService = false;
    if (updateMode)
        updateMode->deleteLater();
    updateMode = nullptr;
}

void Main::enterVMode()
{
    start();
}

void Main::start()
{
    releaseScreens();
    const QStringList args = QCoreApplication::arguments();
    Resource* r = Resource::instance();

    // The slide show takes precedence and returns early, so settingsClosed is not cleared and
    // nothing is saved on this path. It is kept in no member: its parent owns it and
    // releaseScreens() does not touch it.
    if (QFile::exists(QStringLiteral("/root/slideshow")) || args.contains(QStringLiteral("--slideshow"))) {
        auto* slideShow = new SlideShow(this);
        slideShow->setGeometry(r->screenRect);
        slideShow->setFocus(Qt::OtherFocusReason);
        slideShow->keyPressEvent(nullptr);
        slideShow->show();
        slideShow->setFocus(Qt::OtherFocusReason);
        io()->watchdog.enable();
        return;
    }

    ASSERT(ventilationMode == nullptr);
    ventilationMode = new VentilationMode(this);
    ASSERT(connect(ventilationMode, &VentilationMode::enterOMode, this, &Main::enterOMode));
    ventilationMode->showInitialView();
    // A new child widget is stacked above its older siblings, so the overlay has to be raised
    // again after each new screen or it would be covered.
    infoOverlay.raise();
    if (!io()->isSimulation)
        io()->watchdog.enable();

    if (args.contains(QStringLiteral("--sm"))
        || IoManager::checkKeyStatus(QString::fromLatin1(operatorMenuKeyPattern))
        || args.contains(QStringLiteral("--om")))
        ventilationMode->openCodeDialog();

    // Holds 0 while the device runs and 1 after a shutdown or once an update begins. Saving it
    // right away means that a sudden power loss leaves 0 in the file.
    setting(PATH::settings_settingsClosed)->set(0);
    saveSettings();
}

QWidget* Main::createOperatorMode(bool isServiceMode)
{
    QWidget* mode = newOperatorMode(this, isServiceMode);
    if (!mode)
        LOG(2, "%s not available", isServiceMode ? "service menu" : "operator menu");
    return mode;
}

void Main::enterOMode(bool isServiceMode)
{
    // The watchdog stays off for the whole service menu. Outside simulation start() enables it
    // again, both when the menu is left through enterVMode() and when no menu could be created.
    if (isServiceMode)
        io()->watchdog.disable();
    releaseScreens();
    operatingMode = createOperatorMode(isServiceMode);
    if (!operatingMode) {
        start();
        return;
    }
    operatingModeIsService = isServiceMode;
    infoOverlay.raise();
}

QWidget* Main::createUpdateMode(const I18nString& title, const QString& fwFile)
{
    QWidget* mode = newUpdateMode(this, title, fwFile);
    if (!mode)
        LOG(2, "software update not available");
    return mode;
}

void Main::fwUpdateDone()
{
    io()->saveTotalUptime();
    saveSettings();
    io()->reportStatusMessage(
        LogEntry_Power(LogEntry_Power::PWR_OFF_SW_UPDATE_MODE, io()->getVStatus().powerLeds));
}

QWidget* Main::fwUpdate(I18nString title, QString fwFile)
{
    releaseScreens();
    setting(PATH::settings_settingsClosed)->set(1);
    saveSettings();
    io()->watchdog.disable();
    updateMode = createUpdateMode(title, fwFile);
    // Without an update screen, start() undoes the preparation: it sets settingsClosed back to 0
    // and, outside simulation, enables the watchdog again.
    if (!updateMode) {
        start();
        return nullptr;
    }
    infoOverlay.raise();
    return updateMode;
}

QWidget* Main::fwUpdate(I18nString title)
{
    return fwUpdate(title, QString());
}

void Main::saveSettings() const
{
    // The counters are copied into the settings here, before the simulation check, so an on-device
    // simulation updates the settings in memory but writes no file.
    setting(PATH::settings_blowerRuntime)->set(blowerRuntime);
    setting(PATH::settings_filterRuntime)->set(filterRuntime);
    if (io()->isOnDeviceSimulation())
        return;
    if (ventilationMode)
        ventilationMode->saveLastPatient();
    CHECK_CALL(!global::settingManager->saveXML(QString(), false));
}

void Main::setInfoOverlayText()
{
    if (!io()->versions.approved)
        infoOverlay.setText(QStringLiteral("Not for patient use!"), Resource::instance()->infoOverlayColor);
    infoOverlayTimer.stop();
}

void Main::updateAllWidgets()
{
    for (QWidget* w : QApplication::allWidgets())
        w->update();
}

void Main::screenshot()
{
    io()->takeScreenShot(this);
}

void Main::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Backspace) {
        QCoreApplication::exit(0);
        return;
    }
    // Returning without ignore() leaves the event accepted, so this key goes no further; the
    // unhandled keys below are logged and passed on to the parent.
    if (e->key() == Qt::Key_P)
        return;
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* active = QApplication::activeWindow();
    LOG(3, "got unhandled keyevent '%c':", e->key());
    LOG(3, "\t -> Widget class '%s' has the focus.", focus ? focus->metaObject()->className() : "null");
    LOG(3, "\t -> Widget class '%s' is the active window.", active ? active->metaObject()->className() : "null");
    e->ignore();
}

void Main::stateChanged(Icc::VentilatorStatus v)
{
    if (v.shutdown) {
        // Has to be asked before releaseScreens(), which clears the state that isServiceMenuOpen()
        // reads.
        if (isServiceMenuOpen())
            io()->reportStatusMessage(LogEntry_Power(LogEntry_Power::PWR_OFF_SERVICE_MODE, v.powerLeds));
        // The last patient's values are taken while the ventilation screen
        // still exists; saveSettings() below no longer sees it.
        if (ventilationMode && !io()->isOnDeviceSimulation())
            ventilationMode->saveLastPatient();
        releaseScreens();
        io()->saveTotalUptime();
        setting(PATH::settings_settingsClosed)->set(1);
        saveSettings();
        if (v.devState == 4)
            io()->reportStatusMessage(LogEntry_Power(LogEntry_Power::PWR_OFF, v.powerLeds));
        else if (v.devState == 2)
            io()->reportStatusMessage(LogEntry_Power(LogEntry_Power::PWR_OFF_FAILURE, v.powerLeds));
        else
            LOG(3, "unknown devState during shutdown: %d", v.devState);
        io()->powerOff();
    }
    // Repeated statuses may arrive here with the same error. reportDeviceError() expands the
    // device-error bits on each call, but writes the error itself and emits deviceError only for a
    // code it does not hold yet.
    if (v.onState == ML::DeviceError)
        io()->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_M4_DEVICE_ERROR, std::string()));
}

void Main::logNewBits(uint32_t oldBits, uint32_t newBits, int kind)
{
    // Keeps the bits that went from 0 to 1: old 0101 and new 0111 give 0010, so only bit 1 is
    // logged, together with the whole new word. Cleared bits give no entry, but a bit that clears
    // and rises again is logged again.
    const uint32_t raised = newBits & ~oldBits;
    for (unsigned bit = 0; bit < 32; ++bit) {
        if (!(raised & (1u << bit)))
            continue;
        switch (kind) {
        case DebugWord:
            io()->reportStatusMessage(LogEntry_Debug(getDebugIdStr(bit), newBits));
            break;
        case ServiceWord:
            io()->reportStatusMessage(LogEntry_Service(getServiceIdStr(bit), newBits));
            break;
        default:
            io()->reportStatusMessage(LogEntry_Error(getDevErrIdStr(bit), newBits));
            break;
        }
    }
}

void Main::debugBitsChanged(Icc::VentilatorStatus s)
{
    logNewBits(lastStatus.debugBits, s.debugBits, DebugWord);
    lastStatus = s;
}

void Main::serviceBitsChanged(Icc::VentilatorStatus s)
{
    logNewBits(lastStatus.serviceBits, s.serviceBits, ServiceWord);
    // Tests the current word, not the raised bits, so the stored time moves forward on each call
    // while the bit is set.
    if (s.serviceBits & pcDisabledHwBit)
        setting(PATH::settings_capacitorState)->set(static_cast<int>(Clock::now().toSecsSinceEpoch()));
    lastStatus = s;
}

void Main::errorBitsChanged(Icc::VentilatorStatus s)
{
    logNewBits(lastStatus.devErrBits, s.devErrBits, ErrorWord);
    lastStatus = s;
}

void Main::powerLedsChanged(Icc::VentilatorStatus ventStatus)
{
    io()->reportStatusMessage(LogEntry_Power(LogEntry_Power::PWR_SUPPLY_CHANGED, ventStatus.powerLeds));
}

void Main::onBlowerAged()
{
    ++blowerRuntime;
}

void Main::onFilterAged()
{
    // Ages the filter faster under higher load without fractions. At 200, odd values grow by 2 and
    // even ones by 1, so 0 goes to 1, 3, 5: two a tick after the first. At 150, multiples of 3
    // grow by 1 and others by 2, so 0 goes to 1, 3, 4, 6: three in two ticks. Other loads add 1.
    const int load = setting(PATH::settings_filterLoad)->get();
    const int divisor = load == 200 ? 2 : load == 150 ? 3 : 0;
    if (divisor)
        filterRuntime += filterRuntime % divisor ? 2 : 1;
    else
        filterRuntime += 1;
}

void Main::settingChanged(const BasicSetting& s, int oldVal)
{
    const BasicsPath& gid = s.getGid();
    const int newVal = s.get();
    auto event = [](LogEntry_Event::EVENT_UID uid, const QString& extra) {
        io()->reportStatusMessage(LogEntry_Event(uid, extra.toStdString()));
    };
    auto oldNew = [&] { return QStringLiteral("old value %1 new value %2").arg(oldVal).arg(newVal); };

    if (gid == PATH::settings_daysToNextSafetyCheck || gid == PATH::settings_daysToNextMaintenance
        || gid == PATH::settings_filterServiceLifeTimeT) {
        return;
    } else if (gid == PATH::settings_serialDevice) {
        event(LogEntry_Event::DEVICE_SERIAL, oldNew());
    } else if (gid == PATH::settings_serialBlower) {
        event(LogEntry_Event::BLOWER_SERIAL, oldNew());
    } else if (gid == PATH::settings_safetyCheckEnabled) {
        event(LogEntry_Event::SAFETY_CHECK_STATE, newVal ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    } else if (gid == PATH::settings_filterLoad) {
        event(LogEntry_Event::FILTER_WEAR, QStringLiteral("filter load changed from %1% to %2%").arg(oldVal).arg(newVal));
    } else if (gid == PATH::settings_pinOpMode) {
        event(LogEntry_Event::CHANGED_OPERATOR_CODE, QString());
    } else if (gid == PATH::settings_pinFilterReset) {
        event(LogEntry_Event::FILTER_RESET_CODE, QString());
    } else if (gid == PATH::settings_blowerRuntime) {
        // Takes over a value written from elsewhere, such as a reset; otherwise the next
        // saveSettings() would overwrite it with the old count. When saveSettings() itself made
        // the change, this assigns the same number.
        blowerRuntime = newVal;
    } else if (gid == PATH::settings_filterRuntime) {
        filterRuntime = newVal;
    } else if (gid == PATH::settings_gasType) {
        // The cast is unchecked, so the gas type must be registered as a Setting. Its value domain
        // turns both numbers into the texts that are logged.
        const SValue& domain = static_cast<const Setting&>(s).getValueDomain();
        event(LogEntry_Event::GAS_TYPE, QStringLiteral("from %1 to %2")
                                            .arg(domain.getAttributes(oldVal).text.toQString(),
                                                 domain.getAttributes(newVal).text.toQString()));
    } else if (s.isSecret()) {
        // Access codes: that it changed, never the values.
        LOG(2, "setting %s changed", gid.name().c_str());
    } else {
        LOG(2, "setting %s changed: %d -> %d", gid.name().c_str(), oldVal, newVal);
    }
}
