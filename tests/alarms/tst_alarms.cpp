// Alarm objects and the alarm manager: minimum active time, the alarm word,
// the battery suffix, the clock and device-error alarms, priority order,
// rotation and the alarm entries of the event log. The minimum active time
// and the rotation period are set far beyond any test's run, and the tests
// end them by hand: no test waits for a timer.

#include <QtTest>
#include <memory>

#include "alarms/alarm.h"
#include "alarms/alarmmanager.h"
#include "basics/basics.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "settings/settingmanager.h"
#include "testiomanager.h"

namespace {
// QTimer counts in milliseconds, so this is ten minutes. endMinimumTime() compares a timer's
// interval with it, which proves that the setting reached the alarm.
const int MinActive = 600000;
const int Rotation = 300000;

// A test IoManager whose clock can be set or made to fail.
class ClockIo : public TestIoManager
{
public:
    bool currentTime(struct tm& out) const override
    {
        if (clockFails)
            return false;
        // Midnight on 1 June of `year`. struct tm counts years from 1900 and months from 0, so
        // 2026 is stored as 126 and June as 5. When the read fails, `out` is left as the caller
        // passed it.
        out = tm();
        out.tm_year = year - 1900;
        out.tm_mon = 5;
        out.tm_mday = 1;
        return true;
    }
    // The defaults give a readable, plausible clock, so the clock alarm stays off unless a test
    // changes them.
    int year = 2026;
    bool clockFails = false;
};

// Ends the minimum active time of `a` as its running timer would.
void endMinimumTime(Alarm* a)
{
    // The timer is found as a QObject child of the alarm. A failing QVERIFY returns from this
    // helper alone; the test that called it carries on, though it is marked as failed.
    auto* timer = a->findChild<QTimer*>();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), MinActive);
    // Stopped first, so that the timer no longer counts as active while its slots run and its real
    // timeout cannot follow. The signal is private to QTimer and cannot be emitted from here,
    // hence the call by name.
    timer->stop();
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

// Ends the minimum active time of every alarm still within it.
void endMinimumTimes(const std::vector<Alarm*>& alarms)
{
    // Alarms with no timer or an idle one are skipped, because endMinimumTime() would fail its
    // checks on them.
    for (Alarm* a : alarms)
        if (auto* timer = a->findChild<QTimer*>(); timer && timer->isActive())
            endMinimumTime(a);
}

// Keeps the order of the list, so comparing codes checks the sequence as well as the members.
QList<uint32_t> codes(const std::vector<Alarm*>& alarms)
{
    QList<uint32_t> list;
    for (const Alarm* a : alarms)
        list << a->getCode();
    return list;
}
} // namespace

// Each test gets a new io, settings and manager from init(). It then changes the alarm word, the
// clock or the error state in `io` and reads the result from the manager's lists and signals and
// from the log lines that `io` collects.
class TestAlarms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void table();
    void minimumActiveTimeAfterShortCondition();
    void conditionBackWithinMinimumTime();
    void conditionGoneAfterMinimumTime();
    void repeatedReportsActivateOnce();
    void bitAlreadySetAtCreation();
    void deviceErrorAlarm();
    void deviceErrorBeforeCreation();
    void clockAlarm_data();
    void clockAlarm();
    void displayTextAfterLanguageChange();
    void textLengthTests();

    void priorityOrderAndRotation();
    void higherPriorityNeverRotates();
    void lowerPriorityJoinsBehind();
    void lastAlarmEnds();
    void alarmEntries();
    void muteAndSensorColumns();

private:
    // Sets the alarm word and lets the deferred checks run.
    void setAlarmWord(uint32_t word);
    Alarm* alarm(uint32_t code) const;
    // One period of the rotation, as its timer would end it.
    void rotate();
    // The tabs on both sides match a whole column of an event entry, not the word inside a text.
    // lastAlarmEntry() looks for the same text at level 0.
    int alarmLines() const { return io->count("\talarm\t", 0); }
    // The last alarm entry written: (location, line).
    QPair<QString, QString> lastAlarmEntry() const;

    // Declared in the order of creation. Destruction runs the other way round, manager first,
    // which is also the order cleanup() uses.
    std::unique_ptr<ClockIo> io;
    std::unique_ptr<SettingManager> settings;
    std::unique_ptr<AlarmManager> manager;
};

void TestAlarms::initTestCase()
{
    // The setting is static, so one call serves all tests. It has to come before init() builds the
    // first manager and its alarms.
    Alarm::setMinimumActiveTime(MinActive);
}

void TestAlarms::init()
{
    // Neither the settings nor the manager is handed this object, yet the manager reacts to it, so
    // it must exist before they are built.
    io = std::make_unique<ClockIo>();
    io->echo = false;
    io->isSimulation = true;
    settings = std::make_unique<SettingManager>(false);
    manager = std::make_unique<AlarmManager>();
    manager->setRotationInterval(Rotation);
    // The manager puts off its first checks until the event loop runs. They are run here so that
    // each test starts from a settled state, and the log is emptied afterwards so that entry
    // counts start at zero.
    QCoreApplication::processEvents();
    io->clearLog();
}

void TestAlarms::cleanup()
{
    manager.reset();
    settings.reset();
    io.reset();
}

void TestAlarms::setAlarmWord(uint32_t word)
{
    // The word is the full set of conditions, not an addition to the last one: a bit left out ends
    // that condition, and 0 ends all of them.
    io->simulateAlarms(word);
}

Alarm* TestAlarms::alarm(uint32_t code) const
{
    for (Alarm* a : manager->alarms())
        if (a->getCode() == code)
            return a;
    return nullptr;
}

void TestAlarms::rotate()
{
    // Without this check a test could turn a list that no running timer would turn. The slot is
    // called by name through the meta-object.
    QVERIFY(manager->isRotating());
    QVERIFY(QMetaObject::invokeMethod(manager.get(), "rotateAlarms"));
}

QPair<QString, QString> TestAlarms::lastAlarmEntry() const
{
    // Searches backwards for the newest entry. With no alarm entry the pair is empty, so a
    // comparison with an expected line fails.
    for (auto it = io->lines.crbegin(); it != io->lines.crend(); ++it)
        if (it->level == 0 && it->message.contains("\talarm\t"))
            return {QString::fromLatin1(it->location), QString::fromLatin1(it->message)};
    return {};
}

void TestAlarms::table()
{
    // The device-error and clock alarms come first, followed by the 23 alarms of the alarm word,
    // 25 in all.
    QList<uint32_t> expected = {4501, 4500};
    for (uint32_t c = 4000; c <= 4022; ++c)
        expected << c;
    QCOMPARE(codes(manager->alarms()), expected);

    // In the same order as the codes: 302 belongs to 4501, 100 to 4500 and the first 300 to 4000.
    // The order tests below rely on 4000, 4015 and 4016 sharing 300, on 4013 having 301 and on
    // 4006 having 200; the higher number goes to the front.
    const QList<int> priorities = {302, 100, 300, 200, 300, 300, 200, 100, 200, 300, 300, 300, 200,
                                   300, 200, 301, 300, 300, 300, 200, 200, 300, 200, 300, 200};
    QList<int> actual;
    for (const Alarm* a : manager->alarms())
        actual << a->getPriority();
    QCOMPARE(actual, priorities);
    int battery = 0;
    // qobject_cast gives null for an alarm of another class, so this counts the alarms that carry
    // the battery suffix.
    for (Alarm* a : manager->alarms())
        battery += qobject_cast<AlarmM4Battery*>(a) ? 1 : 0;
    QCOMPARE(battery, 6);
    QVERIFY(!manager->activeAlarm());
}

void TestAlarms::minimumActiveTimeAfterShortCondition()
{
    Alarm* apnea = alarm(4000);
    QSignalSpy changes(apnea, &Alarm::activeStateChanged);
    setAlarmWord(1u << ML::Apnea);
    QVERIFY(apnea->isActive());
    // The condition is gone at once, yet the alarm holds. processEvents() makes sure that no
    // queued check ends it before the minimum time does.
    setAlarmWord(0);
    QCoreApplication::processEvents();
    QVERIFY(apnea->isActive());
    endMinimumTime(apnea);
    QVERIFY(!apnea->isActive());
    // One change for on and one for off; clearing the word during the minimum time reported
    // nothing.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(io->count("\"activated Apnea\"", 1), 1);
    QCOMPARE(io->count("\"deactivated Apnea\"", 1), 1);
}

void TestAlarms::conditionBackWithinMinimumTime()
{
    Alarm* apnea = alarm(4000);
    QSignalSpy changes(apnea, &Alarm::activeStateChanged);
    setAlarmWord(1u << ML::Apnea);
    setAlarmWord(0);
    setAlarmWord(1u << ML::Apnea);
    // What counts is the condition at the moment the time runs out. The bit is set again by then,
    // so the gap in between leaves no trace and the change count stays at 1.
    endMinimumTime(apnea);
    QVERIFY(apnea->isActive());
    QCOMPARE(changes.count(), 1);
    setAlarmWord(0);
    QVERIFY(!apnea->isActive());
    QCOMPARE(changes.count(), 2);
}

void TestAlarms::conditionGoneAfterMinimumTime()
{
    Alarm* apnea = alarm(4000);
    setAlarmWord(1u << ML::Apnea);
    // The time runs out with the bit still set, which changes nothing. From here on the alarm
    // follows the word directly, and clearing the bit ends it without a further wait.
    endMinimumTime(apnea);
    QVERIFY(apnea->isActive());
    setAlarmWord(0);
    QVERIFY(!apnea->isActive());
}

void TestAlarms::repeatedReportsActivateOnce()
{
    auto* weak = qobject_cast<AlarmM4Battery*>(alarm(4006));
    QVERIFY(weak);
    QVERIFY(weak->extraText().isEmpty());
    QSignalSpy changes(weak, &Alarm::activeStateChanged);
    Icc::BatteryInfo battery;
    for (int i = 0; i < 20; ++i) {
        // Runs from 66 to 85. The suffix checked below shows 85, so it follows the battery reading
        // although the alarm was activated at 66.
        battery.rsoc = uint8_t(66 + i);
        io->setBatteryInfo(battery);
        // Bit 23 belongs to no alarm; toggling it makes each report a change.
        setAlarmWord(1u << ML::BatteryWeakNoBN | (i % 2 ? 1u << 23 : 0u));
    }
    QCOMPARE(changes.count(), 1);
    QCOMPARE(io->count("\"activated BatteryWeakNoBN\"", 1), 1);
    QCOMPARE(weak->extraText(), QString(" (battery SOC = 85%)"));
    QCOMPARE(codes(manager->activeAlarms()), QList<uint32_t>{4006});

    // The word's high bits alone activate nothing.
    setAlarmWord(0xff800000u);
    // Bits 23 to 31 are set and the battery bit is gone, so the minimum time alone still holds
    // this alarm. Once that ends, the list must be empty.
    QVERIFY(weak->isActive());
    endMinimumTimes(manager->alarms());
    QVERIFY(!manager->activeAlarm());
}

void TestAlarms::bitAlreadySetAtCreation()
{
    // With no manager alive, nothing reacts when the status is set. The new manager has to find
    // the bit in the state that `io` already holds.
    manager.reset();
    Icc::VentilatorStatus status;
    status.alarms = 1u << ML::PeepHigh;
    io->setVStatus(status);
    manager = std::make_unique<AlarmManager>();
    Alarm* peep = alarm(4015);
    // The constructor itself activates nothing; the check waits for the event loop.
    QVERIFY(!peep->isActive());
    // Connected after construction, still in time for the activation.
    QList<Alarm*> shown;
    connect(manager.get(), &AlarmManager::activeAlarmChanged, this, [&](Alarm* a) { shown << a; });
    QCoreApplication::processEvents();
    QVERIFY(peep->isActive());
    QCOMPARE(shown, QList<Alarm*>{peep});
}

void TestAlarms::deviceErrorAlarm()
{
    Alarm* error = alarm(4501);
    QSignalSpy changes(error, &Alarm::activeStateChanged);
    io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WATCHDOG, ""));
    io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WRONG_ONSTATE, ""));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(manager->activeAlarm(), error);
    // The log uses a name of its own: the display text of this alarm is "Device malfunction", as
    // displayTextAfterLanguageChange() shows.
    QCOMPARE(io->count("\"activated EPC Alarm\"", 1), 1);
    // Running out of the minimum time does not end this alarm, since a reported error, unlike a
    // bit in the alarm word, is not withdrawn.
    endMinimumTime(error);
    QVERIFY(error->isActive());
    QCOMPARE(changes.count(), 1);
}

void TestAlarms::deviceErrorBeforeCreation()
{
    manager.reset();
    // Reported while no manager exists, so the error must be kept by `io` for the manager built
    // next.
    io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_M4_DEVICE_ERROR, ""));
    manager = std::make_unique<AlarmManager>();
    QVERIFY(!alarm(4501)->isActive());
    QCoreApplication::processEvents();
    QVERIFY(alarm(4501)->isActive());
}

void TestAlarms::clockAlarm_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("active");
    // The limit lies between these two rows: 2016 raises the alarm and 2017 does not. In the third
    // row the year would be fine, but a clock that cannot be read raises the alarm as well.
    QTest::newRow("2016") << 2016 << false << true;
    QTest::newRow("2017") << 2017 << false << false;
    QTest::newRow("clock read fails") << 2026 << true << true;
}

void TestAlarms::clockAlarm()
{
    QFETCH(int, year);
    QFETCH(bool, fails);
    QFETCH(bool, active);

    // The clock is checked when a manager starts, and the one from init() has already seen 2026. A
    // new one is needed to meet the row's values.
    manager.reset();
    io->year = year;
    io->clockFails = fails;
    manager = std::make_unique<AlarmManager>();
    QCoreApplication::processEvents();
    QCOMPARE(alarm(4500)->isActive(), active);

    // A set clock reaches it through timeChanged.
    io->year = 2026;
    io->clockFails = false;
    // Must come before timeChanged, or the minimum time would keep the alarm on despite the good
    // clock. In the 2017 row no timer runs and this does nothing.
    endMinimumTimes(manager->alarms());
    // The tm passed is zero-filled, which stands for the year 1900, so the test does not rest on
    // the date the signal carries.
    emit io->timeChanged(tm());
    QVERIFY(!alarm(4500)->isActive());
}

void TestAlarms::displayTextAfterLanguageChange()
{
    // Activating a language that is already active emits nothing, so another one is set first to
    // make the later switch to en-US a real change.
    QVERIFY(io->basics().setActiveLanguage("de-DE"));
    QMap<uint32_t, QString> texts;
    for (Alarm* a : manager->alarms())
        connect(a, &Alarm::displayTextChanged, this,
                [&texts, a](I18nString text) { texts[a->getCode()] = text.toQString(); });
    QVERIFY(io->basics().setActiveLanguage("en-US"));
    // The map is keyed by code, so this counts alarms, not signals: each of the 25 must have
    // announced its text.
    QCOMPARE(texts.size(), 25);
    QCOMPARE(texts[4000], QString("Apnea"));
    QCOMPARE(texts[4501], QString("Device malfunction"));
    QCOMPARE(texts[4013], QString("Patient disconnected"));
    QCOMPARE(alarm(4500)->displayText().toQString(), QString("Set date and time"));
}

void TestAlarms::textLengthTests()
{
    const auto tests = manager->textLengthTests();
    QCOMPARE(tests.size(), size_t(25));
    auto alarms = manager->alarms();
    // Moves on by one with each test, which checks that the tests come in the order of alarms().
    // The size check above keeps it within the list.
    auto a = alarms.begin();
    for (const TLT::Test& t : tests) {
        QCOMPARE(t.size, QSize(480, 34));
        QCOMPARE(t.pixelSize, 22);
        QCOMPARE(t.name, QString("alarmtext"));
        QCOMPARE(t.flags, 0);
        QCOMPARE(t.texts.size(), 1);
        QCOMPARE(t.texts.first().getKey(), (*a++)->displayText().getKey());
    }
    QCOMPARE(tests.front().texts.first().getKey(), PATH::strings_alarms_deviceError);
}

void TestAlarms::priorityOrderAndRotation()
{
    Alarm* a = alarm(4000); // apnea, 300
    Alarm* b = alarm(4015); // peepHigh, 300
    Alarm* c = alarm(4016); // pMaxExceeded, 300
    QList<Alarm*> shown;
    QList<QByteArray> order; // which signal came first for a change
    connect(manager.get(), &AlarmManager::activeAlarmChanged, this, [&](Alarm* x) {
        shown << x;
        order << "active";
    });
    connect(manager.get(), &AlarmManager::alarmChanged, this, [&](Alarm*) { order << "changed"; });

    setAlarmWord(1u << ML::Apnea);
    setAlarmWord(1u << ML::Apnea | 1u << ML::PeepHigh);
    setAlarmWord(1u << ML::Apnea | 1u << ML::PeepHigh | 1u << ML::pMaxExceeded);
    // A newcomer goes to the front of the alarms that share its priority, so three activations in
    // turn give the reverse order.
    QCOMPARE(manager->activeAlarms(), (std::vector<Alarm*>{c, b, a}));
    QCOMPARE(shown, (QList<Alarm*>{a, b, c}));
    QCOMPARE(order, (QList<QByteArray>{"active", "changed", "active", "changed", "active", "changed"}));
    QVERIFY(manager->isRotating());

    // A turn moves the front alarm to the end of its priority group: c, b, a becomes b, a, c and
    // then a, c, b.
    rotate();
    QCOMPARE(shown.size(), 4);
    QCOMPARE(manager->activeAlarms(), (std::vector<Alarm*>{b, a, c}));
    QCOMPARE(shown.last(), b);
    rotate();
    QCOMPARE(shown.size(), 5);
    QCOMPARE(manager->activeAlarms(), (std::vector<Alarm*>{a, c, b}));
    QCOMPARE(manager->activeAlarm(), a);
    // Rotation writes no entry: three activations only.
    QCOMPARE(alarmLines(), 3);
}

void TestAlarms::higherPriorityNeverRotates()
{
    // 4013 has priority 301 and apnea 300. The front alarm shares its priority with no other
    // active alarm, so there is nothing to take turns with.
    setAlarmWord(1u << ML::Apnea | 1u << ML::PatientDisconnected);
    QCOMPARE(manager->activeAlarm(), alarm(4013));
    QVERIFY(!manager->isRotating());
    QList<Alarm*> shown;
    connect(manager.get(), &AlarmManager::activeAlarmChanged, this, [&](Alarm* x) { shown << x; });
    // No rotation timer runs, so nothing can turn the front.
    QVERIFY(!manager->isRotating());
    QCoreApplication::processEvents();
    QVERIFY(shown.isEmpty());
    QCOMPARE(manager->activeAlarm(), alarm(4013));
}

void TestAlarms::lowerPriorityJoinsBehind()
{
    Alarm* apnea = alarm(4000);
    Alarm* weak = alarm(4006);
    Alarm* peep = alarm(4015);
    setAlarmWord(1u << ML::Apnea);
    QList<Alarm*> shown;
    connect(manager.get(), &AlarmManager::activeAlarmChanged, this, [&](Alarm* x) { shown << x; });
    setAlarmWord(1u << ML::Apnea | 1u << ML::BatteryWeakNoBN);
    // The front stays and is announced again.
    QCOMPARE(shown, QList<Alarm*>{apnea});
    QVERIFY(!manager->isRotating());
    // With a second alarm of priority 300 the rotation starts. It turns just those two; the
    // battery alarm with 200 keeps its place behind them.
    setAlarmWord(1u << ML::Apnea | 1u << ML::BatteryWeakNoBN | 1u << ML::PeepHigh);
    QCOMPARE(manager->activeAlarms(), (std::vector<Alarm*>{peep, apnea, weak}));
    rotate();
    QCOMPARE(manager->activeAlarm(), apnea);
    QCOMPARE(manager->activeAlarms(), (std::vector<Alarm*>{apnea, peep, weak}));
}

void TestAlarms::lastAlarmEnds()
{
    setAlarmWord(1u << ML::Apnea | 1u << ML::PeepHigh);
    QVERIFY(manager->isRotating());
    // Both bits are still set, so both alarms stay active, but from now on a cleared bit ends its
    // alarm at once.
    endMinimumTimes(manager->alarms());
    QList<Alarm*> shown;
    connect(manager.get(), &AlarmManager::activeAlarmChanged, this, [&](Alarm* x) { shown << x; });
    setAlarmWord(1u << ML::Apnea);
    QCOMPARE(shown.last(), alarm(4000));
    QVERIFY(!manager->isRotating());
    setAlarmWord(0);
    // The end of the last alarm is announced with a null pointer, which receivers of this signal
    // must expect.
    QCOMPARE(shown.last(), nullptr);
    QVERIFY(!manager->activeAlarm());
    QVERIFY(!manager->isRotating());
}

void TestAlarms::alarmEntries()
{
    Icc::BatteryInfo battery;
    battery.rsoc = 85;
    io->setBatteryInfo(battery);
    setAlarmWord(1u << ML::Apnea);
    setAlarmWord(1u << ML::Apnea | 1u << ML::BatteryDefective);
    QCOMPARE(alarmLines(), 2);

    // Read from the live settings, so the expected line holds whatever values they have at this
    // point.
    const int vt = settings->getSetting(PATH::settings_vt)->get();
    const int freq = settings->getSetting(PATH::settings_freq)->get();
    const int pMax = settings->getSetting(PATH::settings_pMax)->get();
    const int peep = settings->getSetting(PATH::settings_peep)->get();
    const int ps = settings->getSetting(PATH::settings_dpPS)->get();
    const int iTrig = settings->getSetting(PATH::settings_triggerInspSimple)->get();
    const QString values = QString("%1\t%2\t%3\t%4\t%5\t%6").arg(vt).arg(freq).arg(pMax).arg(peep).arg(ps).arg(iTrig);

    const QString last = lastAlarmEntry().second;
    QCOMPARE(lastAlarmEntry().first, QString("[status B]"));
    // Skips the first three columns. From the code on follow type, event, name, text with suffix,
    // mute state, active codes, mode, six settings and three sensor values. The mode is "-"
    // outside ventilation, and the final tab leaves an empty last column.
    QCOMPARE(last.section('\t', 3),
             "4001\talarm\tactivation\tBatteryDefective\tBattery defective (no communication/implausible data), "
             "with boardnet (battery SOC = 85%)\t0\t4000, 4001\t-\t" + values + "\t0.000\t0.000\t0.000\t");

    // In ventilation the mode column names the mode setting's value.
    Icc::VentilatorStatus status = io->getVStatus();
    status.onState = ML::SimVentilation;
    io->setVStatus(status);
    const QString mode = ML::ventModeName(settings->getSetting(PATH::settings_ventilationMode)->get());
    endMinimumTimes(manager->alarms());
    setAlarmWord(1u << ML::BatteryDefective);
    const QString off = lastAlarmEntry().second;
    // The alarm that ends is no longer among the active codes: 4001 alone is left.
    QCOMPARE(off.section('\t', 3, 11), "4000\talarm\tdeactivation\tApnea\tApnea\t0\t4001\t" + mode + "\t" +
                                           QString::number(vt));
    QCOMPARE(alarmLines(), 3);
}

void TestAlarms::muteAndSensorColumns()
{
    QSignalSpy shown(manager.get(), &AlarmManager::activeAlarmChanged);
    QSignalSpy changed(manager.get(), &AlarmManager::alarmChanged);
    // Muting writes no entry and sends neither signal; it shows in the mute column of the next
    // entry, which is 1 below.
    manager->setMuteState(true);
    QCOMPARE(shown.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(alarmLines(), 0);

    Icc::SlowSensors sensors;
    // Entries are indexed by sensor id less FirstId. The second value is logged times 100, 0.21 as
    // 21.000, and the third is logged as 12.250 despite its invalid calibration state.
    sensors.entries[22 - Icc::SlowSensors::FirstId].value = 1.5f;
    sensors.entries[32 - Icc::SlowSensors::FirstId].value = 0.21f;
    sensors.entries[38 - Icc::SlowSensors::FirstId].value = 12.25f;
    sensors.entries[38 - Icc::SlowSensors::FirstId].calState = ML::CalInvalid;
    emit io->event_SlowSensors(sensors);
    setAlarmWord(1u << ML::Stenosis);
    const QString line = lastAlarmEntry().second;
    QCOMPARE(line.section('\t', 7, 9), QString("Measured tidal volume is much smaller than set VT\t1\t4021"));
    QVERIFY2(line.endsWith("\t1.500\t21.000\t12.250\t"), qPrintable(line));
}

// Provides the application object that processEvents() and the deferred checks need.
QTEST_MAIN(TestAlarms)
#include "tst_alarms.moc"
