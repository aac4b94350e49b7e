// The device root: construction order, the two kinds of layer, start
// arguments, switching between the screens, shutdown (also during
// ventilation), the bit handlers, runtime counters and setting lines, keys.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "basics/basics.h"
#include "basics/eventtexts.h"
#include "basics/paths.h"
#include "device/main.h"
#include "device/slideshow.h"
#include "device/ventilationmode.h"
#include "fakeclock.h"
#include "screens/mainview.h"
#include "settings/settingmanager.h"
#include "tst_mainio.h"
#include "widgets/codedialog.h"
#include "widgets/numbereditor.h"

namespace {

// The application's arguments live in these; tests change them between
// constructions of Main.
int appArgc = 1;
// Element 0 is the program's name and the list ends with a null pointer, which leaves room for six
// more arguments. These are globals because Qt needs argc and argv to stay valid as long as the
// application exists.
char* appArgv[8];
// Owns the bytes that appArgv points to; without it the pointers would refer to temporaries.
QByteArray argStorage[8];

// Replaces all arguments after the program's name: {"--om"} gives appArgc 2, with "--om" at 1 and
// the null pointer at 2. An empty list brings back the plain start. The call has to come before
// build(), and extra may hold six arguments at most.
void setArguments(const QStringList& extra)
{
    appArgc = 1;
    for (const QString& a : extra) {
        argStorage[appArgc] = a.toLocal8Bit();
        appArgv[appArgc] = argStorage[appArgc].data();
        ++appArgc;
    }
    appArgv[appArgc] = nullptr;
}

// Asks the global manager on each call, so a test that builds Main a second time does not go on
// using a pointer from the first. It needs a manager, hence a build() before it.
Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

// Objects given to deleteLater() wait for the event loop, to which a test function does not return
// before its end. This delivers their delete events at once, for all receivers.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Main with stand-ins for the menu screens of later builds.
class TestMain : public Main
{
public:
    using Main::Main;

    // When false, the factory below hands over to the real one of Main.
    bool provideScreens = true;
    // One element for each menu opened, true for the service menu. An empty list proves that no
    // menu was asked for.
    QList<bool> operatorModes;

protected:
    QWidget* createOperatorMode(bool isServiceMode) override
    {
        operatorModes << isServiceMode;
        if (!provideScreens)
            return Main::createOperatorMode(isServiceMode);
        auto* w = new QWidget(this);
        w->show();
        return w;
    }
};

// Fields not named here keep their defaults. The on-state is 0 unless given, so the record may
// contradict the ventilation state reported before it; switchOffDuringVentilation() relies on
// this.
Icc::VentilatorStatus switchOff(int devState, int onState = 0)
{
    Icc::VentilatorStatus s;
    s.devState = devState;
    s.shutdown = 1;
    s.onState = onState;
    return s;
}

} // namespace

class TestMainRoot : public QObject
{
    Q_OBJECT

private slots:
    // The manager has to exist before Main, and before settingsFile(), which asks it for the
    // directory. Removing the file makes each test begin like a first run.
    void init()
    {
        setArguments({});
        io = std::make_unique<MainTestIo>();
        QFile::remove(settingsFile());
    }
    // Takes things down in the reverse order: Main first, then widgets still waiting for deletion,
    // and the manager they may refer to last.
    void cleanup()
    {
        main.reset();
        flushDeletes();
        io.reset();
        setArguments({});
    }

    void constructionOrder()
    {
        // A first run leaves a settings file with an infant (the mode is not
        // kept in the file).
        build();
        // atPowerOn holds what the settings were when event 1000 was written, so it can tell the
        // state at that moment from the state after construction.
        const int firstCycles = io->atPowerOn.powerCycles;
        S(PATH::settings_patientType)->set(PatientPresets::INFANT, Setting::CURRENT, PatientPresets::NOPRESET);
        S(PATH::settings_ventilationMode)->set(ML::PRVC, Setting::CURRENT, PatientPresets::NOPRESET);
        main->saveSettings();
        main.reset();
        flushDeletes();
        // The positions looked up below must belong to the second start, so the records of the
        // first are dropped.
        io->sequence.clear();
        io->commands.clear();

        build();
        QCOMPARE(io->atPowerOn.powerCycles, firstCycles + 1);
        // Event 1000 comes before the emergency presets.
        QCOMPARE(io->atPowerOn.patientType, int(PatientPresets::INFANT));
        // Event 1000 still saw the infant from the file. By the end of the construction the
        // presets have put the adult and IPPV in place.
        QCOMPARE(S(PATH::settings_patientType)->get(), int(PatientPresets::ADULT));
        QCOMPARE(S(PATH::settings_ventilationMode)->get(), int(ML::IPPV));

        const int powerOn = io->indexOf(QStringLiteral("entry 1000"));
        const int deviceId = io->indexOf(QStringLiteral("log \"Device ID: beef\""));
        const int port = io->indexOf(QStringLiteral("settingsReady"));
        const int cmd102 = io->indexOf(QStringLiteral("cmd 102/0"));
        const int standby = io->indexOf(QStringLiteral("cmd 106/3"));
        const int startScreen = io->indexOf(QStringLiteral("entry 8002"));
        // A missing record has a negative position. With the first one checked, the rising chain
        // proves that the others are present too.
        QVERIFY(powerOn >= 0);
        QVERIFY(powerOn < deviceId);
        QVERIFY(deviceId < port);
        QVERIFY(port < cmd102);
        QVERIFY(cmd102 < standby);
        QVERIFY(standby < startScreen);

        QVERIFY(main->getVentilationMode());
        QCOMPARE(io->main, static_cast<Main*>(main.get()));
        // Zero as long as the program runs; shutdown() shows that an orderly end sets it to 1.
        QCOMPARE(S(PATH::settings_settingsClosed)->get(), 0);
        QVERIFY(QFile::exists(settingsFile()));
        QCOMPARE(main->geometry(), QRect(0, 0, 480, 272));
    }

    // Files beside the saved ones are the user's, whatever their names look
    // like: a start and the saves that follow leave them as they were.
    void userFilesSurviveStart_data()
    {
        QTest::addColumn<QString>("name");
        // All the endings have six characters, just like the random part that QTemporaryFile and
        // QSaveFile add to a name. A cleanup that removed leftovers by such a pattern would delete
        // these files.
        QTest::newRow("six letters") << "brSettings.xml.backup";
        QTest::newRow("six digits") << "brSettings.xml.231218";
        QTest::newRow("calibration, six letters") << "calibration.bin.before";
        QTest::newRow("calibration, letters and digits") << "calibration.bin.bak001";
        QTest::newRow("configuration") << "deviceconfig.xml.orig01";
        QTest::newRow("mixed case") << "brSettings.xml.AbCdEf";
        // In a regular expression "$" also matches before a newline at the end, so this name would
        // pass for one with six letters unless the pattern is tied to the very end.
        QTest::newRow("final newline") << "brSettings.xml.AbCdEf\n";
    }
    void userFilesSurviveStart()
    {
        QFETCH(QString, name);
        const QString path = QDir(io->dataDirectory()).filePath(name);
        // Removes the file even when a check below leaves the function early; otherwise the next
        // rows and tests would find it in the data directory.
        auto remove = qScopeGuard([&] { QFile::remove(path); });
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write("the user's"), qint64(10));
        }
        // Two full starts with a save and an end between them, so that a cleanup at any of these
        // points would show.
        build();
        main->saveSettings();
        main.reset();
        flushDeletes();
        build();
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(f.readAll(), QByteArray("the user's"));
    }

    void layers_data()
    {
        QTest::addColumn<bool>("simulation");
        QTest::newRow("simulated layer") << true;
        QTest::newRow("device") << false;
    }
    void layers()
    {
        QFETCH(bool, simulation);
        // Has to be set before build(), since Main picks the watchdog and the overlay timer during
        // construction.
        io->isSimulation = simulation;
        build();
        QCOMPARE(io->watchdog.isEnabled(), !simulation);
        QCOMPARE(main->getInfoOverlayTimer().isActive(), !simulation);
        QVERIFY(main->getInfoOverlay().text().isEmpty());
        if (!simulation) {
            QCOMPARE(main->getInfoOverlayTimer().interval(), 500);
            QVERIFY(main->getInfoOverlayTimer().isSingleShot());
            // Restarts the timer with 1 ms to avoid waiting the half second. The text appears when
            // it fires, from the event loop that QTRY_COMPARE runs.
            main->getInfoOverlayTimer().start(1);
            QTRY_COMPARE(main->getInfoOverlay().text(), QStringLiteral("Not for patient use!"));
        }
    }

    void approvedVersionShowsNothing()
    {
        io->versions.approved = true;
        build();
        main->getInfoOverlayTimer().start(1);
        // An empty text means something only after the timer has fired, so its end is awaited
        // first.
        QTRY_VERIFY(!main->getInfoOverlayTimer().isActive());
        QVERIFY(main->getInfoOverlay().text().isEmpty());
    }

    void slideShowArgument()
    {
        io->isSimulation = true;
        setArguments({QStringLiteral("--slideshow")});
        build();
        QVERIFY(!main->getVentilationMode());
        QVERIFY(main->findChild<SlideShow*>());
        // The slide show enables the watchdog even on the simulated layer, where the normal start
        // leaves it off. It also writes no settings file.
        QVERIFY(io->watchdog.isEnabled());
        QVERIFY(!QFile::exists(settingsFile()));
        io->watchdog.disable();
    }

    void menuArguments_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("--om") << QStringLiteral("--om");
        QTest::newRow("--sm") << QStringLiteral("--sm");
    }
    // Neither argument opens a menu directly: the start goes to the ventilation screen with the
    // code dialog on top, and the code entered decides what follows.
    void menuArguments()
    {
        QFETCH(QString, argument);
        io->isSimulation = true;
        setArguments({argument});
        build();
        VentilationMode* vm = main->getVentilationMode();
        QVERIFY(vm);
        QVERIFY(vm->getCodeDialog());
        QVERIFY(main->operatorModes.isEmpty());
        // A wrong code leads nowhere; the service code opens the service menu.
        vm->getCodeDialog()->setValue(QStringLiteral("0000"));
        vm->getCodeDialog()->finish(true);
        QVERIFY(main->operatorModes.isEmpty());
        // The wrong code has finished the first dialog, so another one must be opened before the
        // next try.
        vm->openCodeDialog();
        // The stored code is a number; codeString() turns it into the four characters a user would
        // enter. The test thus works with whatever code the settings hold.
        vm->getCodeDialog()->setValue(
            CodeDialog::codeString(S(PATH::settings_pinSMode)->get(), 4, alphanumericCharacterSet));
        vm->getCodeDialog()->finish(true);
        // True also in the "--om" row: the service code counts, not the argument.
        QCOMPARE(main->operatorModes, QList<bool>({true}));
        QVERIFY(main->isServiceMenuOpen());
        QVERIFY(!main->getVentilationMode());
    }

    void switchingScreens()
    {
        build();
        QVERIFY(io->watchdog.isEnabled());
        main->enterOMode(false);
        QVERIFY(main->getOperatingMode());
        QVERIFY(!main->getVentilationMode());
        QVERIFY(io->watchdog.isEnabled());
        // With the file gone, its return proves that enterVMode() has saved the settings.
        QFile::remove(settingsFile());
        main->enterVMode();
        QVERIFY(main->getVentilationMode());
        QVERIFY(!main->getOperatingMode());
        QVERIFY(QFile::exists(settingsFile()));
        main->enterOMode(true);
        QVERIFY(main->isServiceMenuOpen());
        // The watchdog keeps running in the operator menu above but is off in the service menu.
        QVERIFY(!io->watchdog.isEnabled());

        // The real factories build the operator and the update screen.
        main->enterVMode();
        // Up to here the menus were plain widgets. Now Main's own factory is used, and fwUpdate()
        // must then replace the operator screen by the update screen.
        main->provideScreens = false;
        main->enterOMode(false);
        QVERIFY(main->getOperatingMode());
        QVERIFY(!main->getVentilationMode());
        QVERIFY(main->fwUpdate(I18nString(PATH::strings_functiontest_title)));
        QVERIFY(main->getUpdateMode());
        QVERIFY(!main->getOperatingMode());
        io->watchdog.disable();
    }

    void shutdown_data()
    {
        QTest::addColumn<int>("menu"); // -1 none, 0 operator, 1 service
        QTest::addColumn<int>("devState");
        QTest::addColumn<QStringList>("powerEvents");
        QTest::newRow("ventilation side") << -1 << 4 << QStringList({"1001"});
        QTest::newRow("failure") << -1 << 2 << QStringList({"1002"});
        QTest::newRow("operator menu") << 0 << 4 << QStringList({"1001"});
        // Leaving the service menu is recorded as 1004 ahead of the power event.
        QTest::newRow("service menu") << 1 << 4 << QStringList({"1004", "1001"});
        // State 3 fits no power event: just a log line tells of it, but the settings are saved and
        // the power goes off all the same.
        QTest::newRow("unknown state") << -1 << 3 << QStringList();
    }
    void shutdown()
    {
        QFETCH(int, menu);
        QFETCH(int, devState);
        QFETCH(QStringList, powerEvents);
        io->isSimulation = true;
        build();
        if (menu >= 0)
            main->enterOMode(menu == 1);
        // Event 1000 of the start would otherwise be picked up by the search for "100" below. The
        // settings file is removed so that its return proves the save.
        io->clearRecords();
        QFile::remove(settingsFile());
        emit io->event_stateChanged(switchOff(devState));
        QStringList power;
        for (const QString& uid : io->uids())
            if (uid.startsWith(QLatin1String("100")))
                power << uid;
        QCOMPARE(power, powerEvents);
        QCOMPARE(io->logged("unknown devState during shutdown: 3", 3), devState == 3);
        QCOMPARE(io->powerOffs, 1);
        QCOMPARE(S(PATH::settings_settingsClosed)->get(), 1);
        QVERIFY(QFile::exists(settingsFile()));
        QVERIFY(!main->getVentilationMode());
        QVERIFY(!main->getOperatingMode());
    }

    void shutdownBeforeDeviceError()
    {
        io->isSimulation = true;
        build();
        io->sequence.clear();
        // One record brings both the switch-off and a device error. The orderly end, event 1001
        // and the power-off, must be complete before the error is recorded as 2500.
        emit io->event_stateChanged(switchOff(4, ML::DeviceError));
        const int off = io->indexOf(QStringLiteral("entry 1001"));
        const int powerOff = io->indexOf(QStringLiteral("powerOff"));
        const int error = io->indexOf(QStringLiteral("entry 2500"));
        QVERIFY(off >= 0);
        QVERIFY(off < powerOff);
        QVERIFY(powerOff < error);
        QVERIFY(io->isDeviceError());
    }

    void switchOffDuringVentilation()
    {
        io->isSimulation = true;
        build();
        VentilationMode* vm = main->getVentilationMode();
        // Shortens the wait before the on-state is checked. It has to be set before the main view
        // is shown.
        vm->onStateCheckDelay = 1;
        QVERIFY(QMetaObject::invokeMethod(vm, "showMainView"));
        Icc::VentilatorStatus ventilating;
        ventilating.onState = ML::SimVentilation;
        io->setVStatus(ventilating);
        // The check must be over with the ventilating state in place, so that the switch-off meets
        // a running ventilation and not one about to start.
        QTRY_VERIFY(!vm->getOnStateCheckTimer().isActive());

        Setting* vt = S(PATH::settings_vt);
        const int changed = vt->stepUp(vt->stepUp(vt->get()));
        // If the changed value were already the last patient's, the comparison at the end would
        // pass without anything having been taken over.
        QVERIFY(changed != vt->getLastPatient());
        vt->set(changed);
        // The on-state in this record is 0 although ventilation is running. Main must act on the
        // switch-off before anyone takes that for a wrong state.
        emit io->event_stateChanged(switchOff(4));
        flushDeletes();
        // No wrong on-state from the switch-off record, and the last
        // patient's values were taken while the main view still existed.
        QVERIFY(!io->isDeviceError());
        QVERIFY(io->entriesWithUid(2506).isEmpty());
        QCOMPARE(vt->getLastPatient(), changed);
        // It reached the saved file.
        main.reset();
        flushDeletes();
        // A second manager reads the file afresh, after Main is gone, so the value cannot come
        // from memory.
        SettingManager reread(true);
        QCOMPARE(reread.getSetting(PATH::settings_vt)->getLastPatient(), changed);
    }

    void bitHandlers_data()
    {
        QTest::addColumn<int>("word"); // 0 debug, 1 service, 2 error
        QTest::addColumn<uint>("from");
        QTest::addColumn<uint>("to");
        QTest::addColumn<QList<int>>("bits");
        // Only bits that are newly set make an entry: from 5 (101) to 6 (110) bit 1 is new, bit 2
        // stays and bit 0 goes silently.
        QTest::newRow("error 5 -> 6") << 2 << 0x5u << 0x6u << QList<int>({1});
        QTest::newRow("error 6 -> 0") << 2 << 0x6u << 0x0u << QList<int>();
        QTest::newRow("error 0 -> 2") << 2 << 0x0u << 0x2u << QList<int>({1});
        QTest::newRow("service 1 -> 7") << 1 << 0x1u << 0x7u << QList<int>({1, 2});
        QTest::newRow("debug 0 -> 5") << 0 << 0x0u << 0x5u << QList<int>({0, 2});
    }
    void bitHandlers()
    {
        QFETCH(int, word);
        QFETCH(uint, from);
        QFETCH(uint, to);
        QFETCH(QList<int>, bits);
        io->isSimulation = true;
        build();
        // Calls the handler directly with a record in which just the chosen word is filled.
        auto call = [&](uint32_t value) {
            Icc::VentilatorStatus s;
            (word == 0 ? s.debugBits : word == 1 ? s.serviceBits : s.devErrBits) = value;
            if (word == 0)
                main->debugBitsChanged(s);
            else if (word == 1)
                main->serviceBitsChanged(s);
            else
                main->errorBitsChanged(s);
        };
        // Gives Main the starting word; the entries this makes are dropped before the step that
        // counts.
        call(from);
        io->clearRecords();
        call(to);
        QCOMPARE(io->entries.size(), bits.size());
        // The entries must come in rising order of the bits, each with the text of its own bit.
        for (int i = 0; i < bits.size(); ++i) {
            const unsigned bit = unsigned(bits[i]);
            const LogEntry::Event e = word == 0 ? getDebugIdStr(bit) : word == 1 ? getServiceIdStr(bit)
                                                                                  : getDevErrIdStr(bit);
            QVERIFY2(io->entries[i].line.contains(QString::fromLatin1(e.text)), qPrintable(io->entries[i].line));
        }
    }

    void capacitorStateTime()
    {
        // The clock stands still, so the time stored by the handler can be compared to the second.
        FakeClock clock(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
        io->isSimulation = true;
        build();
        Icc::VentilatorStatus s;
        // Bit 8, the value 256, makes the handler store the present time in the capacitor setting.
        s.serviceBits = 1u << 8;
        main->serviceBitsChanged(s);
        QCOMPARE(qint64(S(PATH::settings_capacitorState)->get()), clock.secondsSince1970());
    }

    void runtimeCounters_data()
    {
        QTest::addColumn<int>("load");
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("steps");
        // The steps are the filter runtime after each blower event. The first event adds 1 in all
        // rows; after it, load 200 adds 2 each time, load 150 adds 2 and 1 in turn, and load 100
        // adds 1.
        QTest::newRow("load 200") << 200 << 10 << QList<int>({11, 13, 15});
        QTest::newRow("load 150") << 150 << 9 << QList<int>({10, 12, 13, 15, 16});
        QTest::newRow("load 100") << 100 << 9 << QList<int>({10, 11, 12});
    }
    void runtimeCounters()
    {
        QFETCH(int, load);
        QFETCH(int, start);
        QFETCH(QList<int>, steps);
        io->isSimulation = true;
        build();
        QVERIFY(S(PATH::settings_filterLoad)->set(load));
        QVERIFY(S(PATH::settings_filterRuntime)->set(start));
        QVERIFY(S(PATH::settings_blowerRuntime)->set(100));
        QCOMPARE(main->getFilterRuntime(), start);
        for (int expected : steps) {
            emit io->event_blowerAged();
            QCOMPARE(main->getFilterRuntime(), expected);
        }
        // The blower counts one per event whatever the filter load: three events take it from 100
        // to 103.
        QCOMPARE(main->getBlowerRuntime(), 100 + steps.size());
        main->saveSettings();
        // Saving must carry both of Main's counters into the settings.
        QCOMPARE(S(PATH::settings_filterRuntime)->get(), steps.last());
        QCOMPARE(S(PATH::settings_blowerRuntime)->get(), 100 + steps.size());
    }

    void settingLines_data()
    {
        QTest::addColumn<QString>("gid");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // A positive number asks for exactly one entry with this uid. With -1 there must be a
        // plain log line of level 2 and no entry, and with 0 neither of them.
        QTest::addColumn<int>("uid");
        QTest::addColumn<QString>("text"); // in the entry, or in the log line without uid
        QTest::addColumn<QString>("hidden"); // must appear nowhere
        QTest::newRow("vt") << "settings/vt" << 500 << 450 << -1 << "\"setting vt changed: 500 -> 450\"" << "";
        QTest::newRow("serial") << "settings/serialDevice" << 1000 << 1001 << 5013 << "old value 1000 new value 1001"
                                << "";
        QTest::newRow("filter load") << "settings/filterLoad" << 100 << 200 << 5019
                                     << "filter load changed from 100% to 200%" << "";
        // Changes of the codes are recorded without their values. The new code is what the search
        // for hidden looks for.
        QTest::newRow("operator code") << "settings/pinOpMode" << 1234 << 4321 << 5008 << "" << "4321";
        QTest::newRow("service code") << "settings/pinSMode" << 870921 << 870922 << -1
                                      << "\"setting pinSMode changed\"" << "870922";
        QTest::newRow("days to maintenance") << "settings/daysToNextMaintenance" << 10 << 11 << 0 << "" << "";
    }
    void settingLines()
    {
        QFETCH(QString, gid);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, uid);
        QFETCH(QString, text);
        QFETCH(QString, hidden);
        io->isSimulation = true;
        build();
        Setting* s = S(BasicsPath(gid));
        QVERIFY(s->set(from));
        // Setting the starting value may itself write a line, so the records are cleared in
        // between.
        io->clearRecords();
        QVERIFY(s->set(to));
        if (uid > 0) {
            const auto found = io->entriesWithUid(uid);
            QCOMPARE(found.size(), 1);
            QVERIFY2(found.first().line.contains(text), qPrintable(found.first().line));
        } else if (uid < 0) {
            QVERIFY(io->entries.isEmpty());
            QVERIFY(io->logged(text.toUtf8(), 2));
        } else {
            QVERIFY(io->entries.isEmpty());
            QVERIFY(io->lines.isEmpty());
        }
        if (!hidden.isEmpty()) {
            // The log and the entries are separate records, and a code must not appear in either.
            QVERIFY(!io->logged(hidden.toUtf8()));
            for (const auto& e : io->entries)
                QVERIFY(!e.line.contains(hidden));
        }
    }

    void gasTypeLine()
    {
        io->isSimulation = true;
        build();
        // The entry contains the translated names of the gases, so the language is fixed before
        // the expected text is put together from the same map.
        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("en-US")));
        Setting* gas = S(PATH::settings_gasType);
        const auto& map = gas->getValueDomain().getMap();
        QVERIFY(map.size() >= 2);
        // Takes the first two values the domain offers instead of fixed numbers, so the test does
        // not depend on which gases are listed.
        const int a = map.begin()->first;
        const int b = std::next(map.begin())->first;
        QVERIFY(gas->set(a));
        io->clearRecords();
        QVERIFY(gas->set(b));
        const auto found = io->entriesWithUid(5023);
        QCOMPARE(found.size(), 1);
        const QString expected = QStringLiteral("from %1 to %2").arg(map.at(a).text.toQString(), map.at(b).text.toQString());
        QVERIFY2(found.first().line.contains(expected), qPrintable(found.first().line));
    }

    void unhandledKeys()
    {
        io->isSimulation = true;
        build();
        io->clearLog();
        QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("X"));
        // The event starts out accepted, so that isAccepted() being false afterwards shows that
        // Main has passed it on.
        x.accept();
        QApplication::sendEvent(main.get(), &x);
        QVERIFY(!x.isAccepted());
        QCOMPARE(io->count("got unhandled keyevent 'X':", 3), 1);
        QCOMPARE(io->count("has the focus.", 3), 1);
        QCOMPARE(io->count("is the active window.", 3), 1);

        io->clearLog();
        // P stands for the keys that are let through without a report: the same way of sending
        // leaves the log empty.
        QKeyEvent p(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("P"));
        QApplication::sendEvent(main.get(), &p);
        QVERIFY(io->lines.isEmpty());
    }

    void backspaceEndsProgram()
    {
        io->isSimulation = true;
        build();
        // The key has to arrive while exec() is running, because a quit before that would have no
        // effect. A delay of 0 delivers it in the first round of the loop.
        QTimer::singleShot(0, main.get(), [this] {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(main.get(), &e);
        });
        // Ends the loop should the key fail to do so. The code 7 tells this case from the proper
        // end with 0.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

private:
    // The new Main is complete before the assignment destroys an old one. A test that starts twice
    // therefore calls main.reset() and flushDeletes() first, or both would exist side by side.
    void build()
    {
        main = std::make_unique<TestMain>(nullptr);
    }
    QString settingsFile() const { return io->dataDirectory() + QStringLiteral("/brSettings.xml"); }

    // Declared before main because members are destroyed in reverse order: the manager outlives
    // the Main that uses it.
    std::unique_ptr<MainTestIo> io;
    std::unique_ptr<TestMain> main;
};

// Written out instead of using QTEST_MAIN because two sets of arguments are needed: the
// application gets the one the tests change, while qExec() gets the real command line. Options for
// the test run thus do not reach Main.
int main(int argc, char** argv)
{
    appArgv[0] = argv[0];
    appArgv[1] = nullptr;
    QApplication app(appArgc, appArgv);
    TestMainRoot test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main.moc"
