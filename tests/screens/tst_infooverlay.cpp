// Information overlay: geometry, blinking, repaints only on change.
#include <QTimer>
#include <QtTest>
#include <memory>

#include "screens/infooverlay.h"
#include "testbasiciomanager.h"
#include "widgetfixture.h"
#include "widgets/resource.h"

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // Returning false lets the event go on to the overlay, so counting does not change how it
    // paints.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    // Not reset between steps; onlyChangesRepaint() expects the running totals 1, 2 and 3.
    int paints = 0;
};

// The overlay drawn over a grey screen, without any background of its own.
QImage render(InfoOverlay& overlay)
{
    // The grey is not a colour used for text here, so a pixel that differs from it was painted by
    // the overlay.
    QImage image(overlay.size(), QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    // Without DrawWindowBackground in the flags, Qt does not fill the background, and the grey
    // stays wherever paintEvent draws nothing. The empty region stands for the whole widget.
    overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Counts exact matches, so the blended pixels at the smoothed edges of letters are left out.
int countColour(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

} // namespace

// The tests that look at the text stop the blink timer and call tick() themselves, so the phase
// does not depend on how long a test takes.
class TestInfoOverlay : public QObject
{
    Q_OBJECT
private:
    // Shared by all tests of the run, unlike the overlays, which each test creates for itself.
    std::unique_ptr<TestBasicIoManager> io;

    // The method is looked up by name at run time, so renaming it in the overlay shows up as a
    // failed test and not as a build error. A failure leaves this helper, while the calling test
    // continues.
    static void tick(InfoOverlay& o) { QVERIFY(QMetaObject::invokeMethod(&o, "tick")); }

private slots:
    void initTestCase()
    {
        io = std::make_unique<TestBasicIoManager>(TestBasicIoManager::sinkOnly);
        io->echo = false;
    }
    void cleanupTestCase() { io.reset(); }

    void geometryAndBlinkClock()
    {
        QWidget screen;
        screen.resize(480, 272);
        // Declared after its parent, so it is destroyed first and the parent does not try to
        // delete an object on the stack.
        InfoOverlay overlay(&screen);
        QCOMPARE(overlay.geometry(), QRect(0, 0, 320, 50));
        QTimer* timer = overlay.findChild<QTimer*>();
        QVERIFY(timer);
        // Each tick flips the phase, so the text is shown for 500 ms and hidden for 500 ms, a
        // cycle of one second.
        QCOMPARE(timer->interval(), 500);
        QVERIFY(timer->isActive());
        QVERIFY(!timer->isSingleShot());
        QVERIFY(!overlay.blinkPhase());
        QCOMPARE(io->fatalCalls, 0);
    }

    void textIsHiddenFirstThenBlinks()
    {
        InfoOverlay overlay(nullptr);
        overlay.findChild<QTimer*>()->stop();
        const QColor magenta(Qt::magenta);
        overlay.setText("SIMULATION", magenta);
        // The phase starts as false, so a new text stays invisible until the first tick.
        QCOMPARE(countColour(render(overlay), magenta), 0);
        tick(overlay);
        QVERIFY(overlay.blinkPhase());
        const QImage on = render(overlay);
        // A low limit instead of an exact number, because the pixels of a text depend on the font
        // and its smoothing.
        QVERIFY(countColour(on, magenta) > 50);
        // Only the text is painted: the screen below shows in the corners.
        QCOMPARE(on.pixelColor(0, 0), QColor(128, 128, 128));
        tick(overlay);
        QCOMPARE(countColour(render(overlay), magenta), 0);
    }

    void textIsCentred()
    {
        InfoOverlay overlay(nullptr);
        overlay.findChild<QTimer*>()->stop();
        overlay.setText("I", Qt::red);
        tick(overlay);
        const QImage img = render(overlay);
        // The limits start inside out, so the first painted pixel sets all four. If nothing is
        // painted, maxX stays -1 and the check after the loop fails.
        int minX = img.width(), maxX = -1, minY = img.height(), maxY = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) != QColor(128, 128, 128)) {
                    minX = qMin(minX, x), maxX = qMax(maxX, x);
                    minY = qMin(minY, y), maxY = qMax(maxY, y);
                }
        QVERIFY(maxX >= 0);
        QVERIFY(qAbs((minX + maxX) / 2 - 160) <= 3);
        // The centre of the 320 x 50 overlay is (160, 25). The height gets more room than the
        // width, because a capital letter does not fill its text line evenly above and below.
        QVERIFY(qAbs((minY + maxY) / 2 - 25) <= 6);
    }

    void wideTextIsCutAtBothEdges()
    {
        InfoOverlay overlay(nullptr);
        overlay.findChild<QTimer*>()->stop();
        // Long enough to be wider than the 320 pixels of the overlay, so centring pushes both ends
        // over the edges.
        overlay.setText("SIMULATION MODE ACTIVE - SIMULATION MODE ACTIVE", Qt::red);
        tick(overlay);
        const QImage img = render(overlay);
        const QColor grey(128, 128, 128);
        bool left = false, right = false, top = false;
        for (int y = 0; y < img.height(); ++y) {
            // Two columns are checked at each side, since a single one could fall into the gap
            // between two letters.
            left |= img.pixelColor(0, y) != grey || img.pixelColor(1, y) != grey;
            right |= img.pixelColor(318, y) != grey || img.pixelColor(319, y) != grey;
        }
        for (int x = 0; x < img.width(); ++x)
            top |= img.pixelColor(x, 0) != grey;
        QVERIFY(left);
        QVERIFY(right);
        // One line, not wrapped onto a second one beyond the top edge.
        QVERIFY(!top);
    }

    void emptyTextNeverPaints()
    {
        InfoOverlay overlay(nullptr);
        overlay.findChild<QTimer*>()->stop();
        overlay.setText(QString(), Qt::white);
        // Two ticks cover both phases, the visible and the hidden one.
        for (int i = 0; i < 2; ++i) {
            tick(overlay);
            QCOMPARE(countColour(render(overlay), QColor(128, 128, 128)), 320 * 50);
        }
    }

    void onlyChangesRepaint()
    {
        InfoOverlay overlay(nullptr);
        overlay.findChild<QTimer*>()->stop();
        overlay.show();
        // Paint events go to visible windows, so the counts below mean something only once the
        // window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        overlay.setText("A", Qt::white);
        // Delivers the paint events still pending from show() and the first text before the
        // counter is installed; otherwise they would be counted as well.
        QCoreApplication::processEvents();
        PaintCounter counter;
        overlay.installEventFilter(&counter);

        overlay.setText("A", Qt::white);
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 0);

        // A new colour for the same text repaints, in that colour.
        overlay.setText("A", Qt::green);
        // Repaints arrive through the event loop, so this waits until the count reaches 1.
        QTRY_COMPARE(counter.paints, 1);
        QCOMPARE(overlay.colour(), QColor(Qt::green));
        overlay.setText("B", Qt::green);
        QTRY_COMPARE(counter.paints, 2);
        // The text and colour stay the same here; the change of phase alone has to repaint.
        tick(overlay);
        QTRY_COMPARE(counter.paints, 3);
    }

    void screenshot()
    {
        QWidget screen;
        screen.resize(480, 272);
        screen.setAutoFillBackground(true);
        QPalette p = screen.palette();
        p.setColor(QPalette::Window, QColor(30, 60, 90));
        screen.setPalette(p);
        // Owned by screen, which deletes it at the end of the test.
        auto* overlay = new InfoOverlay(&screen);
        overlay->findChild<QTimer*>()->stop();
        overlay->setText("SIMULATION", Resource::instance()->infoOverlayColor);
        // Moves to the visible phase; without it the picture would show no word.
        tick(*overlay);
        const QImage shot = screen.grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("infooverlay")).isEmpty());
        // The word in the overlay's colour inside the overlay, over the
        // screen's own colour, which shows everywhere else.
        const QRect box = Shot::boxOf(overlay, &screen);
        const QRect word = Shot::ink(shot, box, QColor(30, 60, 90), 40);
        QVERIFY2(Shot::inside(word, box) && word.width() > 100, qPrintable(Shot::describe(word)));
        const QString fault = Shot::cutText(&screen, box);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(Shot::count(shot, word, Resource::instance()->infoOverlayColor, 8) > 100);
        // The strip starts at the row under the overlay and runs to the bottom of the 480 x 272
        // screen. An empty rectangle means nothing there differs from the background.
        QCOMPARE(Shot::ink(shot, QRect(0, box.bottom() + 1, 480, 272 - box.bottom() - 1), QColor(30, 60, 90), 4), QRect());
    }
};

QTEST_MAIN(TestInfoOverlay)
#include "tst_infooverlay.moc"
