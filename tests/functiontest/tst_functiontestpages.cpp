// Self-test pages: blower and oxygen steps against the co-processor's
// replies, alarm tone and light, the controls check with its time limit and
// trigger accessory, the filter check with its codes, and the
// device-configuration check.
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/basics.h"
#include "ftfixture.h"
#include "functiontest/functiontestblower.h"
#include "functiontest/functiontestbuttons.h"
#include "functiontest/functiontestfilterwear.h"
#include "functiontest/functiontestresults.h"
#include "functiontest/functiontestsound.h"
#include "operator/maintenance.h"
#include "screens/filterwear.h"
#include "screens/textlabels.h"
#include "widgets/codedialog.h"
#include "widgets/numbereditor.h"
#include "widgets/resource.h"

namespace {

// Compares cache keys, so it asks whether the label shows the very pixmap held by the resource,
// not one that merely looks alike. Copies of a QPixmap share the key; a scaled or repainted one
// gets a new key and fails here.
bool samePicture(const QLabel* label, const AlternateImage& image)
{
    return label->pixmap(Qt::ReturnByValue).cacheKey() == image.getPix().cacheKey();
}

EFWidget* holder()
{
    return EFWidget::getFilter()->holder();
}

Icc::VentilatorStatus triggerStatus(int state)
{
    Icc::VentilatorStatus s;
    s.triggerState = state;
    return s;
}

} // namespace

class TestFunctionTestPages : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FtFixture> fx;

    FtIoManager& io() { return *fx->io; }

    // The layer holds `before`, then reports `after`.
    void trigger(int before, int after)
    {
        // The old state has to be in the layer while the signal goes out, since the outcome
        // depends on both: 2 then 3 counts as a press, 9 then 3 does not. Storing the new state
        // first would hide where the change came from.
        io().setVStatus(triggerStatus(before));
        emit io().event_kaloTriggerChanged(triggerStatus(after));
        io().setVStatus(triggerStatus(after));
    }

private slots:
    void init()
    {
        fx = std::make_unique<FtFixture>();
        QVERIFY(io().hasBasics());
    }
    void cleanup()
    {
        // Log lines of level 3 and up are printed before the compare below, which returns on
        // failure; printed after it, they would be missing just when they could explain a fatal
        // call.
        for (const auto& line : io().lines)
            if (line.level >= 3)
                qWarning("%s %s", line.location.constData(), line.message.constData());
        QCOMPARE(io().fatalCalls, 0);
        fx.reset();
    }

    // ---- device configuration ----

    void deviceConfig_data()
    {
        // A simulation passes even with serial 0; a device with serial 0 fails.
        QTest::addColumn<bool>("simulation");
        QTest::addColumn<int>("serial");
        QTest::addColumn<bool>("expected");
        QTest::newRow("simulation without serial") << true << 0 << true;
        QTest::newRow("device without serial") << false << 0 << false;
        QTest::newRow("device with serial") << false << 4711 << true;
    }
    void deviceConfig()
    {
        QFETCH(bool, simulation);
        QFETCH(int, serial);
        QFETCH(bool, expected);
        io().isSimulation = simulation;
        FtFixture::set(PATH::settings_serialDevice, serial);
        FunctionTestDeviceConfig page(fx->root);
        // The spy can connect only after the constructor has returned. A check that ran inside the
        // constructor would go unnoticed and the wait below would time out, so the count of 0 and
        // then 1 pins the deferred run.
        QSignalSpy finished(&page, &FunctionTestInterface::finished);
        QCOMPARE(finished.count(), 0);
        // The check runs on the first pass of the event loop.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), expected);
        QCOMPARE(page.font().pixelSize(), 15);
    }

    // ---- blower ----

    void blowerRuns_data()
    {
        // Commands are written as number and argument: 106/5 goes out when the page is shown,
        // 150/0 with Start, and 151 carries the oxygen answer, 0 for No and 1 once Start is pushed
        // on the oxygen page.
        QTest::addColumn<bool>("oxygen");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("without oxygen") << false << QStringList{"106/5", "150/0", "151/0"};
        QTest::newRow("with oxygen") << true << QStringList{"106/5", "150/0", "151/1"};
    }
    void blowerRuns()
    {
        QFETCH(bool, oxygen);
        QFETCH(QStringList, commands);
        const Resource* r = Resource::instance();
        // On the heap because its destruction is part of the test: the end of the function deletes
        // it by hand and checks the command that this sends.
        auto* page = new FunctionTestBlower(fx->root);
        page->resize(480, 204);
        QSignalSpy finished(page, &FunctionTestInterface::finished);
        QSignalSpy cancelled(page, &FunctionTestInterface::cancelled);
        page->show();
        QCOMPARE(page->page(), FunctionTestBlower::Setup);
        QVERIFY(samePicture(page->image(), r->fktPrepImage));
        QCOMPARE(page->line(0)->text(), QStringLiteral("1. Connect breathing circuit."));
        QCOMPARE(page->line(2)->geometry(), QRect(110, 59, 360, 27));
        // Reply 6 came at once: Start is selectable and holds the knob.
        QCOMPARE(holder(), page->buttons()->button(Dialog::Right));
        QVERIFY(holder()->isSelectable());
        FtFixture::shoot(page, QStringLiteral("functiontest-blower-setup"));

        FtFixture::push(); // Start: 150, reply 50
        QCOMPARE(page->page(), FunctionTestBlower::OxygenQuery);
        QVERIFY(samePicture(page->image(), r->fktO2TestImage));
        QCOMPARE(page->buttons()->button(Dialog::Left)->getText().toQString(), QStringLiteral("No"));
        QVERIFY(page->line(1)->isHidden());
        QCOMPARE(page->line(0)->geometry(), QRect(110, 5, 360, 50));
        FtFixture::shoot(page, QStringLiteral("functiontest-blower-oxygen-query"));
        // Yes leads over two more pages, and the right button holds the knob on each, so plain
        // pushes suffice. No skips them: it sends 151/0 and the reply ends the step.
        if (oxygen) {
            FtFixture::push(); // Yes
            QCOMPARE(page->page(), FunctionTestBlower::OxygenStart);
            QVERIFY(samePicture(page->image(), r->fktO2StartTestImage));
            FtFixture::shoot(page, QStringLiteral("functiontest-blower-oxygen-start"));
            FtFixture::push(); // Start: 151/1, reply 51
            QCOMPARE(page->page(), FunctionTestBlower::OxygenEnd);
            QVERIFY(page->withOxygen());
            QCOMPARE(page->line(0)->geometry(), QRect(260, 13, 210, 130));
            QCOMPARE(page->buttons()->button(Dialog::Right)->getText().toQString(), QStringLiteral("Next"));
            FtFixture::shoot(page, QStringLiteral("functiontest-blower-oxygen-end"));
            QCOMPARE(finished.count(), 0);
            FtFixture::push(); // Next
        } else {
            FtFixture::turnLeft(); // to No
            FtFixture::push();
        }
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(cancelled.count(), 0);
        QCOMPARE(io().commandList(), commands);

        // Emptied first, so that 106/3 stands alone as the command sent by deleting a page that is
        // still shown.
        io().commands.clear();
        delete page;
        QCOMPARE(io().commandList(), QStringList{"106/3"});
    }

    void blowerWaitsForTheCoprocessor()
    {
        // Without automatic replies the test plays the co-processor itself and can look at the
        // page between a command and its answer.
        io().autoReply = false;
        FunctionTestBlower page(fx->root);
        QSignalSpy finished(&page, &FunctionTestInterface::finished);
        page.show();
        ButtonWidget* start = page.buttons()->button(Dialog::Right);
        QCOMPARE(holder(), start);
        QVERIFY(!start->isSelectable());
        // A push before reply 6 selects nothing.
        FtFixture::push();
        QCOMPARE(io().commandList(), QStringList{"106/5"});

        io().reply(6);
        QVERIFY(start->isSelectable());
        FtFixture::push();
        // The list is in round brackets because a comma inside bare braces would split the macro's
        // arguments.
        QCOMPARE(io().commandList(), QStringList({"106/5", "150/0"}));
        // Unselectable again until the blower test is done.
        QVERIFY(!start->isSelectable());
        io().reply(7); // not ours
        QCOMPARE(page.page(), FunctionTestBlower::Setup);
        QVERIFY(!start->isSelectable());
        io().reply(50);
        QCOMPARE(page.page(), FunctionTestBlower::OxygenQuery);

        // No twice before the result: 151 with 0 twice, buttons stay.
        page.buttons()->button(Dialog::Left)->receiveFocus(2);
        FtFixture::push();
        FtFixture::push();
        QCOMPARE(io().commandList().mid(2), QStringList({"151/0", "151/0"}));
        QVERIFY(page.buttons()->button(Dialog::Left)->isSelectable());

        // Yes, then the result before Start: the oxygen flag is still clear.
        page.buttons()->button(Dialog::Right)->receiveFocus(2);
        FtFixture::push();
        // Yes only changes the page; the flag is set by Start there. Reply 51, here the answer to
        // the earlier 151/0, therefore counts as a run without oxygen and ends the step at once
        // instead of showing OxygenEnd.
        QCOMPARE(page.page(), FunctionTestBlower::OxygenStart);
        io().reply(51);
        QCOMPARE(finished.count(), 1);

        // A rerun starts afresh at Setup and asks for the test state again.
        page.hide();
        io().commands.clear();
        page.show();
        QCOMPARE(page.page(), FunctionTestBlower::Setup);
        QVERIFY(!start->isSelectable());
        QCOMPARE(io().commandList(), QStringList{"106/5"});
        // Reply 6 on a later page makes the buttons selectable there too.
        io().reply(50);
        // Made unselectable by hand, since otherwise reply 6 would have nothing to change and the
        // check would pass without it.
        page.buttons()->setLeftButtonSelectable(false);
        io().reply(6);
        QVERIFY(page.buttons()->button(Dialog::Left)->isSelectable());
    }

    void blowerCancel_data()
    {
        // The query page has no row because its left button is No, an answer rather than a way
        // out. The enum goes through int, a type Qt Test can carry without registration.
        QTest::addColumn<int>("shownPage");
        QTest::newRow("setup") << int(FunctionTestBlower::Setup);
        QTest::newRow("oxygen start") << int(FunctionTestBlower::OxygenStart);
        QTest::newRow("oxygen end") << int(FunctionTestBlower::OxygenEnd);
    }
    void blowerCancel()
    {
        QFETCH(int, shownPage);
        FunctionTestBlower page(fx->root);
        QSignalSpy cancelled(&page, &FunctionTestInterface::cancelled);
        QSignalSpy finished(&page, &FunctionTestInterface::finished);
        page.show();
        // Pushes needed to get there: none for Setup, two for OxygenStart, three for OxygenEnd.
        if (shownPage != FunctionTestBlower::Setup) {
            FtFixture::push(); // Start
            FtFixture::push(); // Yes
        }
        if (shownPage == FunctionTestBlower::OxygenEnd)
            FtFixture::push(); // Start with oxygen
        QCOMPARE(int(page.page()), shownPage);
        page.buttons()->button(Dialog::Left)->receiveFocus(2);
        FtFixture::push();
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(finished.count(), 0);
        if (shownPage == FunctionTestBlower::OxygenStart)
            QVERIFY(!page.withOxygen());
    }

    void blowerTextsFollowTheLanguage()
    {
        FunctionTestBlower page(fx->root);
        page.show();
        QVERIFY(io().basics().setActiveLanguage(QStringLiteral("de-DE")));
        // Looked up after the switch, since the text follows the language active at that moment.
        // The check after it makes sure that a translation exists; with an English fallback the
        // compare of the label would prove nothing.
        const QString german = I18nString(PATH::strings_functiontest_blower_setup_test_lung).toQString();
        QVERIFY(german != QStringLiteral("2. Connect test lung."));
        QCOMPARE(page.line(1)->text(), german);
        QVERIFY(io().basics().setActiveLanguage(QStringLiteral("en-US")));
        QCOMPARE(page.line(1)->text(), QStringLiteral("2. Connect test lung."));
    }

    void blowerTextLengthRecords()
    {
        FunctionTestBlower page(fx->root);
        page.show();
        const auto tests = FunctionTestBlower::textLengthTests(page);
        QCOMPARE(int(tests.size()), 6);
        const QList<QSize> sizes{{360, 27}, {360, 27}, {360, 27}, {360, 50}, {360, 50}, {210, 130}};
        int i = 0;
        for (const TLT::Test& t : tests) {
            QCOMPARE(t.size, sizes.at(i++));
            QCOMPARE(t.pixelSize, 15);
            QCOMPARE(t.flags, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap));
        }
        QCOMPARE(tests.back().name, QStringLiteral("Function check o2 end page (Blower)"));
        QCOMPARE(tests.back().keys(QStringLiteral(",")), QStringLiteral("strings/functiontest/blower_end"));
    }

    // ---- alarm tone and light ----

    void soundRepeatsWhileShown()
    {
        FunctionTestSound page(fx->root);
        page.resize(480, 204);
        // The real interval is checked before the test shortens it to 20 ms, and the timer must
        // rest until the page is shown.
        QCOMPARE(page.soundTimer().interval(), 8000);
        QVERIFY(!page.soundTimer().isActive());
        page.soundTimer().setInterval(20);
        page.show();
        QCOMPARE(io().tones, QVector<int>{3});
        QCOMPARE(page.text()->geometry(), QRect(305, 5, 170, 118));
        QCOMPARE(page.text()->text(), QStringLiteral("Alarm system test:\r\nDoes an alarm\r\ntone sound?"));
        FtFixture::shoot(&page, QStringLiteral("functiontest-sound"));
        // Three tones are the one from show() and two from the timer, which proves that it
        // repeats.
        QTRY_VERIFY(io().tones.size() >= 3);
        page.hide();
        // Counted after hide(), as the number by then depends on timing. A wait of 60 ms spans
        // three intervals, so a timer still running would show.
        const int played = io().tones.size();
        QTest::qWait(60);
        QCOMPARE(io().tones.size(), played);
        // Shown again: a tone at once.
        page.show();
        QCOMPARE(io().tones.size(), played + 1);
        QVERIFY(page.soundTimer().isActive());
    }

    void answers_data()
    {
        QTest::addColumn<bool>("led");
        QTest::addColumn<bool>("yes");
        QTest::newRow("sound yes") << false << true;
        QTest::newRow("sound no") << false << false;
        QTest::newRow("led yes") << true << true;
        QTest::newRow("led no") << true << false;
    }
    void answers()
    {
        QFETCH(bool, led);
        QFETCH(bool, yes);
        std::unique_ptr<FunctionTestInterface> page;
        Dialog* buttons;
        if (led) {
            auto* p = new FunctionTestLED(fx->root);
            buttons = p->buttons();
            page.reset(p);
        } else {
            auto* p = new FunctionTestSound(fx->root);
            buttons = p->buttons();
            page.reset(p);
        }
        QSignalSpy finished(page.get(), &FunctionTestInterface::finished);
        // Whichever button had the knob before, Yes has it on every show.
        buttons->button(Dialog::Left)->receiveFocus(2);
        page->show();
        QCOMPARE(holder(), buttons->button(Dialog::Right));
        QVERIFY(buttons->button(Dialog::Center)->isHidden());
        // One turn left is enough to get from Yes to No, because the hidden centre button is
        // passed over.
        if (!yes)
            FtFixture::turnLeft();
        FtFixture::push();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), yes);
    }

    void ledBlinksWhileShown()
    {
        FunctionTestLED page(fx->root);
        page.resize(480, 204);
        // Building the page leaves the light alone. After that, mode 0 goes out on each show and
        // mode 2 on each hide, so the two come in pairs.
        QVERIFY(io().ledModes.isEmpty());
        page.show();
        QCOMPARE(io().ledModes, QVector<int>{0});
        QCOMPARE(page.text()->text(), QStringLiteral("Alarm system test:\r\nIs the alarm light\r\nflashing?"));
        FtFixture::shoot(&page, QStringLiteral("functiontest-led"));
        page.hide();
        QCOMPARE(io().ledModes, QVector<int>({0, 2}));
        page.show();
        QCOMPARE(io().ledModes, QVector<int>({0, 2, 0}));

        const auto records = FunctionTestLED::textLengthTests(page);
        QCOMPARE(records.front().name, QStringLiteral("Function check LED"));
        QCOMPARE(records.front().size, QSize(170, 118));
        QCOMPARE(records.front().flags, page.text()->textFlags());
    }

    void yesNoTextsFollowTheLanguage()
    {
        FunctionTestSound sound(fx->root);
        FunctionTestLED led(fx->root);
        // Hidden pages follow too.
        QVERIFY(io().basics().setActiveLanguage(QStringLiteral("fr-FR")));
        QCOMPARE(sound.text()->text(), I18nString(PATH::strings_functiontest_sound).toQString());
        QCOMPARE(led.text()->text(), I18nString(PATH::strings_functiontest_led).toQString());
        QVERIFY(!sound.text()->text().startsWith(QStringLiteral("Alarm system test")));
        const auto records = FunctionTestSound::textLengthTests(sound);
        QCOMPARE(records.front().flags, int(Qt::AlignCenter | Qt::TextWordWrap));
    }

    // ---- controls ----

    void buttonsAllControls()
    {
        // The page writes its outcome into this object through a reference, so it is declared
        // first and destroyed last.
        FunctionTestResults results(nullptr);
        FunctionTestButtons page(fx->root, results);
        page.settleMs = 5;
        QSignalSpy finished(&page, &FunctionTestInterface::finished);
        QCOMPARE(page.timeoutText()->text(), QStringLiteral("or wait 20 s."));
        // Set to true beforehand, as otherwise the clearing on show could not be seen.
        results.setKALOtriggerStatus(true);
        page.show();
        // The trigger counts as failed until pressed; its LEDs go on.
        QVERIFY(!results.kaloTriggerStatus());
        QCOMPARE(io().commandList(), QStringList({"152/0", "152/1"}));
        QCOMPARE(page.timer().interval(), 1000);
        QVERIFY(page.timer().isActive());
        QCOMPARE(holder(), &page);
        QVERIFY(samePicture(page.tile(0), Resource::instance()->encoderClockwiseFailedImage));
        FtFixture::shoot(&page, QStringLiteral("functiontest-buttons-start"));

        FtFixture::turnRight();
        FtFixture::turnLeft();
        FtFixture::push();
        // Turns stay with the page instead of moving the knob focus.
        QCOMPARE(holder(), &page);
        QVERIFY(FtFixture::key(&page, Qt::Key_O));
        QVERIFY(FtFixture::key(&page, Qt::Key_D));
        QVERIFY(samePicture(page.tile(3), Resource::instance()->buttonTestGreenMenuImage));
        // Five of six controls are used, so the one-second tick still runs; the sixth replaces it
        // by the settle pause of 5 ms.
        QCOMPARE(page.timer().interval(), 1000);
        trigger(2, 3);
        QVERIFY(results.kaloTriggerStatus());
        QCOMPARE(io().commandList().last(), QStringLiteral("152/0"));
        QVERIFY(samePicture(page.tile(5), Resource::instance()->buttonTestGreenTriggerImage));
        // All six used: the step ends after the pause.
        QCOMPARE(page.timer().interval(), 5);
        FtFixture::shoot(&page, QStringLiteral("functiontest-buttons-done"));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QVERIFY(results.buttonStatus());
        QCOMPARE(page.timeoutText()->text(), QStringLiteral("or wait 0 s."));
        QVERIFY(!page.timer().isActive());
        // The trigger is no longer followed.
        trigger(3, 7);
        QVERIFY(results.kaloTriggerStatus());
    }

    void buttonsEnd_data()
    {
        // Actions are words split at blanks. The step passes only when keys and trigger are both
        // true, so all five keys without the trigger fail. Going back from 3 to 2 keeps the
        // trigger's pass, a jump from 3 to 9 takes it back, and 9 to 3 does not earn it.
        QTest::addColumn<QString>("actions");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<bool>("keys");
        QTest::addColumn<bool>("trigger");
        QTest::newRow("nothing, time limit") << "" << false << false << false;
        QTest::newRow("keys only, time limit") << "cw ccw push O D" << false << true << false;
        QTest::newRow("menu twice") << "D D" << false << false << false;
        QTest::newRow("keys and trigger, menu twice") << "cw ccw push O trigger D D" << true << true << true;
        QTest::newRow("trigger held and released") << "trigger release" << false << false << true;
        QTest::newRow("trigger odd state after pass") << "trigger odd" << false << false << false;
        QTest::newRow("unknown state before press") << "odd-before" << false << false << false;
    }
    void buttonsEnd()
    {
        QFETCH(QString, actions);
        QFETCH(bool, passed);
        QFETCH(bool, keys);
        // This local hides the member function of the same name, hence this->trigger() further
        // down.
        QFETCH(bool, trigger);
        FunctionTestResults results(nullptr);
        FunctionTestButtons page(fx->root, results);
        // Twenty ticks of 2 ms bring the time limit down to about 40 ms. Both values have to be
        // set before show(), which starts the timer.
        page.tickMs = 2;
        page.settleMs = 2;
        QSignalSpy finished(&page, &FunctionTestInterface::finished);
        page.show();
        // Empty parts are skipped so that the first row, with no actions, runs the loop zero times
        // and waits for the time limit alone.
        for (const QString& a : actions.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (a == "cw")
                FtFixture::turnRight();
            else if (a == "ccw")
                FtFixture::turnLeft();
            else if (a == "push")
                FtFixture::push();
            else if (a == "O")
                FtFixture::key(&page, Qt::Key_O);
            else if (a == "D")
                FtFixture::key(&page, Qt::Key_D);
            else if (a == "trigger")
                this->trigger(2, 3);
            else if (a == "release")
                this->trigger(3, 2);
            else if (a == "odd")
                this->trigger(3, 9);
            else if (a == "odd-before")
                this->trigger(9, 3);
        }
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), passed);
        QCOMPARE(results.buttonStatus(), keys);
        QCOMPARE(results.kaloTriggerStatus(), trigger);
        QCOMPARE(samePicture(page.tile(5), Resource::instance()->buttonTestGreenTriggerImage), trigger);
        // Leaves room for a stray tick or settle pause of 2 ms to fire again; the step may report
        // only once.
        QTest::qWait(10);
        QCOMPARE(finished.count(), 1);
    }

    void buttonsTicksAndOtherKeys()
    {
        FunctionTestResults results(nullptr);
        FunctionTestButtons page(fx->root, results);
        page.tickMs = 1;
        page.show();
        // How many ticks have passed is a matter of timing, so the expected text below is computed
        // from ticks(): after 3 ticks it reads 17 s.
        QTRY_VERIFY(page.ticks() >= 1);
        page.tickMs = 100000;
        page.hide();
        QCOMPARE(page.timeoutText()->text(), QStringLiteral("or wait %1 s.").arg(20 - page.ticks()));
        // Other keys go on to the parent; hiding ends the test state.
        io().commands.clear();
        page.show();
        QVERIFY(!FtFixture::key(&page, Qt::Key_P));
        QVERIFY(FtFixture::key(&page, Qt::Key_O));
        io().commands.clear();
        // Hiding sends 152/0 before 106/3 in simulation but 106/3 alone on a device, so the flag
        // is flipped for one round and set back for the next.
        io().isSimulation = false;
        page.hide();
        QCOMPARE(io().commandList(), QStringList{"106/3"});
        io().isSimulation = true;
        page.show();
        io().commands.clear();
        page.hide();
        QCOMPARE(io().commandList(), QStringList({"152/0", "106/3"}));

        const auto records = FunctionTestButtons::textLengthTests(page);
        QCOMPARE(int(records.size()), 3);
        QCOMPARE(records.front().size, QSize(154, 96));
        QCOMPARE(records.back().size, QSize(154, 94));
        QCOMPARE(records.back().text(QStringLiteral(" ")), QStringLiteral("or wait 20 s."));
    }

    // ---- filter wear ----

    void filterWorn_data()
    {
        QTest::addColumn<bool>("worn");
        QTest::newRow("worn") << true;
        QTest::newRow("good") << false;
    }
    void filterWorn()
    {
        QFETCH(bool, worn);
        // One day in seconds, so the filter's end of life lies just behind the fixture's clock.
        // The other row keeps the fixture's own setting.
        if (worn)
            FtFixture::set(PATH::settings_filterServiceLifeTimeT, int(fx->now()) - 86400);
        FunctionTestFilterWear page(fx->root);
        page.resize(480, 204);
        QSignalSpy finished(&page, &FunctionTestInterface::finished);
        page.show();
        QCOMPARE(page.indicator()->isFilterWorn(), worn);
        // A worn filter puts the knob on the left button, which opens the reset; a good one puts
        // it on the right, which goes on.
        QCOMPARE(holder(), page.buttons()->button(worn ? Dialog::Left : Dialog::Right));
        FtFixture::shoot(&page, worn ? QStringLiteral("functiontest-filterwear-worn")
                                     : QStringLiteral("functiontest-filterwear"));
        page.buttons()->button(Dialog::Right)->receiveFocus(2);
        FtFixture::push();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), !worn);
        QVERIFY(io().entries.isEmpty());
    }

    void filterReset_data()
    {
        // The code is stored as a number, so leading zeros are lost and have to come back: 42 is
        // entered as four digits. The events are ids: 5004 goes with each successful reset, and
        // the master code adds 5022 before it. An empty entry stands for letting the dialog time
        // out.
        QTest::addColumn<int>("pin");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("reset code") << 2580 << "2580" << QStringList{"5004"};
        QTest::newRow("leading zeros") << 42 << "0042" << QStringList{"5004"};
        QTest::newRow("master code") << 2580 << "7391" << QStringList({"5022", "5004"});
        QTest::newRow("wrong code") << 2580 << "2581" << QStringList();
        QTest::newRow("left alone") << 2580 << "" << QStringList();
    }
    void filterReset()
    {
        QFETCH(int, pin);
        QFETCH(QString, entry);
        QFETCH(QStringList, events);
        FtFixture::set(PATH::settings_pinFilterReset, pin);
        FtFixture::set(PATH::settings_filterServiceLifeTimeT, int(fx->now()) - 86400);
        // Not 0, so that a reset to 0 can be told from a value left alone.
        FtFixture::set(PATH::settings_filterRuntime, 5000);
        // The table holds the master code as a literal; this line fails first if the two ever
        // differ.
        QCOMPARE(FunctionTestFilterWear::masterCode(), QStringLiteral("7391"));
        FunctionTestFilterWear page(fx->root);
        page.resize(480, 204);
        QSignalSpy finished(&page, &FunctionTestInterface::finished);
        page.show();
        FtFixture::push(); // Reset has the knob on a worn filter
        // Good only until the entry ends; from then on codeDialog() returns null, and neither this
        // pointer nor the editor is used again.
        CodeDialog* dialog = page.codeDialog();
        QVERIFY(dialog);
        NumberEditor* editor = dialog->editor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->title.toQString(), QStringLiteral("Enter filter reset code:"));
        QCOMPARE(editor->font().pixelSize(), 16);
        FtFixture::shoot(&page, QStringLiteral("functiontest-filterwear-code"));
        // Leaving the editor alone ends it through its inactivity timer, cut to 5 ms here, and has
        // the same outcome as a wrong code: no event and no reset.
        if (entry.isEmpty()) {
            editor->inactivityTimer().setInterval(5);
            QTRY_VERIFY(!page.codeDialog());
        } else {
            editor->setValue(entry);
            editor->finish(true);
        }
        QVERIFY(!page.codeDialog());
        flushDeletes();
        QCOMPARE(io().uids(), events);
        // A reset shows in its events, so the rows need no column of their own for it: one or two
        // ids mean that the filter is no longer worn and the runtime is 0.
        const bool reset = !events.isEmpty();
        QCOMPARE(page.indicator()->isFilterWorn(), !reset);
        QCOMPARE(FtFixture::S(PATH::settings_filterRuntime)->get(), reset ? 0 : 5000);
        // Back on Next, which reports the filter as it is now.
        QCOMPARE(holder(), page.buttons()->button(Dialog::Right));
        FtFixture::push();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), reset);
        // No code value reaches the log.
        for (const auto& line : io().lines)
            QVERIFY(!line.message.contains(entry.isEmpty() ? QByteArray("7391") : entry.toLatin1()));
    }
};

// Creates the QApplication that widgets need and runs the test slots. The moc file included after
// it is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFunctionTestPages)
#include "tst_functiontestpages.moc"
