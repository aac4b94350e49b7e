// Start view: the adult entry preselected with the knob on the menu, the
// emergency entries, the new-patient round trip, a pending device error and
// an unknown entry; screenshot.
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/logentries.h"
#include "mainscreensfixture.h"
#include "tst_mainview_helpers.h"
#include "widgetfixture.h" // saveScreenshot
#include "screens/patientconfig.h"
#include "device/ventilationmode.h"
#include "screens/startview.h"
#include "widgets/menuitem.h"
#include "widgets/menuwidget.h"

using namespace mainviewtest;

// Exercises the start menu of a StartView, both by knob keys sent to the root window and by
// emitting the menu's signals directly. Spies on showMainView() and showFunctionTest() tell which
// screen the view asks for, while the settings show which presets were loaded. Other cases follow
// the life of the PatientConfig that the view creates and discards. The last ones call
// VentilationMode directly, to check the preset and mode-change rules without a menu.
class TestStartView : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainScreensFixture> fx;
    // Created with fx->root as parent but deleted by cleanup(), which has to happen while that
    // parent still exists.
    StartView* view = nullptr;

    // Key_1 turns counterclockwise, Key_2 clockwise, and Key_W presses the knob. The keys go to
    // the root window, so they reach the menu only while it holds the encoder focus.
    void knob(Qt::Key key) { QTest::keyClick(fx->root, key); }

private slots:
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        fx->root->show();
        view = new StartView(fx->root);
        // Construction alone shows nothing; showStartMenu() makes the view visible and gives its
        // menu the knob.
        QVERIFY(view->isHidden());
        view->showStartMenu();
    }
    void cleanup()
    {
        // The view goes before the fixture. In the reverse order the parent would already have
        // deleted it and this would be a second delete.
        delete view;
        view = nullptr;
        fx.reset();
    }

    void showsAdultPreselectedWithTheKnob()
    {
        QCOMPARE(view->geometry(), QRect(0, 68, 480, 204));
        QVERIFY(view->isVisible());
        MenuWidget* menu = view->getMenu();
        QCOMPARE(menu->getCurrentItem()->gid, PATH::menus_startmenu_emAdult);
        QVERIFY(menu->hasEncoderFocus());
        QVERIFY(!menu->hasBackItem());
        // A new start view (every return to the start screen) does the same.
        knob(Qt::Key_1);
        // The cursor is moved off the adult entry first, so the second view's preselection cannot
        // be mistaken for a position carried over from the first.
        QCOMPARE(menu->getCurrentItem()->gid, PATH::menus_startmenu_emChild);
        StartView second(fx->root);
        second.showStartMenu();
        QCOMPARE(second.getMenu()->getCurrentItem()->gid, PATH::menus_startmenu_emAdult);
        QVERIFY(second.getMenu()->hasEncoderFocus());
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void emergencyEntriesLoadPresetsAndAskForTheMainView_data()
    {
        QTest::addColumn<int>("turns"); // counterclockwise from the adult entry
        QTest::addColumn<int>("type");
        QTest::newRow("child") << 1 << int(PatientPresets::CHILD);
        QTest::newRow("infant") << 2 << int(PatientPresets::INFANT);
        QTest::newRow("adult") << 0 << int(PatientPresets::ADULT);
    }
    void emergencyEntriesLoadPresetsAndAskForTheMainView()
    {
        QFETCH(int, turns);
        QFETCH(int, type);
        // The settings start out wrong on purpose: the adult row begins as infant, the other two
        // as adult, and the volume is 330. Without a real preset load the checks below would not
        // pass on leftovers.
        S(PATH::settings_patientType)->set(type == 2 ? 0 : 2, Setting::CURRENT, PatientPresets::NOPRESET);
        S(PATH::settings_vt)->set(330, Setting::CURRENT, PatientPresets::NOPRESET);
        QCOMPARE(value(PATH::settings_ventilationMode), int(ML::IPPV));
        QSignalSpy mainView(view, SIGNAL(showMainView()));
        QSignalSpy functionTest(view, SIGNAL(showFunctionTest()));
        for (int i = 0; i < turns; ++i)
            knob(Qt::Key_1);
        knob(Qt::Key_W);
        QCOMPARE(mainView.count(), 1);
        QCOMPARE(functionTest.count(), 0);
        QCOMPARE(value(PATH::settings_patientType), type);
        QCOMPARE(value(PATH::settings_ventilationMode), int(ML::IPPV));
        // Every setting with an IPPV entry holds its preset for the type.
        for (const auto& entry : global::settingManager->getSettings()) {
            // findPreset() gives null for a setting without an IPPV entry, and such settings are
            // left out. The patient type is the index into the values: 0 infant, 1 child, 2 adult.
            const PatientPresets::Preset* p = entry.second->getPresets().findPreset(ML::IPPV);
            if (p)
                QVERIFY2(entry.second->get() == p->values[type], entry.first.c_str());
        }
    }

    void emergencyKeepsTheModeTheSettingsHold()
    {
        S(PATH::settings_ventilationMode)->set(ML::SIMV, Setting::CURRENT, PatientPresets::NOPRESET);
        QSignalSpy mainView(view, SIGNAL(showMainView()));
        emit view->getMenu()->itemSelected(PATH::menus_startmenu_emChild);
        QCOMPARE(mainView.count(), 1);
        QCOMPARE(value(PATH::settings_patientType), int(PatientPresets::CHILD));
        QCOMPARE(value(PATH::settings_ventilationMode), int(ML::SIMV));
        // The mode stays SIMV, yet the volume comes from the IPPV entry, at index 1 for the child.
        QCOMPARE(value(PATH::settings_vt), S(PATH::settings_vt)->getPresets().findPreset(ML::IPPV)->values[1]);
    }

    void functionCheckAsksForTheFunctionTest()
    {
        QSignalSpy functionTest(view, SIGNAL(showFunctionTest()));
        QSignalSpy mainView(view, SIGNAL(showMainView()));
        // Two steps clockwise from the adult entry: past the new patient to the function check.
        knob(Qt::Key_2);
        knob(Qt::Key_2);
        knob(Qt::Key_W);
        QCOMPARE(functionTest.count(), 1);
        QCOMPARE(mainView.count(), 0);
    }

    void newPatientThenBackRestoresIppvAndTheMenu()
    {
        knob(Qt::Key_2);
        knob(Qt::Key_W);
        PatientConfig* config = view->getPatientConfig();
        QVERIFY(config);
        QVERIFY(config->isVisible());
        QVERIFY(view->getMenu()->isHidden());
        QVERIFY(config->getMenu()->hasEncoderFocus());
        // The guarded pointer turns null when the object is destroyed, which separates the view
        // forgetting its configuration from the actual deletion.
        QPointer<PatientConfig> watch(config);

        // A mode chosen in the patient-size menu does not survive "Back".
        S(PATH::settings_ventilationMode)->set(ML::CprManu, Setting::CURRENT, PatientPresets::NOPRESET);
        QSignalSpy mainView(view, SIGNAL(showMainView()));
        emit config->getMenu()->itemSelected(PATH::menus_patsize_back);
        QCOMPARE(value(PATH::settings_ventilationMode), int(ML::IPPV));
        QVERIFY(!view->getPatientConfig());
        QVERIFY(watch); // deferred: we were inside its own signal
        // No event loop runs inside the test body, so the pending deletion has to be delivered by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!watch);
        QVERIFY(view->getMenu()->isVisible());
        QVERIFY(view->getMenu()->hasEncoderFocus());
        QCOMPARE(view->getMenu()->getCurrentItem()->gid, PATH::menus_startmenu_newPatient);
        QCOMPARE(mainView.count(), 0);
        // The ordinary way back must not trip the checks on patConfig, which the two misuse cases
        // further down do expect in the log.
        QCOMPARE(fx->io->count("patConfig"), 0);
    }

    void patientConfigStartAsksForTheMainView()
    {
        emit view->getMenu()->itemSelected(PATH::menus_startmenu_newPatient);
        QSignalSpy mainView(view, SIGNAL(showMainView()));
        // The preview menu is already connected while hidden, so its start item can be selected
        // without going through "Next".
        emit view->getPatientConfig()->getPreviewMenu()->itemSelected(PATH::menus_patPresParamPrev_start);
        QCOMPARE(mainView.count(), 1);
    }

    void secondNewPatientReplacesTheFirst()
    {
        emit view->getMenu()->itemSelected(PATH::menus_startmenu_newPatient);
        QPointer<PatientConfig> first(view->getPatientConfig());
        emit view->getMenu()->itemSelected(PATH::menus_startmenu_newPatient);
        // Here the old configuration is gone at once, with no deferred deletion to deliver: the
        // signal came from the start menu, not from the object being deleted.
        QVERIFY(!first);
        QVERIFY(view->getPatientConfig());
        QCOMPARE(fx->io->count("\"call \"patConfig!=__null\" returned 1.\"", 3), 1);
    }

    void abortWithoutConfigurationStillResets()
    {
        S(PATH::settings_ventilationMode)->set(ML::SIMV, Setting::CURRENT, PatientPresets::NOPRESET);
        // The slot is called by name, and invokeMethod() returns false if no such slot exists.
        // With no configuration open, the call logs the failed condition but still restores IPPV
        // and the focus.
        QVERIFY(QMetaObject::invokeMethod(view, "abortPatientConfig"));
        QCOMPARE(fx->io->count("\"call \"patConfig==__null\" returned 1.\"", 3), 1);
        QCOMPARE(value(PATH::settings_ventilationMode), int(ML::IPPV));
        QVERIFY(view->getMenu()->hasEncoderFocus());
    }

    void deviceErrorBlocksEveryEntry()
    {
        fx->io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WATCHDOG, std::string()));
        QVERIFY(fx->io->isDeviceError());
        // With adult set beforehand, an infant or child entry that slipped through would show in
        // the type. The adult entry would not, and is caught by the signal count instead.
        S(PATH::settings_patientType)->set(PatientPresets::ADULT, Setting::CURRENT, PatientPresets::NOPRESET);
        QSignalSpy mainView(view, SIGNAL(showMainView()));
        QSignalSpy functionTest(view, SIGNAL(showFunctionTest()));
        for (const BasicsPath& item :
             {PATH::menus_startmenu_emInfant, PATH::menus_startmenu_emChild, PATH::menus_startmenu_emAdult,
              PATH::menus_startmenu_newPatient, PATH::menus_startmenu_functionCheck})
            emit view->getMenu()->itemSelected(item);
        QCOMPARE(mainView.count() + functionTest.count(), 0);
        QVERIFY(!view->getPatientConfig());
        QCOMPARE(value(PATH::settings_patientType), int(PatientPresets::ADULT));
        QVERIFY(view->getMenu()->isVisible());
    }

    void unknownEntryIsFatal()
    {
        QSignalSpy mainView(view, SIGNAL(showMainView()));
        emit view->getMenu()->itemSelected(BasicsPath("menus/startmenu/somethingElse"));
        // The fixture counts the fatal call and lets the program go on, so the request for the
        // main view after it can be observed as well.
        QCOMPARE(fx->io->fatalCalls, 1);
        QCOMPARE(fx->io->count("\"unhandled startmenu item\"", 4), 1);
        QCOMPARE(mainView.count(), 1);
    }

    // Neither row uses IPPV as its mode, yet the values must come from the IPPV entries; the mode
    // passed in is merely stored.
    void applyPatientPresetsLoadsTheIppvEntries_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("mode");
        QTest::newRow("infant, PRVC") << 0 << int(ML::PRVC);
        QTest::newRow("adult, manual") << 2 << int(ML::CprManu);
    }
    void applyPatientPresetsLoadsTheIppvEntries()
    {
        QFETCH(int, type);
        QFETCH(int, mode);
        VentilationMode::applyPatientPresets(static_cast<PatientPresets::PATIENT>(type), static_cast<ML::VentMode>(mode));
        QCOMPARE(value(PATH::settings_patientType), type);
        QCOMPARE(value(PATH::settings_ventilationMode), mode);
        // Counts the settings compared, so that the test cannot pass by finding no presets at all.
        int checked = 0;
        for (const auto& entry : global::settingManager->getSettings()) {
            if (const PatientPresets::Preset* p = entry.second->getPresets().findPreset(ML::IPPV)) {
                QVERIFY2(entry.second->get() == p->values[type], entry.first.c_str());
                ++checked;
            }
        }
        QVERIFY(checked > 5);
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void applyModeChangeLandsInOpenPreviews()
    {
        VentilationMode::applyPatientPresets(PatientPresets::ADULT, ML::IPPV);
        Setting* peep = S(PATH::settings_peep);
        peep->set(8, Setting::CURRENT, PatientPresets::NOPRESET);
        // With a preview open, the mode change writes to the preview value and leaves the current
        // one at 8. stopPreview(true) then takes the preview over, making the current value 0. The
        // change back happens without a preview and acts on the current value directly.
        peep->startPreview();
        VentilationMode::applyModeChange(ML::IPPV, ML::CprManu);
        QCOMPARE(peep->get(), 8);
        QCOMPARE(peep->get(Setting::PREV, PatientPresets::NOPRESET), 0); // hidden in manual ventilation
        peep->stopPreview(true);
        QCOMPARE(peep->get(), 0);
        VentilationMode::applyModeChange(ML::CprManu, ML::IPPV);
        QCOMPARE(peep->get(), 8); // the patient's own value comes back
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    // Every entry with its text inside its row, the one under the cursor in
    // the focus colour.
    void screenshot()
    {
        QImage shot = fx->root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("screens-startview")).isEmpty());
        QString fault = checkMenuRowsAndCursor(shot, view->getMenu(), fx->root);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        knob(Qt::Key_2);
        knob(Qt::Key_W);
        // The earlier image is a snapshot of the start menu, so the window is grabbed again once
        // the press has opened the patient-size page.
        shot = fx->root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("screens-patientsize")).isEmpty());
        QVERIFY(view->getPatientConfig());
        fault = checkMenuRowsAndCursor(shot, view->getPatientConfig()->getMenu()->innermostMenu(), fx->root);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

// Supplies main() with an application object. The moc output is included below it because the
// Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestStartView)
#include "tst_startview.moc"
