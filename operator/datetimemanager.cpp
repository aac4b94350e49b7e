/*
 * Keeps five date and time settings and the system clock in step. A changed setting triggers
 * setNewTime(), which builds one local time from all five, sets the clock and then calls
 * readClock() to write the clock's real values back. Those writes raise change signals of their
 * own, so m_updating breaks the loop.
 */
#include "operator/datetimemanager.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "basics/clock.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "settings/settingmanager.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

int current(const BasicsPath& gid)
{
    return S(gid)->get(Setting::CURRENT, PatientPresets::NOPRESET);
}

void setCurrent(const BasicsPath& gid, int v)
{
    S(gid)->set(v, Setting::CURRENT, PatientPresets::NOPRESET);
}

} // namespace

DateTimeManager::DateTimeManager(QObject* parent) : QObject(parent)
{
    ASSERT(connect(S(PATH::settings_year), SIGNAL(changed(const BasicSetting&, int)), this, SLOT(setNewTime())));
    ASSERT(connect(S(PATH::settings_month), SIGNAL(changed(const BasicSetting&, int)), this, SLOT(setNewTime())));
    ASSERT(connect(S(PATH::settings_day), SIGNAL(changed(const BasicSetting&, int)), this, SLOT(setNewTime())));
    ASSERT(connect(S(PATH::settings_hour), SIGNAL(changed(const BasicSetting&, int)), this, SLOT(setNewTime())));
    ASSERT(connect(S(PATH::settings_minute), SIGNAL(changed(const BasicSetting&, int)), this, SLOT(setNewTime())));
}

void DateTimeManager::setNewTime()
{
    if (m_updating)
        return;
    // Seconds are set to zero, so changing any of the five settings restarts the current minute.
    const QTime time(current(PATH::settings_hour), current(PATH::settings_minute), 0, 0);
    const int year = current(PATH::settings_year);
    const int month = current(PATH::settings_month);
    const int day = current(PATH::settings_day);
    // A day beyond the month's end becomes its last day (31 April -> 30).
    QDate date;
    // Four tries are enough for days up to 31, as the shortest month has 28: 31 February in a
    // common year tries 31, 30 and 29, then takes 28.
    for (int back = 0; back < 4 && !date.isValid(); ++back)
        date = QDate(year, month, day - back);
    const QDateTime when(date, time, Qt::LocalTime);
    IoManager* io = IoManager::instance();
    if (!io || !io->setSystemTime(static_cast<time_t>(when.toTime_t())))
        LOG(3, "Unable to set time");
    // Also done after a failure, so the settings return to the clock's actual time; after success
    // they show the corrected day.
    readClock();
}

void DateTimeManager::readClock()
{
    // Read once, so all five settings come from the same moment even when a minute or day is about
    // to change.
    QDateTime now = Clock::now();
    m_updating = true;
    const Setting* year = S(PATH::settings_year);
    // A clock before the range puts each setting at its own minimum; the clock itself is left
    // alone.
    if (now.date().year() < year->getMin()) {
        for (const BasicsPath& gid : {PATH::settings_year, PATH::settings_month, PATH::settings_day,
                                      PATH::settings_hour, PATH::settings_minute})
            setCurrent(gid, S(gid)->getMin());
    } else {
        // The year setting cannot hold a later year; show the last minute it
        // can rather than fail on an out-of-range value.
        if (now.date().year() > year->getMax())
            now = QDateTime(QDate(year->getMax(), 12, 31), QTime(23, 59));
        setCurrent(PATH::settings_year, now.date().year());
        setCurrent(PATH::settings_month, now.date().month());
        setCurrent(PATH::settings_day, now.date().day());
        setCurrent(PATH::settings_hour, now.time().hour());
        setCurrent(PATH::settings_minute, now.time().minute());
    }
    // Every path must reach this line: a return before it would leave later changes by the user
    // without effect on the clock.
    m_updating = false;
}
