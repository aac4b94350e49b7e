/*
 * Turns reports of a condition into an alarm that is on or off, and keeps it on for a minimum
 * time. The subclasses learn of their condition from a status word, the clock or an error signal
 * and pass it to setActive() or straight to activate(). The active flag, the single-shot timer and
 * the note that the condition has gone then decide together when deactivate() may end the alarm.
 * The checks made at construction wait for the event loop, so that the creator can connect to
 * activeStateChanged first.
 */
#include "alarms/alarm.h"

#include <ctime>

#include "basics/basics.h"
#include "basics/log.h"
#include "basics/logentries.h"
#include "device/iomanager.h"

namespace {
// Read when an alarm starts its timer, so a new value leaves timers that already run as they are.
int minimumActiveMsecs = 3000;
}

Alarm::Alarm(Alarm::Priority priority, const I18nString& text, const uint32_t& code)
    : m_displayText(text), m_code(code), m_priority(priority)
{
    // A child, so that tests can find it and end the minimum time at once.
    m_activeTimer.setParent(this);
    m_activeTimer.setSingleShot(true);
    m_activeTimer.setTimerType(Qt::PreciseTimer);
    ASSERT(connect(&m_activeTimer, &QTimer::timeout, this, &Alarm::deactivate));
    ASSERT(global::io);
    // A layer without a store (some tests) has no language to follow.
    if (global::io && global::io->hasBasics())
        ASSERT(connect(&global::io->basics(), &Basics::languageChanged, this, &Alarm::notifyChangedDisplayText));
}

Alarm::~Alarm() = default;

const I18nString& Alarm::displayText() const
{
    return m_displayText;
}

int Alarm::minimumActiveTime()
{
    return minimumActiveMsecs;
}

void Alarm::setMinimumActiveTime(int msecs)
{
    minimumActiveMsecs = msecs;
}

const char* Alarm::logName() const
{
    const auto& table = LogEntry_Alarm::getAlarmText();
    const auto it = table.find(m_code);
    return it != table.end() ? it->second.tag : "?";
}

void Alarm::activate()
{
    if (m_active)
        return;
    // Timer and flag are both set before the signal goes out. A slot that answers with
    // setActive(false) therefore finds the timer running, and the alarm stays on for its full
    // minimum time.
    m_activeTimer.start(minimumActiveMsecs);
    m_active = true;
    emit activeStateChanged(this);
    LOG(1, "activated %s", logName());
}

void Alarm::setActive(bool conditionPresent)
{
    // Kept for the timeout. With 3000 ms, a condition that goes after 500 ms is only noted here
    // and the timer ends the alarm at 3000 ms; one that goes after 5000 ms ends it below at once.
    m_conditionGone = !conditionPresent;
    if (conditionPresent)
        activate();
    else if (m_active && !m_activeTimer.isActive())
        deactivate();
}

void Alarm::deactivate()
{
    // If the condition came back while the timer ran, the timeout changes nothing and the alarm
    // lasts until the next setActive(false).
    if (!m_active || m_activeTimer.isActive() || !m_conditionGone)
        return;
    m_active = false;
    emit activeStateChanged(this);
    LOG(1, "deactivated %s", logName());
}

void Alarm::notifyChangedDisplayText()
{
    emit displayTextChanged(displayText());
}

// Id 3 gives code 4003 and mask 8. Shifting a 32-bit value by 32 or more is undefined, so such an
// id gets mask 0 and no status word can raise the alarm.
AlarmM4::AlarmM4(ML::AlarmId id, Alarm::Priority priority, const BasicsPath& textKey)
    : Alarm(priority, I18nString(textKey), 4000 + uint32_t(id)), m_mask(id < 32 ? 1u << id : 0u)
{
    ASSERT(IoManager::instance() &&
           connect(IoManager::instance(), &IoManager::event_alarmsChanged, this, &AlarmM4::alarmsChanged));
    QTimer::singleShot(0, this, &AlarmM4::initialCheck);
}

void AlarmM4::alarmsChanged(const Icc::VentilatorStatus& status)
{
    setActive((status.alarms & m_mask) != 0);
}

void AlarmM4::initialCheck()
{
    if (IoManager* io = IoManager::instance())
        alarmsChanged(io->getVStatus());
}

AlarmM4Battery::AlarmM4Battery(ML::AlarmId id, Alarm::Priority priority, const BasicsPath& textKey)
    : AlarmM4(id, priority, textKey)
{
}

void AlarmM4Battery::activate()
{
    const IoManager* io = IoManager::instance();
    const unsigned soc = io ? io->getBatteryInfo().rsoc : 0u;
    // Set before the base class emits activeStateChanged, so slots already read the new charge. It
    // also changes when the alarm is active and the base class returns early.
    m_extraText = QStringLiteral(" (battery SOC = %1%)").arg(soc);
    Alarm::activate();
}

AlarmA5::AlarmA5(Alarm::Priority priority, const BasicsPath& textKey, const uint32_t& code)
    : Alarm(priority, I18nString(textKey), code)
{
}

const std::map<uint32_t, const char*>& AlarmA5::texts()
{
    static const std::map<uint32_t, const char*> map = {
        {4500, "RTC clock not set"},
        {4501, "Device Error (yellow screen)"},
    };
    return map;
}

AlarmRTC::AlarmRTC(Alarm::Priority priority, const BasicsPath& textKey) : AlarmA5(priority, textKey, 4500)
{
    QTimer::singleShot(0, this, &AlarmRTC::check);
    ASSERT(IoManager::instance() &&
           connect(IoManager::instance(), &IoManager::timeChanged, this, &AlarmRTC::check));
}

void AlarmRTC::check()
{
    const IoManager* io = IoManager::instance();
    struct tm now = {};
    if (!io || !io->currentTime(now)) {
        setActive(true);
        return;
    }
    // tm_year counts from 1900: a year before 2017 means the clock was never set.
    setActive(now.tm_year <= 116);
}

AlarmDeviceError::AlarmDeviceError(Alarm::Priority priority, const BasicsPath& textKey)
    : AlarmA5(priority, textKey, 4501)
{
    IoManager* io = IoManager::instance();
    // Bypasses setActive(), so m_conditionGone stays false and the timeout cannot end this alarm.
    ASSERT(io && connect(io, &IoManager::deviceError, this, &Alarm::activate));
    // An error from before this object existed sends no further signal for it, hence the query.
    if (io && io->isDeviceError())
        QTimer::singleShot(0, this, &Alarm::activate);
}
