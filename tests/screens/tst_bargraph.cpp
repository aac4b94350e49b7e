// Pressure bar graph: the two-slope scale, which blocks count, when it
// redraws, and what it draws for the bar, the peak and the pMax limit.
#include <QPainter>
#include <QtTest>
#include <memory>

#include "device/icc.h"
#include "mainscreensfixture.h"
#include "screens/bargraph.h"
#include "widgetfixture.h" // saveScreenshot
#include "widgets/resource.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return MainScreensFixture::S(gid);
}

QImage imageOf(const AlternateImage& a)
{
    // Artwork and buffer are brought to the same premultiplied format, so that their pixel()
    // values can be compared with ==.
    return a.getPix().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// One block of the given samples; `length` < 0 means 4 + the sample bytes.
struct Block
{
    SensorSampleBlock data;
    InputDataHdr header;
    // header.data points into this same object, so a copied Block would still refer to the
    // original's data. Keep the Block in place while its header is in use. The samples have to fit
    // into data.samples.
    Block(const QVector<float>& samples, uint32_t id = 2001, int kind = 1, int length = -1)
    {
        data.blockId = id;
        for (int i = 0; i < samples.size(); ++i)
            data.samples[i] = samples[i];
        // byteCount covers all the samples even when `length` is given shorter: four samples with
        // a length of 12 have a byteCount of 16.
        data.byteCount = uint16_t(4 * samples.size());
        data.length = length < 0 ? uint32_t(4 + 4 * samples.size()) : uint32_t(length);
        header.kind = kind;
        header.data = &data;
    }
};

} // namespace

class TestBargraph : public QObject
{
    Q_OBJECT
private:
    // init() gives each test a new fixture and graph. Input reaches the graph through signals of
    // the fixture's IoManager and through settings; results are read from the graph's getters or
    // from the pixels of its buffer. The graph is created on fx->root and not deleted here,
    // cleanup() drops just the fixture.
    std::unique_ptr<MainScreensFixture> fx;
    Bargraph* graph = nullptr;

    void feed(const QVector<float>& samples, uint32_t id = 2001, int kind = 1, int length = -1)
    {
        // The block lives until feed() returns, so the graph has to take it in during the emit.
        // The checks that follow a feed() directly depend on that too.
        Block b(samples, id, kind, length);
        emit fx->io->newSensorData(b.header);
    }
    void feedMean(float mean) { feed({mean}); }

    QImage buffer() const
    {
        return graph->getBuffer().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // What the buffer holds at (x, y) without peak text, marker, limit line
    // and labels: the bar band from `fill`, else the background.
    static QRgb plain(int x, int y, int barTop, int barBottom, const QImage& fill, const QImage& bg)
    {
        // Both ends of the band belong to the bar, so a band with barTop below barBottom on the
        // screen is empty and gives the background.
        return y >= barTop && y <= barBottom ? fill.pixel(x, y) : bg.pixel(x, y);
    }
    // Pixels of x 40..100 in rows top..bottom that differ from the plain graph.
    int marks(float value, int top, int bottom, const QImage& fill) const
    {
        const QImage buf = buffer();
        const QImage bg = imageOf(Resource::instance()->bargraphBgImage);
        const int h = graph->barHeight(value);
        // Row 177 is the last row above zero and 178 the first below it. A height of 100 gives the
        // band 78 to 177, a height of -17 gives 178 to 194, and 0 gives 178 to 177, which is
        // empty.
        const int barTop = h > 0 ? 178 - h : 178;
        const int barBottom = h > 0 ? 177 : 177 - h;
        const int lineRow = 178 - graph->barHeight(float(graph->getPressureLimit()));
        int n = 0;
        for (int y = qMax(0, top); y <= qMin(203, bottom); ++y) {
            // The limit line is two rows high and would count as marks, so its rows are left out:
            // with pMax 60 these are 178 - 150 = 28 and 29.
            if (y == lineRow || y == lineRow + 1)
                continue;
            for (int x = 40; x <= 100; ++x)
                n += buf.pixel(x, y) != plain(x, y, barTop, barBottom, fill, bg);
        }
        return n;
    }

private slots:
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        // Both settings are made before the graph exists, so they cost no redraw; construction()
        // expects a draw count of 0. The limit of 30 lies on the knee of the scale, at row 178 -
        // 100 = 78.
        S(PATH::settings_pMax)->set(30);
        S(PATH::settings_ventilationMode)->set(1);
        graph = new Bargraph(fx->root);
    }
    void cleanup() { fx.reset(); }

    void construction()
    {
        QCOMPARE(graph->pos(), QPoint(0, 0));
        QCOMPARE(graph->size(), QSize(120, 204));
        QCOMPARE(graph->getLabelBox(), QRect(50, 0, 66, 21));
        QCOMPARE(graph->getUnitBox(), QRect(50, 178, 66, 23));
        QCOMPARE(graph->getPressureLimit(), 30);
        // The start value of -5 is far enough from 0.0 that a first block of 0.0 already draws, as
        // the first row of redrawThreshold_data() expects. The peak starts at 0 instead.
        QCOMPARE(graph->getShownValue(), -5.0f);
        QCOMPARE(graph->getPhasePeak(), 0.0f);
        QCOMPARE(graph->getDrawCount(), 0);
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void barHeight_data()
    {
        // Up to 30 the scale has 100 px for 30 units, above it 50 px for the next 30, and heights
        // are rounded to the nearest pixel. So 10 gives 33.3, thus 33; 70 gives 100 + 66.7, thus
        // 167; and -5 gives -16.7, thus -17.
        QTest::addColumn<float>("pressure");
        QTest::addColumn<int>("height");
        QTest::newRow("10") << 10.0f << 33;
        QTest::newRow("30 knee") << 30.0f << 100;
        QTest::newRow("45") << 45.0f << 125;
        QTest::newRow("60") << 60.0f << 150;
        QTest::newRow("70") << 70.0f << 167;
        QTest::newRow("0") << 0.0f << 0;
        QTest::newRow("-5") << -5.0f << -17;
    }
    void barHeight()
    {
        QFETCH(float, pressure);
        QFETCH(int, height);
        QCOMPARE(graph->barHeight(pressure), height);
    }

    void redrawThreshold_data()
    {
        QTest::addColumn<QVector<float>>("means");
        QTest::addColumn<int>("draws");
        QTest::addColumn<float>("shown");
        QTest::newRow("first block 0.0") << QVector<float>{0.0f} << 1 << 0.0f;
        QTest::newRow("0.10 no") << QVector<float>{0.0f, 0.10f} << 1 << 0.0f;
        QTest::newRow("0.16 yes") << QVector<float>{0.0f, 0.10f, 0.16f} << 2 << 0.16f;
        // A difference equal to the threshold draws. Starting from 0.0 keeps the float difference
        // at exactly 0.15f, without a rounding error that could tip the comparison.
        QTest::newRow("exactly 0.15 yes") << QVector<float>{0.0f, 0.15f} << 2 << 0.15f;
        QTest::newRow("-0.10 no") << QVector<float>{0.0f, -0.10f} << 1 << 0.0f;
        // No step here is larger than 0.1, yet the last value is 0.2 away from the drawn 0.0.
        // Comparing with the previous block instead of the drawn value would let a slow drift go
        // unseen.
        QTest::newRow("drift against the drawn value") << QVector<float>{0.0f, 0.1f, 0.2f} << 2 << 0.2f;
    }
    void redrawThreshold()
    {
        QFETCH(QVector<float>, means);
        QFETCH(int, draws);
        QFETCH(float, shown);
        for (float m : means)
            feedMean(m);
        QCOMPARE(graph->getDrawCount(), draws);
        QCOMPARE(graph->getShownValue(), shown);
    }

    void onlyAirwayPressureBlocksCount_data()
    {
        QTest::addColumn<uint>("id");
        QTest::addColumn<int>("kind");
        QTest::newRow("2002") << 2002u << 1;
        QTest::newRow("2003") << 2003u << 1;
        QTest::newRow("kind 2") << 2001u << 2;
    }
    void onlyAirwayPressureBlocksCount()
    {
        QFETCH(uint, id);
        QFETCH(int, kind);
        feed({20.0f}, id, kind);
        // The value 20 is far beyond the redraw threshold, so a count of 0 shows that the block
        // was dropped and not just judged too small a change.
        QCOMPARE(graph->getDrawCount(), 0);
        QCOMPARE(graph->getShownValue(), -5.0f);
        // A header without a block set has to be passed over as well.
        InputDataHdr empty;
        emit fx->io->newSensorData(empty);
        QCOMPARE(graph->getDrawCount(), 0);
    }

    void meanOfTheBlock()
    {
        feed({1.0f, 2.0f, 3.0f, 6.0f});
        // The plain mean: (1 + 2 + 3 + 6) / 4 = 3.
        QCOMPARE(graph->getShownValue(), 3.0f);
        // The byte length limits the samples read.
        feed({10.0f, 20.0f, 90.0f, 90.0f}, 2001, 1, 4 + 8);
        // A length of 12 less the 4 bytes that are not samples leaves 8 bytes, which is two
        // floats: (10 + 20) / 2 = 15. Reading on into the 90s would give 52.5.
        QCOMPARE(graph->getShownValue(), 15.0f);
        // No samples: 0.0.
        feed({});
        QCOMPARE(graph->getShownValue(), 0.0f);
    }

    void bandOfTheBar_data()
    {
        // The rows follow from barHeight(): 60 is 150 px high and starts at 178 - 150 = 28, while
        // -5 hangs 17 px below zero, from 178 to 194.
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::newRow("30") << 30.0f << 78 << 177;
        QTest::newRow("60") << 60.0f << 28 << 177;
        QTest::newRow("-5") << -5.0f << 178 << 194;
    }
    void bandOfTheBar()
    {
        QFETCH(float, value);
        QFETCH(int, top);
        QFETCH(int, bottom);
        // With the limit at 60 none of the values lies above it, so the bar keeps the normal fill
        // that the test compares with.
        S(PATH::settings_pMax)->set(60);
        // Moves the shown value away from its start of -5. Without this the row "-5" would feed
        // the value that is already shown.
        feedMean(1.0f);
        feedMean(value);
        const QImage buf = buffer();
        const QImage fill = imageOf(Resource::instance()->bargraphFillImage);
        const QImage bg = imageOf(Resource::instance()->bargraphBgImage);
        // Column 10 lies left of the limit line, which starts at x 24, and of the peak number, so
        // it shows the bar or the background alone. One pixel on either side of both ends pins the
        // band exactly.
        QCOMPARE(buf.pixel(10, top), fill.pixel(10, top));
        QCOMPARE(buf.pixel(10, bottom), fill.pixel(10, bottom));
        QCOMPARE(buf.pixel(10, top - 1), bg.pixel(10, top - 1));
        QCOMPARE(buf.pixel(10, bottom + 1), bg.pixel(10, bottom + 1));
        // If the fill and the background looked alike here, the four comparisons above would pass
        // whatever the graph drew.
        QVERIFY(fill.pixel(10, top) != bg.pixel(10, top));
    }

    void limitSwitchesFillAndLine_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("above");
        // The switch needs a value strictly above the limit; a value equal to pMax still has the
        // normal fill and the red line.
        QTest::newRow("at the limit") << 30.0f << false;
        QTest::newRow("above") << 30.2f << true;
    }
    void limitSwitchesFillAndLine()
    {
        QFETCH(float, value);
        QFETCH(bool, above);
        const Resource* r = Resource::instance();
        feedMean(value);
        const QImage buf = buffer();
        const QImage fill = imageOf(above ? r->bargraphFillRedImage : r->bargraphFillImage);
        const QImage line = imageOf(above ? r->bargraphPmaxWhiteImage : r->bargraphPmaxRedImage);
        QCOMPARE(buf.pixel(10, 150), fill.pixel(10, 150));
        // A column of the line's right end: the middle leaves room for the
        // peak number.
        QCOMPARE(buf.pixel(24 + 90, 78), line.pixel(90, 0));
        // The line takes two rows from the limit's level down: a limit of 30 is 100 px high, which
        // gives rows 78 and 79.
        QCOMPARE(buf.pixel(24 + 90, 79), line.pixel(90, 1));
        // The two variants have to differ at the tested pixels, otherwise the comparisons could
        // not tell which one was drawn.
        QVERIFY(imageOf(r->bargraphFillRedImage).pixel(10, 150) != imageOf(r->bargraphFillImage).pixel(10, 150));
        QVERIFY(imageOf(r->bargraphPmaxWhiteImage).pixel(90, 0) != imageOf(r->bargraphPmaxRedImage).pixel(90, 0));
    }

    void peakNumberAboveOrBelowTheLine_data()
    {
        QTest::addColumn<float>("peak");
        QTest::addColumn<bool>("below");
        // 40 is the last peak with its number above the marker; anything higher puts it below.
        QTest::newRow("40 above") << 40.0f << false;
        QTest::newRow("40.5 below") << 40.5f << true;
        QTest::newRow("20 above") << 20.0f << false;
    }
    void peakNumberAboveOrBelowTheLine()
    {
        QFETCH(float, peak);
        QFETCH(bool, below);
        // Keeps the peaks under the limit, since marks() is given the normal fill to compare with.
        S(PATH::settings_pMax)->set(60);
        feedMean(peak);
        QCOMPARE(graph->getPhasePeak(), peak);
        // The marker starts 4 rows above the peak's level. A peak of 40 is 117 px high, so the
        // marker starts at row 57, rows 21 to 56 count as over and 66 to 177 as under. The label
        // box ends at row 20 and the unit box starts at 178, so neither adds to the counts.
        const int markerTop = 178 - graph->barHeight(peak) - 4;
        const QImage& fill = imageOf(Resource::instance()->bargraphFillImage);
        // Between the label and the marker, and between the marker and the
        // zero line.
        const int over = marks(peak, 21, markerTop - 1, fill);
        const int under = marks(peak, markerTop + 9, 177, fill);
        QVERIFY2(below ? under > 0 && over == 0 : over > 0 && under == 0,
                 qPrintable(QStringLiteral("over %1 under %2").arg(over).arg(under)));
    }

    // The peak number keeps clear of the printed scale and of the limit
    // line, wherever peak and limit stand: its ink, drawn alone where the
    // graph puts it, shares no pixel with dark scale print of the three
    // scale pictures or with a visible pixel of either limit line.
    void peakNumberKeepsClearOfScaleAndLimit()
    {
        const Resource* r = Resource::instance();
        QImage scale[] = {imageOf(r->bargraphBgImage), imageOf(r->bargraphFillImage),
                          imageOf(r->bargraphFillRedImage)};
        const QImage lines[] = {imageOf(r->bargraphPmaxRedImage), imageOf(r->bargraphPmaxWhiteImage)};
        const QFont font = Resource::getFont(55);
        const QFontMetrics metrics(font);
        S(PATH::settings_pMax)->set(60);
        QRect allInk;
        for (int peak = -9; peak <= 99; ++peak) {
            // The number as the graph draws it (centred on x 70; above the
            // peak level up to 40, below it beyond).
            feedMean(float(peak));
            // The phase change makes the value just fed the peak. Without it the peak would stay
            // at its starting 0 during the negative values.
            emit fx->io->event_ventPhaseChanged(Icc::VentilatorStatus());
            QCOMPARE(graph->getPhasePeak(), float(peak));
            const QString text = QString::number(peak);
            const QRect bounds = metrics.boundingRect(text);
            const int markerTop = 178 - graph->barHeight(float(peak)) - 4;
            // drawText() takes the baseline, not the top. A peak of 30 has its marker at 178 - 100
            // - 4 = 74 and its number's baseline at row 77; a peak of 41 has its level at row 60
            // and its baseline the text's height below that. This repeats the graph's own
            // placement and has to change along with it.
            const QPoint base(70 - bounds.width() / 2, peak > 40 ? markerTop + 4 + bounds.height() : markerTop + 3);
            QImage alone(graph->size(), QImage::Format_ARGB32_Premultiplied);
            alone.fill(Qt::transparent);
            {
                QPainter p(&alone);
                p.setFont(font);
                p.setPen(Qt::black);
                p.drawText(base, text);
            }
            const QImage drawn = buffer();
            for (int y = 0; y < alone.height(); ++y) {
                for (int x = 0; x < alone.width(); ++x) {
                    const int a = qAlpha(alone.pixel(x, y));
                    // Faint pixels at the edges of the smoothed digits do not count as ink.
                    if (a < 48)
                        continue;
                    // Collects the bounding box of the ink of all numbers. It starts as a null
                    // rectangle, which |= simply replaces.
                    allInk |= QRect(x, y, 1, 1);
                    const QString at = QStringLiteral("%1 at %2,%3").arg(text).arg(x).arg(y);
                    // The graph drew it there (the line is drawn over it).
                    if (a > 224 && qGray(drawn.pixel(x, y)) > 96) {
                        // Nearly opaque ink that appears light in the graph is accepted in the two
                        // limit line rows, 28 and 29 for pMax 60. Anywhere else it means that the
                        // graph put the number in another place than the one calculated here.
                        const int lineRow = 178 - graph->barHeight(60.0f);
                        QVERIFY2(y == lineRow || y == lineRow + 1, qPrintable(at + QStringLiteral(" not drawn")));
                    }
                    for (const QImage& s : scale)
                        QVERIFY2(qGray(s.pixel(x, y)) > 110, qPrintable(at + QStringLiteral(" on the scale print")));
                    // The limits are tried by arithmetic, without setting pMax: `row` is 0 or 1
                    // where the line for that limit would lie, for example in rows 78 and 79 for
                    // 30. The condition below also keeps pixel() inside the line picture.
                    for (int limit = 10; limit <= 60; ++limit) {
                        const int row = y - (178 - graph->barHeight(float(limit)));
                        if (x < 24 || row < 0 || row > 1 || x - 24 >= lines[0].width())
                            continue;
                        for (const QImage& line : lines)
                            QVERIFY2(qAlpha(line.pixel(x - 24, row)) == 0,
                                     qPrintable(at + QStringLiteral(" under the limit line at %1").arg(limit)));
                    }
                }
            }
        }
        // The number's columns, which the artwork leaves free.
        QVERIFY2(allInk.left() >= 40 && allInk.right() <= 103, qPrintable(QStringLiteral("%1..%2").arg(allInk.left()).arg(allInk.right())));

        // Pictures: the number just under the limit; and over the limit,
        // red bar and white line.
        S(PATH::settings_pMax)->set(30);
        // The peak is still 99 from the loop, so the phase change is needed to bring it down to
        // 27. The later 34 raises the peak by itself.
        feedMean(27.0f);
        emit fx->io->event_ventPhaseChanged(Icc::VentilatorStatus());
        QVERIFY(QFile::exists(saveScreenshot(buffer(), QStringLiteral("bargraph-peak-under-limit"))));
        feedMean(34.0f);
        QVERIFY(QFile::exists(saveScreenshot(buffer(), QStringLiteral("bargraph-over-limit"))));
    }

    void peakText_data()
    {
        QTest::addColumn<QVector<float>>("means");
        QTest::addColumn<QString>("text");
        QTest::newRow("first block 0.0 keeps the peak 0") << QVector<float>{0.0f} << "0";
        QTest::newRow("23.4") << QVector<float>{23.4f} << "23";
        QTest::newRow("half up") << QVector<float>{22.5f} << "23";
        QTest::newRow("negative half away from zero") << QVector<float>{-4.5f} << "-5";
        // Formatting the float itself without decimals would give "-0".
        QTest::newRow("no minus zero") << QVector<float>{-0.3f} << "0";
    }
    void peakText()
    {
        QFETCH(QVector<float>, means);
        QFETCH(QString, text);
        for (float m : means)
            feedMean(m);
        // A phase change makes the current pressure the peak.
        if (means.last() < 0)
            emit fx->io->event_ventPhaseChanged(Icc::VentilatorStatus());
        QCOMPARE(graph->peakText(), text);
    }

    void phaseChangeRestartsThePeak()
    {
        feedMean(30.0f);
        feedMean(10.0f);
        // The lower second value moves the bar but leaves the peak where it was.
        QCOMPARE(graph->getPhasePeak(), 30.0f);
        const int draws = graph->getDrawCount();
        emit fx->io->event_ventPhaseChanged(Icc::VentilatorStatus());
        // The phase change alone has to redraw, with no new block coming in.
        QCOMPARE(graph->getDrawCount(), draws + 1);
        QCOMPARE(graph->getPhasePeak(), 10.0f);
        QCOMPARE(graph->getShownValue(), 10.0f);
    }

    void settingChangesRedrawAtOnce()
    {
        feedMean(20.0f);
        int draws = graph->getDrawCount();
        S(PATH::settings_pMax)->set(40);
        QCOMPARE(graph->getPressureLimit(), 40);
        // A setting change costs exactly one redraw, even though no pressure has arrived since.
        QCOMPARE(graph->getDrawCount(), ++draws);
        const QImage line = imageOf(Resource::instance()->bargraphPmaxRedImage);
        // The line has moved to row 178 - 117 = 61. It is still the red one, as 20 lies below the
        // new limit.
        QCOMPARE(buffer().pixel(24 + 90, 178 - graph->barHeight(40.0f)), line.pixel(90, 0));

        S(PATH::settings_ventilationMode)->set(5);
        QCOMPARE(graph->getDrawCount(), ++draws);
        QCOMPARE(graph->getShownValue(), 20.0f);
    }

    void textLengthRecords()
    {
        const std::list<TLT::Test> tests = Bargraph::textLengthTests(*graph);
        // One record for the top label and three for the units, which share one box. The sizes are
        // those of the label and unit boxes checked in construction().
        QCOMPARE(int(tests.size()), 4);
        auto it = tests.begin();
        QCOMPARE(it->name, QStringLiteral("Bargraph top label"));
        QCOMPARE(it->keys(","), QStringLiteral("strings/misc/pAW"));
        QCOMPARE(it->size, QSize(66, 21));
        QCOMPARE(it->pixelSize, 12);
        QStringList units;
        for (++it; it != tests.end(); ++it) {
            QCOMPARE(it->name, QStringLiteral("Bargraph pressure units"));
            QCOMPARE(it->size, QSize(66, 23));
            QCOMPARE(it->pixelSize, 12);
            QCOMPARE(it->flags, 0);
            units << it->keys(",");
        }
        QCOMPARE(units, QStringList({"settings/pressureUnit/hPa", "settings/pressureUnit/mbar",
                                     "settings/pressureUnit/cmH2O"}));
    }
};

// Mode 2 cannot be set through the device tree; this one adds it.
class TestBargraphCpap : public QObject
{
    Q_OBJECT
private slots:
    void cpapDrawsOnlyTheBar()
    {
        // The new entry goes in front of the IPPV entry. The replacement ends with the matched tag
        // itself, so that the IPPV entry stays whole.
        MainScreensFixture fx({QStringLiteral("<value lid=\"IPPV\" val=\"1\">"),
                               QStringLiteral("<value lid=\"CPAP\" val=\"2\"><txt>CPAP</txt></value>"
                                              "<value lid=\"IPPV\" val=\"1\">")});
        // False when the tree does not contain the text to replace; the fixture then has no
        // settings to work with.
        QVERIFY(fx.isValid());
        S(PATH::settings_pMax)->set(30);
        // Declared after the fixture, so it is destroyed before the fixture deletes the root
        // widget it is built on.
        Bargraph graph(fx.root);
        // 50 lies above the limit of 30, so in the mode set by init() of the other class the red
        // fill and the white line would appear.
        Block b({50.0f});
        emit fx.io->newSensorData(b.header);
        const int draws = graph.getDrawCount();
        S(PATH::settings_ventilationMode)->set(2);
        QCOMPARE(graph.getDrawCount(), draws + 1);

        // Above the limit: the plain fill, no marker, number or line.
        const QImage buf = graph.getBuffer().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage fill = imageOf(Resource::instance()->bargraphFillImage);
        const QImage bg = imageOf(Resource::instance()->bargraphBgImage);
        // 50 is 133 px high, so the bar starts at row 45. The rows from 21 to 177 are compared
        // over the whole width, which leaves out the label and unit boxes.
        const int top = 178 - graph.barHeight(50.0f);
        int differing = 0;
        for (int y = 21; y < 178; ++y)
            for (int x = 0; x < 120; ++x)
                differing += buf.pixel(x, y) != (y >= top ? fill.pixel(x, y) : bg.pixel(x, y));
        QCOMPARE(differing, 0);
        QCOMPARE(fx.io->fatalCalls, 0);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestBargraph a;
    TestBargraphCpap b;
    // Two test classes share this program, so main() is written out instead of using QTEST_MAIN.
    // The single | runs both of them even if one fails, and the result is nonzero as soon as
    // either has a failure.
    return QTest::qExec(&a, argc, argv) | QTest::qExec(&b, argc, argv);
}

#include "tst_bargraph.moc"
