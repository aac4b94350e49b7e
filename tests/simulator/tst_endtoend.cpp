// The simulator as a user drives it: the main window with the device skin,
// synthetic clicks on the power area, the knob and the mute key, the
// ventilation running on the model, and screenshots of what the user sees.

#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

#include "shellfixture.h"
#include "widgetfixture.h" // saveScreenshot, checkMenuRows
#include "simulator/mainwindow.h"

#ifdef BREVANTO_HAVE_MAIN
#include "device/main.h"
#include "device/ventilationmode.h"
#include "screens/mainview.h"
#include "basics/paths.h"
#include "screens/startview.h"
#include "settings/settingmanager.h"
#include "widgets/epwidget.h"
#include "widgets/menuwidget.h"
#include "widgets/numbereditor.h"
#endif

namespace {

const QPoint knob(330, 460);
const QPoint power(660, 500);
const QPoint mute(670, 150);
const QPoint menu(679, 275);

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void mainWindow();
    void positions_data();
    void positions();
    void ventilateAndSwitchOff();
    void operatorMenuWithItsCode();
};

void TestEndToEnd::mainWindow()
{
    QVERIFY(!MainWindow::isToolMode({"brevanto", "--DEBUG"}));
    QVERIFY(MainWindow::isToolMode({"brevanto", "--debug"}));
    QVERIFY(MainWindow::isToolMode({"brevanto", "x", "--tr"}));
    for (bool tools : {false, true}) {
        auto* w = new MainWindow(tools ? QStringList{"brevanto", "--tr"} : QStringList{"brevanto"});
        QCOMPARE(w->windowTitle(), QStringLiteral("Brevanto"));
        QCOMPARE(w->toolMode(), tools);
        QCOMPARE(w->findChild<QStatusBar*>() != nullptr, tools);
        if (tools) {
            QStringList labels;
            for (const QLabel* l : w->statusBar()->findChildren<QLabel*>())
                labels << l->text();
            QCOMPARE(labels, QStringList{"2_1"});
        }
        QVERIFY(w->geometryTimer().isSingleShot());
        QCOMPARE(w->geometryTimer().interval(), 100);
        QVERIFY(w->skin()->patientWindow()->isVisible());
        QCOMPARE(w->skin()->patientWindow()->windowTitle().isEmpty(), false);
        w->close();
        QVERIFY(!global::io);
        delete w;
    }
}

void TestEndToEnd::positions_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("wide") << QRect(0, 0, 1920, 1040) << QPoint((1920 - 800 - 249) / 2, (1040 - 600) / 2);
    QTest::newRow("origin not added") << QRect(100, 50, 1920, 1040) << QPoint(435, 220);
    QTest::newRow("narrow") << QRect(0, 0, 1000, 700) << QPoint(-24, 50);
    QTest::newRow("odd truncates toward zero") << QRect(0, 0, 1048, 599) << QPoint(0, 0);
}

void TestEndToEnd::positions()
{
    QFETCH(QRect, available);
    QFETCH(QPoint, at);
    QCOMPARE(MainWindow::mainWindowPosition(available, QSize(800, 600), 249), at);
}

void TestEndToEnd::ventilateAndSwitchOff()
{
#ifndef BREVANTO_HAVE_MAIN
    QSKIP("this build has no device root");
#else
    MainWindow window({"brevanto"});
    Skin* skin = window.skin();
    skin->setPowerHoldTimes(60, 60000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Switch off and on again with the power area, as after unpacking.
    QTest::mousePress(skin, Qt::LeftButton, Qt::NoModifier, power);
    QTRY_VERIFY(!skin->device());
    QTest::mouseRelease(skin, Qt::LeftButton, Qt::NoModifier, power);
    QCOMPARE(skin->grab().toImage().pixelColor(300, 200), QColor(Qt::black));
    QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, power);
    QVERIFY(skin->device());

    auto* main = qobject_cast<Main*>(skin->device());
    QVERIFY(main);
    QTRY_VERIFY_WITH_TIMEOUT(main->getVentilationMode() && main->getVentilationMode()->getStartView() &&
                                 main->getVentilationMode()->getStartView()->isVisible(),
                             10000);
    QTest::qWait(300);
    const QImage start = skin->grab().toImage();
    QVERIFY(!saveScreenshot(start, QStringLiteral("endtoend-start-view")).isEmpty());
    QVERIFY(!saveScreenshot(start, QStringLiteral("readme-start-view")).isEmpty());
    // On the device's display: the start menu's entries, the cursor on one.
    QString fault = checkMenuRowsAndCursor(start, main->getVentilationMode()->getStartView()->getMenu(), skin);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // From here the model runs twenty times as fast as the wall clock: the
    // layer still steps it on its own 20 ms timer, each step covering 400 ms
    // of model time, so the breaths below come within a second.
    QElapsedTimer wall;
    wall.start();
    skin->layer()->setStepClock([wall] { return wall.elapsed() * 20; });

    // "Emergency Adult" has the knob focus: push the knob.
    QSignalSpy phases(skin->layer(), &IoManager::event_ventPhaseChanged);
    QSignalSpy slow(skin->layer(), &IoManager::event_SlowSensors);
    QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, knob);
    QTRY_VERIFY_WITH_TIMEOUT(main->getVentilationMode()->getMainView() &&
                                 main->getVentilationMode()->getMainView()->isVisible(),
                             10000);
    // Breaths: the phase changes, the bar graph moves.
    const QImage first = skin->device()->grab().toImage();
    QTRY_VERIFY_WITH_TIMEOUT(phases.size() >= 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(skin->device()->grab().toImage() != first, 10000);
    QVERIFY(!slow.isEmpty());
    const Icc::SlowSensors last = slow.last().at(0).value<Icc::SlowSensors>();
    QVERIFY(last.entries[Icc::SlowSensors::Count - 2].value > 0); // total rate
    // The mode popup that the opening main view shows ends after its 2 s.
    ModusPopup& popup = main->getVentilationMode()->getMainView()->getModusPopup();
    auto* popupTimer = popup.findChild<QTimer*>();
    QVERIFY(popupTimer && popupTimer->isActive());
    popupTimer->stop();
    QVERIFY(QMetaObject::invokeMethod(popupTimer, "timeout"));
    QVERIFY(!popup.isVisible());
    const QImage withBreaths = skin->device()->grab().toImage();
    QTRY_VERIFY_WITH_TIMEOUT(skin->device()->grab().toImage() != withBreaths, 10000);
    const QImage ventilating = skin->grab().toImage();
    QVERIFY(!saveScreenshot(ventilating, QStringLiteral("endtoend-main-view")).isEmpty());
    QVERIFY(!saveScreenshot(ventilating, QStringLiteral("readme-main-view")).isEmpty());
    QVERIFY(!saveScreenshot(skin->device()->grab().toImage(), QStringLiteral("endtoend-main-view-display")).isEmpty());
    // The main view's fields with their names and values.
    int fields = 0;
    for (EPWidget* w : main->getVentilationMode()->getMainView()->getEncoderFields().getWidgets()) {
        if (!w->isVisible() || !w->getField().isSelectable())
            continue;
        ++fields;
        const QRect box = Shot::boxOf(w, skin);
        QVERIFY2(Shot::inside(Shot::textInk(ventilating, box.adjusted(3, 3, -3, -3)), box, 3), qPrintable(Shot::describe(box)));
    }
    QVERIFY(fields >= 3);

    // Mute, then switch off by holding power.
    QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, mute);
    QTest::qWait(100);
    QVERIFY(skin->device());
    QTest::mousePress(skin, Qt::LeftButton, Qt::NoModifier, power);
    QTRY_VERIFY(!skin->device());
    QTest::mouseRelease(skin, Qt::LeftButton, Qt::NoModifier, power);
    QVERIFY(!global::io);
    window.close();
#endif
}

void TestEndToEnd::operatorMenuWithItsCode()
{
#ifndef BREVANTO_HAVE_MAIN
    QSKIP("this build has no device root");
#else
    MainWindow window({"brevanto"});
    Skin* skin = window.skin();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* main = qobject_cast<Main*>(skin->device());
    QVERIFY(main);
    QTRY_VERIFY_WITH_TIMEOUT(main->getVentilationMode() && main->getVentilationMode()->getStartView() &&
                                 main->getVentilationMode()->getStartView()->isVisible(),
                             10000);

    // Holding the menu key on the start view opens the code entry.
    QTest::mousePress(skin, Qt::LeftButton, Qt::NoModifier, menu);
    QTRY_VERIFY(main->getVentilationMode()->getCodeDialog() && main->getVentilationMode()->getCodeDialog()->isVisible());
    QTest::mouseRelease(skin, Qt::LeftButton, Qt::NoModifier, menu);

    // The operator code as the setting holds it, typed as its four digits.
    NumberEditor* entry = main->getVentilationMode()->getCodeDialog();
    entry->setValue(QStringLiteral("%1").arg(global::settingManager->getSetting(PATH::settings_pinOpMode)->get(), 4, 10, QLatin1Char('0')));
    entry->finish(true);
    QTRY_VERIFY(main->getOperatingMode() && main->getOperatingMode()->isVisible());
    QVERIFY(!main->isServiceMenuOpen());
    QTest::qWait(200);
    const QImage operatorMenu = skin->grab().toImage();
    QVERIFY(!saveScreenshot(operatorMenu, QStringLiteral("readme-operator-menu")).isEmpty());
    MenuWidget* shown = main->getOperatingMode()->findChild<MenuWidget*>();
    QVERIFY(shown);
    const QString fault = checkMenuRowsAndCursor(operatorMenu, shown->innermostMenu(), skin);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    window.close();
#endif
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
