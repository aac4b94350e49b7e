// The sensor service page on the simulated input/output layer and the real
// model: a technician opens it from the service menu, turns the knob to a blower speed, the co-processor
// goes through its self test into the service state, the blower follows and
// the table shows the readings.

#include <QtTest>
#include <cmath>

#include "basics/paths.h"
#include "operator/operatormode.h"
#include "sensorservice/moduletestinfomodel.h"
#include "sensorservice/spagemoduletests.h"
#include "settings/settingmanager.h"
#include "simulator/simiomanager.h"
#include "widgetfixture.h" // saveScreenshot
#include "widgets/efwidget.h"
#include "widgets/menuitem.h"
#include "widgets/menuwidget.h"

namespace {

// The layer on a test clock: each step advances the model by the given
// milliseconds.
class SteppedSim : public SimIoManager
{
public:
    SteppedSim() { setStepClock([this] { return nowMs; }); }
    void log(unsigned, const char*, const char*) override {}
    void fatal() override { ++fatalCalls; }
    void step(qint64 ms = StepIntervalMs)
    {
        nowMs += ms;
        timeSteps();
    }
    qint64 nowMs = 1000;
    int fatalCalls = 0;
};

QString cell(QAbstractItemModel* model, int row)
{
    return model->data(model->index(row, 1), Qt::DisplayRole).toString();
}

} // namespace

class TestSensorPageSim : public QObject
{
    Q_OBJECT
private slots:
    void blowerSpeedFromTheKnob();
};

void TestSensorPageSim::blowerSpeedFromTheKnob()
{
    SteppedSim sim;
    SettingManager settings(false);
    global::settingManager->getSetting(PATH::settings_language, true)->set(1);
    QWidget root;
    root.resize(480, 272);
    EFWidget::installFilter(&root);
    EFWidget::setRootWidget(&root);
    root.show();

    // The simulator runs in simulated standby.
    sim.step(10);
    sim.sendCommand(Icc::Cmd(106, ML::SimStandby));
    sim.step();
    QCOMPARE(sim.getVStatus().onState, int(ML::SimStandby));
    QVector<int> states;
    connect(&sim, &IoManager::event_stateChanged, this, [&](const Icc::VentilatorStatus& s) { states << s.onState; });

    {
        // The service menu's "Module tests" item opens the page.
        auto* mode = new OperatorMode(&root, true);
        mode->showMenus();
        MenuWidget* menu = mode->getMenu()->innermostMenu();
        QVERIFY(menu->setActiveItem(PATH::menus_service_spsensor));
        menu->encoderEvent(EFWidget::Push);
        auto* sensorPage = qobject_cast<SPageModuleTests*>(mode->getSensorPage());
        QVERIFY(sensorPage);
        SPageModuleTests& page = *sensorPage;
        QTest::keyClick(&root, Qt::Key_2);
        QTest::keyClick(&root, Qt::Key_2);
        QTest::keyClick(&root, Qt::Key_2); // nBlower
        QTest::keyClick(&root, Qt::Key_W);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(&root, Qt::Key_2); // 1000 rpm a step
        QTest::keyClick(&root, Qt::Key_W);
        QCOMPARE(global::settingManager->getSetting(PATH::settings_nBlower, true)->get(), 5000);

        for (int i = 0; i < 750 && sim.getVStatus().onState != ML::Service; ++i) // 15 s at most
            sim.step();
        QCOMPARE(states, (QVector<int>{ML::Selftest, ML::Service}));
        for (int i = 0; i < 150; ++i) // 3 s in the service state
            sim.step();

        const Icc::SlowSensors& slow = sim.getSlowSensors();
        const auto speed = slow.entries[int(SlowSensorId::nBlow_slow) - Icc::SlowSensors::FirstId];
        QVERIFY2(std::fabs(speed.value - 5000.0f) < 250.0f, qPrintable(QString::number(double(speed.value))));

        // pAw, pAmb and pBlower of the table: the closed port holds the
        // blower's 0.94 mbar at 5000 rpm, the barometer 1013 hPa; the
        // co-processor's estimate interpolates its characteristic linearly
        // between 0 and 10000 rpm, so it reads about twice the sensor.
        ModuleTestInfoModel* table = page.model();
        QVERIFY2(cell(table, 2).startsWith(QStringLiteral("1013.00 hPa")), qPrintable(cell(table, 2)));
        const float pAw = cell(table, 1).section(QLatin1Char(' '), 0, 0).toFloat();
        QVERIFY2(std::fabs(pAw - 0.94f) < 0.05f, qPrintable(cell(table, 1)));
        const float pBlower = cell(table, 5).section(QLatin1Char(' '), 0, 0).toFloat();
        QVERIFY2(pBlower > 0.5f && pBlower < 2.5f, qPrintable(cell(table, 5)));
        const QImage shot = root.grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("sensorservice-page-sim-5000")).isEmpty());
        // The blower speed's row under the cursor, its value inside it.
        MenuWidget* sensorMenu = page.findChild<MenuWidget*>()->innermostMenu();
        QCOMPARE(sensorMenu->getCurrentItem()->gid.name().toQString(), QStringLiteral("adjnBlower"));
        const QString fault = checkMenuRowsAndCursor(shot, sensorMenu, &root);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        delete mode;
    }
    EFWidget::setRootWidget(nullptr);
    QVERIFY(!states.contains(ML::DeviceError));
    QCOMPARE(sim.fatalCalls, 0);
}

QTEST_MAIN(TestSensorPageSim)
#include "tst_sensorpage_sim.moc"
