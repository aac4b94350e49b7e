// The two debug windows act on the device root and the layer of the moment.

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QSignalSpy>
#include <QtTest>

#include "shellfixture.h"
#include "simulator/contextmenu.h"
#include "simulator/debugwindows.h"
#include "simulator/toolwindows.h"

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
    void boundedToTheScreen_data();
    void boundedToTheScreen();
    void besideTheDevice_data();
    void besideTheDevice();
    void m4OpensWhole_data();
    void m4OpensWhole();
    void m4LabelsWholeAtItsSizeHint();
    void m4FromTheMenu();
    void shownOnTheScreen();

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
    // Named as its menu entry, not after the program.
    QCOMPARE(m4->windowTitle(), QStringLiteral("Simulate M4 errors"));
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

void TestDebugWindows::boundedToTheScreen_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("titleBar");
    QTest::addColumn<QRect>("expected");
    const QRect table(100, 120, 1340, 960);
    QTest::newRow("fits as wanted") << table << QRect(0, 0, 1920, 1080) << 0 << 0 << table;
    // 1000 px high: 960 rows still fit once moved up to y 40; 1340 columns
    // do not, the width is cut to the screen's.
    QTest::newRow("1000 px screen") << table << QRect(0, 0, 1000, 1000) << 0 << 0 << QRect(0, 40, 1000, 960);
    // A title bar of 30 and borders of 1: the frame stays on the screen too.
    QTest::newRow("with a frame") << table << QRect(0, 0, 1000, 1000) << 1 << 30 << QRect(1, 39, 998, 960);
    QTest::newRow("task bar on top") << QRect(100, 30, 500, 30) << QRect(0, 48, 1280, 952) << 0 << 0
                                     << QRect(100, 48, 500, 30);
    // 1600 x 1000: all 1340 columns at x 100; the 960 rows moved up from
    // y 120 until they end at the screen's foot, frame included.
    QTest::newRow("1600 x 1000") << table << QRect(0, 0, 1600, 1000) << 0 << 0 << QRect(100, 40, 1340, 960);
    QTest::newRow("1600 x 1000 with a frame") << table << QRect(0, 0, 1600, 1000) << 1 << 30
                                              << QRect(100, 39, 1340, 960);
}

void TestDebugWindows::boundedToTheScreen()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, available);
    QFETCH(int, border);
    QFETCH(int, titleBar);
    QFETCH(QRect, expected);
    QCOMPARE(ToolWindows::bounded(wanted, available, QMargins(border, titleBar, border, border)), expected);
}

void TestDebugWindows::besideTheDevice_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("device");
    QTest::addColumn<QRect>("patient");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("titleBar");
    QTest::addColumn<QRect>("expected");
    // Device window 800 x 600 at (115, 200), patient window 249 x 624 to its
    // right, as the main window places them; the tool window is 700 x 600.
    const QRect device(115, 200, 800, 600);
    const QRect patient(925, 200, 249, 624);
    const QSize tool(700, 600);
    QTest::newRow("room on the right") << QRect(0, 0, 1920, 1080) << device << patient << tool << 0 << 0
                                       << QRect(1184, 200, 700, 600);
    QTest::newRow("room below") << QRect(0, 0, 1280, 1500) << device << patient << tool << 0 << 0
                                << QRect(115, 834, 700, 600);
    // No side holds all of it: 96 and 105 columns right and left, 166 rows
    // below, 190 rows above (200 less the gap of 10): above, cut to 190.
    QTest::newRow("no room, cut above") << QRect(0, 0, 1280, 1000) << device << patient << tool << 0 << 0
                                        << QRect(115, 0, 700, 190);
    // A tall window (878 x 893) on a 1600 x 1000 screen, device and patient
    // window as the main window centres them: 265 columns left of the
    // device, 256 right of the patient window, 176 rows above, 177 below.
    // Left shows the most: 265 x 893, moved up to end at the screen's foot.
    const QRect centred(275, 186, 800, 627);
    const QRect beside(1085, 186, 249, 624);
    QTest::newRow("tall window on 1600 x 1000") << QRect(0, 0, 1600, 1000) << centred << beside << QSize(878, 893)
                                                << 0 << 0 << QRect(0, 107, 265, 893);
    // With a frame of 1 and a title bar of 21 the frame takes the band's
    // 265 x 1000: a client of 263 x 893 from (1, 106).
    QTest::newRow("tall window with a frame") << QRect(0, 0, 1600, 1000) << centred << beside << QSize(878, 893)
                                              << 1 << 21 << QRect(1, 106, 263, 893);
    // Every side of both windows too narrow (96, 105, 146 and 90): right of
    // the device alone, over the patient window: 355 columns.
    QTest::newRow("over the patient window") << QRect(0, 0, 1280, 880) << device.translated(0, -100)
                                             << patient.translated(0, -100) << tool << 0 << 0
                                             << QRect(925, 100, 355, 600);
    // No side leaves 240 x 160: inside the screen at its size, over as
    // little of the device as can be (below and above cover 700 x 500,
    // right and left 600 x 600); below comes first.
    QTest::newRow("no room at all") << QRect(0, 0, 1000, 800) << QRect(100, 100, 800, 600) << QRect() << tool
                                    << 0 << 0 << QRect(100, 200, 700, 600);
}

void TestDebugWindows::besideTheDevice()
{
    QFETCH(QRect, available);
    QFETCH(QRect, device);
    QFETCH(QRect, patient);
    QFETCH(QSize, size);
    QFETCH(int, border);
    QFETCH(int, titleBar);
    QFETCH(QRect, expected);
    const QMargins frame(border, titleBar, border, border);
    const QRect at =
        ToolWindows::beside(size, ToolWindows::SmallestUseful, device.united(patient), device, available, frame);
    QCOMPARE(at, expected);
    QVERIFY(available.contains(at.marginsAdded(frame)));
}

void TestDebugWindows::m4OpensWhole_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("device");
    QTest::addColumn<QRect>("patient");
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("titleBar");
    QTest::addColumn<QRect>("expected");
    // The M4 window's 878 x 893 on a 1600 x 1000 screen, device (800 x 627
    // with the status bar) and patient window centred as the main window
    // places them. No side of the device holds 878 columns (265 left, 515
    // right): it keeps its size where it covers the least of the device,
    // at the screen's right edge over the patient window and the device's
    // last 353 columns (left it would cover 603), moved up to end at the
    // screen's foot.
    const QRect centred(275, 186, 800, 627);
    const QRect patient(1085, 186, 249, 624);
    QTest::newRow("1600 x 1000") << QRect(0, 0, 1600, 1000) << centred << patient << 0 << 0
                                 << QRect(722, 107, 878, 893);
    // A frame of 1 and a title bar of 21: 880 x 915 with the frame, which
    // ends at the screen's right edge and foot.
    QTest::newRow("1600 x 1000 with a frame") << QRect(0, 0, 1600, 1000) << centred << patient << 1 << 21
                                              << QRect(721, 106, 878, 893);
    // 2560 x 1440: 995 columns right of the device, over the patient
    // window, level with the device's top.
    QTest::newRow("2560 x 1440") << QRect(0, 0, 2560, 1440) << QRect(755, 406, 800, 627)
                                 << QRect(1565, 406, 249, 624) << 0 << 0 << QRect(1565, 406, 878, 893);
    // 1024 x 768: only its height is cut, to the screen's; at the right
    // edge it covers 766 of the device's columns, as it would at the left,
    // and right comes first.
    QTest::newRow("1024 x 768") << QRect(0, 0, 1024, 768) << QRect(112, 70, 800, 627) << QRect() << 0 << 0
                                << QRect(146, 0, 878, 768);
}

void TestDebugWindows::m4OpensWhole()
{
    QFETCH(QRect, available);
    QFETCH(QRect, device);
    QFETCH(QRect, patient);
    QFETCH(int, border);
    QFETCH(int, titleBar);
    QFETCH(QRect, expected);
    const QMargins frame(border, titleBar, border, border);
    const QRect at = ToolWindows::whole(QSize(878, 893), device.united(patient), device, available, frame);
    QCOMPARE(at, expected);
    QVERIFY(available.contains(at.marginsAdded(frame)));
}

namespace {

// The check boxes of the M4 window whose names are not shown whole, with
// what they need and have; empty when every one is.
QStringList cutLabels(BRSimM4Widget* m4)
{
    QStringList cut;
    for (QCheckBox* box : m4->serviceBoxes() + m4->errorBoxes() + m4->debugBoxes()) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect shown = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        const int needed = box->fontMetrics().horizontalAdvance(box->text());
        if (shown.width() < needed || box->visibleRegion().boundingRect().width() != box->width())
            cut << QStringLiteral("%1: %2 px of text in %3 px, %4 of %5 px visible")
                       .arg(box->text()).arg(needed).arg(shown.width())
                       .arg(box->visibleRegion().boundingRect().width()).arg(box->width());
    }
    return cut;
}

} // namespace

void TestDebugWindows::m4LabelsWholeAtItsSizeHint()
{
    // At the size it opens with where the screen holds it, every check box
    // shows its whole name, and nothing scrolls.
    BRSimM4Widget* m4 = skin->m4Window();
    m4->resize(m4->sizeHint());
    m4->show();
    QVERIFY(QTest::qWaitForWindowExposed(m4));
    QCOMPARE(m4->serviceBoxes().size() + m4->errorBoxes().size() + m4->debugBoxes().size(), 59);
    const QStringList cut = cutLabels(m4);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    for (QScrollBar* bar : m4->findChildren<QScrollBar*>())
        QVERIFY(!bar->isVisible());
    m4->hide();
}

// Chosen from the skin's menu with the device and the patient window
// centred on a 1600 x 1000 screen, where no side of the device holds it:
// the M4 window opens at its whole size, every name readable, on the
// screen.
void TestDebugWindows::m4FromTheMenu()
{
    delete skin;
    skin = new Skin(nullptr, QStringLiteral(":basic.xml"), true, fakeDeviceFactory());
    const QRect screen(0, 0, 1600, 1000);
    ToolWindows::setScreenArea(screen);
    const auto realScreen = qScopeGuard([] { ToolWindows::setScreenArea(QRect()); });
    skin->move(275, 186);
    skin->show();
    skin->patientWindow()->move(1085, 186);
    skin->patientWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(skin));

    BRSimM4Widget* m4 = skin->m4Window();
    QVERIFY(chooseFromContextMenu(skin, QStringLiteral("Simulate M4 errors")));
    QVERIFY(m4->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(m4));
    QCOMPARE(m4->windowTitle(), QStringLiteral("Simulate M4 errors"));
    QCOMPARE(m4->size(), m4->sizeHint().expandedTo(m4->minimumSizeHint()));
    QVERIFY(screen.contains(m4->frameGeometry()));
    const QStringList cut = cutLabels(m4);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    for (QScrollBar* bar : m4->findChildren<QScrollBar*>())
        QTRY_VERIFY(!bar->isVisible());
    // Chosen again, it closes.
    QVERIFY(chooseFromContextMenu(skin, QStringLiteral("Simulate M4 errors")));
    QVERIFY(!m4->isVisible());
}

void TestDebugWindows::shownOnTheScreen()
{
    // Made hidden; shown from the context menu inside the screen's area, at
    // least partly clear of the device.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    for (QWidget* w : {static_cast<QWidget*>(skin->m4Window()), static_cast<QWidget*>(skin->slowSensorsWindow())}) {
        QVERIFY(!w->isVisible());
        if (w == skin->m4Window())
            skin->simulateM4Errors();
        else
            skin->simulateSlowSensors();
        QVERIFY(w->isVisible());
        QVERIFY2(available.contains(w->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 frame %5,%6 %7x%8 in %9x%10")
                                                                       .arg(w->x()).arg(w->y())
                                                                       .arg(w->width()).arg(w->height()).arg(w->frameGeometry().x()).arg(w->frameGeometry().y()).arg(w->frameGeometry().width()).arg(w->frameGeometry().height()).arg(available.width()).arg(available.height())));
    }
    skin->simulateM4Errors();
    skin->simulateSlowSensors();
}

QTEST_MAIN(TestDebugWindows)
#include "tst_debugwindows.moc"
