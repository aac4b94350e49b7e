// The simulator as a user drives it: the main window with the device skin,
// synthetic clicks on the power area, the knob and the mute key, the
// ventilation running on the model, and screenshots of what the user sees.

#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

#include "shellfixture.h"
#include "simulator/debugwindows.h"
#include "stderrcapture.h"
#include "widgetfixture.h" // saveScreenshot, checkMenuRows
#include "simulator/mainwindow.h"

#ifdef BREVANTO_HAVE_MAIN
#include "startdevice.h"
#include "device/main.h"
#include "device/ventilationmode.h"
#include "screens/mainview.h"
#include "basics/paths.h"
#include "screens/startview.h"
#include "settings/settingmanager.h"
#include "widgets/epwidget.h"
#include "widgets/menuwidget.h"
#include "widgets/numbereditor.h"
#include "widgets/zoomwidget.h"
#endif

namespace {

const QPoint knob(330, 460);
const QPoint power(660, 500);
const QPoint mute(670, 150);
const QPoint menu(679, 275);
// The arrows around the knob: the left one turns clockwise (a value up), the
// right one counterclockwise.
const QPoint clockwise(272, 462);
const QPoint counterclockwise(394, 462);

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
    void knobClicksAtOnePosition_data();
    void knobClicksAtOnePosition();
    void simulatedCoprocessorErrorIsLoggedOnly();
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

    Main* main = showStartView(window);
    QVERIFY(main);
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
        const QString fault = Shot::textShown(ventilating, skin, Shot::boxOf(w, skin), 3);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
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
    Main* main = showStartView(window);
    QVERIFY(main);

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

void TestEndToEnd::knobClicksAtOnePosition_data()
{
    QTest::addColumn<bool>("patientWindowFocused");
    QTest::newRow("device window focused") << false;
    QTest::newRow("patient window focused") << true;
}

// A value editor takes every click on an arrow, also when the pointer stays
// where it is; the user clicked into the patient window last in the second
// row, which leaves the keyboard focus there until the device window is
// activated. The clicks come as from a tool that stamps all its events
// alike: every second click at one spot is a double click.
void TestEndToEnd::knobClicksAtOnePosition()
{
#ifndef BREVANTO_HAVE_MAIN
    QSKIP("this build has no device root");
#else
    QFETCH(bool, patientWindowFocused);
    MainWindow window({"brevanto"});
    Skin* skin = window.skin();
    Main* main = showStartView(window);
    QVERIFY(main);
    QApplication::setActiveWindow(&window);
    StampedMouse mouse(skin);
    auto click = [&](const QPoint& at) {
        mouse.click(at);
        QCoreApplication::processEvents();
    };

    // Emergency Adult starts the ventilation; Vt (500 ml) holds the knob focus.
    click(knob);
    QTRY_VERIFY_WITH_TIMEOUT(main->getVentilationMode()->getMainView() &&
                                 main->getVentilationMode()->getMainView()->isVisible(),
                             10000);
    MainView* view = main->getVentilationMode()->getMainView();
    // The mode popup that the opening main view shows ends after its 2 s.
    auto* popupTimer = view->getModusPopup().findChild<QTimer*>();
    QVERIFY(popupTimer && popupTimer->isActive());
    popupTimer->stop();
    QVERIFY(QMetaObject::invokeMethod(popupTimer, "timeout"));
    Setting* vt = global::settingManager->getSetting(PATH::settings_vt);
    QCOMPARE(vt->get(), 500);
    ZoomWidget* zoom = EFWidget::getZoom();

    // Push opens the editor, three clicks at one position step it by 50 ml
    // each, a push stores 650.
    if (patientWindowFocused)
        QVERIFY(focusPatientWindow(skin));
    click(knob);
    QVERIFY(zoom->isOpen());
    for (int expected : {550, 600, 650}) {
        click(clockwise);
        QVERIFY(zoom->isOpen());
        QCOMPARE(zoom->getValue(), expected);
    }
    click(knob);
    QVERIFY(!zoom->isOpen());
    QCOMPARE(vt->get(), 650);

    // The wheel over the knob right after a push steps the editor too, one
    // step a notch, each a press without release: a whole notch in one
    // event, then one in four parts as a fine-grained wheel sends it, then a
    // sideways notch (negative: clockwise, a value up). With the clockwise
    // arrow held, its press is one step and two notches are two more; its
    // release steps nothing.
    if (patientWindowFocused)
        QVERIFY(focusPatientWindow(skin));
    click(knob);
    QVERIFY(zoom->isOpen());
    const auto turn = [&](const QPoint& delta, int parts) {
        for (int i = 0; i < parts; ++i) {
            QWheelEvent e(knob, skin->mapToGlobal(knob), QPoint(), delta / parts, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(skin, &e);
        }
        QCoreApplication::processEvents();
    };
    const struct
    {
        QPoint delta;
        int parts;
        int expected;
    } notches[] = {{{0, 120}, 1, 600}, {{0, 120}, 4, 550}, {{-120, 0}, 1, 600}};
    for (const auto& notch : notches) {
        turn(notch.delta, notch.parts);
        QVERIFY(zoom->isOpen());
        QCOMPARE(zoom->getValue(), notch.expected);
    }
    mouse.press(clockwise);
    QCoreApplication::processEvents();
    QCOMPARE(zoom->getValue(), 650);
    turn({0, 120}, 1);
    turn({0, 120}, 1);
    QCOMPARE(zoom->getValue(), 550);
    mouse.release(clockwise);
    QCoreApplication::processEvents();
    QVERIFY(zoom->isOpen());
    QCOMPARE(zoom->getValue(), 550);
    click(knob);
    QCOMPARE(vt->get(), 550);

    // The user menu's editor: menu key, three turns to "Ventilation
    // parameters", push, push on Vt, then clicks at one position.
    if (patientWindowFocused)
        QVERIFY(focusPatientWindow(skin));
    click(menu);
    QVERIFY(view->getMainMenu());
    for (int i = 0; i < 3; ++i)
        click(clockwise);
    click(knob);
    click(knob);
    QVERIFY(zoom->isOpen());
    for (int expected : {500, 450, 400}) {
        click(counterclockwise);
        QVERIFY(view->getMainMenu());
        QVERIFY(zoom->isOpen());
        QCOMPARE(zoom->getValue(), expected);
    }
    click(knob);
    QVERIFY(view->getMainMenu());
    QCOMPARE(vt->get(), 400);
    // The second push, the second clockwise click of each run of three, the
    // push before the wheel, the second push on Vt and the second
    // counterclockwise click.
    QCOMPARE(mouse.doubleClicks, 6);
    window.close();
#endif
}

// "Send Error Bits" of the M4 window goes to the device root's logging of
// newly set bits and nowhere else: one event-log line per bit, no alarm, no
// device-error screen, the layer's record untouched.
void TestEndToEnd::simulatedCoprocessorErrorIsLoggedOnly()
{
#ifndef BREVANTO_HAVE_MAIN
    QSKIP("this build has no device root");
#else
    MainWindow window({"brevanto", "--tr"});
    Skin* skin = window.skin();
    Main* main = showStartView(window);
    QVERIFY(main);
    QTest::qWait(300);

    skin->simulateM4Errors();
    BRSimM4Widget* m4 = skin->m4Window();
    QVERIFY(m4->isVisible());
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(m4->frameGeometry()));
    QCOMPARE(m4->errorBoxes().at(0)->text(), QStringLiteral("BlowerCommutationError"));
    m4->errorBoxes().at(0)->setChecked(true);
    m4->errorBoxes().at(2)->setChecked(true);
    QPushButton* send = nullptr;
    for (QPushButton* b : m4->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Send Error Bits"))
            send = b;
    QVERIFY(send);
    QSignalSpy errors(skin->layer(), &IoManager::deviceError);
    StderrCapture err;
    send->click();
    QTest::qWait(300);
    // Sent again: the bits are no longer new, nothing more is logged.
    send->click();
    QTest::qWait(100);
    const QByteArray log = err.stop();
    // Bits 0 and 2 with the word 0x5: events 2000 and 2002.
    QCOMPARE(log.count("\t2000\terror\t"), 1);
    QCOMPARE(log.count("\t2002\terror\t"), 1);
    QCOMPARE(log.count("\terror\t"), 2);
    QCOMPARE(errors.size(), 0);
    QVERIFY(!skin->layer()->isDeviceError());
    QCOMPARE(skin->layer()->getVStatus().devErrBits, 0u);
    QVERIFY(main->getVentilationMode()->getStartView() && main->getVentilationMode()->getStartView()->isVisible());

    // The device keeps its screen; the error window shows every text whole.
    const QImage device = skin->grab().toImage();
    const QImage errorWindow = m4->grab().toImage();
    QVERIFY(!saveScreenshot(device, QStringLiteral("m4-error-device")).isEmpty());
    QVERIFY(!saveScreenshot(errorWindow, QStringLiteral("m4-error-window")).isEmpty());
    const QString fault = Shot::labelsShown(errorWindow, m4);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(!Shot::textInk(device, Shot::boxOf(main->getVentilationMode()->getStartView(), skin)).isNull());
    skin->simulateM4Errors();
    QVERIFY(!m4->isVisible());
    window.close();
#endif
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
