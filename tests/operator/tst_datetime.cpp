// Date and time settings and the system clock: a changed setting sets the
// clock from all five, the clock is read back, impossible days step back to
// the month's end, and years outside the settings' range are handled.
#include <QtTest>
#include <memory>

#include "basics/clock.h"
#include "basics/paths.h"
#include "operator/datetimemanager.h"
#include "settings/settingmanager.h"
#include "testiomanager.h"

namespace {

// The fake system clock the test layer sets and Clock::now() reads.
QDateTime fakeNow;
// Clock::setSource() gets the address of this function. It returns what fakeNow holds at the time
// of the call, so a test moves the time by assigning fakeNow.
QDateTime readFakeClock()
{
    return fakeNow;
}

// Closes the loop between setting and reading the clock: an accepted time goes into fakeNow, where
// the next read finds it, while a refused one leaves fakeNow as it was.
class ClockIoManager : public TestIoManager
{
public:
    bool canSet = true;
    QVector<time_t> setCalls;

    bool setSystemTime(time_t secondsSince1970) override
    {
        // Recorded before canSet is looked at, so refused attempts count too.
        setCalls.append(secondsSince1970);
        if (canSet)
            fakeNow = QDateTime::fromSecsSinceEpoch(secondsSince1970);
        return canSet;
    }
};

// Goes through the global manager, so it may be called only between init() and cleanup().
Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

int value(const BasicsPath& gid)
{
    return S(gid)->get(Setting::CURRENT, PatientPresets::NOPRESET);
}

// The order is year, month, day, hour, minute, and the expected lists in the tests follow it.
// Seconds have no setting.
QList<int> fiveSettings()
{
    return {value(PATH::settings_year), value(PATH::settings_month), value(PATH::settings_day),
            value(PATH::settings_hour), value(PATH::settings_minute)};
}

} // namespace

// Drives DateTimeManager from both ends: some tests move fakeNow and call readClock(), others
// change a setting and look at the time that reaches setSystemTime(). Every test starts from fresh
// objects, with the clock at 2024-04-10 09:41:27 and the settings already read from it.
class TestDateTime : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ClockIoManager> io;
    std::unique_ptr<SettingManager> manager;
    std::unique_ptr<DateTimeManager> dtm;

private slots:
    void init()
    {
        io = std::make_unique<ClockIoManager>();
        io->echo = false;
        manager = std::make_unique<SettingManager>(false);
        fakeNow = QDateTime(QDate(2024, 4, 10), QTime(9, 41, 27));
        // The fake source must be in place before readClock() below, or the settings would not
        // start from fakeNow.
        Clock::setSource(&readFakeClock);
        dtm = std::make_unique<DateTimeManager>(nullptr);
        dtm->readClock();
        // Drops what the set-up logged or set, so each test counts only its own calls.
        io->clearLog();
        io->setCalls.clear();
    }
    void cleanup()
    {
        // The reverse of init(): the DateTimeManager goes while the settings it follows still
        // exist.
        dtm.reset();
        manager.reset();
        io.reset();
        Clock::setSource(nullptr);
    }

    void readClockFillsTheSettingsWithoutSettingTheClock()
    {
        // The 59 seconds are cut off, not rounded up: the minute must read 7.
        fakeNow = QDateTime(QDate(2031, 11, 5), QTime(23, 7, 59));
        dtm->readClock();
        QCOMPARE(fiveSettings(), (QList<int>{2031, 11, 5, 23, 7}));
        QVERIFY(io->setCalls.isEmpty());
    }

    void changedSettingSetsTheClock_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QDate>("expected");
        // Day 31 steps back to the last day of the month: 30 in April, 29 in February 2024 and 28
        // in February 2023. 15 June passes unchanged.
        QTest::newRow("31 April") << 2024 << 4 << 31 << QDate(2024, 4, 30);
        QTest::newRow("31 February, leap year") << 2024 << 2 << 31 << QDate(2024, 2, 29);
        QTest::newRow("31 February, common year") << 2023 << 2 << 31 << QDate(2023, 2, 28);
        QTest::newRow("valid day") << 2025 << 6 << 15 << QDate(2025, 6, 15);
    }
    void changedSettingSetsTheClock()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QDate, expected);
        S(PATH::settings_hour)->set(14, Setting::CURRENT, PatientPresets::NOPRESET);
        S(PATH::settings_minute)->set(30, Setting::CURRENT, PatientPresets::NOPRESET);
        S(PATH::settings_year)->set(year, Setting::CURRENT, PatientPresets::NOPRESET);
        S(PATH::settings_month)->set(month, Setting::CURRENT, PatientPresets::NOPRESET);
        // The earlier changes can set the clock as well, so their calls are dropped. The day comes
        // last, and no row uses the starting day 10, so it is a real change that must set the
        // clock exactly once.
        io->setCalls.clear();
        S(PATH::settings_day)->set(day, Setting::CURRENT, PatientPresets::NOPRESET);
        QCOMPARE(io->setCalls.size(), 1);
        const QDateTime set = QDateTime::fromSecsSinceEpoch(io->setCalls.first());
        // The clock started at 27 seconds past the minute, but the new time has 0 seconds.
        QCOMPARE(set, QDateTime(expected, QTime(14, 30, 0)));
        // The menu shows what the clock holds now.
        QCOMPARE(fiveSettings(), (QList<int>{expected.year(), expected.month(), expected.day(), 14, 30}));
        QVERIFY(!io->logged("Unable to set time"));
    }

    void refusedClockRevertsTheSetting()
    {
        io->canSet = false;
        S(PATH::settings_minute)->set(12, Setting::CURRENT, PatientPresets::NOPRESET);
        QCOMPARE(io->setCalls.size(), 1);
        QCOMPARE(io->count("\"Unable to set time\"", 3), 1);
        QVERIFY(io->lines.last().location.contains("setNewTime"));
        // Minute 12 was refused, so the settings show the clock's own 9:41 again.
        QCOMPARE(fiveSettings(), (QList<int>{2024, 4, 10, 9, 41}));
    }

    void clockYearsOutsideTheRange_data()
    {
        QTest::addColumn<QDateTime>("clock");
        QTest::addColumn<QList<int>>("shown");
        // A year outside 2017 to 2037 moves the whole date and time to the nearer end, not just
        // the year: 2010-06-20 13:45 shows as 2017-01-01 00:00, and 2040-03-02 8:15 as 2037-12-31
        // 23:59.
        QTest::newRow("2010: minimums") << QDateTime(QDate(2010, 6, 20), QTime(13, 45))
                                        << QList<int>{2017, 1, 1, 0, 0};
        QTest::newRow("2016-12-31 23:59: minimums") << QDateTime(QDate(2016, 12, 31), QTime(23, 59))
                                                    << QList<int>{2017, 1, 1, 0, 0};
        QTest::newRow("2017-01-01 first minute") << QDateTime(QDate(2017, 1, 1), QTime(0, 0))
                                                  << QList<int>{2017, 1, 1, 0, 0};
        QTest::newRow("2037-12-31 last minute") << QDateTime(QDate(2037, 12, 31), QTime(23, 59))
                                                << QList<int>{2037, 12, 31, 23, 59};
        QTest::newRow("2040: last minute of 2037") << QDateTime(QDate(2040, 3, 2), QTime(8, 15))
                                                   << QList<int>{2037, 12, 31, 23, 59};
    }
    void clockYearsOutsideTheRange()
    {
        QFETCH(QDateTime, clock);
        QFETCH(QList<int>, shown);
        fakeNow = clock;
        dtm->readClock();
        QCOMPARE(fiveSettings(), shown);
        // Showing a limited date must not write it back to the clock.
        QVERIFY(io->setCalls.isEmpty());
        QCOMPARE(io->fatalCalls, 0);
        QCOMPARE(io->count("", 4), 0);
    }

    void everyInstanceFollowsTheSettings()
    {
        // Works on the same settings as dtm from init(). Being local, it is gone before cleanup()
        // releases them.
        DateTimeManager second(nullptr);
        S(PATH::settings_hour)->set(3, Setting::CURRENT, PatientPresets::NOPRESET);
        // Both set the clock; the first read-back already shows 3 o'clock.
        QCOMPARE(io->setCalls.size(), 2);
        QCOMPARE(value(PATH::settings_hour), 3);
    }
};

QTEST_MAIN(TestDateTime)
#include "tst_datetime.moc"
