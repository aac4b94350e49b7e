// The user menu of the main view: mode change through previews and their
// confirmation, the emergency restart, automatic alarm limits and the
// date/time hook; screenshot of the main view with the menu open.
#include <QPointer>
#include <QtTest>
#include <memory>

#include "basics/clock.h"
#include "device/icc.h"
#include "mainscreensfixture.h"
#include "tst_mainview_helpers.h"
#include "widgetfixture.h" // saveScreenshot
#include "screens/mainview.h"
#include "widgets/epwidget.h"
#include "widgets/menuitem.h"
#include "widgets/menuwidget.h"

using namespace mainviewtest;

namespace {

// A date and time with five clearly different parts, so a mix-up such as month and day would show
// in dateTimeSubmenuReadsTheClock().
QDateTime fixedNow()
{
    return QDateTime(QDate(2029, 7, 14), QTime(16, 5, 30));
}

// A ventilating patient: airway pressure and the slow measured values.
void feedMeasurements(IoManager& io)
{
    SensorSampleBlock block;
    block.blockId = 2001;
    block.samples[0] = 18.0f;
    block.byteCount = 4;
    block.length = 8;
    InputDataHdr header;
    // The header merely points to the local block, so receivers must be finished with it when this
    // function returns.
    header.data = &block;
    emit io.newSensorData(header);
    Icc::SlowSensors s;
    // Entries are stored by sensor id counted from FirstId, so the id has to be reduced by it
    // before indexing.
    s.entries[32 - Icc::SlowSensors::FirstId] = {0.45f, 2};
    s.entries[37 - Icc::SlowSensors::FirstId] = {6.1f, 2};
    s.entries[39 - Icc::SlowSensors::FirstId] = {12.2f, 2};
    s.entries[40 - Icc::SlowSensors::FirstId] = {0.0f, 2};
    emit io.event_SlowSensors(s);
}

// Looks through all registered settings and not just the mode, because choosing a mode also
// previews others, such as vt. One forgotten preview is enough for true.
bool anyPreviewActive()
{
    for (const auto& entry : global::settingManager->getSettings())
        if (entry.second->isPreviewActive())
            return true;
    return false;
}

} // namespace

// Drives the menus mostly as a user would: Key_D on the view for the menu key, Key_W on the root
// window for pushing the knob. Timers are fired by hand, so no test waits for five seconds.
class TestMainMenu : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainScreensFixture> fx;
    // Lives inside fx->root but is deleted by hand in cleanup(), before the fixture that owns the
    // root window goes away.
    MainView* view = nullptr;

    void knob(Qt::Key key) { QTest::keyClick(fx->root, key); }

    // The key toggles, so this needs the user menu to be closed. Pressed while it is open, it
    // would close it and the result would be null.
    MenuWidget* openUserMenu()
    {
        QTest::keyClick(view, Qt::Key_D);
        return view->getMainMenu();
    }
    // Walks the open user menu to `item` and pushes the knob.
    void choose(MenuWidget* menu, const BasicsPath& item)
    {
        // Works on the deepest open level. That is why calls in a row walk downwards: after the
        // first one has opened a submenu, the next one selects inside that submenu.
        menu->innermostMenu()->setActiveItem(item);
        knob(Qt::Key_W);
    }
    // Ends with the confirmation open and the new mode previewed, not yet in force. A failed check
    // leaves this helper and not the calling test.
    void chooseMode(const BasicsPath& modeItem)
    {
        MenuWidget* menu = openUserMenu();
        QVERIFY(menu);
        choose(menu, PATH::menus_main_mode);
        QCOMPARE(menu->innermostMenu()->getGid(), PATH::menus_main_mode_menu);
        choose(menu, modeItem);
    }

private slots:
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        fx->root->show();
        view = new MainView(fx->root);
        view->setGeometry(0, 68, 480, 204);
        // The block is static and so outlives a single view. It is cleared before and again after
        // showing the view, so that the keys sent by the tests are handled.
        EPWidget::setInputBlocked(false);
        view->show();
        EPWidget::setInputBlocked(false);
        // Drops what construction and showing have logged, so the tests see their own messages.
        fx->io->clearLog();
    }
    void cleanup()
    {
        delete view;
        view = nullptr;
        // Menus may still be waiting for their deferred deletion; they have to go while the
        // fixture exists.
        flushDeletes();
        fx.reset();
        // dateTimeSubmenuReadsTheClock() replaces the clock. It is put back here because cleanup()
        // also runs after a failed test.
        Clock::setSource(nullptr);
        EPWidget::setInputBlocked(false);
    }

    void modeItemOpensTheConfirmationWithPreviews()
    {
        chooseMode(PATH::menus_main_mode_menu_SIMV);
        QVERIFY(!view->getMainMenu());
        MenuWidget* confirm = view->getConfirmPresetsMenu();
        QVERIFY(confirm);
        QVERIFY(confirm->isVisible());
        QCOMPARE(confirm->currentTitle().toQString(), QStringLiteral("Parameters SIMV"));
        // The cursor already stands on the confirming item, so a single push of the knob starts
        // the mode.
        QCOMPARE(confirm->getCurrentItem()->gid, PATH::menus_confirmPresets_confirm);
        QVERIFY(confirm->hasEncoderFocus());
        QCOMPARE(view->getConfirmPresetsMenuTimer().interval(), 5000);
        QVERIFY(view->getConfirmPresetsMenuTimer().isActive());
        // Only previewed until "Start".
        QCOMPARE(value(PATH::settings_ventilationMode), int(ML::IPPV));
        QCOMPARE(S(PATH::settings_ventilationMode)->get(Setting::PREV, PatientPresets::NOPRESET), int(ML::SIMV));
        // The tidal settings are previewed together with the mode, so the user sees the values
        // before they apply.
        QVERIFY(S(PATH::settings_vt)->isPreviewActive());

        knob(Qt::Key_W); // "Start"
        QVERIFY(!view->getConfirmPresetsMenu());
        QCOMPARE(value(PATH::settings_ventilationMode), int(ML::SIMV));
        // Confirming has to turn each preview into a current value or drop it; none may stay
        // behind.
        QVERIFY(!anyPreviewActive());
        QVERIFY(!view->getConfirmPresetsMenuTimer().isActive());
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void rejectedChangeDropsEveryPreview_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("five idle seconds") << "timeout";
        QTest::newRow("Back") << "back";
        QTest::newRow("menu key") << "D";
    }
    void rejectedChangeDropsEveryPreview()
    {
        QFETCH(QString, how);
        // Remembered before the mode is chosen, to compare the value in force after the rejection.
        const int pMax = value(PATH::settings_pMax);
        chooseMode(PATH::menus_main_mode_menu_CprManu);
        QVERIFY(view->getConfirmPresetsMenu());
        // Choosing the mode may have left the popup on screen. Hiding it first makes the later
        // visibility check prove that the rejection itself shows it.
        view->getModusPopup().hide();
        if (how == "timeout")
            fire(view->getConfirmPresetsMenuTimer());
        else if (how == "back")
            emit view->getConfirmPresetsMenu()->itemSelected(PATH::menus_confirmPresets_back);
        else
            QTest::keyClick(view, Qt::Key_D);
        QVERIFY(!view->getConfirmPresetsMenu());
        QVERIFY(!anyPreviewActive());
        QCOMPARE(value(PATH::settings_ventilationMode), int(ML::IPPV));
        QCOMPARE(value(PATH::settings_pMax), pMax);
        // The popup names the mode in force again.
        QVERIFY(view->getModusPopup().isVisible());
        QCOMPARE(view->getModusPopup().getOldValue(), int(ML::IPPV));
        // The menu key does two things at once: it drops the confirmation and opens the user menu.
        // The other two ways leave no menu open.
        QCOMPARE(bool(view->getMainMenu()), how == "D");
    }

    void sameModeConfirmedShowsThePopup()
    {
        chooseMode(PATH::menus_main_mode_menu_IPPV);
        // The confirmed mode equals the one in force, so no value changes. With the popup hidden
        // first, its return must come from the confirmation.
        view->getModusPopup().hide();
        emit view->getConfirmPresetsMenu()->itemSelected(PATH::menus_confirmPresets_confirm);
        QCOMPARE(value(PATH::settings_ventilationMode), int(ML::IPPV));
        QVERIFY(view->getModusPopup().isVisible());
        QVERIFY(!anyPreviewActive());
    }

    void emergencyChildLoadsIppvChildPresets()
    {
        // Starts from another mode and another patient type, so both have to change for the test
        // to pass.
        S(PATH::settings_ventilationMode)->set(ML::SIMV, Setting::CURRENT, PatientPresets::NOPRESET);
        S(PATH::settings_patientType)->set(PatientPresets::ADULT, Setting::CURRENT, PatientPresets::NOPRESET);
        MenuWidget* menu = openUserMenu();
        choose(menu, PATH::menus_main_emergencyMode);
        // The message counted below must come from the choice of the child entry and from nothing
        // earlier.
        fx->io->clearLog();
        choose(menu, PATH::menus_main_emergencyMode_menu_emChild);
        QCOMPARE(value(PATH::settings_patientType), int(PatientPresets::CHILD));
        QCOMPARE(value(PATH::settings_ventilationMode), int(ML::IPPV));
        // Index 1 of the preset values belongs to the child, which matches the patient type 1 in
        // the logged message.
        QCOMPARE(value(PATH::settings_vt), S(PATH::settings_vt)->getPresets().findPreset(ML::IPPV)->values[1]);
        QCOMPARE(value(PATH::settings_freq), S(PATH::settings_freq)->getPresets().findPreset(ML::IPPV)->values[1]);
        QCOMPARE(fx->io->count("\"emergency mode selected, patient type 1\"", 2), 1);
        QVERIFY(!view->getMainMenu());
        // With the menu closed, the knob returns to the encoder fields, starting at the first one.
        EPWidget* first = view->getEncoderFields().getWidgets().first();
        QVERIFY(first->hasEncoderFocus());
        // The upper rate follows the child frequency.
        QCOMPARE(value(PATH::settings_fHigh), value(PATH::settings_freq) * 130 / 100);
    }

    // The mode is already IPPV, so the patient type is all that changes. The popup must appear
    // even though the mode brings no change of its own.
    void emergencyInIppvStillShowsThePopup()
    {
        MenuWidget* menu = openUserMenu();
        choose(menu, PATH::menus_main_emergencyMode);
        view->getModusPopup().hide();
        choose(menu, PATH::menus_main_emergencyMode_menu_emInfant);
        QCOMPARE(value(PATH::settings_patientType), int(PatientPresets::INFANT));
        QVERIFY(view->getModusPopup().isVisible());
        QCOMPARE(view->getModusPopup().getOldValue(), int(ML::IPPV));
    }

    void automaticAlarmLimits_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<int>("fHigh");
        // The limit is the measured rate plus 30 percent: 20 * 1.3 = 26. A rate of 120 would give
        // 156, which is over the maximum, so the old limit stays.
        QTest::newRow("20 -> 26") << 20.0f << 26;
        QTest::newRow("0: below the minimum, unchanged") << 0.0f << 33;
        QTest::newRow("120: above the maximum, unchanged") << 120.0f << 33;
    }
    void automaticAlarmLimits()
    {
        QFETCH(float, rate);
        QFETCH(int, fHigh);
        // Set after the view has been shown, because showing it overwrites this limit from the
        // frequency. 33 differs from 26, so a changed and an unchanged limit can be told apart.
        S(PATH::settings_fHigh)->set(33, Setting::CURRENT, PatientPresets::NOPRESET);
        Icc::SlowSensors sensors;
        sensors.entries[39 - Icc::SlowSensors::FirstId].value = rate; // total rate
        // Given straight to the measured value fields, from which the limits are then taken,
        // without going through the IO manager.
        view->getMeasureFields().newSensorValues(sensors);
        MenuWidget* menu = openUserMenu();
        choose(menu, PATH::menus_main_alarmLimits);
        choose(menu, PATH::menus_main_alarmLimits_menu_activate);
        QCOMPARE(value(PATH::settings_fHigh), fHigh);
        QCOMPARE(view->getMainMenu(), menu); // stays open
    }

    void dateTimeSubmenuReadsTheClock()
    {
        Clock::setSource(&fixedNow);
        MenuWidget* menu = openUserMenu();
        choose(menu, PATH::menus_main_deviceSettings);
        // Opening the device settings does not touch the year yet; the clock is read when the date
        // and time submenu opens.
        QCOMPARE(value(PATH::settings_year), S(PATH::settings_year)->getDefault());
        choose(menu, PATH::menus_main_deviceSettings_menu_dateTime);
        QCOMPARE(menu->innermostMenu()->getGid(), PATH::menus_main_deviceSettings_menu_dateTime_menu);
        const QList<int> shown = {value(PATH::settings_year), value(PATH::settings_month), value(PATH::settings_day),
                                  value(PATH::settings_hour), value(PATH::settings_minute)};
        QCOMPARE(shown, (QList<int>{2029, 7, 14, 16, 5}));
        // Loading the clock into the settings must not end in a failed attempt to set the time.
        QVERIFY(!fx->io->logged("Unable to set time"));
    }

    void screenshot()
    {
        view->getModusPopup().hide();
        feedMeasurements(*fx->io);
        MenuWidget* menu = openUserMenu();
        QVERIFY(menu);
        // One turn moves the cursor, so the picture shows the menu after real use of the knob.
        knob(Qt::Key_2);
        // The rows with their texts, the one under the cursor in the focus
        // colour.
        auto checkMenu = [this](const QImage& shot, MenuWidget* m) {
            const QString fault = checkMenuRowsAndCursor(shot, m, fx->root);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        };
        QImage shot = fx->root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("screens-mainview-menu")).isEmpty());
        checkMenu(shot, menu);
        QTest::keyClick(view, Qt::Key_D);
        // The closed menu is deleted later by Qt. Flushing that now keeps it out of the next
        // picture.
        flushDeletes();
        shot = fx->root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("screens-mainview")).isEmpty());
        // Every encoder field shown has its name and value inside its box
        // (those without a setting here show the empty picture); the focused
        // one is in the focus colour.
        int shown = 0;
        for (EPWidget* w : view->getEncoderFields().getWidgets()) {
            if (!w->isVisible() || !w->getField().isSelectable())
                continue;
            ++shown;
            const QRect box = Shot::boxOf(w, fx->root);
            const QString fault = Shot::textShown(shot, fx->root, box, 3);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            const QColor c = Shot::average(shot, box);
            // The focus colour is recognised by its average: red more than 80 above blue. The
            // comparison demands this of the focused field and forbids it for the others.
            QCOMPARE(c.red() > c.blue() + 80, w->hasEncoderFocus());
        }
        // The loop skips fields, so without this limit it could pass without having checked
        // anything.
        QVERIFY(shown >= 3);
        chooseMode(PATH::menus_main_mode_menu_SIMV);
        shot = fx->root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("screens-mainview-confirm")).isEmpty());
        QVERIFY(view->getConfirmPresetsMenu());
        checkMenu(shot, view->getConfirmPresetsMenu()->innermostMenu());
    }
};

QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
