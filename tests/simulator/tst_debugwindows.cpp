// The two debug windows act on the device root and the layer of the moment.

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "shellfixture.h"
#include "simulator/debugwindows.h"

class TestDebugWindows : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void bitBoxes();
    void sendBits_data();
    void sendBits();
    void sendAfterPowerCycle();
    void slowSensorOverride();

private:
    Skin* skin = nullptr;
};

void TestDebugWindows::init()
{
    new RecordingSim();
    skin = new Skin(nullptr, QStringLiteral(":basic.xml"), false, fakeDeviceFactory());
}

void TestDebugWindows::cleanup()
{
    delete skin;
    delete global::io;
}

void TestDebugWindows::bitBoxes()
{
    BRSimM4Widget* m4 = skin->m4Window();
    QVERIFY(!m4->isVisible());
    QCOMPARE(m4->serviceBoxes().size(), 23);
    QCOMPARE(m4->errorBoxes().size(), 21);
    QCOMPARE(m4->debugBoxes().size(), 15);
    QCOMPARE(m4->serviceBoxes().first()->text(), QStringLiteral("BatteryComInvalid"));
    QCOMPARE(m4->errorBoxes().last()->text(), QStringLiteral("BlowerPressureHigh"));
    QCOMPARE(m4->debugBoxes().last()->text(), QStringLiteral("CtrlHoseDisconnected"));
    skin->simulateM4Errors();
    QVERIFY(m4->isVisible());
    skin->simulateM4Errors();
    QVERIFY(!m4->isVisible());
}

void TestDebugWindows::sendBits_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<uint>("word");
    QTest::newRow("service bits 0 and 22") << 0 << QList<int>{0, 22} << uint((1u << 22) | 1u);
    QTest::newRow("error bit 20") << 1 << QList<int>{20} << uint(1u << 20);
    QTest::newRow("debug none") << 2 << QList<int>{} << 0u;
    QTest::newRow("debug 3") << 2 << QList<int>{3} << 8u;
}

void TestDebugWindows::sendBits()
{
    QFETCH(int, group);
    QFETCH(QList<int>, checked);
    QFETCH(uint, word);
    BRSimM4Widget* m4 = skin->m4Window();
    const QList<QCheckBox*>* boxes[] = {&m4->serviceBoxes(), &m4->errorBoxes(), &m4->debugBoxes()};
    for (int i : checked)
        boxes[group]->at(i)->setChecked(true);
    const char* buttons[] = {"Send Service Bits", "Send Error Bits", "Send Debug Bits"};
    QPushButton* send = nullptr;
    for (QPushButton* b : m4->findChildren<QPushButton*>())
        if (b->text() == QLatin1String(buttons[group]))
            send = b;
    QVERIFY(send);
    send->click();
    auto* device = qobject_cast<FakeDevice*>(skin->device());
    const QVector<Icc::VentilatorStatus>* calls[] = {&device->serviceCalls, &device->errorCalls, &device->debugCalls};
    for (int g = 0; g < 3; ++g)
        QCOMPARE(calls[g]->size(), g == group ? 1 : 0);
    const Icc::VentilatorStatus& s = calls[group]->first();
    const uint32_t words[] = {s.serviceBits, s.devErrBits, s.debugBits};
    QCOMPARE(uint(words[group]), word);
    // Straight to the device root: the layer's record is untouched.
    QCOMPARE(skin->layer()->getVStatus().serviceBits | skin->layer()->getVStatus().devErrBits, 0u);
}

void TestDebugWindows::sendAfterPowerCycle()
{
    skin->switchOnOff(false);
    QPushButton* send = skin->m4Window()->findChildren<QPushButton*>().last();
    send->click(); // off: nothing, no crash
    skin->switchOnOff(true);
    send->click();
    auto* device = qobject_cast<FakeDevice*>(skin->device());
    QCOMPARE(device->debugCalls.size(), 1);
    // The slow-sensor window works on the new layer.
    QSignalSpy spy(skin->layer(), &IoManager::event_SlowSensors);
    skin->simulateSlowSensors();
    QCOMPARE(spy.size(), 1);
    skin->simulateSlowSensors();
}

void TestDebugWindows::slowSensorOverride()
{
    BRSimSlowSensorsWidget* ss = skin->slowSensorsWindow();
    QCOMPARE(ss->windowTitle(), QStringLiteral("SimSlowSensors"));
    QSignalSpy spy(skin->layer(), &IoManager::event_SlowSensors);
    skin->simulateSlowSensors();
    QVERIFY(ss->isVisible());
    auto* sim = static_cast<RecordingSim*>(skin->layer());
    QVERIFY(sim->slowOverride());
    QCOMPARE(spy.size(), 1);
    Icc::SlowSensors s = spy.last().at(0).value<Icc::SlowSensors>();
    QCOMPARE(s.entries[BRSimSlowSensorsWidget::FiO2].calState, 7u);
    QCOMPARE(s.entries[BRSimSlowSensorsWidget::FiO2].value, 0.0f);
    ss->item(0)->spinBox()->setValue(35);
    s = spy.last().at(0).value<Icc::SlowSensors>();
    QCOMPARE(s.entries[BRSimSlowSensorsWidget::FiO2].value, 0.35f);
    ss->item(3)->spinBox()->setValue(12);
    s = spy.last().at(0).value<Icc::SlowSensors>();
    QCOMPARE(s.entries[BRSimSlowSensorsWidget::FSpont].value, 12.0f);
    QCOMPARE(s.entries[0].calState, 0u);
    skin->simulateSlowSensors();
    QVERIFY(!ss->isVisible());
    QVERIFY(!sim->slowOverride());
}

QTEST_MAIN(TestDebugWindows)
#include "tst_debugwindows.moc"
