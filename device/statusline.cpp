/*
 * Paints the strip of mode button, gas type, maintenance symbol, mute state, clock and battery,
 * and keeps the state behind it. Timers and signals from the IoManager, the alarms and the
 * settings change members and mostly ask for a repaint of one rectangle; paintEvent then draws
 * from those members. The battery picture is chosen ahead of painting, whenever a battery record
 * arrives, from the charge, the alarm flags and the shared charging flag. The maintenance symbol
 * needs two timers: one decides each second whether it is due, the other makes it blink.
 */
#include "device/statusline.h"

#include <QPainter>
#include <QPaintEvent>

#include "alarms/alarm.h"
#include "basics/clock.h"
#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "operator/maintenance.h"
#include "settings/settingmanager.h"
#include "widgets/buttonwidget.h"
#include "widgets/resource.h"

bool StatusLine::chargingIndicated = false;

namespace {

// Alarm codes: 4000 + the co-processor's alarm id.
enum : uint32_t {
    BatteryDefective = 4001,
    BatteryDefectiveNoBN = 4002,
    BatteryNearEmptyNoBN = 4003,
    BatteryWeakNoBN = 4006,
};

// Mains LED green, battery LED blinking green.
bool showsCharging(const Icc::PowerLEDs& leds)
{
    return leds.mains == 2 && leds.battery == 4;
}

bool isSimulation()
{
    const IoManager* io = IoManager::instance();
    // Without an IoManager this counts as a real device, so the maintenance symbol may be painted.
    return io && io->isSimulation;
}

// The mode button's text for a value of "settings/ventilationMode".
I18nString modeText(const Setting& mode, int value)
{
    // The text's path is the common prefix for mode names plus the last part of the value's own
    // path, so a new mode needs a string under the same name.
    return I18nString(PATH::strings_vModes + mode.getValueDomain().getAttributes(value).path.name());
}

} // namespace

StatusLine::StatusLine(QWidget* parent, bool reduced_) : QWidget(parent), reduced(reduced_)
{
    Resource* r = Resource::instance();
    modus = new ButtonWidget(this, r->statusLineModusImage, r->statusLineModusImage, I18nString());
    modus->move(0, 0);

    // Each rectangle is the picture's own size moved to its place on the strip. The update() calls
    // and the exposure tests in paintEvent rely on the same rectangles.
    muteRect = r->alarmMuteImage.rect().translated(r->mutePos);
    maintenanceRect = r->maintenanceImage.rect().translated(r->maintenancePos);
    batteryRect = r->batteryFailImage.rect().translated(r->batteryPos);

    const QTime now = Clock::now().time();
    hour = now.hour();
    minute = now.minute();
    second = now.second();

    setAttribute(Qt::WA_NoSystemBackground);
    // This promises Qt that paintEvent covers the whole widget. The background picture keeps the
    // promise: it is drawn first, and the strip is resized to its size.
    setAttribute(Qt::WA_OpaquePaintEvent);

    IoManager* io = IoManager::instance();
    ASSERT(io && connect(io, &IoManager::event_powerLedsChanged, this, &StatusLine::chargingStatusChanged));

    resize(r->statusLineImage.size());

    m_clockTimer.start(1000);
    ASSERT(connect(&m_clockTimer, &QTimer::timeout, this, &StatusLine::updateTimeDisplay));
    ASSERT(connect(&m_clockTimer, &QTimer::timeout, this, &StatusLine::handleMaintenanceVisibility));
    maintenanceTimer.start(500);
    ASSERT(connect(&maintenanceTimer, &QTimer::timeout, this, &StatusLine::maintenanceTimeoutEvent));

    // Called once by hand to give the button its first text, because the signal connected next
    // reports only later changes.
    settingChanged(*global::settingManager->getSetting(PATH::settings_ventilationMode, true));
    ASSERT(connect(global::settingManager, &SettingManager::settingChanged, this, &StatusLine::settingChanged));

    ASSERT(io && connect(io, &IoManager::event_BatteryInfo, this, &StatusLine::batteryChanged));
    ASSERT(connect(modus, &ButtonWidget::userSelect, this, &StatusLine::modusSelected));

    if (io) {
        const Icc::BatteryInfo& battery = io->getBatteryInfo();
        // The battery alarm flags are still false here, so the first picture depends on the record
        // and the shared charging flag alone.
        batteryImage = battery.valid == 0 ? r->batteryFailImage : getBatImage(battery);
    }
    update(batteryRect);

    if (reduced)
        modus->hide();
}

StatusLine::~StatusLine() = default;

void StatusLine::setReduced(bool r)
{
    reduced = r;
    modus->setVisible(!reduced);
    update();
}

void StatusLine::setMuteIcon(bool yes)
{
    if (yes == muted)
        return;
    muted = yes;
    update(muteRect);
}

void StatusLine::setGasTypeVisible(bool visible)
{
    gasTypeVisible = visible;
    update();
}

const AlternateImage& StatusLine::getBatImage(const Icc::BatteryInfo& bi) const
{
    int charge = bi.rsoc;
    if (charge > 100) {
        LOG(3, "\"battery reports wrong capacity, out of range 0..100: %d, forcing value to be 0\"", charge);
        // An impossible charge shows as empty rather than full: 120 becomes 0 and so level 0.
        charge = 0;
    }
    int level;
    // The alarms can only lower the level that the charge gives. A charge of 40 is level 2, but
    // level 1 with batteryWeak and level 0 with batteryNearEmpty; a charge of 10 is level 0 in any
    // case.
    if (charge <= 16 || batteryNearEmpty)
        level = 0;
    else if (charge <= 33 || batteryWeak)
        level = 1;
    else if (charge <= 49)
        level = 2;
    else if (charge <= 66)
        level = 3;
    else if (charge <= 83)
        level = 4;
    else
        level = 5;
    const Resource* r = Resource::instance();
    return chargingIndicated ? r->batteryChargeImage[level] : r->batteryImage[level];
}

void StatusLine::batteryChanged(const Icc::BatteryInfo& bi)
{
    // An invalid record or a defect alarm outranks charge and charging state.
    if (bi.valid == 0 || batteryDefective || batteryDefectiveNoBN)
        batteryImage = Resource::instance()->batteryFailImage;
    else
        batteryImage = getBatImage(bi);
    update(batteryRect);
}

void StatusLine::alarmChanged(Alarm* alarm)
{
    if (!alarm)
        return;
    // The same slot handles raised and cleared alarms, so each flag follows isActive() and is not
    // just set. Other alarm codes leave the flags alone.
    const bool active = alarm->isActive();
    switch (alarm->getCode()) {
    case BatteryDefective:
        batteryDefective = active;
        break;
    case BatteryDefectiveNoBN:
        batteryDefectiveNoBN = active;
        break;
    case BatteryNearEmptyNoBN:
        batteryNearEmpty = active;
        break;
    case BatteryWeakNoBN:
        batteryWeak = active;
        break;
    default:
        break;
    }
}

void StatusLine::chargingStatusChanged(const Icc::VentilatorStatus& status)
{
    // Only the flag changes here; the picture with or without the charging sign is chosen when the
    // next battery record reaches batteryChanged.
    chargingIndicated = showsCharging(status.powerLeds);
}

void StatusLine::updateTimeDisplay()
{
    const QTime now = Clock::now().time();
    hour = now.hour();
    minute = now.minute();
    second = now.second();
    update(clockRect());
}

QRect StatusLine::clockRect() const
{
    return Resource::instance()->clockRect;
}

QString StatusLine::clockText() const
{
    return QString::asprintf("%02d:%02d", hour, minute);
}

void StatusLine::handleMaintenanceVisibility()
{
    // The log entry belongs to the step from invisible to visible, so this block is skipped while
    // the symbol is already shown.
    if (!maintenanceVisible) {
        if (maintenanceHidden)
            return;
        // The setting outlives this widget's own state: once cleared below, no further entry is
        // written until something sets it to nonzero again. If both services are due, only the
        // maintenance entry is written.
        Setting* logOnce = global::settingManager->getSetting(PATH::settings_logMaintenanceVisible, true);
        if (isServiceRequired() && logOnce->get() != 0) {
            IoManager* io = IoManager::instance();
            if (isMaintenanceDue()) {
                if (io)
                    io->reportStatusMessage(LogEntry_Event(LogEntry_Event::MAINTENANCE_DUE, std::string()));
            } else if (isSafetyCheckDue()) {
                if (io)
                    io->reportStatusMessage(LogEntry_Event(LogEntry_Event::SAFETY_CHECK_DUE, std::string()));
            }
            logOnce->set(0);
        }
    }
    // Evaluated on each tick, so the symbol also goes away once service is no longer required or
    // maintenanceHidden is set.
    maintenanceVisible = !maintenanceHidden && isServiceRequired();
}

void StatusLine::maintenanceTimeoutEvent()
{
    if (maintenanceHidden)
        return;
    // Each tick of 500 ms flips the phase, giving half a second on and half a second off. The
    // phase runs on even when no service is due; paintEvent tests maintenanceVisible as well.
    maintenanceBlink = !maintenanceBlink;
    update(maintenanceRect);
}

void StatusLine::settingChanged(const BasicSetting& s, int)
{
    if (s.getGid() != PATH::settings_ventilationMode)
        return;
    const Setting* mode = global::settingManager->getSetting(PATH::settings_ventilationMode, true);
    // The mode is read from the setting manager, not from the argument, which serves only to
    // filter out other settings.
    const I18nString text = modeText(*mode, mode->get());
    modus->setText(text);
    // The button shows itself for a non-empty text; the reduced form keeps it
    // hidden.
    if (reduced)
        modus->hide();
    // Mode names differ in length, so the font is fitted anew for each text, starting from the
    // normal status line size.
    modus->setFont(Resource::fittingFont(QRect(QPoint(0, 0), modus->size()),
                                         Resource::instance()->statusLineFontSize, text.toQString()));
    update();
}

void StatusLine::drawGasType(QPainter& painter) const
{
    const Resource* r = Resource::instance();
    // Value 0 selects the picture for 100 % oxygen and 1 the one for 93 %; any other value draws
    // nothing and trips the assertion.
    switch (global::settingManager->getSetting(PATH::settings_gasType, true)->get()) {
    case 0:
        painter.drawPixmap(r->gasTypePos, r->gasTypeO2_100Image.getPix());
        break;
    case 1:
        painter.drawPixmap(r->gasTypePos, r->gasTypeO2_93Image.getPix());
        break;
    default:
        ASSERT(false);
        break;
    }
}

void StatusLine::paintEvent(QPaintEvent* event)
{
    const Resource* r = Resource::instance();
    const QRect& exposed = event->rect();
    QPainter painter(this);
    painter.drawPixmap(0, 0, r->statusLineImage.getPix());

    // The picture is scaled into batteryRect, which has the size of the fail picture, so other
    // battery pictures should share that size.
    if (exposed.intersects(batteryRect) && batteryImage.hasValidPixmap())
        painter.drawPixmap(batteryRect, batteryImage.getPix());

    if (exposed.intersects(clockRect())) {
        painter.setFont(Resource::getFont(r->statusLineSmallFontSize));
        painter.setPen(r->statusLineTextColor);
        painter.drawText(clockRect(), Qt::AlignCenter, clockText());
    }

    // Only on a device; in the simulator the event-log entry is still written.
    if (exposed.intersects(maintenanceRect) && !isSimulation() && maintenanceVisible && maintenanceBlink)
        painter.drawPixmap(r->maintenancePos, r->maintenanceImage.getPix());

    if (!reduced) {
        if (exposed.intersects(muteRect))
            painter.drawPixmap(r->mutePos, (muted ? r->alarmMuteImage : r->alarmOnImage).getPix());
        if (gasTypeVisible)
            drawGasType(painter);
    }
}

std::list<TLT::Test> StatusLine::textLengthTests() const
{
    std::list<TLT::Test> tests;
    const Setting* mode = global::settingManager->getSetting(PATH::settings_ventilationMode, true);
    const QSize box = Resource::instance()->statusLineModusImage.size();
    const int startSize = Resource::instance()->statusLineFontSize;
    // Repeats the font fitting of settingChanged for each mode, so the tests must be kept in step
    // with it.
    for (const auto& value : mode->getValueDomain().getMap()) {
        const I18nString text = modeText(*mode, value.first);
        const QFont font = Resource::fittingFont(QRect(QPoint(0, 0), box), startSize, text.toQString());
        tests.emplace_back(text, box, font.pixelSize(), QStringLiteral("statusline"), 0);
    }
    return tests;
}
