// The self test on the simulated input/output layer: its immediate replies,
// its result word from "settings/simFcnTestResult" and its trigger button
// carry a whole run to the results page.
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/basics.h"
#include "basics/paths.h"
#include "functiontest/functiontest.h"
#include "functiontest/functiontestbuttons.h"
#include "functiontest/functiontestresults.h"
#include "operator/maintenance.h"
#include "settings/settingmanager.h"
#include "simulator/simiomanager.h"
#include "widgets/efwidget.h"

namespace {

// Drives a FunctionTest from its start page to its results page once per data row, sending key
// presses and reading the pages back. The subclass below stands in as the input/output layer and
// records tones, level 0 messages and fatal calls, so the test can compare them afterwards. Setup
// order matters: the simulator exists before the settings are written, and the root widget is
// registered before the pages are built. The test object lives in an inner block, so it is gone
// before the shared root is cleared.
class QuietSim : public SimIoManager
{
public:
    // Level 0 messages are kept for the checks at the end, level 4 and above reach the test
    // output, and levels 1 to 3 are dropped.
    void log(unsigned level, const char* location, const char* message) override
    {
        if (level == 0)
            events << QString::fromUtf8(message);
        if (level >= 4)
            qWarning("%s %s", location, message);
    }
    void fatal() override { ++fatalCalls; }
    void playAlarmSound(int tone) override { tones << tone; }

    QStringList events;
    QVector<int> tones;
    int fatalCalls = 0;
};

// Calls the shared filter directly instead of posting an event, so the key has been handled on
// return and the next line can check the page at once.
void knob(int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    EFWidget::getFilter()->eventFilter(nullptr, &e);
}

} // namespace

class TestFunctionTestSim : public QObject
{
    Q_OBJECT
private slots:
    void wholeRun_data()
    {
        QTest::addColumn<int>("failedChecks");
        QTest::addColumn<bool>("passed");
        QTest::newRow("all checks pass") << 0 << true;
        // The word is a bit mask: 1 << 7 is 128, one failed check with all the others clear.
        QTest::newRow("oxygen inlet fails") << (1 << 7) << false;
    }
    void wholeRun()
    {
        QFETCH(int, failedChecks);
        QFETCH(bool, passed);
        QuietSim sim;
        SettingManager settings(false);
        QVERIFY(sim.basics().setActiveLanguage(QStringLiteral("en-US")));
        settings.getSetting(PATH::settings_simFcnTestResult, true)->set(failedChecks);
        // A new filter.
        resetFilterWear(ResetInFunctionCheck);
        sim.events.clear();
        QWidget root;
        // The shared focus set goes before the root, even on a failed check.
        struct Unroot
        {
            // Locals are destroyed in reverse order, so this runs while root still exists, also
            // when a failing check returns early.
            ~Unroot() { EFWidget::setRootWidget(nullptr); }
        } unroot;
        root.resize(480, 272);
        EFWidget::installFilter(&root);
        EFWidget::setRootWidget(&root);
        root.show();
        {
            FunctionTest ft(&root);
            QSignalSpy finished(&ft, &FunctionTest::finished);
            static_cast<FunctionTestButtons*>(ft.page(FunctionTest::Buttons))->settleMs = 1;
            // Polls while the event loop runs, because this status is not there immediately; Start
            // is pressed only after it has arrived.
            QTRY_VERIFY(ft.results()->deviceConfigStatus());

            knob(Qt::Key_W); // Start
            QCOMPARE(ft.currentTest(), FunctionTest::Blower);
            knob(Qt::Key_1);
            knob(Qt::Key_W); // No oxygen test
            QCOMPARE(ft.currentTest(), FunctionTest::Sound);
            // Comparing the whole list also proves that no other tone was played before this page.
            QCOMPARE(sim.tones, QVector<int>{3});
            knob(Qt::Key_W);
            knob(Qt::Key_W);
            QCOMPARE(ft.currentTest(), FunctionTest::Buttons);

            QWidget* keys = ft.page(FunctionTest::Buttons);
            knob(Qt::Key_2);
            knob(Qt::Key_1);
            knob(Qt::Key_W);
            for (int k : {Qt::Key_O, Qt::Key_D}) {
                // These two keys go straight to the page and bypass the filter that knob() uses.
                QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
                QApplication::sendEvent(keys, &e);
            }
            sim.kalotriggerPressed(true);
            QVERIFY(ft.results()->kaloTriggerStatus());
            // The trigger status is set at once, but the page changes only later from the event
            // loop, hence the polling.
            QTRY_COMPARE(ft.currentTest(), FunctionTest::FilterWear);
            knob(Qt::Key_W); // Next
            QCOMPARE(ft.currentTest(), FunctionTest::Results);
            QCOMPARE(ft.results()->passed(), passed);
            // The tabs make the number match a whole field, not part of a longer one.
            const QString uid = passed ? QStringLiteral("\t6000\t") : QStringLiteral("\t6001\t");
            QVERIFY(sim.events.filter(uid).size() == 1);
            QCOMPARE(sim.events.filter(QStringLiteral("\t8003\t")).size(), 1);
            if (!passed)
                QVERIFY(ft.results()->hints().join(QString()).contains(QStringLiteral("oxygen inlet")));
        }
        // Checked after the inner block, so a fatal call made while the test object is destroyed
        // counts too.
        QCOMPARE(sim.fatalCalls, 0);
    }
};

QTEST_MAIN(TestFunctionTestSim)
#include "tst_functiontestsim.moc"
