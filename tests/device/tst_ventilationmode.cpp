// The ventilation root: layout of the yellow screen, the views and their
// state events, the on-state supervision (also across a switch-off), the
// device error at start, the menu and mute keys, the code entry with its
// three codes, the trigger-accessory lines and the emergency presets.

#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/basics.h"
#include "basics/paths.h"
#include "device/ventilationmode.h"
#include "screens/mainview.h"
#include "screens/startview.h"
#include "settings/settingmanager.h"
#include "tst_mainio.h"
#include "widgetfixture.h"
#include "widgets/codedialog.h"
#include "widgets/numbereditor.h"
#include "widgets/resource.h"

namespace {

// Looks the setting up through the global manager, so it works only between init() and cleanup().
Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

// Press and release are separate calls, so a test can hold a key for as long as it needs.
void key(QWidget* w, QEvent::Type type, int k)
{
    // The Qt codes of letter keys equal their upper-case character codes, so Key_D also carries
    // the text "D", as a real key press would.
    QKeyEvent e(type, k, Qt::NoModifier, QString(QChar(k)));
    // sendEvent() delivers synchronously: the handler has finished when key() returns, and only
    // work started by a timer is still open.
    QApplication::sendEvent(w, &e);
}

// Views removed with deleteLater() stay alive until an event loop handles the request, and a test
// function called by QtTest has no such loop running. Tests call this before they check that a
// view is gone.
void flushDeletes()
{
    // The null receiver covers the objects of the whole thread, and the event type limits this to
    // deletions, so no timer fires here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sets the on state alone; the other fields keep the defaults of a fresh status record.
Icc::VentilatorStatus withOnState(int onState)
{
    Icc::VentilatorStatus s;
    s.onState = onState;
    return s;
}

// A ventilation root whose self test cannot be built.
class NoFunctionTestMode : public VentilationMode
{
public:
    using VentilationMode::VentilationMode;

protected:
    // The null return sends the function check down its fallback path, which
    // functionCheckWithoutFunctionTest() follows.
    QWidget* createFunctionTest() override { return nullptr; }
};

} // namespace

// QtTest runs init() and cleanup() around each test function and each data row, so no row sees the
// objects of another. Tests prepare io first, then call build() or openMainView(), because the
// root already reads the simulation flag while it is constructed.
class TestVentilationMode : public QObject
{
    Q_OBJECT

private slots:
    // The I/O layer comes before the setting manager, and both exist before any widget. Simulation
    // is the default here; a test for the real device clears the flag before it builds the root.
    void init()
    {
        io = std::make_unique<MainTestIo>();
        io->isSimulation = true;
        manager = std::make_unique<SettingManager>(false);
        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("en-US")));
    }
    // Takes things down in the reverse order of their creation. The root under test goes before
    // the widget it was built on, since a Qt parent would otherwise delete it first and the
    // unique_ptr a second time. Pending deletions run while the settings and the I/O layer still
    // exist.
    void cleanup()
    {
        vm.reset();
        root.reset();
        flushDeletes();
        manager.reset();
        io.reset();
    }

    void construction_data()
    {
        QTest::addColumn<bool>("simulation");
        QTest::addColumn<int>("standby");
        QTest::newRow("simulated layer") << true << int(ML::SimStandby);
        QTest::newRow("device") << false << int(ML::Standby);
    }
    void construction()
    {
        QFETCH(bool, simulation);
        QFETCH(int, standby);
        io->isSimulation = simulation;
        build();
        // Construction alone must already send a command, before any view is opened. Its argument
        // is the standby value that belongs to the layer: SimStandby for the simulated one,
        // Standby for the device.
        QCOMPARE(io->commands.first().number, uint16_t(106));
        QCOMPARE(int(io->commands.first().argument), standby);
        QCOMPARE(vm->geometry(), QRect(0, 0, 480, 272));
        QCOMPARE(vm->getAlarmNotifier().pos(), QPoint(0, 34));
        // The areas stack without a gap: the message takes rows 66 to 146, the icons start at 147,
        // and the error line covers 212 to 271, the last row of the 272 px screen.
        QCOMPARE(vm->getMessageLabel().geometry(), QRect(0, 66, 480, 81));
        // Each icon sized to its picture, the second 15 px right of the first.
        const QSize icon1 = Resource::instance()->gaIconYellowScreenImage.getPix().size();
        const QSize icon2 = Resource::instance()->serviceIconYellowScreenImage.getPix().size();
        QCOMPARE(vm->getInstructionsIcon().geometry(), QRect(QPoint(15, 147), icon1));
        // The parent widget is never shown, so isVisible() would be false for every child.
        // isHidden() asks for the icon's own state instead.
        QVERIFY(vm->getInstructionsIcon().isHidden());
        QCOMPARE(vm->getServiceIcon().geometry(), QRect(QPoint(15 + icon1.width() + 15, 147), icon2));
        QCOMPARE(vm->getErrorNumbersLabel().geometry(), QRect(0, 212, 480, 60));
        QCOMPARE(vm->getErrorNumbersLabel().font().pixelSize(), 20);
        // No view before showInitialView.
        QVERIFY(!vm->getStartView());
        QVERIFY(io->entries.isEmpty());
    }

    void startAndMainViewEvents()
    {
        build();
        vm->showInitialView();
        QVERIFY(vm->getStartView());
        // Opening the start view writes exactly one entry, 8002.
        QCOMPARE(io->uids(), QStringList({"8002"}));
        QVERIFY(!vm->getStatusLine().maintenanceHidden);
        QVERIFY(vm->getStatusLine().gasTypeVisible);
        const QImage start = vm->grab().toImage();
        QVERIFY(!saveScreenshot(start, QStringLiteral("ventilationmode-start-view")).isEmpty());
        // The start menu's entries under the status line, the adult one
        // under the cursor.
        const QString fault = checkMenuRowsAndCursor(start, vm->getStartView()->getMenu(), vm.get());
        // The helper returns a description of what is wrong, so an empty string means success and
        // a failure prints its own reason.
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        // The mode is set before the records are cleared, so that only the entries caused by
        // opening the main view are counted below.
        S(PATH::settings_ventilationMode)->set(ML::IPPV, Setting::CURRENT, PatientPresets::NOPRESET);
        io->clearRecords();
        // invokeMethod() returns false if no invokable method has this name, hence the check.
        // Within one thread it calls directly, so the view exists when it returns.
        QVERIFY(QMetaObject::invokeMethod(vm.get(), "showMainView"));
        flushDeletes();
        QVERIFY(vm->getMainView());
        QVERIFY(!vm->getStartView());
        // Starting at row 68, the view ends one pixel beyond the 480 x 272 root on the right and
        // at the bottom: 68 + 205 = 273.
        QCOMPARE(vm->getMainView()->geometry(), QRect(0, 68, 481, 205));
        // Opening the main view starts the on-state check, which waits ten seconds by default.
        // openMainView() shortens this for the supervision tests.
        QCOMPARE(vm->getOnStateCheckTimer().interval(), 10000);
        QVERIFY(vm->getOnStateCheckTimer().isActive());
        QCOMPARE(io->uids(), QStringList({"8004"}));
        QCOMPARE(io->entries.last().column(6), QStringLiteral("IPPV"));

        // A mode change writes the ventilation state again with the new mode.
        io->clearRecords();
        S(PATH::settings_ventilationMode)->set(ML::PRVC, Setting::CURRENT, PatientPresets::NOPRESET);
        QCOMPARE(io->uids(), QStringList({"8004"}));
        QCOMPARE(io->entries.last().column(6), QStringLiteral("PRVC"));
    }

    void functionCheckWithoutFunctionTest()
    {
        // When the self test cannot be built, the function check leads back
        // to a full start view.
        root = std::make_unique<QWidget>();
        root->resize(480, 272);
        // Built by hand because build() creates the plain VentilationMode, whose self test can be
        // constructed.
        vm.reset(new NoFunctionTestMode(root.get()));
        vm->showInitialView();
        // Drops the 8002 entry of the first start view, so the one found below must come from the
        // return to it.
        io->clearRecords();
        QVERIFY(QMetaObject::invokeMethod(vm->getStartView(), "itemSelected",
                                          Q_ARG(BasicsPath, PATH::menus_startmenu_functionCheck)));
        flushDeletes();
        QVERIFY(!vm->getFunctionTestView());
        QVERIFY(vm->getStartView());
        // The status line must be back in its full form and the alarm notifier empty, so that
        // nothing of the failed attempt stays on the screen.
        QVERIFY(!vm->getStatusLine().isReduced());
        QVERIFY(vm->getAlarmNotifier().text().toQString().isEmpty());
        QCOMPARE(io->uids(), QStringList({"8002"}));
        QVERIFY(io->logged("function test not available", 2));
    }

    // With the main view open, either standby state counts as wrong and either ventilation state
    // as right. DeviceError raises no new error, since it is the state the root itself commands in
    // that case.
    void onStateSupervision_data()
    {
        QTest::addColumn<int>("onState");
        QTest::addColumn<bool>("error");
        QTest::newRow("SimStandby") << int(ML::SimStandby) << true;
        QTest::newRow("Standby") << int(ML::Standby) << true;
        QTest::newRow("SimVentilation") << int(ML::SimVentilation) << false;
        QTest::newRow("Ventilation") << int(ML::Ventilation) << false;
        QTest::newRow("DeviceError") << int(ML::DeviceError) << false;
    }
    void onStateSupervision()
    {
        QFETCH(int, onState);
        QFETCH(bool, error);
        openMainView();
        // The check timer is already running with a delay of 1 ms, but it can fire only once
        // QTRY_VERIFY runs the event loop. The status and the cleared records are therefore in
        // place before the check.
        io->setVStatus(withOnState(onState));
        io->clearRecords();
        io->commands.clear();
        QTRY_VERIFY(!vm->getOnStateCheckTimer().isActive());
        QCOMPARE(bool(io->isDeviceError()), error);
        if (error) {
            // The device-error alarm follows.
            QCOMPARE(io->uids().mid(0, 1), QStringList({"2506"}));
            // The entry names the on state that was found, which tells a maintainer which standby
            // value caused the alarm.
            QVERIFY(io->entries.first().line.contains(QStringLiteral("on state was %1").arg(onState)));
            // The yellow screen replaced the main view.
            QVERIFY(!vm->getMainView());
            // Exactly one command goes out, so the device is told about the error once.
            QCOMPARE(io->commands.size(), 1);
            QCOMPARE(int(io->commands.first().argument), int(ML::DeviceError));
        } else {
            QVERIFY(vm->getMainView());
            // Later records are checked too.
            emit io->event_stateChanged(withOnState(ML::Standby));
            // The timer has stopped by now, so this error comes from the status event itself:
            // supervision goes on after the first check.
            QVERIFY(io->isDeviceError());
        }
    }

    void switchOffIsNoWrongOnState()
    {
        openMainView();
        io->setVStatus(withOnState(ML::SimVentilation));
        QTRY_VERIFY(!vm->getOnStateCheckTimer().isActive());
        QVERIFY(!io->isDeviceError());
        // The record of a device that is switching off keeps the default on state. The shutdown
        // fields must keep it from being taken for a wrong state, even though supervision is
        // already active.
        Icc::VentilatorStatus off;
        off.devState = 4;
        off.shutdown = 1;
        emit io->event_stateChanged(off);
        QVERIFY(!io->isDeviceError());
        QVERIFY(io->entriesWithUid(2506).isEmpty());
    }

    void deviceErrorAtStart()
    {
        Icc::VentilatorStatus s;
        // Five device-error bits; with two codes only the four lowest fit.
        s.devErrBits = (1u << 1) | (1u << 3) | (1u << 4) | (1u << 6) | (1u << 9);
        // The status and both errors are set before the root is built, because showInitialView()
        // decides from them whether the start view or the yellow screen opens.
        io->setVStatus(s);
        io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_M4_DEVICE_ERROR, std::string()));
        io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WATCHDOG, std::string()));
        build();
        // Removes the standby command sent by the constructor, so the single command expected
        // below is the DeviceError one.
        io->commands.clear();
        vm->showInitialView();
        QVERIFY(!vm->getStartView());
        QCOMPARE(io->commands.size(), 1);
        QCOMPARE(int(io->commands.first().argument), int(ML::DeviceError));
        vm->grab();
        // isVisibleTo() tells whether the icon would be seen if the root were shown, which is the
        // right question for a widget tree that stays off screen.
        QVERIFY(vm->getInstructionsIcon().isVisibleTo(vm.get()));
        // The reported codes come first, then 2000 plus the bit number. Bits 1, 3, 4 and 6 give
        // 2001, 2003, 2004 and 2006; bit 9 would be the seventh number and is dropped. The English
        // prefix is replaced by the one from the string data, so a change of wording does not
        // break the test.
        QCOMPARE(vm->getErrorNumbersLabel().text(), QStringLiteral("Error codes: 2500, 2502, 2001, 2003, 2004, 2006")
                                                        .replace(QStringLiteral("Error codes: "),
                                                                 errorCodesPrefix()));
        QCOMPARE(vm->getMessageLabel().text(), I18nString(PATH::strings_device_error_message).toQString());
        const QImage yellow = vm->grab().toImage();
        QVERIFY(!saveScreenshot(yellow, QStringLiteral("ventilationmode-yellow-screen")).isEmpty());
        // Black text on yellow: the message and the codes inside their labels.
        for (const QLabel* label : {&vm->getMessageLabel(), &vm->getErrorNumbersLabel()}) {
            const QRect box = Shot::boxOf(label, vm.get());
            QCOMPARE(Shot::ground(yellow, box), QColor(Qt::yellow));
            const QRect text = Shot::textInk(yellow, box);
            QVERIFY2(Shot::inside(text, box) && Shot::darkest(yellow, text) < 40, qPrintable(Shot::describe(text)));
            const QString fault = Shot::cutText(vm.get(), box);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }

        // The menu key still leads to the code entry; a wrong code returns
        // to the yellow screen.
        key(vm.get(), QEvent::KeyPress, Qt::Key_D);
        // The code entry opens from a timer even in simulation, so the test has to wait for it.
        QTRY_VERIFY(vm->getCodeDialog());
        vm->getCodeDialog()->setValue(QStringLiteral("ZZZZ"));
        const QImage entry = vm->grab().toImage();
        QVERIFY(!saveScreenshot(entry, QStringLiteral("ventilationmode-code-entry")).isEmpty());
        // The entry's title inside its label, each character inside its cell.
        QString fault = Shot::textShown(entry, vm.get(), Shot::boxOf(vm->getCodeDialog()->getLabel(), vm.get()));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (int i = 0; i < 4; ++i) {
            fault = Shot::textShown(entry, vm.get(), Shot::boxOf(vm->getCodeDialog()->getCells().at(i), vm.get()), 8);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // The spy must be connected before finish(), which would emit the signal if the code were
        // accepted.
        QSignalSpy menu(vm.get(), &VentilationMode::enterOMode);
        vm->getCodeDialog()->finish(true);
        flushDeletes();
        QVERIFY(menu.isEmpty());
        QVERIFY(!vm->getCodeDialog());
        QVERIFY(!vm->getStartView());
        // The point lies in the message area but left of its 15 px margin, so it shows the ground
        // colour and no text.
        QCOMPARE(vm->grab().toImage().pixelColor(5, 100), QColor(Qt::yellow));
    }

    void errorNumbersAtMostSix()
    {
        // Two codes leave room for four of the five set bits 0 to 4, so 2004 is missing.
        QCOMPARE(VentilationMode::errorNumbers({2500, 2506}, 0x1f).join(QLatin1Char(',')),
                 QStringLiteral("2500,2506,2000,2001,2002,2003"));
        // The highest bit counts as well: bit 31 becomes 2031. Without codes the list starts with
        // the bits.
        QCOMPARE(VentilationMode::errorNumbers({}, 0x80000001u).join(QLatin1Char(',')),
                 QStringLiteral("2000,2031"));
    }

    void menuKeyInSimulationOpensAtOnce()
    {
        build();
        vm->showInitialView();
        key(vm.get(), QEvent::KeyPress, Qt::Key_D);
        // In simulation the key needs no hold: the same timer runs for 1 ms instead of the 1000 ms
        // used on the device.
        QCOMPARE(vm->getEnterCodeTimer().interval(), 1);
        QTRY_VERIFY(vm->getCodeDialog());
        QVERIFY(!vm->getStartView());
        QCOMPARE(vm->getCodeDialog()->pos(), QPoint(0, 68));
        QCOMPARE(vm->getCodeDialog()->title.toQString(), I18nString(PATH::strings_accessCode_verify).toQString());
        // "D" in the code entry closes it: back to the start view.
        key(vm.get(), QEvent::KeyPress, Qt::Key_D);
        flushDeletes();
        QVERIFY(!vm->getCodeDialog());
        QVERIFY(vm->getStartView());
    }

    void menuKeyOnDeviceNeedsHold()
    {
        // Must precede build(), since the constructor already depends on this flag.
        io->isSimulation = false;
        build();
        vm->showInitialView();
        key(vm.get(), QEvent::KeyPress, Qt::Key_D);
        QCOMPARE(vm->getEnterCodeTimer().interval(), 1000);
        QVERIFY(vm->getEnterCodeTimer().isActive());
        // Releasing the key before the second is over stops the timer, so a short press never
        // opens the code entry.
        key(vm.get(), QEvent::KeyRelease, Qt::Key_D);
        QVERIFY(!vm->getEnterCodeTimer().isActive());
        QVERIFY(!vm->getCodeDialog());
    }

    void menuKeyIgnoredInPatientConfig()
    {
        build();
        vm->showInitialView();
        QVERIFY(QMetaObject::invokeMethod(vm->getStartView(), "itemSelected", Q_ARG(BasicsPath, PATH::menus_startmenu_newPatient)));
        QVERIFY(vm->getStartView()->getPatientConfig());
        key(vm.get(), QEvent::KeyPress, Qt::Key_D);
        // While the patient configuration is open, the key must not even start the timer,
        // otherwise the code entry would open later on top of it.
        QVERIFY(!vm->getEnterCodeTimer().isActive());
    }

    // The limit itself belongs to the long press: 999 ms still toggles the mute, 1000 ms does not.
    void muteKeyTiming_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("999 ms") << 999 << true;
        QTest::newRow("1000 ms") << 1000 << false;
    }
    void muteKeyTiming()
    {
        QFETCH(int, heldMs);
        QFETCH(bool, toggles);
        build();
        vm->showInitialView();
        // The hold time comes from the uptime of the I/O layer, so the test sets the clock instead
        // of waiting: 5000 at the press and 5999 at the release make 999 ms.
        io->setUptime(5000);
        key(vm.get(), QEvent::KeyPress, Qt::Key_O);
        io->setUptime(5000 + heldMs);
        key(vm.get(), QEvent::KeyRelease, Qt::Key_O);
        QCOMPARE(vm->getAlarmNotifier().isMuted(), toggles);
        // The status line has to follow the alarm notifier, or the screen would show a mute state
        // that does not apply.
        QCOMPARE(vm->getStatusLine().isMuteShown(), toggles);
    }

    void codes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("menu"); // -1 none, 0 operator, 1 service
        QTest::addColumn<bool>("masterEvent");
        QTest::newRow("master") << QStringLiteral("VBXQ") << 0 << true;
        QTest::newRow("operator") << QStringLiteral("0472") << 0 << false;
        // The service code is entered as four characters worked out from the number stored in the
        // setting, so this number and the one set in codes() must stay the same.
        QTest::newRow("service") << CodeDialog::codeString(870921, 4, alphanumericCharacterSet) << 1 << false;
        QTest::newRow("wrong") << QStringLiteral("0473") << -1 << false;
    }
    void codes()
    {
        QFETCH(QString, code);
        QFETCH(int, menu);
        QFETCH(bool, masterEvent);
        build();
        // The settings hold plain numbers, so the leading zero of the typed operator code has no
        // counterpart here.
        S(PATH::settings_pinOpMode)->set(472);
        S(PATH::settings_pinSMode)->set(870921);
        vm->showInitialView();
        // Opens the entry directly; the way through the menu key has its own tests.
        vm->openCodeDialog();
        io->clearRecords();
        QSignalSpy spy(vm.get(), &VentilationMode::enterOMode);
        vm->getCodeDialog()->setValue(code);
        vm->getCodeDialog()->finish(true);
        flushDeletes();
        if (menu < 0) {
            QVERIFY(spy.isEmpty());
            QVERIFY(vm->getStartView());
        } else {
            QCOMPARE(spy.size(), 1);
            // The signal's argument selects the menu: true for service, false for operator. The
            // master code leads to the operator menu too and differs only by its 5001 entry.
            QCOMPARE(spy.first().first().toBool(), menu == 1);
        }
        QCOMPARE(io->entriesWithUid(5001).size(), masterEvent ? 1 : 0);
        // No code reaches a log line or an entry.
        for (const QString& secret : {code, QStringLiteral("vbxq"), QStringLiteral("VBXQ"), QStringLiteral("0472"),
                                      QStringLiteral("870921")}) {
            // Checks the typed code and the fixed ones in each row, so a rejected or differently
            // written code may not show up in a log either.
            QVERIFY(!io->logged(secret.toUtf8()));
            for (const auto& e : io->entries)
                QVERIFY(!e.line.contains(secret));
        }
    }

    void masterCodeComesFromData()
    {
        const QString configured =
            io->basics().getTagAttribute(BasicsPath("settings/opModeMasterCode"), QStringLiteral("val")).value.toQString();
        QCOMPARE(configured, QStringLiteral("vbxq"));
        // Both sides are compared as numbers, the form in which a code entry is evaluated.
        QCOMPARE(VentilationMode::masterCodeValue(), NumberEditor::toNumber(configured));
    }

    void idleCodeEntryAndBackspace()
    {
        build();
        vm->showInitialView();
        vm->openCodeDialog();
        // Backspace: a fresh, empty code entry, never a menu.
        QSignalSpy spy(vm.get(), &VentilationMode::enterOMode);
        NumberEditor* first = vm->getCodeDialog();
        first->setValue(QStringLiteral("VBXQ"));
        key(vm.get(), QEvent::KeyPress, Qt::Key_Backspace);
        flushDeletes();
        QVERIFY(vm->getCodeDialog());
        // A new dialog may be allocated at the address of the deleted one, so equal pointers prove
        // nothing. In that case the value decides: it must no longer be the one entered before.
        QVERIFY(vm->getCodeDialog() != first || vm->getCodeDialog()->getValue() != NumberEditor::toNumber("vbxq"));
        QVERIFY(spy.isEmpty());
        // Left alone it closes itself: back to the start view.
        vm->getCodeDialog()->inactivityTimer().start(1);
        QTRY_VERIFY(!vm->getCodeDialog());
        QVERIFY(vm->getStartView());
        QVERIFY(spy.isEmpty());

        // Backspace without a code entry is passed on.
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        // Starts from the accepted state, so that the final check can only succeed if the event
        // was really ignored. key() cannot be used here because it keeps its event to itself.
        e.accept();
        QApplication::sendEvent(vm.get(), &e);
        QVERIFY(!e.isAccepted());
    }

    // The rows treat 2 and 3 as connected, with 3 as pressed, and 0 and 1 as disconnected. A
    // change of connection takes precedence: from 0 to 3 only "connected" is written, and from 0
    // to 1 nothing at all.
    void triggerLog_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("text");
        QTest::newRow("pressed") << 2 << 3 << "pressed";
        QTest::newRow("released") << 3 << 2 << "released";
        QTest::newRow("connected") << 0 << 2 << "connected";
        QTest::newRow("connected pressed") << 0 << 3 << "connected";
        QTest::newRow("disconnected") << 3 << 0 << "disconnected";
        QTest::newRow("no change") << 2 << 2 << "";
        QTest::newRow("still disconnected") << 0 << 1 << "";
    }
    void triggerLog()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, text);
        build();
        Icc::VentilatorStatus old;
        old.triggerState = from;
        // The old status must be stored before the signal is sent, because the new trigger state
        // is compared with it.
        io->setVStatus(old);
        Icc::VentilatorStatus next = old;
        next.triggerState = to;
        io->clearRecords();
        emit io->event_kaloTriggerChanged(next);
        const auto found = io->entriesWithUid(5010);
        QCOMPARE(found.size(), text.isEmpty() ? 0 : 1);
        if (!text.isEmpty())
            QVERIFY(found.first().line.endsWith(text + QLatin1Char('\t')) || found.first().line.contains(QLatin1Char('\t') + text));
    }

    // Needs no root, as the presets are applied by a static function that works on the settings
    // alone.
    void patientPresetsInfantWithMode()
    {
        VentilationMode::applyPatientPresets(PatientPresets::INFANT, ML::PRVC);
        QCOMPARE(S(PATH::settings_patientType)->get(), 0);
        QCOMPARE(S(PATH::settings_ventilationMode)->get(), int(ML::PRVC));
        int checked = 0;
        for (const auto& entry : global::settingManager->getSettings()) {
            Setting* s = entry.second;
            if (!s->hasEmergencyPreset() || s == S(PATH::settings_patientType) || s == S(PATH::settings_ventilationMode))
                continue;
            // The mode passed in was PRVC, yet the other settings must hold their infant values
            // for IPPV: the chosen mode changes the mode setting and not the set of presets.
            QCOMPARE(s->get(), s->getPreset(PatientPresets::INFANT, ML::IPPV));
            ++checked;
        }
        // Guards against a loop that skipped everything and so would pass without comparing a
        // single value.
        QVERIFY(checked > 0);
    }

    // Six error codes stay inside the label's side margins in every language:
    // a line too long for one row wraps after a comma, and both rows fit.
    void errorNumbersStayInsideTheMargins_data()
    {
        QTest::addColumn<QString>("language");
        for (const char* code : {"en-US", "de-DE", "es-ES", "fr-FR", "it-IT", "pt-PT", "pt-BR", "ar-SA", "zh-CN"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void errorNumbersStayInsideTheMargins()
    {
        QFETCH(QString, language);
        QVERIFY(io->basics().setActiveLanguage(language));
        Icc::VentilatorStatus s;
        s.devErrBits = (1u << 1) | (1u << 3) | (1u << 4) | (1u << 6) | (1u << 9);
        io->setVStatus(s);
        io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_M4_DEVICE_ERROR, std::string()));
        io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WATCHDOG, std::string()));
        build();
        vm->showInitialView();
        const QImage shot = vm->grab().toImage();
        const QLabel& label = vm->getErrorNumbersLabel();
        QVERIFY(label.text().contains(QStringLiteral("2500, 2502, 2001, 2003, 2004, 2006")));
        // Five separators mean six numbers, the most the line may hold.
        QCOMPARE(label.text().count(QStringLiteral(", ")), 5);
        const QRect inside = label.contentsRect();
        QCOMPARE(inside.left(), 15);
        // The label is 480 px wide, so its last column is 479, and the 15 px margin leaves 464 as
        // the last column for text.
        QCOMPARE(inside.right(), 479 - 15);
        // Measures with the label's own alignment and wrapping. Without the wrap flag the text
        // would be laid out as one long row and could seem too wide.
        const int flags = int(label.alignment()) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect laid = QFontMetrics(label.font()).boundingRect(inside, flags, label.text());
        QVERIFY2(inside.contains(laid), qPrintable(label.text()));
        // On the screen: no ink of the line in the right margin.
        const QRect margin(label.x() + inside.right() + 1, label.y(), 15, label.height());
        // The strip covers columns 465 to 479 over the full label height. A single pixel that is
        // not yellow fails the test and is reported with its position.
        for (int y = margin.top(); y <= margin.bottom(); ++y)
            for (int x = margin.left(); x <= margin.right(); ++x)
                QVERIFY2(shot.pixelColor(x, y) == QColor(Qt::yellow), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        if (language == QLatin1String("de-DE") || language == QLatin1String("ar-SA")
            || language == QLatin1String("zh-CN"))
            QVERIFY(!saveScreenshot(shot, QStringLiteral("ventilationmode-yellow-screen-") + language).isEmpty());
        // Reached only if every check passed, since a failed QVERIFY leaves the function at once;
        // init() sets English again in any case.
        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("en-US")));
    }

    void textLengthRecords()
    {
        build();
        const auto tests = vm->textLengthTests();
        QCOMPARE(int(tests.size()), 2);
        // The boxes the labels draw their texts in: 480 x 81 less 15 px left
        // and right, 6 above and 3 below; 480 x 60 less 15 px left and right
        // and 6 below, where the wrapped codes take two lines.
        QCOMPARE(tests.front().size, QSize(450, 72));
        QCOMPARE(tests.back().size, QSize(450, 54));
        QCOMPARE(tests.back().pixelSize, 20);
        // Six times 9999 stands for the longest list that can appear, as the line holds at most
        // six four-digit numbers.
        QVERIFY(tests.back().text(QStringLiteral(" ")).contains(QStringLiteral("9999, 9999, 9999, 9999, 9999, 9999")));
    }

private:
    // Call it once per test, after the flags, status and errors on io are set. It opens no view,
    // so a test can still clear records or commands before showInitialView().
    void build()
    {
        root = std::make_unique<QWidget>();
        root->resize(480, 272);
        vm.reset(new VentilationMode(root.get()));
    }
    // Leaves the root in the main view with the on-state timer running. A failed check in here
    // ends only this helper, not the test that called it.
    void openMainView()
    {
        build();
        // Set before showMainView, which starts the timer with this delay.
        vm->onStateCheckDelay = 1;
        vm->showInitialView();
        QVERIFY(QMetaObject::invokeMethod(vm.get(), "showMainView"));
        flushDeletes();
        QVERIFY(vm->getMainView());
    }
    // Returns the text in front of the %1 placeholder in the active language. Without a
    // placeholder, indexOf() gives -1 and left() then returns the whole text.
    static QString errorCodesPrefix()
    {
        QString text = I18nString(PATH::strings_device_error_error_codes_text).toQString();
        return text.left(text.indexOf(QStringLiteral("%1")));
    }

    // Members are destroyed in the reverse order of declaration, which is the order cleanup()
    // uses. Keep the I/O layer first and the root under test last.
    std::unique_ptr<MainTestIo> io;
    std::unique_ptr<SettingManager> manager;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<VentilationMode> vm;
};

// Supplies main() with the QApplication that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestVentilationMode)
#include "tst_ventilationmode.moc"
