// Maintenance, safety-check, battery and blower rules and the filter reset,
// against a fixed clock.

#include <QtTest>
#include <climits>
#include <memory>

#include "basics/paths.h"
#include "operator/maintenance.h"
#include "settings/settingmanager.h"
#include "fakeclock.h"
#include "recordingiomanager.h"

namespace {

// Looks the setting up through global::settingManager on every call instead of caching it, because
// init() builds a new SettingManager for each test.
Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

// SBS 1.1 date word.
uint16_t dateWord(int year, int month, int day)
{
    // Packs the day into bits 0 to 4, the month into bits 5 to 8 and the years since 1980 above
    // them: 2017-01-01 gives 37 << 9 | 1 << 5 | 1 = 0x4A21. Nothing is validated, so month 13 or
    // 30 February still fit their fields, and the battery rows use that to build impossible dates.
    return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}

} // namespace

// Each test sets deadlines, runtimes or a battery record relative to the fake clock and then calls
// the free rule functions. Several rules feed isServiceRequired(), so a test that checks one of
// them first moves the others out of the way.
class TestMaintenance : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row too, so no setting, log entry or battery record carries over from
    // one row to the next.
    void init()
    {
        clock = std::make_unique<FakeClock>(QDateTime(QDate(2021, 6, 15), QTime(12, 0)));
        io = std::make_unique<RecordingIoManager>();
        io->echo = false;
        manager = std::make_unique<SettingManager>(false);
    }
    // Releases in the reverse order of init(), so the manager is gone before the io object and the
    // clock.
    void cleanup()
    {
        manager.reset();
        io.reset();
        clock.reset();
    }

    // The expected values follow (offset + 12 h) / 24 h, truncated towards zero. Day 0 is
    // therefore wider than the others: it runs from -129599 s to 43199 s, while day 1 covers 43200
    // s to 129599 s.
    void daysUntil_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("days");
        QTest::newRow("now") << qint64(0) << 0;
        QTest::newRow("12 h ahead") << qint64(43200) << 1;
        QTest::newRow("1 s less than 12 h") << qint64(43199) << 0;
        // 129599 s is the last second of day 1: 129599 + 43200 = 172799, one short of two full
        // days.
        QTest::newRow("36 h ahead") << qint64(129599) << 1;
        QTest::newRow("36 h ahead exactly") << qint64(129600) << 2;
        QTest::newRow("10 days") << qint64(10 * 86400) << 10;
        QTest::newRow("1 s less than 36 h past") << qint64(-129599) << 0;
        QTest::newRow("36 h past") << qint64(-129600) << -1;
        // -15595200 + 43200 = -15552000 s, exactly -180 days. The suppressed rows of
        // deadlines_data() turn on this same second.
        QTest::newRow("180 days 12 h past") << qint64(-15595200) << -180;
    }
    void daysUntil()
    {
        QFETCH(qint64, offset);
        QFETCH(int, days);
        // The leading :: is needed, because the test slot of the same name hides the free function
        // inside the class. Deadlines are 32-bit seconds, hence the cast to int.
        QCOMPARE(::daysUntil(int(clock->secondsSince1970() + offset)), days);
    }

    // The lowest deadline lies far in the past; it must not wrap into the
    // future.
    void daysUntilExtremes()
    {
        // From June 2021 the distance to INT_MIN is about -3.77 billion seconds, more than 32 bits
        // can hold, so the subtraction has to be done in a wider type. The result is near -43650
        // days.
        QVERIFY(::daysUntil(INT_MIN) < -20000);
        QVERIFY(::daysUntil(0) < -18000);
        QVERIFY(::daysUntil(INT_MAX) > 6000);
    }

    // Both rules share the same limits. Unsuppressed, a deadline is due once daysUntil() has
    // dropped to 0, so from 43199 s ahead. Suppressed, it is due at -180: -15595199 s still gives
    // -179 and is not due, one second more is.
    void deadlines_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("suppressed");
        QTest::addColumn<bool>("due");
        for (const QByteArray& rule : {QByteArray("maintenance"), QByteArray("safety check")}) {
            QTest::newRow(rule + ": 12 h ahead") << rule << qint64(43200) << 0 << false;
            QTest::newRow(rule + ": 1 s less than 12 h ahead") << rule << qint64(43199) << 0 << true;
            QTest::newRow(rule + ": past") << rule << qint64(-86400) << 0 << true;
            QTest::newRow(rule + ": suppressed, 1 s short of 180 days 12 h past")
                << rule << qint64(-15595199) << 1 << false;
            QTest::newRow(rule + ": suppressed, 180 days 12 h past") << rule << qint64(-15595200) << 1 << true;
            QTest::newRow(rule + ": suppressed, ahead") << rule << qint64(86400) << 1 << false;
        }
    }
    void deadlines()
    {
        QFETCH(QByteArray, rule);
        QFETCH(qint64, offset);
        QFETCH(int, suppressed);
        QFETCH(bool, due);
        // One body serves both rules; the flag decides which deadline receives the row's offset
        // and which function is expected to answer `due`.
        const bool maintenance = rule == "maintenance";
        // The other deadline well ahead, so only one rule is at stake.
        S(PATH::settings_maintenanceTimeT)->set(int(clock->secondsSince1970() + (maintenance ? offset : 1000 * 86400)));
        S(PATH::settings_safetyCheckTimeT)->set(int(clock->secondsSince1970() + (maintenance ? 1000 * 86400 : offset)));
        S(PATH::settings_maintenanceSuppressed)->set(suppressed);
        QCOMPARE(maintenance ? isMaintenanceDue() : isSafetyCheckDue(), due);
        // The rule with the distant deadline must stay quiet, which shows that the two deadlines
        // are not mixed up.
        QCOMPARE(maintenance ? isSafetyCheckDue() : isMaintenanceDue(), false);
        QCOMPARE(isServiceRequired(), due);
    }

    // No setting is touched and no battery record is given, so this pins what the defaults alone
    // lead to: both deadlines count as passed, while battery and blower raise nothing.
    void defaultsMakeServiceRequired()
    {
        QVERIFY(isMaintenanceDue());
        QVERIFY(isSafetyCheckDue());
        QVERIFY(isServiceRequired());
        QVERIFY(!isBatteryDue());
        QVERIFY(!isBlowerLifeOver());
    }

    // The switch takes precedence over the deadline. The three values tried lie at least a day in
    // the past and would count as due with the check enabled.
    void safetyCheckDisabledIsNeverDue()
    {
        S(PATH::settings_safetyCheckEnabled)->set(0);
        for (int deadline : {0, INT_MIN, int(clock->secondsSince1970() - 86400)}) {
            S(PATH::settings_safetyCheckTimeT)->set(deadline);
            QVERIFY(!isSafetyCheckDue());
        }
    }

    // A battery is due after its fifth anniversary or above 300 cycles. "Soon" starts 27 days
    // before the anniversary or at 291 cycles and ends when the battery becomes due, so no row has
    // both flags set.
    void battery_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("due");
        QTest::addColumn<bool>("soon");
        const int y2017 = 0x4A21; // 2017-01-01
        QTest::newRow("2017: 2021-12-04") << true << y2017 << 10 << QDate(2021, 12, 4) << false << false;
        QTest::newRow("2017: 2021-12-05") << true << y2017 << 10 << QDate(2021, 12, 5) << false << true;
        QTest::newRow("2017: anniversary") << true << y2017 << 10 << QDate(2022, 1, 1) << false << true;
        QTest::newRow("2017: day after") << true << y2017 << 10 << QDate(2022, 1, 2) << true << false;
        QTest::newRow("290 cycles") << true << y2017 << 290 << QDate(2018, 1, 1) << false << false;
        QTest::newRow("291 cycles") << true << y2017 << 291 << QDate(2018, 1, 1) << false << true;
        QTest::newRow("300 cycles") << true << y2017 << 300 << QDate(2018, 1, 1) << false << true;
        QTest::newRow("301 cycles") << true << y2017 << 301 << QDate(2018, 1, 1) << true << false;
        // 0x505D is 2020-02-29. 2025 has no such day, so the fifth anniversary falls on 28
        // February: still "soon" on that day, due on 1 March.
        QTest::newRow("leap day: 2025-02-28") << true << 0x505D << 10 << QDate(2025, 2, 28) << false << true;
        QTest::newRow("leap day: 2025-03-01") << true << 0x505D << 10 << QDate(2025, 3, 1) << true << false;
        // A word that gives no valid date makes a present battery due, whatever its cycle count.
        // Month 0, month 13 and 30 February take the same path.
        QTest::newRow("word 0") << true << 0 << 10 << QDate(2018, 1, 1) << true << false;
        QTest::newRow("month 13") << true << int(dateWord(2017, 13, 1)) << 10 << QDate(2018, 1, 1) << true << false;
        QTest::newRow("30 February") << true << int(dateWord(2017, 2, 30)) << 10 << QDate(2018, 1, 1) << true << false;
        // Without a battery neither flag is raised, even with 400 cycles or a date long past.
        QTest::newRow("absent, word 0") << false << 0 << 400 << QDate(2030, 1, 1) << false << false;
        QTest::newRow("absent, old") << false << y2017 << 10 << QDate(2030, 1, 1) << false << false;
    }
    void battery()
    {
        QFETCH(bool, present);
        QFETCH(int, word);
        QFETCH(int, cycles);
        QFETCH(QDate, today);
        QFETCH(bool, due);
        QFETCH(bool, soon);
        // Late in the evening: the rule counts in dates, not in hours.
        clock->set(QDateTime(today, QTime(23, 59, 59)));
        Icc::BatteryInfo b;
        b.batteryPresent = present ? 1 : 0;
        b.manufactureDate = uint16_t(word);
        b.cycleCount = uint16_t(cycles);
        io->setBatteryInfo(b);
        QCOMPARE(isBatteryDue(), due);
        QCOMPARE(isBatteryDueSoon(), soon);
    }

    // Both deadlines are moved 100 days ahead, since their defaults would already require service
    // and hide the effect of the battery.
    void batteryMakesServiceRequired()
    {
        S(PATH::settings_maintenanceTimeT)->set(int(clock->secondsSince1970() + 86400 * 100));
        S(PATH::settings_safetyCheckTimeT)->set(int(clock->secondsSince1970() + 86400 * 100));
        Icc::BatteryInfo b;
        b.batteryPresent = 1;
        b.manufactureDate = dateWord(2020, 1, 1);
        b.cycleCount = 10;
        io->setBatteryInfo(b);
        // The baseline must be false first: a battery from January 2020 with 10 cycles is neither
        // old nor worn. Only the cycle count changes after that.
        QVERIFY(!isServiceRequired());
        b.cycleCount = 301;
        io->setBatteryInfo(b);
        QVERIFY(isServiceRequired());
    }

    // The limit is 3000 h, or 10800000 s, and reaching it is enough. The rows vary the
    // remaining-hours setting to show that it has no say: 100 h does not end the life early, and
    // the runtime alone decides.
    void blowerLife_data()
    {
        QTest::addColumn<int>("runtime");
        QTest::addColumn<int>("currentHours");
        QTest::addColumn<bool>("over");
        QTest::newRow("1 s short") << 10799999 << 3000 << false;
        QTest::newRow("at the limit") << 10800000 << 3000 << true;
        QTest::newRow("current value lowered") << 10799999 << 100 << false;
        QTest::newRow("current value 0") << 10800000 << 0 << true;
    }
    void blowerLife()
    {
        QFETCH(int, runtime);
        QFETCH(int, currentHours);
        QFETCH(bool, over);
        // Default deadlines would make isServiceRequired() true in every row, so both are pushed
        // ahead.
        S(PATH::settings_maintenanceTimeT)->set(int(clock->secondsSince1970() + 86400 * 100));
        S(PATH::settings_safetyCheckTimeT)->set(int(clock->secondsSince1970() + 86400 * 100));
        S(PATH::settings_remainingBlowerLifeTime)->set(currentHours);
        S(PATH::settings_blowerRuntime)->set(runtime);
        QCOMPARE(isBlowerLifeOver(), over);
        QCOMPARE(isServiceRequired(), over);
    }

    // The source selects uid and text of the log entry. The runtime is logged in seconds, the rest
    // days as daysUntil() counts them before the reset.
    void resetFilterWear_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<qint64>("deadlineOffset");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("extra");
        QTest::newRow("function check") << int(ResetInFunctionCheck) << qint64(10 * 86400) << "5004"
                                        << "Filter counter reset in function check"
                                        << "Runtime was: 7200, rest days were: 10";
        QTest::newRow("operator") << int(ResetByOperator) << qint64(10 * 86400) << "5021"
                                  << "Filter was reset in operator menu"
                                  << "Runtime was: 7200, rest days were: 10";
        // -120 h: (-120 + 12) / 24 truncates to -4.
        QTest::newRow("passed deadline") << int(ResetByOperator) << qint64(-5 * 86400) << "5021"
                                         << "Filter was reset in operator menu"
                                         << "Runtime was: 7200, rest days were: -4";
        // A source outside the enum still resets the settings but logs nothing; the empty uid
        // tells the test body to expect that.
        QTest::newRow("unknown source") << 7 << qint64(10 * 86400) << QString() << QString() << QString();
    }
    void resetFilterWear()
    {
        QFETCH(int, source);
        QFETCH(qint64, deadlineOffset);
        QFETCH(QString, uid);
        QFETCH(QString, text);
        QFETCH(QString, extra);
        S(PATH::settings_filterRuntime)->set(7200);
        S(PATH::settings_filterServiceLifeTimeT)->set(int(clock->secondsSince1970() + deadlineOffset));

        // The settings are new by the time the entry is logged.
        int entriesAtRuntimeChange = -1;
        // Connected after the deadline was set above, so the slot sees just the change made by the
        // reset. The starting value -1 would remain if the signal did not come; 0 means it came
        // before the entry was logged.
        connect(S(PATH::settings_filterServiceLifeTimeT), &BasicSetting::changed, this,
                [&] { entriesAtRuntimeChange = io->entries.size(); });

        ::resetFilterWear(FilterResetSource(source));
        QCOMPARE(S(PATH::settings_filterRuntime)->get(), 0);
        // 15552000 s are 180 days, counted from now and not from the old deadline.
        QCOMPARE(qint64(S(PATH::settings_filterServiceLifeTimeT)->get()), clock->secondsSince1970() + 15552000);
        QCOMPARE(entriesAtRuntimeChange, 0);
        if (uid.isEmpty()) {
            QVERIFY(io->entries.isEmpty());
            return;
        }
        QCOMPARE(io->entries.size(), 1);
        const RecordingIoManager::Entry& entry = io->entries[0];
        QCOMPARE(entry.statusClass, 1); // B
        QCOMPARE(entry.column(3), uid);
        QCOMPARE(entry.column(4), QStringLiteral("event"));
        QCOMPARE(entry.column(5), text);
        QCOMPARE(entry.column(6), extra);
    }

    // Close to 2038 the filter deadline stops at the largest 32-bit value
    // instead of wrapping into the past.
    void filterDeadlineClampedAt2038()
    {
        // One day before the largest 32-bit time, so adding 180 days would overshoot it by 179
        // days.
        clock->set(QDateTime::fromSecsSinceEpoch(qint64(INT_MAX) - 86400));
        ::resetFilterWear(ResetByOperator);
        QCOMPARE(S(PATH::settings_filterServiceLifeTimeT)->get(), INT_MAX);
        QCOMPARE(maintenance::toDeadline(qint64(INT_MAX) + 1), INT_MAX);
        QCOMPARE(maintenance::toDeadline(qint64(INT_MIN) - 1), INT_MIN);
        // A deadline that fits is passed through unchanged: zero seconds from now is the clock's
        // own time.
        QCOMPARE(maintenance::deadlineIn(0), INT_MAX - 86400);
    }

private:
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<RecordingIoManager> io;
    std::unique_ptr<SettingManager> manager;
};

// The rules need no widgets, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
