// The text-length run from the context menu while the device ventilates:
// it builds every screen of the device, in every language, and must leave
// the running device as it found it.

#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include "shellfixture.h"
#include "simulator/contextmenu.h"
#include "simulator/mainwindow.h"
#include "simulator/textlengthwindow.h"
#include "stderrcapture.h"

#ifdef BREVANTO_HAVE_MAIN
#include "basics/paths.h"
#include "startdevice.h"
#include "device/main.h"
#include "device/ventilationmode.h"
#include "screens/mainview.h"
#include "screens/startview.h"
#include "widgets/efwidget.h"
#include "widgets/zoomwidget.h"
#endif

namespace {

const QPoint knob(330, 460);

} // namespace

class TestTextLengthRun : public QObject
{
    Q_OBJECT
private slots:
    void runLeavesTheVentilatingDeviceAlone();
};

void TestTextLengthRun::runLeavesTheVentilatingDeviceAlone()
{
#ifndef BREVANTO_HAVE_MAIN
    QSKIP("this build has no device root");
#else
    MainWindow window({"brevanto", "--tr"});
    Skin* skin = window.skin();
    Main* main = showStartView(window);
    QVERIFY(main);
    QApplication::setActiveWindow(&window);

    // The model twenty times as fast as the wall clock, so that a command
    // queued by the run would take effect within the waits below.
    QElapsedTimer wall;
    wall.start();
    skin->layer()->setStepClock([wall] { return wall.elapsed() * 20; });

    // Emergency Adult: ventilation.
    QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, knob);
    QTRY_VERIFY_WITH_TIMEOUT(main->getVentilationMode()->getMainView() &&
                                 main->getVentilationMode()->getMainView()->isVisible(),
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(int(skin->layer()->getVStatus().onState), int(ML::SimVentilation), 10000);
    MainView* view = main->getVentilationMode()->getMainView();
    auto* popupTimer = view->getModusPopup().findChild<QTimer*>();
    QVERIFY(popupTimer);
    popupTimer->stop();
    QVERIFY(QMetaObject::invokeMethod(popupTimer, "timeout"));

    // The user is editing Vt when the run starts.
    QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, knob);
    QCoreApplication::processEvents();
    ZoomWidget* zoom = EFWidget::getZoom();
    QVERIFY(zoom->isOpen());
    EFWidget* holder = EFWidget::getFilter()->holder();
    QVERIFY(holder);
    zoom->timeoutTimer().stop(); // the run may take longer than the editor's 5 s

    QSignalSpy errors(skin->layer(), &IoManager::deviceError);
    QSignalSpy states(skin->layer(), &IoManager::event_stateChanged);
    bool eventsDuringRun = false;
    QTimer::singleShot(0, [&] { eventsDuringRun = true; });
    StderrCapture err;
    skin->contextMenu()->textLengthTest().runTests();
    // The model and the device's timers were served between the screens.
    QVERIFY(eventsDuringRun);
    QVERIFY(skin->contextMenu()->textLengthTest().isVisible());
    // At its own place, not beside the device: (100, 120) 1340 x 960 on the
    // test's 800 x 600 screen is moved to its top left and cut to its size.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    QCOMPARE(skin->contextMenu()->textLengthTest().frameGeometry(), QRect(0, 0, 800, 600));

    // Let the model take whatever the run queued.
    QTest::qWait(300);
    const QByteArray log = err.stop();
    QCOMPARE(int(skin->layer()->getVStatus().onState), int(ML::SimVentilation));
    for (const QList<QVariant>& s : states)
        QCOMPARE(int(s.at(0).value<Icc::VentilatorStatus>().onState), int(ML::SimVentilation));
    QCOMPARE(errors.size(), 0);
    QVERIFY(!main->getVentilationMode()->getMainView() || main->getVentilationMode()->getMainView()->isVisible());
    // No event-log entries of screens the user never opened: "Entered
    // service menu" (8000), "Entered operator menu" (8001).
    QVERIFY2(!log.contains("\t8000\tstate\t") && !log.contains("\t8001\tstate\t"), log.constData());
    // The edit goes on where it was.
    QCOMPARE(EFWidget::getFilter()->holder(), holder);
    QVERIFY(zoom->isOpen());
    QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, QPoint(272, 462));
    QCoreApplication::processEvents();
    QVERIFY(zoom->isOpen());
    QCOMPARE(zoom->getValue(), 550);
    window.close();
#endif
}

QTEST_MAIN(TestTextLengthRun)
#include "tst_textlengthrun.moc"
