/*
 * Decides from the settings, the clock and the battery record whether a service is due, and
 * restarts the filter's wear count. Deadlines are settings in seconds since 1970; daysUntil()
 * turns them into days, and the maintenance and safety checks are due once that number is 0 or
 * less. Nothing is cached, so an answer can change from one call to the next. isServiceRequired()
 * joins four of the tests and leaves the filter out.
 */
#include "operator/maintenance.h"

#include <QDateTime>
#include <climits>
#include <string>

#include "basics/clock.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "settings/settingmanager.h"

namespace {

Setting* setting(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

int value(const BasicsPath& gid)
{
    Setting* s = setting(gid);
    // A missing setting reads as 0, which as a deadline means 1970 and so long overdue.
    return s ? s->get() : 0;
}

// The battery record of the input/output layer; null when no battery is
// present (or there is no layer).
const Icc::BatteryInfo* presentBattery()
{
    const IoManager* io = IoManager::instance();
    if (!io || !io->getBatteryInfo().batteryPresent)
        return nullptr;
    return &io->getBatteryInfo();
}

// Days until the deadline, with the 180 days of a suppressed maintenance.
int daysWithSuppression(const BasicsPath& deadline)
{
    int d = daysUntil(value(deadline));
    // A deadline 100 days past gives -100 + 180 = 80 and is not due; at 180 days past the sum is 0
    // and it is due again.
    if (value(PATH::settings_maintenanceSuppressed) != 0)
        d += maintenance::suppressionDays;
    return d;
}

// The fifth anniversary of the manufacture date; invalid for a bad word.
QDate batteryAgeLimit(const Icc::BatteryInfo& battery)
{
    const QDate made = maintenance::batteryManufactureDate(battery.manufactureDate);
    return made.isValid() ? made.addYears(5) : QDate();
}

} // namespace

namespace maintenance {

qint64 now()
{
    return Clock::now().toSecsSinceEpoch();
}

QDate today()
{
    return Clock::now().date();
}

int toDeadline(qint64 secondsSince1970)
{
    // Values beyond the int range stick at its ends; a plain cast could turn a far future deadline
    // into a past one.
    if (secondsSince1970 > INT_MAX)
        return INT_MAX;
    if (secondsSince1970 < INT_MIN)
        return INT_MIN;
    return int(secondsSince1970);
}

int deadlineIn(qint64 seconds)
{
    return toDeadline(now() + seconds);
}

QDate batteryManufactureDate(uint16_t word)
{
    // A word with month 0 or 13 to 15, or with day 0, gives an invalid date, which callers have to
    // test for.
    return QDate(word / 512 + 1980, (word >> 5) & 15, word & 31);
}

} // namespace maintenance

int daysUntil(int deadline)
{
    // 64 bits: a deadline near INT_MIN must not wrap into the future.
    const qint64 diff = qint64(deadline) - maintenance::now();
    // Both divisions cut toward zero and the 12 hours round to the nearest day for coming
    // deadlines: 36 hours ahead give 48 / 24 = 2, 35 give 1 and 11 give 0. For past ones, -35
    // hours still give 0 and -36 give -1.
    const qint64 hours = diff / 3600;
    const qint64 days = (hours + 12) / 24;
    return int(qBound<qint64>(INT_MIN, days, INT_MAX));
}

bool isMaintenanceDue()
{
    return daysWithSuppression(PATH::settings_maintenanceTimeT) <= 0;
}

bool isSafetyCheckDue()
{
    if (value(PATH::settings_safetyCheckEnabled) == 0)
        return false;
    return daysWithSuppression(PATH::settings_safetyCheckTimeT) <= 0;
}

bool isBatteryDue()
{
    const Icc::BatteryInfo* battery = presentBattery();
    if (!battery)
        return false;
    const QDate limit = batteryAgeLimit(*battery);
    // An unreadable date counts as due. On the fifth anniversary itself the battery is not yet
    // due, and 300 cycles still pass while 301 do not.
    return !limit.isValid() || limit < maintenance::today() || battery->cycleCount > 300;
}

bool isBatteryDueSoon()
{
    // Keeps the two answers apart: a battery that is due is never also due soon.
    if (isBatteryDue())
        return false;
    const Icc::BatteryInfo* battery = presentBattery();
    if (!battery)
        return false;
    // Not due, so the date is valid here.
    const QDate warning = batteryAgeLimit(*battery).addDays(-28);
    // True from 27 days before the age limit, or from 291 cycles on.
    return warning < maintenance::today() || battery->cycleCount > 290;
}

bool isBlowerLifeOver()
{
    // The shipped life, not the current value that the service menu edits.
    const qint64 limit = qint64(setting(PATH::settings_remainingBlowerLifeTime)->getDefault()) * 3600;
    // Reaching the limit exactly already counts as over. The limit is in 64 bits because hours
    // times 3600 can exceed an int.
    return value(PATH::settings_blowerRuntime) >= limit;
}

bool isServiceRequired()
{
    return isMaintenanceDue() || isSafetyCheckDue() || isBatteryDue() || isBlowerLifeOver();
}

void resetFilterWear(FilterResetSource source)
{
    // Both old values are read before they are overwritten below, as the event reports them.
    const int runtime = value(PATH::settings_filterRuntime);
    const int rest = daysUntil(value(PATH::settings_filterServiceLifeTimeT));
    const std::string extra =
        "Runtime was: " + std::to_string(runtime) + ", rest days were: " + std::to_string(rest);

    setting(PATH::settings_filterRuntime)->set(0);
    setting(PATH::settings_filterServiceLifeTimeT)->set(maintenance::deadlineIn(maintenance::filterLifeSeconds));

    LogEntry_Event::EVENT_UID uid;
    switch (source) {
    case ResetByOperator:
        uid = LogEntry_Event::FILTER_RESET_OPERATOR;
        break;
    case ResetInFunctionCheck:
        uid = LogEntry_Event::FILTER_RESET_FCHECK;
        break;
    // An unlisted source still gets its reset, but no event is written.
    default:
        return;
    }
    if (IoManager* io = IoManager::instance())
        io->reportStatusMessage(LogEntry_Event(uid, extra));
}
