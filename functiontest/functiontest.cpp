/*
 * Steps through the pages of the self test in a stacked layout. Each page goes through addTest(),
 * which records its stack index and routes its finished() to onSubTestFinished() and its
 * cancelled() to quit(). A report from the shown page brings up the next one, whatever its
 * verdict; the results page ends the sequence or asks for a rerun. Verdicts travel separately,
 * straight from the pages to the results page, which is therefore created first although it is
 * added last.
 */
#include "functiontest/functiontest.h"

#include <QStackedLayout>

#include "basics/log.h"
#include "basics/logentries.h"
#include "device/iomanager.h"
#include "device/ventilationmode.h"
#include "functiontest/functiontestblower.h"
#include "functiontest/functiontestbuttons.h"
#include "functiontest/functiontestfactory.h"
#include "functiontest/functiontestfilterwear.h"
#include "functiontest/functiontestresults.h"
#include "functiontest/functiontestsound.h"
#include "widgets/resource.h"

FunctionTest::FunctionTest(QWidget* parent) : QWidget(parent), m_stack(new QStackedLayout)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QRect area = Resource::instance()->functionTestRect;
    setGeometry(area);
    setFixedSize(area.size());

    // First, so that every other page can report to it.
    m_results = new FunctionTestResults(this);
    ASSERT(connect(m_results, &FunctionTestResults::rerunRequested, this, &FunctionTest::restart));

    auto* deviceConfig = new FunctionTestDeviceConfig(this);
    ASSERT(connect(deviceConfig, &FunctionTestInterface::finished, m_results,
                   &FunctionTestResults::setDeviceConfigStatus));
    addTest(DeviceConfig, deviceConfig);

    addTest(Blower, new FunctionTestBlower(this));

    auto* sound = new FunctionTestSound(this);
    // Connected before addTest() connects the stepping slot. Qt calls slots in the order of
    // connection, so the results page holds the verdict before the wizard moves on.
    ASSERT(connect(sound, &FunctionTestInterface::finished, m_results, &FunctionTestResults::setAlarmSoundStatus));
    addTest(Sound, sound);

    auto* led = new FunctionTestLED(this);
    ASSERT(connect(led, &FunctionTestInterface::finished, m_results, &FunctionTestResults::setAlarmLEDStatus));
    addTest(LED, led);

    // finished() carries a single verdict, but this page has two, for the keys and for the
    // trigger, so it writes them to the results page itself.
    addTest(Buttons, new FunctionTestButtons(this, *m_results));

    auto* filterWear = new FunctionTestFilterWear(this);
    ASSERT(connect(filterWear, &FunctionTestInterface::finished, m_results,
                   &FunctionTestResults::setFilterWearStatus));
    addTest(FilterWear, filterWear);

    addTest(Results, m_results);

    setLayout(m_stack);
    // The device-configuration page is never current: it reports by itself.
    m_stack->setCurrentIndex(m_index[Blower]);
    show();

    if (IoManager* io = IoManager::instance())
        io->reportStatusMessage(LogEntry_State(LogEntry_State::STATE_FUNCTION_CHECK, 0));
}

void FunctionTest::addTest(Test test, FunctionTestInterface* page)
{
    m_index[test] = m_stack->addWidget(page);
    ASSERT(connect(page, &FunctionTestInterface::finished, this, &FunctionTest::onSubTestFinished));
    ASSERT(connect(page, &FunctionTestInterface::cancelled, this, &FunctionTest::quit));
}

FunctionTestInterface* FunctionTest::page(Test test) const
{
    if (test < 0 || test >= TestCount)
        return nullptr;
    // The cast holds because addTest() is the only place that fills the stack, and it takes
    // nothing but FunctionTestInterface pages.
    return static_cast<FunctionTestInterface*>(m_stack->widget(m_index[test]));
}

FunctionTest::Test FunctionTest::currentTest() const
{
    const int current = m_stack->currentIndex();
    for (int t = 0; t < TestCount; ++t)
        if (m_index[t] == current)
            return Test(t);
    // TestCount stands for "no page"; onSubTestFinished() relies on it to avoid an index outside
    // m_index.
    return TestCount;
}

void FunctionTest::onSubTestFinished()
{
    // A late report of a page that is no longer shown changes nothing here.
    if (sender() != m_stack->currentWidget())
        return;
    const Test current = currentTest();
    if (current == TestCount)
        return;
    if (current == Results) {
        emit finished();
        return;
    }
    // Blower is 1 and leads to m_index[2], Sound; FilterWear is 5 and leads to Results at 6.
    // Results has returned above, so current + 1 stays below TestCount.
    m_stack->setCurrentIndex(m_index[current + 1]);
}

void FunctionTest::restart()
{
    // Showing the blower page again triggers its showEvent(), which takes it back to Setup.
    m_stack->setCurrentIndex(m_index[Blower]);
}

void FunctionTest::quit()
{
    // The same signal as after a complete run, so a receiver can't tell a cancelled test from a
    // finished one.
    emit finished();
}

QWidget* newFunctionTest(VentilationMode* parent)
{
    auto* test = new FunctionTest(parent);
    // reopenStartView is a private slot of the ventilation root; a
    // connection by name reaches it.
    ASSERT(QObject::connect(test, SIGNAL(finished()), parent, SLOT(reopenStartView())));
    return test;
}
