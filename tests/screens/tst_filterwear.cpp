// Filter-wear indicator: the segment count from calendar and runtime, the
// change signal, and the picture for each range of the count.
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/clock.h"
#include "mainscreensfixture.h"
#include "screens/filterwear.h"
#include "widgets/resource.h"

namespace {

// All times here are in seconds since the epoch, so day and hour scale the table rows directly.
// They are qint64, which keeps products such as 400 * day from being worked out in int.
const qint64 day = 86400;
const qint64 hour = 3600;
const qint64 fixedNow = 1797465600; // 2026-12-17 00:00 UTC

// Handed to Clock as its source for the whole run, so an indicator that asks for the time gets the
// same fixedNow that the tests count from.
QDateTime fixedClock()
{
    return QDateTime::fromSecsSinceEpoch(fixedNow, Qt::UTC);
}

Setting* S(const BasicsPath& gid)
{
    return MainScreensFixture::S(gid);
}

// The indicator's picture without the replace text.
QImage composed(unsigned count)
{
    const Resource* r = Resource::instance();
    // A new QImage holds undefined pixels, so the black fill is needed before anything is drawn or
    // compared.
    QImage image(151, 170, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    if (count == 0) {
        p.drawPixmap(0, 0, r->filterWearReplaceImage.getPix());
    } else {
        // Segments 12 down to 2 are stacked from the top in steps of 14: segment 12 at y = 0,
        // segment 2 at y = 140. Segment 1 has its own picture at y = 154. Stopping at 2 also keeps
        // the unsigned n from wrapping.
        for (unsigned n = 12; n >= 2; --n) {
            // One colour serves the whole stack. For count 3, segments 3 and 2 are yellow and 12
            // to 4 empty; for count 1 no n reaches the lit picture and all eleven are empty.
            const AlternateImage& lit = count >= 4 ? r->filterWearGreenImage : r->filterWearYellowImage;
            p.drawPixmap(0, int(12 - n) * 14, (n <= count ? lit : r->filterWearEmptyImage).getPix());
        }
        const AlternateImage& bottom = count == 1  ? r->filterWearRedBottomImage
                                       : count < 4 ? r->filterWearYellowBottomImage
                                                   : r->filterWearGreenBottomImage;
        p.drawPixmap(0, 154, bottom.getPix());
    }
    // The face changes at the same limits as the colours, except that 0 and 1 share the bad face:
    // 0 to 1 bad, 2 to 3 medium, 4 and more good.
    const AlternateImage& face = count <= 1 ? r->filterWearBadImage
                                 : count <= 3 ? r->filterWearMediumImage
                                              : r->filterWearGoodImage;
    p.drawPixmap(32, 41, face.getPix());
    return image;
}

} // namespace

// Checks the count twice, through the static calculation and through the widget that reads the two
// settings, and then compares the painted widget with the reference picture from composed().
class TestFilterWear : public QObject
{
    Q_OBJECT
private:
    // Built anew for each test and data row, so settings changed by one row do not reach the next.
    std::unique_ptr<MainScreensFixture> fx;

    // Sets the calendar end `left` seconds after now and the runtime.
    static void setFilter(qint64 left, int runtime)
    {
        S(PATH::settings_filterRuntime)->set(runtime);
        // The setting takes an int. The latest end used here, 400 days ahead, is 1832025600 and
        // still fits into 32 bits. With left = -fixedNow the stored end is 0, the same as after
        // init().
        S(PATH::settings_filterServiceLifeTimeT)->set(int(fixedNow + left));
    }

private slots:
    void initTestCase() { Clock::setSource(fixedClock); }
    void cleanupTestCase() { Clock::setSource(nullptr); }
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        // Runtime 0 with calendar end 0 gives no segments. signalOnlyWhenTheCountChanges() relies
        // on this start, as its first change must lead from 0 to 12.
        S(PATH::settings_filterRuntime)->set(0);
        S(PATH::settings_filterServiceLifeTimeT)->set(0);
    }
    void cleanup() { fx.reset(); }

    void segments_data()
    {
        QTest::addColumn<qint64>("left");
        QTest::addColumn<int>("runtime");
        QTest::addColumn<uint>("count");
        QTest::newRow("never reset") << -fixedNow << 0 << 0u;
        QTest::newRow("right after a reset") << 180 * day << 0 << 12u;
        // Twelve segments cover 180 days, so one stands for 15 days: 90 / 15 = 6, 45 / 15 = 3, 30
        // / 15 = 2.
        QTest::newRow("90 days") << 90 * day << 0 << 6u;
        // The smaller of the two counts wins. The calendar alone would give 12, but half of the
        // 86400 runtime leaves 6.
        QTest::newRow("180 days, half the runtime") << 180 * day << 43200 << 6u;
        QTest::newRow("45 days") << 45 * day << 0 << 3u;
        QTest::newRow("30 days") << 30 * day << 0 << 2u;
        QTest::newRow("1 day") << day << 0 << 1u;
        // This row and the next hold the lower limit of the calendar: 12 hours left still show one
        // segment, 11 hours show none.
        QTest::newRow("12 hours") << 12 * hour << 0 << 1u;
        QTest::newRow("11 hours") << 11 * hour << 0 << 0u;
        QTest::newRow("expired") << -day << 0 << 0u;
        QTest::newRow("runtime used up") << 180 * day << 86400 << 0u;
        // The count is unsigned, so a runtime past the limit has to end at 0 and must not go below
        // it.
        QTest::newRow("runtime beyond") << 180 * day << 100000 << 0u;
        // A remaining runtime of 1 out of 86400 is a tiny part of a segment, yet it counts as a
        // whole one.
        QTest::newRow("runtime nearly up") << 180 * day << 86399 << 1u;
        // More than 180 days left stays at the full 12 segments.
        QTest::newRow("far future") << 400 * day << 0 << 12u;
    }
    void segments()
    {
        QFETCH(qint64, left);
        QFETCH(int, runtime);
        QFETCH(uint, count);
        QCOMPARE(FilterWearIndicator::computeSegments(runtime, fixedNow + left, fixedNow), count);
        setFilter(left, runtime);
        // The settings are written before the indicator exists, so this checks what it reads at
        // construction. Later changes are covered by signalOnlyWhenTheCountChanges().
        FilterWearIndicator indicator(nullptr);
        QCOMPARE(indicator.segmentCount(), count);
        QCOMPARE(indicator.isFilterWorn(), count == 0);
    }

    void signalOnlyWhenTheCountChanges()
    {
        FilterWearIndicator indicator(fx->root);
        QCOMPARE(indicator.size(), QSize(151, 170));
        // With these two attributes Qt does not clear the area first, so the widget has to paint
        // all of its pixels itself.
        QVERIFY(indicator.testAttribute(Qt::WA_OpaquePaintEvent));
        QVERIFY(indicator.testAttribute(Qt::WA_NoSystemBackground));
        QVERIFY(indicator.isFilterWorn());
        // The spy is attached after construction, so the first calculation is not counted.
        QSignalSpy spy(&indicator, SIGNAL(filterWearChanged()));

        S(PATH::settings_filterServiceLifeTimeT)->set(int(fixedNow + 180 * day));
        QCOMPARE(indicator.segmentCount(), 12u);
        QCOMPARE(spy.count(), 1);
        S(PATH::settings_filterRuntime)->set(43200);
        QCOMPARE(indicator.segmentCount(), 6u);
        QCOMPARE(spy.count(), 2);
        // 5.9999 segments still show as 6.
        S(PATH::settings_filterRuntime)->set(43201);
        QCOMPARE(indicator.segmentCount(), 6u);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void picture_data()
    {
        QTest::addColumn<qint64>("left");
        QTest::addColumn<uint>("count");
        QTest::addColumn<bool>("text");
        QTest::newRow("0: replace picture") << -fixedNow << 0u << true;
        QTest::newRow("1: red bottom") << day << 1u << true;
        QTest::newRow("2: yellow") << 30 * day << 2u << true;
        QTest::newRow("3: yellow, no text") << 45 * day << 3u << false;
        QTest::newRow("4: green") << 60 * day << 4u << false;
        QTest::newRow("12: green") << 180 * day << 12u << false;
    }
    void picture()
    {
        QFETCH(qint64, left);
        QFETCH(uint, count);
        QFETCH(bool, text);
        // Runtime 0 leaves the calendar as the limit, so `left` alone decides the count.
        setFilter(left, 0);
        FilterWearIndicator indicator(fx->root);
        QCOMPARE(indicator.segmentCount(), count);
        const QImage shown = MainScreensFixture::render(&indicator);
        const QImage plain = composed(count);
        const QRect textBox(3, 7, 145, 40);
        // Outside the text box exactly the picture; inside it the text
        // where the count asks for it.
        QImage outside = shown;
        QImage plainOutside = plain;
        // The temporary painter ends with the statement, so the image is finished before it is
        // compared. Painting both boxes in one colour takes the text out of the comparison.
        QPainter(&outside).fillRect(textBox, Qt::magenta);
        QPainter(&plainOutside).fillRect(textBox, Qt::magenta);
        QCOMPARE(outside, plainOutside);
        // Works in both directions: missing text fails for counts 0 to 2, and unwanted text fails
        // from 3 upwards.
        QCOMPARE(shown.copy(textBox) != plain.copy(textBox), text);
    }

    void textLengthRecord()
    {
        const std::list<TLT::Test> tests = FilterWearIndicator::textLengthTests();
        // A mismatch leaves the test here, so front() is not called on an empty list.
        QCOMPARE(int(tests.size()), 1);
        const TLT::Test& t = tests.front();
        QCOMPARE(t.name, QStringLiteral("Function check Filter message"));
        QCOMPARE(t.keys(","), QStringLiteral("strings/functiontest/filterwear_change_filter"));
        QCOMPARE(t.size, QSize(145, 40));
        QCOMPARE(t.pixelSize, 16);
        QCOMPARE(t.flags, 0x1084);
    }
};

QTEST_MAIN(TestFilterWear)
#include "tst_filterwear.moc"
