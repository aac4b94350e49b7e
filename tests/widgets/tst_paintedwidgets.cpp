// Widgets that paint themselves: the double-buffered widget and the scroll
// and progress bars.
#include <QPainter>
#include <QtTest>
#include <memory>

#include "testbasiciomanager.h"
#include "widgets/brprogressbar.h"
#include "widgets/brscrollbar.h"
#include "widgets/doublebufferwidget.h"
#include "widgets/resource.h"

// The widgets are made without a parent and are never shown. grab() and render() call their paint
// code directly, and the result is compared pixel by pixel.
class TestPaintedWidgets : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestBasicIoManager> io;

private slots:
    void initTestCase()
    {
        // One sink serves all tests here, since it is made once for the class and not before each
        // test.
        io = std::make_unique<TestBasicIoManager>(TestBasicIoManager::sinkOnly);
        io->echo = false;
    }
    void cleanupTestCase()
    {
        // The root widget is set through a static function and would outlast this class, so it is
        // cleared before the sink goes.
        EFWidget::setRootWidget(nullptr);
        io.reset();
    }

    void doubleBufferShowsBackgroundFirst()
    {
        DoubleBufferWidget w(nullptr, QRect(5, 6, 40, 30));
        QCOMPARE(w.geometry(), QRect(5, 6, 40, 30));
        QCOMPARE(w.getBuffer().size(), QSize(40, 30));
        // With these two attributes Qt does not erase the area before painting, so the buffer has
        // to cover every damaged pixel itself.
        QVERIFY(w.testAttribute(Qt::WA_OpaquePaintEvent));
        QVERIFY(w.testAttribute(Qt::WA_NoSystemBackground));
        const QImage shot = w.grab().toImage();
        const QRgb bg = Resource::instance()->backgroundColor.rgb();
        // The first pixel, the last one and the middle show that the buffer is filled from edge to
        // edge before anything is drawn.
        for (const QPoint& p : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)})
            QCOMPARE(shot.pixel(p), bg);
        // A later resize keeps the buffer.
        w.resize(80, 80);
        QCOMPARE(w.getBuffer().size(), QSize(40, 30));
    }

    void doubleBufferCopiesExactlyTheDamagedPart()
    {
        DoubleBufferWidget w(nullptr, QRect(0, 0, 40, 30));
        // A pattern where every pixel differs, so a shifted copy shows.
        QImage pattern(40, 30, QImage::Format_RGB32);
        // Red grows with x up to 39 * 6 = 234 and green with y up to 29 * 8 = 232. Both stay below
        // 256, so no two pixels share a colour.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                pattern.setPixel(x, y, qRgb(x * 6, y * 8, 128));
        {
            // The inner block ends this painter before render() reads the buffer.
            QPainter p(&w.getBuffer());
            p.drawImage(0, 0, pattern);
        }
        QImage target(40, 30, QImage::Format_RGB32);
        // Cannot be mistaken for the pattern, whose blue is 128 at every pixel, while this colour
        // has none.
        const QRgb sentinel = qRgb(0, 255, 0);
        target.fill(sentinel);
        const QRect damaged(10, 7, 12, 9);
        // render() puts the region's corner at the offset: keep positions equal.
        w.render(&target, damaged.topLeft(), QRegion(damaged), QWidget::RenderFlags());
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // The damaged part covers columns 10 to 21 and rows 7 to 15. Inside it the pattern
                // must appear unshifted; outside, the target must be untouched.
                const QRgb expected = damaged.contains(x, y) ? pattern.pixel(x, y) : sentinel;
                if (target.pixel(x, y) != expected)
                    QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
        w.clear();
        // This pixel held the pattern colour (72, 72, 128) before clear().
        QCOMPARE(w.getBuffer().toImage().pixel(12, 9), Resource::instance()->backgroundColor.rgb());
    }

    // The arrow points to where there is more to see. In an empty range the value is at both ends
    // and the "down" picture wins. The row from 5 to 9 shows that the value is compared with the
    // ends of the range, not with zero.
    void scrollBarIndicator_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("image");
        QTest::newRow("at top") << 0 << 7 << 0 << ":menu-scroll_indicator_down";
        QTest::newRow("at bottom") << 0 << 7 << 7 << ":menu-scroll_indicator_up";
        QTest::newRow("between") << 0 << 7 << 3 << ":menu-scroll_indicator_up_down";
        QTest::newRow("empty range") << 0 << 0 << 0 << ":menu-scroll_indicator_down";
        QTest::newRow("offset range") << 5 << 9 << 9 << ":menu-scroll_indicator_up";
    }
    void scrollBarIndicator()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, image);
        BRScrollBar bar(nullptr);
        QCOMPARE(bar.orientation(), Qt::Vertical);
        QCOMPARE(bar.sizeHint(), QSize(24, 1000));
        bar.setRange(minimum, maximum);
        bar.setValue(value);
        bar.resize(24, 201);
        // Both pictures are brought to one format, because images of different formats would not
        // compare as equal.
        const QImage shot = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = AlternateImage(image).getPix().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(expected.size(), QSize(24, 60));
        // 201 / 2 - 60 / 2 = 70: rows 70 to 129 hold the picture.
        QCOMPARE(shot.copy(0, 70, 24, 60), expected);
        const QRgb strip = Resource::instance()->scrollColor.rgb();
        // Rows 69 and 130 are the first ones outside the picture; they and both ends of the bar
        // must show the plain strip.
        QCOMPARE(shot.pixel(0, 69), strip);
        QCOMPARE(shot.pixel(23, 130), strip);
        QCOMPARE(shot.pixel(12, 0), strip);
        QCOMPARE(shot.pixel(12, 200), strip);
    }

    // The bar is 300 wide, so 33 percent fills 300 * 33 / 100 = 99 columns. Values outside 0 to
    // 100 fill nothing or everything.
    void progressBarFill_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("filled"); // columns 0 .. filled - 1
        QTest::newRow("50") << 50 << 150;
        QTest::newRow("33") << 33 << 99;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("100") << 100 << 300;
        QTest::newRow("150 clipped") << 150 << 300;
        QTest::newRow("negative") << -20 << 0;
    }
    void progressBarFill()
    {
        QFETCH(int, percent);
        QFETCH(int, filled);
        BRProgressBar bar(nullptr);
        QCOMPARE(bar.getValue(), 50);
        bar.resize(300, 10);
        bar.setValue(percent);
        // Clipping concerns the painting alone: a value of 150 or -20 is handed back unchanged.
        QCOMPARE(bar.getValue(), percent);
        const QImage shot = bar.grab().toImage();
        const QRgb fill = qRgb(255, 176, 0);
        const QRgb back = qRgb(234, 234, 234);
        // The guards keep the samples inside the picture: with nothing filled there is no column
        // filled - 1, and with all 300 filled there is no column 300.
        if (filled > 0) {
            QCOMPARE(shot.pixel(0, 0), fill);
            QCOMPARE(shot.pixel(filled - 1, 9), fill);
        }
        if (filled < 300) {
            QCOMPARE(shot.pixel(filled, 0), back);
            QCOMPARE(shot.pixel(299, 9), back);
        }
    }
};

QTEST_MAIN(TestPaintedWidgets)
#include "tst_paintedwidgets.moc"
