// The couplings between the ventilation settings, on the device's own tree.
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "basics/paths.h"
#include "recordingio.h"
#include "settings/settinglimits.h"
#include "settings/settingmanager.h"

namespace {

// Looks the setting up in the global manager, so a SettingManager has to be alive before this is
// called; init builds one. The true argument turns an unknown gid into a logged fatal error
// instead of a quiet null.
Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

} // namespace

// Checks how one ventilation setting bounds another: tidal volume against frequency, PEEP and
// pressure support against pMax, patient size against vtKg. QtTest runs init and cleanup around
// every test function and data row, so a row starts from a fresh manager holding the default
// settings. A test stores values with set, asks SettingLimits for a step, a preview or an adjusted
// value, then reads back the result, the limit hints and what RecordingIo logged. The step calls
// return a value and leave the stored setting alone, so tests set the next value themselves.
class TestSettingLimits : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dataDir;
    std::unique_ptr<RecordingIo> io;
    std::unique_ptr<SettingManager> manager;

private slots:
    void init()
    {
        dataDir = std::make_unique<QTemporaryDir>();
        // Has to be in the environment before the io and the manager are built, so that they work
        // in the temporary directory.
        qputenv("BREVANTO_DATA_DIR", dataDir->path().toUtf8());
        io = std::make_unique<RecordingIo>();
        io->echo = false;
        // False builds the settings from their definitions without reading a settings file.
        manager = std::make_unique<SettingManager>(false);
        // The minuteVolume rows count on this step function: above 300 it makes vt move by 50.
        S(PATH::settings_vt)->registerStepFunction(vtStepSize);
        // Drops what was logged while building, so that tests which count log lines see just their
        // own.
        io->clearLog();
    }
    void cleanup()
    {
        // The manager goes first because it works with the io; the directory goes last, when
        // nothing can use it any more.
        manager.reset();
        io.reset();
        dataDir.reset();
    }

    // Both sexes give 6 at size 60 but differ at 180, 75 against 70. The frequency falls as ibw
    // rises: 30 for 5 and 6, 16 for 41, 12 for 70 and 75, 10 for 138.
    void ibwTable_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("male");
        QTest::addColumn<int>("ibw");
        QTest::addColumn<int>("freq");
        QTest::newRow("180 male") << 180 << true << 75 << 12;
        QTest::newRow("180 female") << 180 << false << 70 << 12;
        QTest::newRow("60 male") << 60 << true << 6 << 30;
        QTest::newRow("60 female") << 60 << false << 6 << 30;
        QTest::newRow("50") << 50 << true << 5 << 30;
        QTest::newRow("150") << 150 << false << 41 << 16;
        QTest::newRow("155 female") << 155 << false << 47 << 15;
        QTest::newRow("250 male") << 250 << true << 138 << 10;
    }
    void ibwTable()
    {
        QFETCH(int, size);
        QFETCH(bool, male);
        QFETCH(int, ibw);
        QFETCH(int, freq);
        const SettingLimits::IbwF r = SettingLimits::getIbwF(size, male);
        QCOMPARE(r.ibw, ibw);
        QCOMPARE(r.freq, freq);
        QCOMPARE(io->fatalCalls, 0);
    }

    void ibwUnknownSize()
    {
        // 52 lies within the span of sizes the table above uses, so it is refused for not being a
        // known size, not for being too small or too large.
        SettingLimits::getIbwF(52, true);
        QVERIFY(io->logged("unknown patient size = 52", 4));
        QCOMPARE(io->fatalCalls, 1);
    }

    // The product of vt and freq has to stay in a band. The ceiling is 20000. The floor shows in
    // two rows: 250 x 5 = 1250 and 100 x 14 = 1400 are refused, while 300 x 5 and 100 x 15, both
    // 1500, are taken. The hint is read from the other setting of the pair, the one that stands in
    // the way.
    void minuteVolume_data()
    {
        QTest::addColumn<QString>("gid");
        QTest::addColumn<int>("vt");
        QTest::addColumn<int>("freq");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("step"); // 1 up, -1 down, 0 preview, 2 adjust
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("hinted");
        QTest::addColumn<int>("hint");
        // One step up would be 550 x 40 = 22000, so vt stays at 500 and freq gets hint 2.
        QTest::newRow("vt up blocked by freq 40")
            << "settings/vt" << 500 << 40 << 1 << 1 << 500 << "settings/freq" << 2;
        // The test asks for 550 + 50 = 600. 600 x 40 = 24000 is too much, so the value comes down
        // to 500, where the product is exactly 20000. Adjusting leaves no hint behind.
        QTest::newRow("vt adjust blocked, no hint")
            << "settings/vt" << 550 << 40 << 1 << 2 << 500 << "settings/freq" << 0;
        // A preview can also move a value up: 250 x 5 = 1250 is below the floor, the next step 300
        // x 5 = 1500 is not.
        QTest::newRow("vt 250 preview with freq 5")
            << "settings/vt" << 250 << 5 << 1 << 0 << 300 << "settings/freq" << 2;
        QTest::newRow("vt free") << "settings/vt" << 500 << 12 << 1 << 1 << 550 << "settings/freq" << 0;
        // 2000 x 10 is already on the ceiling, so 11 breaths would give 22000.
        QTest::newRow("freq up blocked by vt 2000")
            << "settings/freq" << 2000 << 10 << 1 << 1 << 10 << "settings/vt" << 2;
        QTest::newRow("freq down pushed up")
            << "settings/freq" << 100 << 15 << 1 << -1 << 15 << "settings/vt" << 2;
        // The ceiling of 20000 ml/min itself: a product on it is taken, one
        // step beyond it is refused (vt steps by 50 above 300, freq by 1).
        QTest::newRow("vt up onto 40 x 500 = 20000")
            << "settings/vt" << 450 << 40 << 1 << 1 << 500 << "settings/freq" << 0;
        QTest::newRow("vt up to 31 x 650 = 20150 refused")
            << "settings/vt" << 600 << 31 << 1 << 1 << 600 << "settings/freq" << 2;
        QTest::newRow("freq up onto 40 x 500 = 20000")
            << "settings/freq" << 500 << 39 << 1 << 1 << 40 << "settings/vt" << 0;
        QTest::newRow("freq up to 31 x 650 = 20150 refused")
            << "settings/freq" << 650 << 30 << 1 << 1 << 30 << "settings/vt" << 2;
        // 550 x 40 = 22000 would be refused in mode 1; here freq plays no part in the mode and so
        // does not count.
        QTest::newRow("freq hidden in CPAP_PS")
            << "settings/vt" << 500 << 40 << 3 << 1 << 550 << "settings/freq" << 0;
    }
    void minuteVolume()
    {
        QFETCH(QString, gid);
        QFETCH(int, vt);
        QFETCH(int, freq);
        QFETCH(int, mode);
        QFETCH(int, step);
        QFETCH(int, result);
        QFETCH(QString, hinted);
        QFETCH(int, hint);
        S(PATH::settings_vt)->set(vt);
        S(PATH::settings_freq)->set(freq);
        S(PATH::settings_ventilationMode)->set(mode);
        // The hint starts at 1, which no row expects, so a 0 as well as a 2 shows that the call
        // under test wrote it.
        S(BasicsPath(hinted))->setLimitHint(1);
        const Setting& s = *S(BasicsPath(gid));
        const int v = s.get();
        int r = 0;
        switch (step) {
        case 1: r = SettingLimits::stepUp(s, v); break;
        case -1: r = SettingLimits::stepDown(s, v); break;
        case 0: r = SettingLimits::getPreviewValue(s); break;
        // Adjusting takes the wanted value itself, not a value to step from, hence the added 50.
        default: r = SettingLimits::adjustValue(s, v + 50); break;
        }
        QCOMPARE(r, result);
        QCOMPARE(S(BasicsPath(hinted))->getLimitHint(), hint);
    }

    // pMax has to stay more than 4 above PEEP. With pMax 20, PEEP may go from 14 to 15 (15 + 4 =
    // 19) but not to 16 (16 + 4 = 20).
    void pressures()
    {
        Setting* peep = S(PATH::settings_peep);
        Setting* pMax = S(PATH::settings_pMax);
        Setting* dpPS = S(PATH::settings_dpPS);
        pMax->set(20);
        peep->set(14);
        QCOMPARE(SettingLimits::stepUp(*peep, 14), 15);
        QCOMPARE(peep->getLimitHint(), 1); // at or above the PEEP warning 11
        QCOMPARE(pMax->getLimitHint(), 0);
        peep->set(15);
        // A refused step marks the whole group, dpPS included, although dpPS did not cause the
        // refusal.
        QCOMPARE(SettingLimits::stepUp(*peep, 15), 15);
        for (Setting* s : {peep, pMax, dpPS})
            QCOMPARE(s->getLimitHint(), 2);
        // pMax stepped down into PEEP + 4 is refused as well.
        QCOMPARE(SettingLimits::stepDown(*pMax, 20), 20);
        QCOMPARE(pMax->getLimitHint(), 2);

        peep->set(11);
        pMax->set(30);
        QCOMPARE(SettingLimits::getPreviewValue(*peep), 11);
        QCOMPARE(peep->getLimitHint(), 1);
        // Asked a second time with nothing changed, so the warning hint must not depend on the
        // previous call.
        QCOMPARE(SettingLimits::getPreviewValue(*peep), 11);
        peep->set(10);
        QCOMPARE(SettingLimits::getPreviewValue(*peep), 10);
        QCOMPARE(peep->getLimitHint(), 0);

        // With pressure support in play (PRVC) it counts above 4.
        S(PATH::settings_ventilationMode)->set(ML::PRVC);
        // The bound is now 5 + 10 = 15 and pMax has to be above it: 17 may go to 16, 16 may not go
        // to 15. By PEEP + 4 = 9 alone 15 would be fine. The steps start from the value passed in;
        // pMax itself still holds 30.
        dpPS->set(10);
        peep->set(5);
        QCOMPARE(SettingLimits::stepDown(*pMax, 16), 16);
        QCOMPARE(SettingLimits::stepDown(*pMax, 17), 16);
    }

    // The more volume per kilogram, the smaller the patient that can still be chosen: vtKg 4 stops
    // at 95, 6 at 75 and 10 at 50.
    void lowestPatientSize_data()
    {
        QTest::addColumn<int>("vtKg");
        QTest::addColumn<int>("lowest");
        QTest::newRow("6") << 6 << 75;
        QTest::newRow("4") << 4 << 95;
        QTest::newRow("10") << 10 << 50;
    }
    void lowestPatientSize()
    {
        QFETCH(int, vtKg);
        QFETCH(int, lowest);
        S(PATH::settings_vtKg)->set(vtKg);
        const Setting& size = *S(PATH::settings_patientSize);
        QCOMPARE(SettingLimits::stepDown(size, lowest), lowest);
        // Sizes step by 5 here, so the limit itself can be reached from one step above.
        QCOMPARE(SettingLimits::stepDown(size, lowest + 5), lowest);
        // Asking for 50 is lifted to the limit; in the row with vtKg 10 it already is the limit.
        QCOMPARE(SettingLimits::adjustValue(size, 50), lowest);
    }

    void modeChangeClamps_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("pMax");
        QTest::addColumn<int>("peep");
        QTest::addColumn<int>("dpPS");
        QTest::addColumn<int>("pMaxAfter");
        QTest::addColumn<int>("peepAfter");
        QTest::addColumn<int>("dpPSAfter");
        QTest::addColumn<QByteArrayList>("messages");
        // pMax is brought from 30 to 20 without a ClampingLimits message; messages belong to the
        // peep and dpPS rows.
        QTest::newRow("CPAP_PS caps pMax") << int(ML::CPAP_PS) << 30 << 5 << 0 << 20 << 5 << 0 << QByteArrayList{};
        // 8 + 4 = 12 does not fit under pMax 10. The highest PEEP that does is 5, since 5 + 4 = 9.
        QTest::newRow("peep clamped") << int(ML::SIMV) << 10 << 8 << 0 << 10 << 5 << 0
                                      << QByteArrayList{"ClampingLimits: peep has been adjusted from 8 to 5"};
        // In PRVC pressure support counts: 5 + 14 = 19 is the most that stays below pMax 20.
        QTest::newRow("dpPS clamped") << int(ML::PRVC) << 20 << 5 << 20 << 20 << 5 << 14
                                      << QByteArrayList{"ClampingLimits: dpPS has been adjusted from 20 to 14"};
        QTest::newRow("manual takes pMaxCPR") << int(ML::CprManu) << 50 << 0 << 0 << 30 << 0 << 0 << QByteArrayList{};
    }
    void modeChangeClamps()
    {
        QFETCH(int, mode);
        QFETCH(int, pMax);
        QFETCH(int, peep);
        QFETCH(int, dpPS);
        QFETCH(int, pMaxAfter);
        QFETCH(int, peepAfter);
        QFETCH(int, dpPSAfter);
        QFETCH(QByteArrayList, messages);
        S(PATH::settings_pMax)->set(pMax);
        S(PATH::settings_peep)->set(peep);
        S(PATH::settings_dpPS)->set(dpPS);
        // The mode change works on previews, so they have to be started after the current values
        // are set; they begin at those values.
        for (const BasicsPath& gid : {PATH::settings_pMax, PATH::settings_peep, PATH::settings_dpPS})
            S(gid)->startPreview();
        checkSettingConsitencyOnModeChange(ML::VentMode(mode));
        const Setting::PREVIEW pv = Setting::PREV;
        QCOMPARE(S(PATH::settings_pMax)->get(pv, PatientPresets::NOPRESET), pMaxAfter);
        QCOMPARE(S(PATH::settings_peep)->get(pv, PatientPresets::NOPRESET), peepAfter);
        QCOMPARE(S(PATH::settings_dpPS)->get(pv, PatientPresets::NOPRESET), dpPSAfter);
        // Only the previews moved.
        QCOMPARE(S(PATH::settings_pMax)->get(), pMax);
        // The exact count matters for the rows with an empty list, which must clamp without
        // logging.
        QCOMPARE(io->count("ClampingLimits"), messages.size());
        for (const QByteArray& m : messages)
            QVERIFY2(io->logged(m, 3), m.constData());
    }

    void onModeChangeReevaluates()
    {
        // From CPAP_PS (frequency hidden) to IPPV: the frequency counts again
        // and vt 2000 allows at most 10 breaths.
        S(PATH::settings_ventilationMode)->set(ML::CPAP_PS);
        S(PATH::settings_freq)->set(12);
        S(PATH::settings_vt)->set(2000);
        // onModeChange reads and corrects previews, so each setting that can have one gets it
        // before the mode changes.
        for (const auto& entry : manager->getSettings())
            if (entry.second->isPreviewAvailable())
                entry.second->startPreview();
        // The new mode is set as a preview too; the current mode remains CPAP_PS.
        S(PATH::settings_ventilationMode)->set(ML::IPPV, Setting::PREV, PatientPresets::NOPRESET);
        SettingLimits::onModeChange(ML::CPAP_PS, ML::IPPV);
        const PatientPresets::PATIENT none = PatientPresets::NOPRESET;
        // 2000 x 12 = 24000 is over the ceiling. The frequency gives way, to 10, where 2000 x 10 =
        // 20000; vt keeps its value and gets no hint.
        QCOMPARE(S(PATH::settings_freq)->get(Setting::PREV, none), 10);
        QCOMPARE(S(PATH::settings_vt)->get(Setting::PREV, none), 2000);
        QCOMPARE(S(PATH::settings_freq)->get(), 12);
        QCOMPARE(S(PATH::settings_vt)->getLimitHint(), 0);
        QCOMPARE(io->count("", 3), 0);
    }

    void hintsOnlySignalChanges()
    {
        int changes = 0;
        for (const auto& entry : manager->getSettings())
            connect(entry.second, &Setting::limitHintChanged, [&] { ++changes; });
        // The hints of a fresh manager are already what the update works out, so nothing is
        // signalled.
        SettingLimits::updateLimitHints();
        QCOMPARE(changes, 0);
        S(PATH::settings_peep)->setLimitHint(2);
        // Setting the same hint again must not signal, which is why the count below is 1 and not
        // 2.
        S(PATH::settings_peep)->setLimitHint(2);
        QCOMPARE(changes, 1);
        SettingLimits::updateLimitHints();
        QCOMPARE(changes, 2);
        QCOMPARE(S(PATH::settings_peep)->getLimitHint(), 0);
    }

    void upAndDownAtOnce()
    {
        const Setting& vt = *S(PATH::settings_vt);
        // The two directions contradict each other: the value comes back unchanged and the call is
        // logged at level 3.
        QCOMPARE(SettingLimits::getSettingPreview(vt, 500, true, true, true), 500);
        QVERIFY(io->logged("can't step up AND down", 3));
    }

    void emergencyPresetsJudgedInIppv()
    {
        // Editing the adult presets: CPAP_PS would hide freq, but presets are
        // judged in IPPV against the adult freq preset (10).
        S(PATH::settings_ventilationMode)->set(ML::CPAP_PS);
        Setting* vt = S(PATH::settings_vt);
        vt->setPresetPatient(PatientPresets::ADULT);
        S(PATH::settings_freq)->set(10, Setting::CURRENT, PatientPresets::ADULT);
        // 2000 is the top of vt's own range, so freq is not what blocks here and gets no hint
        // below.
        QCOMPARE(SettingLimits::stepUp(*vt, 2000), 2000);
        // 100 x 10 = 1000 is under the floor and 150 x 10 = 1500 meets it. If CPAP_PS were used
        // for judging, freq would not count and 100 would stand.
        QCOMPARE(SettingLimits::adjustValue(*vt, 100), 150);
        QCOMPARE(S(PATH::settings_freq)->getLimitHint(), 0);
        vt->setPresetPatient(PatientPresets::NOPRESET);
    }
};

// A core application without a window system is enough. The moc include below is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSettingLimits)
#include "tst_settinglimits.moc"
