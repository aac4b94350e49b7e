// The self-test sequence: the pages in order, stepping on the shown page's
// report only, cancel, rerun, the end, and the way in and out through the
// ventilation root.
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "device/ventilationmode.h"
#include "ftfixture.h"
#include "functiontest/functiontest.h"
#include "functiontest/functiontestblower.h"
#include "functiontest/functiontestbuttons.h"
#include "functiontest/functiontestfactory.h"
#include "functiontest/functiontestresults.h"
#include "screens/startview.h"

namespace {

Icc::VentilatorStatus triggerStatus(int state)
{
    Icc::VentilatorStatus s;
    s.triggerState = state;
    return s;
}

} // namespace

class TestFunctionTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FtFixture> fx;

    FtIoManager& io() { return *fx->io; }

    // The cast is unchecked and relies on the Buttons index holding a FunctionTestButtons.
    static FunctionTestButtons* buttons(FunctionTest& ft)
    {
        return static_cast<FunctionTestButtons*>(ft.page(FunctionTest::Buttons));
    }

    // Every control of the keys page, then its short pause.
    void useAllControls(FunctionTest& ft)
    {
        QWidget* page = ft.page(FunctionTest::Buttons);
        FtFixture::turnRight();
        FtFixture::turnLeft();
        FtFixture::push();
        // These two keys go straight to the page instead of through the knob filter.
        FtFixture::key(page, Qt::Key_O);
        FtFixture::key(page, Qt::Key_D);
        // The trigger is used in two ways: state 2 arrives with the stored status, state 3 with
        // the change event.
        io().setVStatus(triggerStatus(2));
        emit io().event_kaloTriggerChanged(triggerStatus(3));
        // The page reports only after its pause, so this has to run the event loop; callers set
        // settleMs to 1 to keep it short. A failure here returns from the helper only, not from
        // the calling test.
        QTRY_COMPARE(ft.currentTest(), FunctionTest::FilterWear);
    }

private slots:
    void init()
    {
        fx = std::make_unique<FtFixture>();
        io().isSimulation = true;
    }
    void cleanup()
    {
        // Prints the more severe log lines before the check below, so that a failing test shows
        // what led to it. The lines belong to the interface and are gone once `fx` is reset.
        for (const auto& line : io().lines)
            if (line.level >= 3)
                qWarning("%s %s", line.location.constData(), line.message.constData());
        QCOMPARE(io().fatalCalls, 0);
        fx.reset();
    }

    void construction()
    {
        FunctionTest ft(fx->root);
        // 68 + 204 = 272: the view fills the root widget below a strip of 68 pixels.
        QCOMPARE(ft.geometry(), QRect(0, 68, 480, 204));
        QCOMPARE(ft.currentTest(), FunctionTest::Blower);
        QVERIFY(ft.page(FunctionTest::Blower)->isVisible());
        QVERIFY(!ft.page(FunctionTest::DeviceConfig)->isVisible());
        QVERIFY(!ft.page(FunctionTest::Results)->isVisible());
        QCOMPARE(ft.page(FunctionTest::Results), ft.results());
        QCOMPARE(io().uids(), QStringList{"8003"});
        QCOMPARE(io().commandList(), QStringList{"106/5"});
        // The configuration check reports on the next pass of the event loop,
        // to the results page only.
        QVERIFY(!ft.results()->deviceConfigStatus());
        QTRY_VERIFY(ft.results()->deviceConfigStatus());
        QCOMPARE(ft.currentTest(), FunctionTest::Blower);
        FtFixture::shoot(&ft, QStringLiteral("functiontest-sequence-start"));
    }

    void wholeRun()
    {
        FunctionTest ft(fx->root);
        QSignalSpy finished(&ft, &FunctionTest::finished);
        buttons(ft)->settleMs = 1;
        // The configuration check reports from the event loop. Waiting for it here puts its
        // verdict in place before the steps, which otherwise run without returning to the loop.
        QTRY_VERIFY(ft.results()->deviceConfigStatus());

        FtFixture::push(); // Start
        FtFixture::turnLeft();
        FtFixture::push(); // No oxygen test: 151, reply 51 ends the step
        QCOMPARE(ft.currentTest(), FunctionTest::Sound);
        // The reply comes from inside sendCommand, so the word is already stored when push
        // returns.
        QCOMPARE(ft.results()->resultWord(), io().resultWord);
        QCOMPARE(io().tones, QVector<int>{3});

        FtFixture::turnLeft();
        FtFixture::push(); // No tone: the light is next all the same
        QCOMPARE(ft.currentTest(), FunctionTest::LED);
        QVERIFY(!ft.results()->alarmSoundStatus());
        QCOMPARE(io().ledModes, QVector<int>{0});

        FtFixture::push(); // Yes
        QCOMPARE(ft.currentTest(), FunctionTest::Buttons);
        // Mode 0 was set on entering the light page, mode 2 follows on leaving it.
        QCOMPARE(io().ledModes, QVector<int>({0, 2}));
        QVERIFY(ft.results()->alarmLEDStatus());

        // Cleared so that the list checked below holds only what was sent from the keys page on.
        io().commands.clear();
        useAllControls(ft);
        QVERIFY(ft.results()->buttonStatus());
        QVERIFY(ft.results()->kaloTriggerStatus());
        // Leaving the keys page ends the function-test state.
        QCOMPARE(io().commandList().mid(io().commandList().size() - 2), QStringList({"152/0", "106/3"}));

        FtFixture::push(); // Next
        QCOMPARE(ft.currentTest(), FunctionTest::Results);
        QVERIFY(ft.results()->filterWearStatus());
        // 6001 is the entry of a run with a failed step, here the tone answered with No. A run
        // that passes writes 6000 instead, as rerunAndPass shows.
        QCOMPARE(io().uids(), QStringList({"8003", "6001"}));
        FtFixture::shoot(&ft, QStringLiteral("functiontest-sequence-results"));

        // Details, then Stop.
        FtFixture::push();
        // Repeat has the knob after Details, so one turn to the left reaches Stop.
        FtFixture::turnLeft();
        FtFixture::push();
        QCOMPARE(finished.count(), 1);
        // A failed run leaves the time of the last check untouched.
        QCOMPARE(FtFixture::S(PATH::settings_lastFunctioncheck)->get(), 0);
    }

    void rerunAndPass()
    {
        FunctionTest ft(fx->root);
        QSignalSpy finished(&ft, &FunctionTest::finished);
        buttons(ft)->settleMs = 1;
        QTRY_VERIFY(ft.results()->deviceConfigStatus());
        // Walks from the blower page to the results: Start, then the oxygen test declined, the
        // tone answered, the light confirmed, all controls used and the filter page left with
        // Next. Only the tone's answer varies; the extra turn to the left picks No.
        auto throughTheSteps = [&](bool toneHeard) {
            FtFixture::push();
            FtFixture::turnLeft();
            FtFixture::push();
            if (!toneHeard)
                FtFixture::turnLeft();
            FtFixture::push();
            FtFixture::push();
            useAllControls(ft);
            FtFixture::push();
            QCOMPARE(ft.currentTest(), FunctionTest::Results);
        };
        throughTheSteps(false);
        FtFixture::push(); // Details; Repeat has the knob
        // Leaves only the commands of the second run in the list, which starts with 106/5 again.
        io().commands.clear();
        FtFixture::push();
        QCOMPARE(ft.currentTest(), FunctionTest::Blower);
        QCOMPARE(io().commandList(), QStringList{"106/5"});
        // The configuration verdict stands as soon as the second run begins; nothing here waits
        // for it anew.
        QVERIFY(ft.results()->deviceConfigStatus());

        throughTheSteps(true);
        // 8003 appears once although the steps ran twice; each run adds its own result, first 6001
        // and then 6000.
        QCOMPARE(io().uids(), QStringList({"8003", "6001", "6000"}));
        QCOMPARE(FtFixture::S(PATH::settings_lastFunctioncheck)->get(), int(fx->now()));
        FtFixture::push(); // Stop: passed without hints
        // One signal for both runs together: choosing Repeat does not count as an end.
        QCOMPARE(finished.count(), 1);
    }

    void onlyTheShownPageSteps()
    {
        FunctionTest ft(fx->root);
        // A late report of the blower page while the tone page is shown.
        emit ft.page(FunctionTest::Blower)->finished(true);
        QCOMPARE(ft.currentTest(), FunctionTest::Sound);
        // The first report came from the shown page and moved on to Sound. This second one and the
        // filter page's come from hidden pages and must not step.
        emit ft.page(FunctionTest::Blower)->finished(true);
        emit ft.page(FunctionTest::FilterWear)->finished(false);
        QCOMPARE(ft.currentTest(), FunctionTest::Sound);
        // The results page still hears a page that is not shown.
        QVERIFY(!ft.results()->filterWearStatus());
        emit ft.page(FunctionTest::FilterWear)->finished(true);
        QVERIFY(ft.results()->filterWearStatus());
    }

    void endings_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("cancel on the blower page") << 0;
        QTest::newRow("results finished true") << 1;
        QTest::newRow("results finished false") << 2;
    }
    void endings()
    {
        QFETCH(int, how);
        FunctionTest ft(fx->root);
        QSignalSpy finished(&ft, &FunctionTest::finished);
        if (how == 0) {
            // Puts the knob on the dialog's left button, so that the next push cancels.
            ft.page(FunctionTest::Blower)->findChild<Dialog*>()->button(Dialog::Left)->receiveFocus(2);
            FtFixture::push();
            QCOMPARE(finished.count(), 1);
            // Cancelling writes neither 6000 nor 6001, and the time of the last check stays 0.
            QCOMPARE(io().uids(), QStringList{"8003"});
            QCOMPARE(FtFixture::S(PATH::settings_lastFunctioncheck)->get(), 0);
            return;
        }
        // Each page reports while it is the shown one, which moves the sequence on by one. This
        // relies on the enum values from Blower to Results following the page order.
        for (int t = FunctionTest::Blower; t < FunctionTest::Results; ++t)
            emit ft.page(FunctionTest::Test(t))->finished(true);
        QCOMPARE(ft.currentTest(), FunctionTest::Results);
        // The value makes no difference to the sequence: true and false both end it with one
        // signal.
        emit ft.results()->finished(how == 1);
        QCOMPARE(finished.count(), 1);
    }

    void throughTheVentilationRoot()
    {
        VentilationMode vm(fx->root);
        vm.show();
        vm.showInitialView();
        QVERIFY(vm.getStartView());
        // Called by name through the meta-object system; the result is false if no such invokable
        // method exists.
        QVERIFY(QMetaObject::invokeMethod(&vm, "showFunctionTest"));
        flushDeletes();
        auto* ft = qobject_cast<FunctionTest*>(vm.getFunctionTestView());
        QVERIFY(ft);
        QVERIFY(!vm.getStartView());
        QCOMPARE(ft->parentWidget(), &vm);
        QCOMPARE(ft->currentTest(), FunctionTest::Blower);
        FtFixture::shoot(&vm, QStringLiteral("functiontest-device"));

        // Turns null when the view is destroyed. The root drops its pointer at once, but the
        // object itself goes with the deferred deletion, so it is checked only after the flush.
        QPointer<FunctionTest> alive(ft);
        ft->quit();
        QVERIFY(!vm.getFunctionTestView());
        QVERIFY(vm.getStartView());
        flushDeletes();
        QVERIFY(!alive);
    }
};

// The tests build widgets, so the application object this macro creates has to be a QApplication.
QTEST_MAIN(TestFunctionTest)
#include "tst_functiontest.moc"
