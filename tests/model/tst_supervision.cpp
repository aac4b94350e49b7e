/*
 * Exercises the 10 ms supervision task of the device model, first on its own and then inside the
 * whole model. The isolated tests set inputs and faster-task signals in a Rig, advance it a
 * counted number of runs, and check the outputs and the words handed back to the control task. One
 * run stands for 10 ms, so the run counts are timing limits, and many tests check the run just
 * before a limit and the run on it. Inputs keep their value between runs, so a command left in
 * place is seen again in the next run. The last tests drive the same logic through ModelFixture,
 * with queued commands and raw sensor values.
 */
#include "model/supervision.h"
#include "modelfixture.h"

#include <QtTest>

#include <cstring>

namespace {

// Command numbers are kept as a 16-bit offset from 100, so 104 becomes 4 and 106 becomes 6. The
// watchdog tests that call the chart directly use these offsets.
uint32_t commandIdOf(uint32_t number) { return (number - 100) & 0xFFFFu; }

uint16_t kelvinTenths(float celsius) { return uint16_t((celsius + 273.15f) * 10.0f + 0.5f); }

// The 10 ms task alone, with the signals of the faster tasks under the
// test's control.
struct Rig
{
    // Tests write in, fast and control and read out and toControl. The state s carries the charts
    // and timers from one run to the next, so a fresh Rig is needed for a fresh start.
    ModelInputs in;
    FastTaskSignals fast;
    ControlToSupervision control;
    ModelOutputs out;
    SupervisionToControl toControl;
    SupervisionState s;
    int runs = 0;

    Rig()
    {
        // Must come first: it clears the whole object, and would wipe whatever the two
        // initialising calls below have set. It also gives the signals not named here a defined 0.
        std::memset(static_cast<void *>(this), 0, sizeof *this);
        supervisionInitializeState(s);
        setDefaultInputs(in);
        // 2.0 counts as mains present and 12 V lies above the supply-low release level of 8.7 V,
        // so a new Rig starts with a healthy supply.
        fast.mainsSenseFiltered = 2.0f;
        fast.supplyVoltage = 12.0f;
        // 30 degrees with state 7 is usable and inside the limits, so neither monitored
        // temperature raises a bit until a test changes it.
        control.monitoredTemperature1 = 30.0f;
        control.monitoredTemperature1State = 7;
        control.monitoredTemperature2 = 30.0f;
        control.monitoredTemperature2State = 7;
        // 104 parks the watchdog, so that long runs stay in system state 6.
        in.commandId = commandIdOf(104);
    }

    // Advances n times 10 ms with unchanged inputs. Only the outputs of the last run can be
    // checked afterwards, so tests that look for a pulse or a pattern call it one run at a time.
    void run(int n = 1)
    {
        const SupervisionIo io{in, fast, control, out, toControl};
        for (int i = 0; i < n; ++i) {
            supervisionRun(s, io);
            ++runs;
        }
    }
    // Only places the command; it takes effect in the next run and stays in place until replaced.
    // It also displaces the 104 that parks the watchdog.
    void command(uint32_t number, uint32_t argument = 0)
    {
        in.commandId = commandIdOf(number);
        in.commandArgument = argument;
    }
    // Runs until the self test has passed: on-state standby.
    void toStandby()
    {
        // The first run enters the self test, and the result 3 is given only after it. The second
        // run then moves on to standby, so this helper uses exactly two runs, which the watchdog
        // timing relies on.
        run();
        control.selfTestResult = 3;
        run();
    }
};

// One run of the on-state table: the inputs to apply before the run and the on-state to find after
// it.
struct OnStateStep
{
    // 3 is passed and 1 is failed. With 2 the chart stays in the self test.
    int selfTest;
    int command; // 0: no new command
    int argument;
    int expected;
};

} // namespace

// Allows a test table column to hold a list of steps. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<OnStateStep>)

class TestSupervision : public QObject
{
    Q_OBJECT

private slots:
    // Watchdog.
    void watchdog_data();
    // Qt Test runs the private slots in this order and calls the slot with the same name plus
    // _data first to fill the table, so the two names must stay paired.
    void watchdog();
    void heartbeat();
    void watchdogClearedOffState6();

    // System and on-state.
    void startOnFirstRun();
    void onStateRequests_data();
    void onStateRequests();
    void deviceErrorBits_data();
    void deviceErrorBits();
    void resuscitationStart();
    void onOffKey_data();
    void onOffKey();
    void switchOffTimesOut();
    void switchOffConfirmed();
    void watchdogFault();
    void statusLeds();
    void statusLedForcing();

    // Supply and battery.
    void defaultLeds();
    void charging();
    void chargeCurrentMissing();
    void batteryRemoved();
    void batteryDecoding();
    void specialLed();
    void batteryStatusWords_data();
    void batteryStatusWords();
    void supplyHysteresis();
    void batteryLowAtStart();

    // Monitors and alarm word.
    void temperatureMonitors_data();
    void temperatureMonitors();
    void temperatureBitsClearedOffState6();
    void alarmWindow();
    void alarmWordOffInSelfTest();
    void alarmWordFrozenInDeviceError();
    void mainsLostDuringDeviceError();

    // Output stage.
    void outputFilter();
    void ambientPressure();
    void blowerRunningPulse();

    // Through the model object.
    void modelFirstRun();
    void modelWatchdogThroughCommands();
    void monitoredTemperaturesFromTheSensors_data();
    void monitoredTemperaturesFromTheSensors();
};

void TestSupervision::watchdog_data()
{
    // Command levels from a run on (relative to the entering run 0); the run
    // in which the watchdog expires, -1 for never within 5000 runs.
    QTest::addColumn<QList<QPoint>>("commands");
    // Three limits show in the rows: 2000 runs without a first 103, 200 runs after a 103 that is
    // not fed, and immediate expiry on a second 103. A 103 in run 10 followed by another command
    // therefore expires in run 210, while one left standing counts as a second 103 in run 11.
    QTest::addColumn<int>("expiresAt");

    QTest::newRow("no command") << QList<QPoint>{} << 2000;
    QTest::newRow("103, then another command") << QList<QPoint>{{10, 3}, {11, 2}} << 210;
    QTest::newRow("103 left standing") << QList<QPoint>{{10, 3}} << 11;
    QTest::newRow("105 left standing feeds") << QList<QPoint>{{10, 3}, {11, 5}} << -1;
    QTest::newRow("feeds, then a second 103") << QList<QPoint>{{10, 3}, {11, 5}, {100, 3}} << 100;
    QTest::newRow("104 before any 103") << QList<QPoint>{{10, 4}} << -1;
    QTest::newRow("104, later 103") << QList<QPoint>{{10, 4}, {3000, 3}, {3001, 9}} << 3200;
    QTest::newRow("104 while enabled") << QList<QPoint>{{10, 3}, {11, 4}} << -1;
}

// Steps the chart alone, without the system chart that would leave state 6 on a fault. Each point
// holds a run number in x and a command offset in y.
void TestSupervision::watchdog()
{
    QFETCH(QList<QPoint>, commands);
    QFETCH(int, expiresAt);

    WatchdogChart w;
    // The chart is used here without supervisionInitializeState, so its counters and state have to
    // be zeroed by hand before the first step.
    std::memset(static_cast<void *>(&w), 0, sizeof w);
    w.enable = 1;
    uint32_t id = 0;
    int expired = -1;
    for (int run = 0; run <= 5000 && expired < 0; ++run) {
        // The offset is held until a later point replaces it, which is how a command is left
        // standing.
        for (const QPoint &c : commands)
            if (c.x() == run)
                id = uint32_t(c.y());
        // The loop stops at the first fault, so the compared value is the run of expiry itself and
        // not merely a run in which the fault is set.
        w.step(id);
        if (w.watchdogFault)
            expired = run;
    }
    QCOMPARE(expired, expiresAt);
}

// With 105 standing, the pulse comes every 50 runs, or 500 ms. The count starts at run 0 and not
// at the command in run 10, so the first pulse is in run 49.
void TestSupervision::heartbeat()
{
    WatchdogChart w;
    std::memset(static_cast<void *>(&w), 0, sizeof w);
    w.enable = 1;
    QList<int> pulses;
    for (int run = 0; run < 200; ++run) {
        w.step(run >= 10 ? 5 : 0);
        if (w.heartbeatPulse)
            pulses << run;
    }
    QCOMPARE(pulses, (QList<int>{49, 99, 149, 199}));
    for (int run = 200; run < 400; ++run) {
        // The next pulse would be due in run 249, but from run 220 another command stands, and no
        // further pulse may appear.
        w.step(run >= 220 ? 8 : 5);
        QVERIFY2(!w.heartbeatPulse || run < 220, qPrintable(QString::number(run)));
    }
}

// The fault is visible for a single run: the expiry moves the system out of state 6, and the next
// run clears the watchdog outputs because that state has been left.
void TestSupervision::watchdogClearedOffState6()
{
    Rig r;
    // Offset 0 replaces the parked 104, so the 2000-run limit for a first command applies.
    r.in.commandId = 0;
    r.run(2002); // entered in run 2, expired 2000 runs later
    QCOMPARE(int(r.out.watchdogFault), 1);
    QCOMPARE(r.out.systemState, SystemStateValue::Fault);
    r.run();
    QCOMPARE(int(r.out.watchdogFault), 0);
    QCOMPARE(int(r.out.heartbeatPulse), 0);
}

// With the default inputs, one run is enough to go from power-up to the self test. Without a
// result the self test has no time limit within these 20 runs, and a pass is acted on in the run
// that sees it.
void TestSupervision::startOnFirstRun()
{
    Rig r;
    r.run();
    QCOMPARE(r.out.systemState, SystemStateValue::On);
    QCOMPARE(r.out.onState, ModelOnState::Selftest);
    QCOMPARE(int(r.toControl.normalMode), 1);
    r.run(20);
    QCOMPARE(r.out.onState, ModelOnState::Selftest);
    r.control.selfTestResult = 3;
    r.run();
    QCOMPARE(r.out.onState, ModelOnState::Standby);

    Rig off;
    // Has to be cleared before the first run, because that run already chooses between on and off.
    off.in.startOn = 0;
    off.run();
    QCOMPARE(off.out.systemState, SystemStateValue::Off);
    QCOMPARE(off.out.onState, ModelOnState::None);
}

void TestSupervision::onStateRequests_data()
{
    // On-state numbers in these rows: 2 self test, 3 standby, 4 ventilation, 5 function test, 6
    // device error, 7 service, 9 simulated standby and 10 the simulation state reached from it.
    QTest::addColumn<QList<OnStateStep>>("steps");

    // One run per step: self-test result, command (0 keeps the last one),
    // argument, on-state after the run.
    QTest::newRow("106/4 pending during self test")
        << QList<OnStateStep>{{2, 0, 0, 2}, {2, 106, 4, 2}, {2, 0, 0, 2}, {3, 0, 0, 3},
                              {3, 0, 0, 4}, {3, 0, 0, 4}};
    // Here the pending request is honoured in the run in which the self test passes, so service
    // replaces standby. The ventilation request above instead passes through standby for one run.
    QTest::newRow("self test passed with a service request")
        << QList<OnStateStep>{{2, 0, 0, 2}, {2, 106, 7, 2}, {3, 0, 0, 7}};
    QTest::newRow("self test failed") << QList<OnStateStep>{{2, 0, 0, 2}, {1, 0, 0, 6}};
    // The function test can't be left straight for ventilation: argument 4 leaves the state at 5,
    // and argument 3 has to come first.
    QTest::newRow("ventilation, standby, function test")
        << QList<OnStateStep>{{2, 0, 0, 2}, {3, 0, 0, 3}, {3, 106, 4, 4}, {3, 106, 3, 3},
                              {3, 106, 5, 5}, {3, 106, 4, 5}, {3, 106, 3, 3}};
    QTest::newRow("argument 11 changes nothing in standby")
        << QList<OnStateStep>{{2, 0, 0, 2}, {3, 0, 0, 3}, {3, 106, 11, 3}, {3, 0, 0, 3}};
    QTest::newRow("argument 11 changes nothing in self test")
        << QList<OnStateStep>{{2, 0, 0, 2}, {2, 106, 200, 2}, {2, 0, 0, 2}};
    QTest::newRow("argument 12 takes service back to self test")
        << QList<OnStateStep>{{2, 0, 0, 2}, {3, 0, 0, 3}, {3, 106, 7, 7}, {3, 106, 12, 2}};
    // The self-test result stays at failed throughout, yet service is held, so the failure acts
    // only while the self test is active.
    QTest::newRow("device error to service and back")
        << QList<OnStateStep>{{2, 0, 0, 2}, {1, 0, 0, 6}, {1, 106, 7, 7}, {1, 106, 6, 6}};
    QTest::newRow("9 during self test, then 10")
        << QList<OnStateStep>{{2, 0, 0, 2}, {2, 106, 9, 9}, {2, 106, 10, 10}, {2, 0, 0, 10},
                              {2, 106, 9, 9}};
    QTest::newRow("3 from simulated standby restarts self test")
        << QList<OnStateStep>{{2, 0, 0, 2}, {2, 106, 9, 9}, {2, 106, 3, 2}};
    // Argument 10 given in the self test goes to 9 first and reaches 10 one run later from the
    // same standing request. Leaving with 11 gives 2 even though the result is already 3.
    QTest::newRow("argument 11 leaves simulation")
        << QList<OnStateStep>{{2, 0, 0, 2}, {3, 106, 10, 9}, {3, 0, 0, 10}, {3, 106, 11, 2}};
    QTest::newRow("other commands are not on-state requests")
        << QList<OnStateStep>{{2, 0, 0, 2}, {3, 0, 0, 3}, {3, 105, 4, 3}, {3, 150, 4, 3}};
}

void TestSupervision::onStateRequests()
{
    QFETCH(QList<OnStateStep>, steps);

    Rig r;
    for (int i = 0; i < steps.size(); ++i) {
        const OnStateStep &s = steps.at(i);
        r.control.selfTestResult = s.selfTest;
        // With 0 the previous command and argument stay in place, so later steps check standing or
        // pending requests.
        if (s.command)
            r.command(uint32_t(s.command), uint32_t(s.argument));
        r.run();
        // The step index is put in the message, because the row name alone would not tell which
        // run went wrong.
        QVERIFY2(r.out.onState == s.expected,
                 qPrintable(QString("step %1: on-state %2, expected %3")
                                .arg(i)
                                .arg(r.out.onState)
                                .arg(s.expected)));
    }
    QCOMPARE(r.toControl.onState, r.out.onState);
}

// The rows probe the edges of the device error range: bits 23 to 31 of word 1 and bits 0 to 11 of
// word 2. The row names count words from 1, while the word column is an index from 0.
void TestSupervision::deviceErrorBits_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("expected");

    QTest::newRow("standby, word 1 bit 23") << 0 << 0 << 23 << 6;
    QTest::newRow("ventilation, word 1 bit 31") << 4 << 0 << 31 << 6;
    QTest::newRow("function test, word 2 bit 11") << 5 << 1 << 11 << 6;
    QTest::newRow("standby, word 2 bit 0") << 0 << 1 << 0 << 6;
    QTest::newRow("word 1 bit 22 is no device error") << 4 << 0 << 22 << 4;
    QTest::newRow("word 2 bit 12 is no device error") << 4 << 1 << 12 << 4;
    QTest::newRow("word 3 is no device error") << 4 << 2 << 0 << 4;
}

void TestSupervision::deviceErrorBits()
{
    QFETCH(int, request);
    QFETCH(int, word);
    QFETCH(int, bit);
    QFETCH(int, expected);

    Rig r;
    r.toStandby();
    // Request 0 means staying in standby. Otherwise the 106 brings the chart to the wanted state
    // first, and remains in place when the error bit is set.
    if (request) {
        r.command(106, uint32_t(request));
        r.run(2);
        QCOMPARE(r.out.onState, request);
    }
    r.control.statusWord[word] = 1u << bit;
    r.run(); // no new command: the error bit alone moves the chart
    QCOMPARE(r.out.onState, expected);
}

// A resuscitation request present at the first run bypasses the self test. Neither a standby
// request nor a passed self test leads out of that on-state.
void TestSupervision::resuscitationStart()
{
    Rig r;
    r.in.rcpRequest = 1;
    r.run();
    QCOMPARE(r.out.onState, ModelOnState::RCP);
    QCOMPARE(int(r.toControl.rcpMode), 1);
    r.command(106, 3);
    r.control.selfTestResult = 3;
    r.run(3);
    QCOMPARE(r.out.onState, ModelOnState::RCP);
}

void TestSupervision::onOffKey_data()
{
    QTest::addColumn<bool>("startOn");
    QTest::addColumn<int>("pressedRuns");
    QTest::addColumn<int>("systemState");

    QTest::newRow("off, 170 ms") << false << 17 << 1;
    QTest::newRow("off, 180 ms switches on") << false << 18 << 6;
    // A key held on after switching on must not also count as the switch-off press. On is reached
    // after 18 runs, and the remaining 282 would otherwise exceed the 200 runs needed for
    // switching off.
    QTest::newRow("off, 3 s switches on") << false << 300 << 6;
    QTest::newRow("on, 1.99 s") << true << 199 << 6;
    QTest::newRow("on, 2 s switches off") << true << 200 << 4;
    QTest::newRow("on, held 3 s switches off") << true << 300 << 4;
}

void TestSupervision::onOffKey()
{
    QFETCH(bool, startOn);
    QFETCH(int, pressedRuns);
    QFETCH(int, systemState);

    Rig r;
    r.in.startOn = startOn ? 1 : 0;
    // Lets the system settle in on or off before the press, so the pressed runs are counted in a
    // known state.
    r.run(10);
    r.in.onOffKey = 1;
    r.run(pressedRuns);
    r.in.onOffKey = 0;
    // The system chart sees the completed key time one run after the timer reaches it, so the
    // state is read after two more runs.
    r.run(2);
    QCOMPARE(r.out.systemState, systemState);
    QCOMPARE(int(r.out.shutdownRequest), systemState == 4 ? 1 : 0);
}

void TestSupervision::switchOffTimesOut()
{
    Rig r;
    r.run(5);
    r.in.onOffKey = 1;
    // 200 runs complete the 2 s key time, but the state still reads on, because the change follows
    // in the next run even though the key is released by then.
    r.run(200);
    QCOMPARE(r.out.systemState, SystemStateValue::On);
    r.in.onOffKey = 0;
    r.run(); // the off key is seen once the key timer reaches 2 s
    QCOMPARE(r.out.systemState, SystemStateValue::SwitchingOff);
    QCOMPARE(int(r.out.shutdownRequest), 1);
    // Switching off waits 800 runs, or 8 s, for an answer. The state still holds after 799 and
    // times out on the next run, then passes to off one run later.
    r.run(799);
    QCOMPARE(r.out.systemState, SystemStateValue::SwitchingOff);
    QCOMPARE(r.out.onState, ModelOnState::None);
    r.run();
    QCOMPARE(r.out.systemState, SystemStateValue::OffTimedOut);
    QCOMPARE(int(r.out.shutdownRequest), 0);
    r.run();
    QCOMPARE(r.out.systemState, SystemStateValue::Off);

    // Switched on again, the charts start over.
    r.in.onOffKey = 1;
    // 20 runs exceed the 18 needed for switching on. The self-test result is still 0, so the
    // restarted on-state chart remains in the self test.
    r.run(20);
    r.in.onOffKey = 0;
    r.run(30);
    QCOMPARE(r.out.systemState, SystemStateValue::On);
    QCOMPARE(r.out.onState, ModelOnState::Selftest);
}

void TestSupervision::switchOffConfirmed()
{
    Rig r;
    r.run(5);
    r.in.onOffKey = 1;
    r.run(200);
    r.in.onOffKey = 0;
    r.run(10);
    QCOMPARE(r.out.systemState, SystemStateValue::SwitchingOff);
    // 101 answers the shutdown request, so the system goes straight to off without the timed-out
    // state in between.
    r.command(101);
    r.run();
    QCOMPARE(r.out.systemState, SystemStateValue::Off);

    Rig halt;
    halt.run();
    // 107 halts a running system without the key and without a switch-off phase being requested
    // first.
    halt.command(107);
    halt.run(3);
    QCOMPARE(halt.out.systemState, SystemStateValue::Halted);
    QCOMPARE(int(halt.out.stateOutput[0]), 0);
}

void TestSupervision::watchdogFault()
{
    Rig r;
    r.in.commandId = 0;
    r.toStandby();
    // Together with the two runs of toStandby this is run 2002. The watchdog is entered in run 2
    // and expires 2000 runs later, which also ends the on-state and requests the shutdown.
    r.run(2000);
    QCOMPARE(r.out.systemState, SystemStateValue::Fault);
    QCOMPARE(r.out.onState, ModelOnState::None);
    QCOMPARE(int(r.out.shutdownRequest), 1);
    // The shutdown wait in the fault state is the same 800 runs as when switching off, but it ends
    // in the halted fault and not in off.
    r.run(800);
    QCOMPARE(r.out.systemState, SystemStateValue::FaultHalted);
}

void TestSupervision::statusLeds()
{
    Rig r;
    r.run();
    // Request 3 forces the fault without waiting for the watchdog. It is withdrawn after one run,
    // and the fault persists by itself.
    r.in.systemRequest = 3;
    r.run();
    r.in.systemRequest = 0;
    QCOMPARE(r.out.systemState, SystemStateValue::Fault);
    QString a;
    QString b;
    for (int i = 0; i < 200; ++i) {
        // The LEDs are read before the next run, so the first character belongs to the run that
        // entered the fault. LED A then shows 50 runs on and 50 off, LED B 13 on and 12 off, which
        // is a period of 25 runs.
        a += QChar('0' + r.out.statusLedA);
        b += QChar('0' + r.out.statusLedB);
        r.run();
    }
    // The patterns start in the first run in the fault state.
    QCOMPARE(a.left(200), (QString(50, '1') + QString(50, '0')).repeated(2));
    QCOMPARE(b.left(100), (QString(13, '1') + QString(12, '0')).repeated(4));
    QVERIFY(r.out.systemState == SystemStateValue::Fault
            || r.out.systemState == SystemStateValue::FaultHalted);

    // The off key leaves the fault once the shutdown is answered or timed
    // out; that turns both off.
    r.run(600);
    QCOMPARE(r.out.systemState, SystemStateValue::FaultHalted);
    r.in.onOffKey = 1;
    // 200 runs complete the key time and one more lets the system chart see it.
    r.run(201);
    r.in.onOffKey = 0;
    r.run();
    QCOMPARE(r.out.systemState, SystemStateValue::Off);
    QCOMPARE(int(r.out.statusLedA), 0);
    QCOMPARE(int(r.out.statusLedB), 0);
}

// The two force signals map to LED A and LED B separately, act in the same run and are not
// latched: clearing one turns its LED off in the next run.
void TestSupervision::statusLedForcing()
{
    Rig r;
    r.run(5);
    QCOMPARE(int(r.out.statusLedA), 0);
    r.control.statusLedForce[0] = 1;
    r.run();
    QCOMPARE(int(r.out.statusLedA), 1);
    QCOMPARE(int(r.out.statusLedB), 0);
    r.control.statusLedForce[0] = 0;
    r.control.statusLedForce[1] = 1;
    r.run();
    QCOMPARE(int(r.out.statusLedA), 0);
    QCOMPARE(int(r.out.statusLedB), 1);
}

void TestSupervision::defaultLeds()
{
    Rig r;
    r.run();
    QCOMPARE(r.out.mainsLed, 2u);
    QCOMPARE(r.out.batteryLed, 0u);
    QCOMPARE(int(r.out.battery.record.present), 1);
    // The charge percentage is in the low half of the word and the remaining capacity in the high
    // half, here 100 and 2800.
    QCOMPARE(r.out.battery.record.socAndRemaining, 100u | 2800u << 16);
    // The battery LED stays dark for the first 50 runs. The first run and these 49 use them up,
    // and run 51 shows the normal state.
    r.run(49);
    QCOMPARE(r.out.batteryLed, 0u);
    r.run();
    QCOMPARE(r.out.batteryLed, 2u);
    QCOMPARE(r.out.batteryLedLevel, 2u);
    QCOMPARE(int(r.out.chargeFlag), 0);

    // The mains sense has hysteresis: 0.31 keeps mains present, 0.3 drops it, and after that 0.89
    // is still too low to bring it back.
    r.fast.mainsSenseFiltered = 0.31f; // between the levels: still present
    r.run();
    QCOMPARE(r.out.mainsLed, 2u);
    r.fast.mainsSenseFiltered = 0.3f;
    r.run();
    QCOMPARE(r.out.mainsLed, 0u);
    QCOMPARE(r.out.batteryLed, 1u);
    r.fast.mainsSenseFiltered = 0.89f;
    r.run();
    QCOMPARE(r.out.mainsLed, 0u);
}

void TestSupervision::charging()
{
    Rig r;
    // 60 runs get past the dark phase of the battery LED at start, so its value reflects the
    // charge state.
    r.run(60);
    r.in.battery.relativeStateOfCharge = 70;
    r.in.battery.current = 1234;
    r.run();
    QCOMPARE(int(r.out.chargeFlag), 1);
    QCOMPARE(r.out.batteryLed, 4u);
    QString levels;
    // The level is sampled from the first charging run on, which shows that the blinking starts
    // with its lit half: 50 runs at 2, then 50 at 0.
    for (int i = 0; i < 200; ++i) {
        levels += QChar('0' + int(r.out.batteryLedLevel));
        r.run();
    }
    QCOMPARE(levels, (QString(50, '2') + QString(50, '0')).repeated(2));
    QCOMPARE(int(r.out.chargeCurrentMissing), 0);

    // Full again: charging ends.
    r.in.battery.relativeStateOfCharge = 100;
    r.in.battery.current = 0;
    r.run(2);
    QCOMPARE(int(r.out.chargeFlag), 0);
    QCOMPARE(r.out.batteryLed, 2u);
}

void TestSupervision::chargeCurrentMissing()
{
    Rig r;
    r.run(60);
    r.in.battery.relativeStateOfCharge = 70;
    r.in.battery.current = 0;
    r.run();
    QCOMPARE(r.out.batteryLed, 4u);
    // Charging without current is tolerated for 250 runs, or 2.5 s, after the run that started it.
    // The state is unchanged after 249 and reports the missing current on the next.
    r.run(249);
    QCOMPARE(r.out.batteryLed, 4u);
    r.run();
    QCOMPARE(int(r.out.chargeCurrentMissing), 1);
    QCOMPARE(r.out.batteryLed, 6u);
    QCOMPARE(r.out.batteryLedLevel, 2u);
    // The missing-current display alternates between levels 2 and 1, with the change after 50
    // runs.
    r.run(50);
    QCOMPARE(r.out.batteryLedLevel, 1u);

    // A current of 25 already counts as charging and clears the report in the same run, with no
    // delay to match the one for setting it.
    r.in.battery.current = 25;
    r.run();
    QCOMPARE(int(r.out.chargeCurrentMissing), 0);
    QCOMPARE(r.out.batteryLed, 4u);
}

// A missing battery is accepted only after it has been absent for more than 1000 runs, or 10 s.
// Until then the last decoded record stands.
void TestSupervision::batteryRemoved()
{
    Rig r;
    r.run(10);
    r.in.batteryPresent = 0;
    r.in.battery.relativeStateOfCharge = 55; // must not be decoded any more
    r.run(1000);
    QCOMPARE(int(r.out.battery.record.present), 1);
    // Still 100 and not 55: the registers are not decoded while the battery is absent, even though
    // the record still says present.
    QCOMPARE(r.out.battery.record.socAndRemaining & 0xFFFFu, 100u);
    r.run();
    QCOMPARE(int(r.out.battery.record.present), 0);
    QCOMPARE(r.out.battery.record.errorAndDate, 0x2821u << 16);
    QCOMPARE(r.toControl.batteryStatus[1], 1u << 12);

    // A returning battery gets no such delay and is decoded in its first run, so the 55 shows at
    // once.
    r.in.batteryPresent = 1;
    r.run();
    QCOMPARE(int(r.out.battery.record.present), 1);
    QCOMPARE(r.out.battery.record.socAndRemaining & 0xFFFFu, 55u);

    // The delay only protects a battery that has been seen. One absent from the first run is
    // reported missing in that run.
    Rig none;
    none.in.batteryPresent = 0;
    none.run();
    QCOMPARE(int(none.out.battery.record.present), 0);
    QCOMPARE(none.out.battery.record.errorAndDate >> 16, 0x2821u);
}

// Checks the decoder on its own with a different value in each register, so a swapped field or a
// wrong half of a packed word would show up.
void TestSupervision::batteryDecoding()
{
    BatteryRegisters reg{};
    reg.mode = 2;
    reg.serialNumber = 1234;
    reg.cycleCount = 7;
    // Sets four status bits, and four flags are expected below. The over-temperature and
    // fully-charged flags must stay 0.
    reg.status = (1u << 15) | (1u << 14) | (1u << 11) | (1u << 4);
    reg.relativeStateOfCharge = 42;
    reg.remainingCapacity = 1680;
    reg.fullChargeCapacity = 4000;
    reg.auxBatteryWord = 30;
    reg.temperature = 3000;
    reg.voltage = 10800;
    reg.cellVoltage[0] = 3601;
    reg.cellVoltage[1] = 3600;
    reg.cellVoltage[2] = 3599;
    reg.current = -1500;
    reg.maxError = 1;
    reg.manufactureDate = batteryDate(2016, 1, 1);

    const BatteryRecord r = decodeBattery(reg);
    QCOMPARE(int(r.present), 1);
    QCOMPARE(r.mode, 2u);
    QCOMPARE(r.serialAndCycles, 1234u | 7u << 16);
    QCOMPARE(int(r.overChargedAlarm), 1);
    QCOMPARE(int(r.terminateChargeAlarm), 1);
    QCOMPARE(int(r.overTemperatureAlarm), 0);
    QCOMPARE(int(r.terminateDischargeAlarm), 1);
    QCOMPARE(int(r.fullyDischarged), 1);
    QCOMPARE(int(r.fullyCharged), 0);
    QCOMPARE(r.socAndRemaining, 42u | 1680u << 16);
    QCOMPARE(r.fullAndSpare, 4000u | 30u << 16);
    // 3000 tenths of a kelvin are 26.85 degrees. The voltage and current below are divided by
    // 1000, and the current keeps its sign.
    QCOMPARE(r.temperature, 3000 * 0.1f - 273.15f);
    QCOMPARE(r.voltage, 10.8f);
    QCOMPARE(r.cells12, 3601u | 3600u << 16);
    QCOMPARE(int(r.cell3), 3599);
    QCOMPARE(r.current, -1.5f);
    QCOMPARE(r.errorAndDate, 1u | uint32_t(batteryDate(2016, 1, 1)) << 16);
}

// The special display takes precedence over the normal battery state. It steps through the levels
// 0, 2, 0, 1 and 0, with 50 runs for each.
void TestSupervision::specialLed()
{
    Rig r;
    r.run(60);
    r.control.ledSpecial = 1;
    r.run();
    QCOMPARE(r.out.batteryLed, 5u);
    QString levels;
    for (int i = 0; i < 250; ++i) {
        levels += QChar('0' + int(r.out.batteryLedLevel));
        r.run();
    }
    QCOMPARE(levels, QString(50, '0') + QString(50, '2') + QString(50, '0') + QString(50, '1')
                         + QString(50, '0'));
    r.control.ledSpecial = 0;
    r.run();
    QCOMPARE(r.out.batteryLed, 2u);
    // Set only after the special display has ended, so the error display is compared with the
    // normal state 2.
    r.control.batteryErrorFlag = 1;
    r.run();
    QCOMPARE(r.out.batteryLed, 3u);
    QCOMPARE(r.out.batteryLedLevel, 1u);
}

// The rows separate conditions by supply: a low charge sets a bit in the first word only on
// battery, but the bit in the third word on mains as well. 33 % is low and 34 % is not.
void TestSupervision::batteryStatusWords_data()
{
    QTest::addColumn<bool>("mains");
    QTest::addColumn<int>("soc");
    QTest::addColumn<int>("aux");
    QTest::addColumn<float>("temperature");
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("wordA");
    QTest::addColumn<uint>("wordC");

    QTest::newRow("mains, full") << true << 100 << 0 << 25.0f << 1 << 0u << 0u;
    QTest::newRow("battery, low aux word") << false << 100 << 0 << 25.0f << 1 << (1u << 3) << 0u;
    QTest::newRow("battery, charge 33 %") << false << 33 << 30 << 25.0f << 1 << (1u << 6)
                                          << (1u << 12);
    QTest::newRow("mains, charge 33 %") << true << 33 << 30 << 25.0f << 1 << 0u << (1u << 12);
    QTest::newRow("battery, charge 34 %") << false << 34 << 30 << 25.0f << 1 << 0u << 0u;
    QTest::newRow("hot battery, mode 2") << true << 100 << 30 << 66.0f << 2 << (1u << 4)
                                         << (1u << 2);
}

void TestSupervision::batteryStatusWords()
{
    QFETCH(bool, mains);
    QFETCH(int, soc);
    QFETCH(int, aux);
    QFETCH(float, temperature);
    QFETCH(int, mode);
    QFETCH(uint, wordA);
    QFETCH(uint, wordC);

    Rig r;
    r.fast.mainsSenseFiltered = mains ? 2.0f : 0.0f;
    r.in.battery.relativeStateOfCharge = uint16_t(soc);
    r.in.battery.auxBatteryWord = uint16_t(aux);
    r.in.battery.temperature = kelvinTenths(temperature);
    r.in.battery.mode = uint32_t(mode);
    // The inputs are in place before the first run, and three runs are enough for the words to
    // appear. The middle word stays 0 because the battery is present.
    r.run(3);
    QCOMPARE(r.toControl.batteryStatus[0], uint32_t(wordA));
    QCOMPARE(r.toControl.batteryStatus[1], 0u);
    QCOMPARE(r.toControl.batteryStatus[2], uint32_t(wordC));
}

void TestSupervision::supplyHysteresis()
{
    Rig r;
    r.run(10);
    r.fast.supplyVoltage = 7.0f;
    r.run(499);
    QCOMPARE(r.toControl.batteryStatus[2] & 2u, 0u);
    r.run();
    QCOMPARE(r.toControl.batteryStatus[2] & 2u, 2u);

    // Between the levels nothing changes.
    r.fast.supplyVoltage = 8.69f;
    r.run(600);
    QCOMPARE(r.toControl.batteryStatus[2] & 2u, 2u);
    r.fast.supplyVoltage = 8.7f;
    r.run(499);
    QCOMPARE(r.toControl.batteryStatus[2] & 2u, 2u);
    r.run();
    QCOMPARE(r.toControl.batteryStatus[2] & 2u, 0u);
    r.fast.supplyVoltage = 7.01f;
    r.run(600);
    QCOMPARE(r.toControl.batteryStatus[2] & 2u, 0u);
}

void TestSupervision::batteryLowAtStart()
{
    // The simulator's supply input stays 0 V.
    Rig r;
    r.fast.supplyVoltage = 0.0f;
    // The low battery bit is bracketed between run 120 and run 130, so the exact run is left open.
    r.run(120);
    QCOMPARE(r.toControl.batteryStatus[2] & (1u << 13), 0u);
    r.run(10);
    QCOMPARE(r.toControl.batteryStatus[2] & (1u << 13), 1u << 13);
    // Brings the total to 530 runs, beyond the 500 that the supply-low bit needs.
    r.run(400);
    QCOMPARE(r.toControl.batteryStatus[2] & 2u, 2u); // supplyLow
}

// In word 1, bits 7 and 8 are the hot and cold warnings and leave standby alone, while bits 26, 28
// and 29 lead to device error. Words 2 and 3 carry the source: bits 28 and 31 of word 2 for a hot
// or cold battery, bit 30 for a hot T2, and bit 0 of word 3 for a cold T2.
void TestSupervision::temperatureMonitors_data()
{
    QTest::addColumn<float>("battery");
    QTest::addColumn<float>("t2");
    QTest::addColumn<int>("runs");
    QTest::addColumn<uint>("newBits"); // bits of word 1 that appear in that run
    QTest::addColumn<uint>("word1");
    QTest::addColumn<uint>("word2");
    QTest::addColumn<uint>("word3");
    QTest::addColumn<int>("onState");

    QTest::newRow("battery 81 C for 30 s") << 81.0f << 30.0f << 3000 << (1u << 26 | 1u << 7)
                                           << (1u << 26 | 1u << 7) << (1u << 28) << 0u << 6;
    QTest::newRow("battery 59 C for 30 s") << 59.0f << 30.0f << 3000 << (1u << 7) << (1u << 7)
                                           << (1u << 28) << 0u << 3;
    QTest::newRow("battery -19 C for 5 s") << -19.0f << 30.0f << 500 << (1u << 8) << (1u << 8)
                                           << (1u << 31) << 0u << 3;
    // The cold warning, bit 8, is set after 5 s already, so only bit 29 is new at 10 minutes and
    // bit 8 is left out of the new bits.
    QTest::newRow("battery -23 C for 10 min") << -23.0f << 30.0f << 60000 << (1u << 29)
                                              << (1u << 8 | 1u << 29) << (1u << 31) << 0u << 6;
    QTest::newRow("T2 75 C for 30 s") << 30.0f << 75.0f << 3000 << (1u << 7) << (1u << 7)
                                      << (1u << 30) << 0u << 3;
    QTest::newRow("T2 85 C for 30 s") << 30.0f << 85.0f << 3000 << (1u << 28 | 1u << 7)
                                      << (1u << 28 | 1u << 7) << (1u << 30) << 0u << 6;
    QTest::newRow("T2 -19 C for 5 s") << 30.0f << -19.0f << 500 << (1u << 8) << (1u << 8) << 0u
                                      << 1u << 3;
}

void TestSupervision::temperatureMonitors()
{
    QFETCH(float, battery);
    QFETCH(float, t2);
    QFETCH(int, runs);
    QFETCH(uint, newBits);
    QFETCH(uint, word1);
    QFETCH(uint, word2);
    QFETCH(uint, word3);
    QFETCH(int, onState);

    Rig r;
    r.control.selfTestResult = 3;
    r.control.monitoredTemperature2 = t2;
    r.in.battery.temperature = kelvinTenths(battery);
    // Stops one run short of the limit. Only the bits due in the final run are tested, as an
    // earlier warning may already be standing.
    r.run(runs - 1);
    QCOMPARE(r.toControl.errorWord[0] & newBits, 0u);
    r.run();
    QCOMPARE(r.toControl.errorWord[0], uint32_t(word1));
    QCOMPARE(r.toControl.errorWord[1], uint32_t(word2));
    QCOMPARE(r.toControl.errorWord[2], uint32_t(word3));
    // The on-state is checked one run later, which gives the chart time to react to the new error
    // bits.
    r.run();
    QCOMPARE(r.out.onState, onState);
}

// Leaving state 6 drops both a delayed bit, which took 3000 runs to build up, and an immediate
// one, in the very run of the switch-off.
void TestSupervision::temperatureBitsClearedOffState6()
{
    Rig r;
    r.control.selfTestResult = 3;
    r.control.monitoredTemperature2State = 1; // unusable: word 2 bit 10
    r.in.battery.temperature = kelvinTenths(59.0f);
    r.run(3000);
    QCOMPARE(r.toControl.errorWord[1], (1u << 28) | (1u << 10));
    r.in.systemRequest = 1; // switch-off request
    r.run();
    QCOMPARE(r.out.systemState, SystemStateValue::SwitchingOff);
    QCOMPARE(r.toControl.errorWord[0], 0u);
    QCOMPARE(r.toControl.errorWord[1], 0u);
}

void TestSupervision::alarmWindow()
{
    Rig r;
    r.toStandby();
    r.run(3);
    QCOMPARE(r.out.alarmWord, 0u);
    r.control.statusWord[0] = 1u << 2;
    r.run();
    r.control.statusWord[0] = 0;
    // Starts at 1 because the run with the status bit present already showed the alarm. A bit seen
    // for a single run therefore stays in the alarm word for 10 runs, or 100 ms.
    int held = 1;
    QCOMPARE(r.out.alarmWord, 1u << 2);
    while (true) {
        r.run();
        if (r.out.alarmWord == 0)
            break;
        ++held;
        // Also ends the loop if the alarm word never clears.
        QVERIFY(held <= 10);
    }
    QCOMPARE(held, 10);

    // Only bits 0..22 reach the alarm word.
    r.control.statusWord[0] = 1u << 22;
    r.run();
    QCOMPARE(r.out.alarmWord, 1u << 22);
}

// The status bit stands from the start but is masked during the self test. It appears in the same
// run that reaches standby, so the mask uses the current on-state.
void TestSupervision::alarmWordOffInSelfTest()
{
    Rig r;
    r.control.statusWord[0] = 1u << 3;
    r.run(5);
    QCOMPARE(r.out.onState, ModelOnState::Selftest);
    QCOMPARE(r.out.alarmWord, 0u);
    r.control.selfTestResult = 3;
    r.run();
    QCOMPARE(r.out.alarmWord, 1u << 3);
}

void TestSupervision::alarmWordFrozenInDeviceError()
{
    Rig r;
    r.toStandby();
    r.control.statusWord[0] = 1u << 4;
    r.run(2);
    // Argument 6 requests device error directly, so the status word can hold an ordinary alarm bit
    // with no error bit of its own.
    r.command(106, 6);
    r.run();
    QCOMPARE(r.out.onState, ModelOnState::DeviceError);
    const uint32_t frozen = r.out.alarmWord;
    QCOMPARE(frozen, 1u << 4);
    r.control.statusWord[0] = 1u << 9;
    // 20 runs are twice the hold time of an alarm bit, so bit 4 would have gone and bit 9 appeared
    // if the word were still being updated.
    r.run(20);
    QCOMPARE(r.out.alarmWord, frozen);

    // Thawed in service one run later (the freeze follows the previous
    // run's on-state); the window then starts afresh.
    r.command(106, 7);
    r.run();
    QCOMPARE(r.out.onState, ModelOnState::Service);
    QCOMPARE(r.out.alarmWord, frozen);
    r.run();
    QCOMPARE(r.out.alarmWord, 1u << 9);
}

// During a device error the loss of mains is still reported in word 1. It shows in the run of the
// loss and stays for 200 runs, or 2 s, after mains returns.
void TestSupervision::mainsLostDuringDeviceError()
{
    Rig r;
    r.toStandby();
    r.control.deviceErrorWord = 1u << 5;
    r.run();
    QCOMPARE(r.toControl.errorWord[0] & AlarmBitBatteryOperation, 0u);
    r.fast.mainsSenseFiltered = 0.0f;
    r.run();
    QCOMPARE(r.toControl.errorWord[0] & AlarmBitBatteryOperation, AlarmBitBatteryOperation);
    r.fast.mainsSenseFiltered = 2.0f;
    // The first run with mains back counts as run 1, so the bit is still set after 199 and clears
    // in the 200th.
    r.run(199);
    QCOMPARE(r.toControl.errorWord[0] & AlarmBitBatteryOperation, AlarmBitBatteryOperation);
    r.run();
    QCOMPARE(r.toControl.errorWord[0] & AlarmBitBatteryOperation, 0u);

    // Bit 1 alone does not count as a device error here.
    Rig bit1;
    bit1.toStandby();
    bit1.control.deviceErrorWord = 1u << 1;
    bit1.fast.mainsSenseFiltered = 0.0f;
    bit1.run(3);
    QCOMPARE(bit1.toControl.errorWord[0] & AlarmBitBatteryOperation, 0u);
}

void TestSupervision::outputFilter()
{
    Rig r;
    // The feed is part of the supervision state, so the test writes the slow sensor values there
    // and not into the inputs.
    r.s.feed.at(SlowSensorId::pAw_slow) = {10.0f, 7};
    r.s.feed.at(SlowSensorId::iBlower_slow) = {2.0f, 5};
    r.s.feed.at(SlowSensorId::flowOutSTPD_slow) = {1.0f, 4};
    r.run();
    // The first run takes the fed value over directly. A filter starting from 0 would show only a
    // small part of the 10.
    QCOMPARE(r.out.slow(SlowSensorId::pAw_slow).value, 10.0f);
    QCOMPARE(r.out.slow(SlowSensorId::pAw_slow).state, 7);
    QCOMPARE(r.out.slow(SlowSensorId::iBlower_slow).value, 2.0f);
    QCOMPARE(r.out.slow(SlowSensorId::iBlower_slow).state, 5);
    // Only the STPD flow was fed, but the ATPD flow shows its state 4, so the state is passed on
    // with the derived value.
    QCOMPARE(r.out.slow(SlowSensorId::flowOutATPD_slow).state, 4);
    QCOMPARE(r.out.slow(SlowSensorId::vBlower_slow).state, 7);
    QCOMPARE(r.out.battery.supplyVoltage, 12.0f);

    r.s.feed.at(SlowSensorId::pAw_slow).value = 20.0f;
    // The step from 10 to 20 must reach 63.2 %, which is 16.32, in the 30th run and not before.
    // That fixes the filter time constant at about 300 ms.
    r.run(29);
    const float after29 = r.out.slow(SlowSensorId::pAw_slow).value;
    r.run();
    const float after30 = r.out.slow(SlowSensorId::pAw_slow).value;
    QVERIFY2(after29 < 10.0f + 0.632f * 10.0f, qPrintable(QString::number(after29)));
    QVERIFY2(after30 >= 10.0f + 0.632f * 10.0f, qPrintable(QString::number(after30)));
    // The sample output bypasses the filter and shows the full step.
    QCOMPARE(r.out.pAwSample, 20.0f);
    QCOMPARE(r.out.slow(SlowSensorId::aux0_slow).value, 0.0f);
    QCOMPARE(r.out.slow(SlowSensorId::aux1_slow).value, 0.0f);
}

void TestSupervision::ambientPressure()
{
    Rig r;
    r.run();
    QCOMPARE(r.out.slow(SlowSensorId::pAmb_slow).value, 1013.0f);
    // The fed value is an offset to 1013, so -50.5 gives 962.5. It shows in the next run without
    // filter lag.
    r.s.feed.ambientPressure = -50.5f;
    r.run();
    QCOMPARE(r.out.slow(SlowSensorId::pAmb_slow).value, 962.5f);
}

// Gives one pulse for every 100 runs at 5000 or more. The first comes in run 100. Runs 101 to 120
// add 20, the pause adds nothing, and runs 171 to 250 add the other 80.
void TestSupervision::blowerRunningPulse()
{
    Rig r;
    r.fast.blowerSpeedFiltered = 5000.0f;
    r.fast.blowerSpeedStateSlow = 6;
    QList<int> pulses;
    for (int run = 1; run <= 300; ++run) {
        // 50 runs of a stopped blower only pause the count.
        const bool paused = run > 120 && run <= 170;
        r.fast.blowerSpeedFiltered = paused ? 4999.0f : 5000.0f;
        r.run();
        if (r.out.blowerRunningPulse)
            pulses << run;
    }
    QCOMPARE(pulses, (QList<int>{100, 250}));

    Rig lowState;
    lowState.fast.blowerSpeedFiltered = 9000.0f;
    // With state 5 the runs do not count, however fast the blower turns, whereas state 6 above is
    // accepted.
    lowState.fast.blowerSpeedStateSlow = 5;
    lowState.run(300);
    QCOMPARE(int(lowState.s.output.blowerSecondCounter), 0);
}

void TestSupervision::modelFirstRun()
{
    ModelFixture f;
    // The 10 ms task runs for the first time in tick 40. Until then its outputs keep their initial
    // 0.
    f.runTicks(39);
    QCOMPARE(f.out().systemState, 0);
    f.runTicks(1);
    QCOMPARE(f.out().systemState, SystemStateValue::On);
    QCOMPARE(f.out().onState, ModelOnState::Selftest);
    QCOMPARE(f.out().mainsLed, 2u);
}

void TestSupervision::modelWatchdogThroughCommands()
{
    // 103 reaches the model and, with nothing queued behind it, stays
    // standing: the watchdog expires in the following run.
    ModelFixture f;
    f.run10msRuns(5);
    f.queueCommand(103);
    // The 103 enables the watchdog in this run without a fault. The standing copy in the next run
    // is what expires it.
    f.run10msRuns(1);
    QCOMPARE(f.out().systemState, SystemStateValue::On);
    f.run10msRuns(1);
    QCOMPARE(int(f.out().watchdogFault), 1);
    QCOMPARE(f.out().systemState, SystemStateValue::Fault);
    QCOMPARE(f.out().onState, ModelOnState::None);

    ModelFixture fed;
    fed.run10msRuns(5);
    fed.queueCommand(103);
    // Queued right behind the 103, it replaces it in the following run and then stands as a feed.
    // 500 runs are well beyond the 200 after which an unfed watchdog expires.
    fed.queueCommand(105);
    fed.run10msRuns(500);
    QCOMPARE(fed.out().systemState, SystemStateValue::On);
}

void TestSupervision::monitoredTemperaturesFromTheSensors_data()
{
    // The columns follow the sensor order, while the monitors count the other way round: the
    // intake sensor feeds T2 and the motor sensor T1. A smaller raw value reads as a higher
    // temperature, and 0.0 is an open sensor.
    QTest::addColumn<float>("intakeRaw"); // sensor 1: 1.32 reads 22.0 degC
    QTest::addColumn<float>("motorRaw");  // sensor 2: 1.33 reads 22.2 degC
    QTest::addColumn<int>("ms");
    // Index from 0, so 1 here is the word called word 2 in the row comments.
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("set");

    // T2 (the intake) usable: no word 2 bit 10.
    QTest::newRow("room temperature") << 1.32f << 1.33f << 1000 << 1 << 10 << false;
    QTest::newRow("intake sensor open") << 0.0f << 1.33f << 1000 << 1 << 10 << true;
    // T1 (the motor) at 95.6 degC: hot after 30 s, a device error.
    QTest::newRow("motor hot, 29.5 s") << 1.32f << 0.18f << 29500 << 0 << 27 << false;
    QTest::newRow("motor hot, 30.5 s") << 1.32f << 0.18f << 30500 << 0 << 27 << true;
    QTest::newRow("motor warm, 30.5 s") << 1.32f << 0.18f << 30500 << 1 << 29 << true;
    // T2 at -19.1 degC: cold after 5 s.
    QTest::newRow("intake cold, 4.5 s") << 2.17f << 1.33f << 4500 << 0 << 8 << false;
    QTest::newRow("intake cold, 5.5 s") << 2.17f << 1.33f << 5500 << 0 << 8 << true;
    QTest::newRow("intake cold, word 3") << 2.17f << 1.33f << 5500 << 2 << 0 << true;
}

// The 10 ms task watches the motor and intake sensors of the 2.5 ms task.
void TestSupervision::monitoredTemperaturesFromTheSensors()
{
    QFETCH(float, intakeRaw);
    QFETCH(float, motorRaw);
    QFETCH(int, ms);
    QFETCH(int, word);
    QFETCH(int, bit);
    QFETCH(bool, set);

    ModelFixture f;
    f.queueCommand(104); // the watchdog off, as the simulator has it
    f.in().temperatureRaw[0] = intakeRaw;
    f.in().temperatureRaw[1] = motorRaw;
    // The third sensor is kept at a room-temperature value, so that only the two sensors under
    // test vary.
    f.in().temperatureRaw[2] = 1.32f;
    f.runMs(uint64_t(ms));
    // Checked before the bit, because leaving state 6 clears the monitor words and a row expecting
    // no bit would then pass for the wrong reason.
    QCOMPARE(f.out().systemState, 6);
    QCOMPARE(bool(f.model().supervision.monitors.errorWord[word] & (1u << bit)), set);
}

// These tests need no window system, so the program runs without a GUI application object.
QTEST_GUILESS_MAIN(TestSupervision)
#include "tst_supervision.moc"
