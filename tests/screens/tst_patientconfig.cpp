// Patient configuration: patient type from the height, tidal volume and
// frequency from the ideal body weight, the mode rules for pMax, the height
// in inches, the two event-log entries and the device-error block.
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/logentries.h"
#include "mainscreensfixture.h"
#include "tst_mainview_helpers.h"
#include "widgetfixture.h" // saveScreenshot
#include "screens/patientconfig.h"
#include "widgets/field.h"
#include "widgets/menuitem.h"
#include "widgets/menuwidget.h"

using namespace mainviewtest;

// Drives a PatientConfig widget through its two menus and checks the settings and log entries it
// leaves behind. QtTest runs init() and cleanup() around each test function and each data row, so
// every case starts from a fresh fixture. A case usually changes settings, calls open() for the
// patient-size page and next() to reach the parameter preview, then reads the results back.
// Selections are made by emitting the menus' own signals, without going through the knob.
class TestPatientConfig : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainScreensFixture> fx;
    // A child of fx->root, which deletes it, so it must not be deleted here.
    QWidget* startArea = nullptr;

    // The caller owns the widget. Held in a local variable, it is destroyed at the end of the test
    // body, before cleanup() drops the fixture with the parent widgets; keeping it longer would
    // risk a second delete.
    std::unique_ptr<PatientConfig> open()
    {
        auto config = std::make_unique<PatientConfig>(startArea);
        config->showPatientSize();
        return config;
    }
    // Emits the signal in place of a knob press, so it works regardless of focus or the item under
    // the cursor. Directly connected slots have finished when it returns, which lets tests check
    // the outcome on the next line.
    void next(PatientConfig& config) { emit config.getMenu()->itemSelected(PATH::menus_patsize_proceed); }

private slots:
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        startArea = new QWidget(fx->root);
        startArea->setGeometry(0, 68, 480, 204);
        fx->root->show();
        startArea->show();
        // Entries logged while the fixture was built are dropped, so the counts in the tests start
        // at zero.
        fx->io->clearLog();
    }
    void cleanup()
    {
        startArea = nullptr;
        fx.reset();
    }

    void opensOnGenderAndLogsTheNewPatient()
    {
        auto config = open();
        QCOMPARE(config->size(), QSize(480, 204));
        QVERIFY(config->getMenu()->isVisible());
        QVERIFY(config->getMenu()->hasEncoderFocus());
        QCOMPARE(config->getMenu()->getCurrentItem()->gid, PATH::menus_patsize_patSex);
        QVERIFY(config->getPreviewMenu()->isHidden());
        QCOMPARE(fx->io->count("New patient menu was opened", 0), 1);
        QCOMPARE(fx->io->count("Parameter preview menu was opened", 0), 0);
    }

    // The heights lie one 5 cm step on each side of the two borders: 80 and 85 for infant to
    // child, 150 and 155 for child to adult.
    void heightGivesThePatientType_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("type");
        QTest::newRow("80 cm infant") << 80 << 0;
        QTest::newRow("85 cm child") << 85 << 1;
        QTest::newRow("150 cm child") << 150 << 1;
        QTest::newRow("155 cm adult") << 155 << 2;
    }
    void heightGivesThePatientType()
    {
        QFETCH(int, height);
        QFETCH(int, type);
        auto config = open();
        set(PATH::settings_patientSize, height);
        next(*config);
        QCOMPARE(value(PATH::settings_patientType), type);
        QVERIFY(config->getMenu()->isHidden());
        QVERIFY(config->getPreviewMenu()->isVisible());
        QCOMPARE(config->getPreviewMenu()->getCurrentItem()->gid, PATH::menus_patPresParamPrev_start);
        QCOMPARE(fx->io->count("Parameter preview menu was opened", 0), 1);
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    // The expected volume is vtKg times the ideal weight: 450 is 6 times 75, and 560 is 8 times
    // 70, so a woman of the same height counts as lighter. At 50 cm the result of 30 is below the
    // lowest allowed volume and is raised to 50, with a log entry.
    void volumeAndFrequencyFromTheIdealWeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("male");
        QTest::addColumn<int>("vtKg");
        QTest::addColumn<int>("vt");
        QTest::addColumn<int>("freq");
        QTest::addColumn<QString>("message");
        QTest::newRow("50 cm: too low, corrected") << 50 << true << 6 << 50 << 30
                                                  << "\"Vt too low: 30 --> autocorrect to 50\"";
        QTest::newRow("180 cm male") << 180 << true << 6 << 450 << 12 << "";
        QTest::newRow("180 cm female") << 180 << false << 8 << 560 << 12 << "";
    }
    void volumeAndFrequencyFromTheIdealWeight()
    {
        QFETCH(int, height);
        QFETCH(bool, male);
        QFETCH(int, vtKg);
        QFETCH(int, vt);
        QFETCH(int, freq);
        QFETCH(QString, message);
        auto config = open();
        set(PATH::settings_patientSize, height);
        QVERIFY(S(PATH::settings_patientSex)
                    ->set(male ? PATH::settings_patientSex_male : PATH::settings_patientSex_female, Setting::CURRENT));
        set(PATH::settings_vtKg, vtKg);
        next(*config);
        QCOMPARE(value(PATH::settings_vt), vt);
        QCOMPARE(value(PATH::settings_freq), freq);
        // Rows without a message look for the shared beginning "Vt too", so a correction worded
        // differently after these words fails as well.
        if (!message.isEmpty())
            QCOMPARE(fx->io->count(message.toUtf8(), 3), 1);
        else
            QVERIFY(!fx->io->logged("Vt too"));
    }

    // The three modes take the limit from different places: CPAP + PS lowers the adult 30 to 20,
    // manual ventilation takes over pMaxCPR, and IPPV keeps the preset. Because 42 differs from
    // both 30 and 20, the manual row passes only if pMaxCPR was really used.
    void modeRulesForThePressureLimit_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("pMax");
        QTest::newRow("CPAP + PS: adult preset 30 previewed as 20") << int(ML::CPAP_PS) << 20;
        QTest::newRow("manual: pMaxCPR (adult preset 42)") << int(ML::CprManu) << 42;
        QTest::newRow("IPPV: adult preset") << int(ML::IPPV) << 30;
    }
    void modeRulesForThePressureLimit()
    {
        QFETCH(int, mode);
        QFETCH(int, pMax);
        // "Next" loads the emergency presets first, pMaxCPR's among them.
        QVERIFY(S(PATH::settings_pMaxCPR)->set(42, Setting::CURRENT, PatientPresets::ADULT));
        auto config = open();
        set(PATH::settings_patientSize, 180);
        set(PATH::settings_ventilationMode, mode);
        next(*config);
        QCOMPARE(value(PATH::settings_patientType), int(PatientPresets::ADULT));
        QCOMPARE(value(PATH::settings_ventilationMode), mode);
        QCOMPARE(value(PATH::settings_pMax), pMax);
        // Preview items: all shown, the mode's hidden settings not selectable.
        const auto m = static_cast<ML::VentMode>(mode);
        // Items without a setting, such as start and back, are skipped. The comparison works both
        // ways: a hidden setting must refuse the cursor, and a setting the mode uses must accept
        // it.
        for (MenuItem* item : config->getPreviewMenu()->getItems()) {
            if (Setting* s = item->getSetting()) {
                QVERIFY(config->getPreviewMenu()->isItemVisible(item->gid));
                QVERIFY2(item->field->isSelectable() == !s->isHidden(m), item->gid.c_str());
            }
        }
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void heightInInches()
    {
        // The unit is chosen before open(), so the page starts out in inches.
        QVERIFY(S(PATH::settings_lengthUnit)->set(PATH::settings_lengthUnit_inch, Setting::CURRENT));
        set(PATH::settings_patientSize, 180);
        auto config = open();
        Setting* display = S(PATH::settings_patientSizeDisplay);
        // The limits are those of the centimetre range converted: 50 / 2.54 = 19.7 gives 20, and
        // 250 / 2.54 = 98.4 gives 98.
        QCOMPARE(display->getValueDomain().getMin(), 20);
        QCOMPARE(display->getValueDomain().getMax(), 98);
        QCOMPARE(display->stepUp(20), 22);
        // 180 / 2.54 = 70.87 is shown as 70, a value that steps of 2 from 20 can reach.
        QCOMPARE(value(PATH::settings_patientSizeDisplay), 70);

        set(PATH::settings_patientSizeDisplay, 20); // 50.8 -> 51 -> 50
        QCOMPARE(value(PATH::settings_patientSize), 50);
        set(PATH::settings_patientSizeDisplay, 70); // 177.8 -> 178 -> 180
        // This closes the round trip: 180 cm was shown as 70, and entering 70 leads back to 180
        // despite the rounding in both directions.
        QCOMPARE(value(PATH::settings_patientSize), 180);
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    // Without a unit change the display setting has the same range and 5 cm step as the height. It
    // takes its first value from the height, and an edit is written back to it.
    void heightInCentimetres()
    {
        set(PATH::settings_patientSize, 165);
        auto config = open();
        Setting* display = S(PATH::settings_patientSizeDisplay);
        QCOMPARE(display->getValueDomain().getMin(), 50);
        QCOMPARE(display->getValueDomain().getMax(), 250);
        QCOMPARE(display->stepUp(165), 170);
        QCOMPARE(value(PATH::settings_patientSizeDisplay), 165);
        set(PATH::settings_patientSizeDisplay, 125);
        QCOMPARE(value(PATH::settings_patientSize), 125);
    }

    void backInThePreviewReturnsToThePatientSize()
    {
        auto config = open();
        set(PATH::settings_patientSize, 120);
        set(PATH::settings_ventilationMode, ML::SIMV);
        next(*config);
        // Read after next(), because that step computes the volume; going back must leave this
        // result alone.
        const int vt = value(PATH::settings_vt);
        emit config->getPreviewMenu()->itemSelected(PATH::menus_patPresParamPrev_back);
        QVERIFY(config->getMenu()->isVisible());
        QVERIFY(config->getMenu()->hasEncoderFocus());
        QCOMPARE(value(PATH::settings_patientSize), 120);
        QCOMPARE(value(PATH::settings_ventilationMode), int(ML::SIMV));
        QCOMPARE(value(PATH::settings_vt), vt);
        // "Next" again recomputes.
        set(PATH::settings_patientSize, 180);
        next(*config);
        QCOMPARE(value(PATH::settings_patientType), int(PatientPresets::ADULT));
        // Each entry into the preview is logged, so the second visit adds another line.
        QCOMPARE(fx->io->count("Parameter preview menu was opened", 0), 2);
    }

    void signalsForStartAndBack()
    {
        auto config = open();
        QSignalSpy start(config.get(), SIGNAL(start()));
        QSignalSpy abort(config.get(), SIGNAL(abort()));
        // Nothing is connected to abort() here apart from the spy, so the widget outlives it and
        // the same object can go on to the preview.
        emit config->getMenu()->itemSelected(PATH::menus_patsize_back);
        QCOMPARE(abort.count(), 1);
        next(*config);
        emit config->getPreviewMenu()->itemSelected(PATH::menus_patPresParamPrev_start);
        QCOMPARE(start.count(), 1);
        // Edit items do nothing by themselves.
        emit config->getMenu()->itemSelected(PATH::menus_patsize_patSize);
        QCOMPARE(start.count() + abort.count(), 2);
    }

    void deviceErrorBlocksEverySelection()
    {
        auto config = open();
        QSignalSpy start(config.get(), SIGNAL(start()));
        QSignalSpy abort(config.get(), SIGNAL(abort()));
        // The error arrives with the page already open, so it has to be noticed at the moment of a
        // selection. The preview's items are emitted too, although that menu was never reached.
        fx->io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WATCHDOG, std::string()));
        set(PATH::settings_patientSize, 80);
        next(*config);
        emit config->getMenu()->itemSelected(PATH::menus_patsize_back);
        emit config->getPreviewMenu()->itemSelected(PATH::menus_patPresParamPrev_start);
        emit config->getPreviewMenu()->itemSelected(PATH::menus_patPresParamPrev_back);
        QCOMPARE(start.count() + abort.count(), 0);
        // 80 cm would give an infant after a successful "Next". The type staying at adult shows
        // that changing the height alone does not set it.
        QCOMPARE(value(PATH::settings_patientType), int(PatientPresets::ADULT));
        QVERIFY(config->getMenu()->isVisible());
        QCOMPARE(fx->io->count("Parameter preview menu was opened", 0), 0);
    }

    void screenshot()
    {
        auto config = open();
        set(PATH::settings_patientSize, 175);
        next(*config);
        const QImage shot = fx->root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("screens-patientpreview")).isEmpty());
        // The preview's rows with their names and values; the cursor on one.
        const QString fault = checkMenuRowsAndCursor(shot, config->getPreviewMenu()->innermostMenu(), fx->root);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(TestPatientConfig)
#include "tst_patientconfig.moc"
