// Measured-value fields: clamping and validity of the slow sensor values,
// the texts shown, the manual mode's panel and per-field repaints.
#include <QPaintEvent>
#include <QtTest>
#include <cmath>
#include <memory>

#include "device/icc.h"
#include "mainscreensfixture.h"
#include "screens/measurefields.h"
#include "widgets/resource.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return MainScreensFixture::S(gid);
}

// Defaults are a valid record: 21 % oxygen, zero flows and rates, state 2 throughout. A test
// changes just the members it is about and can send the same object again with one difference.
struct Values
{
    float fio2 = 0.21f;
    uint32_t fio2State = 2;
    float setPoint = 0.0f;
    float mvi = 0.0f;
    uint32_t mviState = 2;
    float total = 0.0f;
    float spont = 0.0f;

    // Builds a new record on each call. The set point and both rates have a fixed state 2, so a
    // test can turn only fio2 and mvi invalid.
    Icc::SlowSensors record() const
    {
        Icc::SlowSensors s;
        // The index is the value's number less 14, so 32 lands in entry 18 and 40 in entry 26. All
        // five lines must use the same offset.
        s.entries[32 - 14] = {fio2, fio2State};
        s.entries[33 - 14] = {setPoint, 2};
        s.entries[37 - 14] = {mvi, mviState};
        s.entries[39 - 14] = {total, 2};
        s.entries[40 - 14] = {spont, 2};
        return s;
    }
};

// Remembers the rectangles of the paint events a widget receives.
class PaintLog : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent*>(e)->rect();
        // False lets the event go on to the widget, which still paints itself while it is being
        // logged.
        return false;
    }
    QList<QRect> rects;
};

// Counts exact matches, so antialiased edge pixels of a text don't count. Both ends of the area
// are included, and it must lie inside the image.
int countColour(const QImage& image, const QRect& area, const QColor& colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

} // namespace

// Each test feeds sensor records through the fixture's io signal into a fresh MeasureFields, then
// checks its getters, its rendered image or its paint events. Settings are changed directly, to
// see that the widget follows them without a new record.
class TestMeasureFields : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainScreensFixture> fx;
    // A child of fx->root, so its Qt parent deletes it. It must not be deleted here, and it is
    // valid just between init() and cleanup().
    MeasureFields* fields = nullptr;

    // The tests read the texts right after this call without running the event loop, so they rely
    // on the widget handling the signal before emit returns.
    void send(const Values& v) { emit fx->io->event_SlowSensors(v.record()); }

private slots:
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        // Set before the widget is built, so that it starts in a mode with three separate fields.
        // The manual mode test switches to 8 itself.
        S(PATH::settings_ventilationMode)->set(1);
        fields = new MeasureFields(fx->root);
    }
    void cleanup() { fx.reset(); }

    void geometryAndStart()
    {
        QCOMPARE(fields->geometry(), QRect(120, 0, 360, 204));
        QCOMPARE(fields->getO2Field(), QRect(0, 0, 120, 68));
        QCOMPARE(fields->getMviField(), QRect(120, 0, 120, 68));
        QCOMPARE(fields->getRateField(), QRect(240, 0, 120, 68));
        // Before the first record the two values with a validity state show dashes, while the
        // rates already show zero.
        QCOMPARE(fields->o2Text(), QStringLiteral("---"));
        QCOMPARE(fields->mviText(), QStringLiteral("---"));
        QCOMPARE(fields->totalRateText(), QStringLiteral("0"));
        QCOMPARE(fields->spontaneousRateText(), QStringLiteral("(0)"));
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void shownTexts_data()
    {
        QTest::addColumn<float>("fio2");
        QTest::addColumn<uint>("fio2State");
        QTest::addColumn<float>("mvi");
        QTest::addColumn<uint>("mviState");
        QTest::addColumn<float>("total");
        QTest::addColumn<float>("spont");
        QTest::addColumn<QStringList>("texts");
        const float nan = std::nanf("");
        QTest::newRow("valid") << 0.95f << 2u << 7.5f << 2u << 12.0f << 3.0f
                               << QStringList{"95", "7.5", "12", "(3)"};
        // The rates keep their texts, as the states of oxygen and minute volume don't affect them.
        QTest::newRow("state 1 is invalid") << 0.95f << 1u << 7.5f << 1u << 12.0f << 3.0f
                                            << QStringList{"---", "---", "12", "(3)"};
        // The upper limits: 1.2 would be 120 % and stops at 100, 1234.5 stops at 999.9, and both
        // rates stop at 140.
        QTest::newRow("above range") << 1.2f << 2u << 1234.5f << 2u << 150.0f << 150.0f
                                     << QStringList{"100", "999.9", "140", "(140)"};
        QTest::newRow("below range") << 0.1f << 2u << -1.0f << 2u << -3.0f << -3.0f
                                     << QStringList{"21", "0.0", "0", "(0)"};
        // Not a number ends at the lower limit of each value, the same texts as in the row above.
        // It needs a row of its own because comparisons with NaN are false, so a clamp written
        // another way could let it through.
        QTest::newRow("not a number") << nan << 2u << nan << 2u << nan << nan
                                      << QStringList{"21", "0.0", "0", "(0)"};
        // 12.5 is exact in binary, so it is a true tie: rounding to even would give 12, not 13.
        // State 3 for the oxygen shows that 2 is not the sole valid state.
        QTest::newRow("halves up") << 0.5f << 3u << 0.05f << 2u << 12.5f << 12.5f
                                   << QStringList{"50", "0.1", "13", "(13)"};
    }
    void shownTexts()
    {
        QFETCH(float, fio2);
        QFETCH(uint, fio2State);
        QFETCH(float, mvi);
        QFETCH(uint, mviState);
        QFETCH(float, total);
        QFETCH(float, spont);
        QFETCH(QStringList, texts);
        Values v;
        v.fio2 = fio2;
        v.fio2State = fio2State;
        v.mvi = mvi;
        v.mviState = mviState;
        v.total = total;
        v.spont = spont;
        send(v);
        QCOMPARE(QStringList({fields->o2Text(), fields->mviText(), fields->totalRateText(),
                              fields->spontaneousRateText()}),
                 texts);
    }

    // One Values object goes through valid, invalid, invalid with a new value, and valid again.
    // The order matters, since each step depends on what the widget stored in the one before.
    void validityFlagsAndStoredValues()
    {
        Values v;
        v.fio2 = 0.5f;
        send(v);
        QCOMPARE(fields->o2Text(), QStringLiteral("50"));
        // Turning invalid stores the value with the flag ...
        v.fio2 = 0.6f;
        v.fio2State = 1;
        send(v);
        QCOMPARE(fields->o2Text(), QStringLiteral("---"));
        QCOMPARE(fields->getOxygenFraction(), 0.6f);
        // ... a change while invalid is not stored ...
        v.fio2 = 0.7f;
        send(v);
        // Still the 0.6 that came with the change to invalid, not the 0.7 just sent.
        QCOMPARE(fields->getOxygenFraction(), 0.6f);
        // ... and back to valid shows the current value at once.
        v.fio2 = 0.95f;
        v.fio2State = 2;
        send(v);
        QCOMPARE(fields->o2Text(), QStringLiteral("95"));
    }

    void setPointRoundsUp()
    {
        Values v;
        v.setPoint = 2.1f;
        send(v);
        // Rounded up to a whole number, not to the nearest: 2.1 gives 3, where nearest would give
        // 2.
        QCOMPARE(fields->getO2SetPoint(), 3.0f);
        QCOMPARE(fields->setPointText(), QStringLiteral("3"));
        v.setPoint = std::nanf("");
        send(v);
        QCOMPARE(fields->setPointText(), QStringLiteral("0"));
    }

    void fTotalRoundsHalvesUp()
    {
        Values v;
        v.total = 12.49f;
        send(v);
        QCOMPARE(fields->fTotal(), 12);
        v.total = 12.5f;
        send(v);
        QCOMPARE(fields->fTotal(), 13);
    }

    void manualModeShowsTheOxygenPanel()
    {
        const QColor setPointColour(0x48, 0x9F, 0xBD);
        // A QRect made from two points includes both corners, so this is 75 x 48 pixels.
        const QRect panelValue(QPoint(120, 110), QPoint(194, 157));
        Values v;
        v.setPoint = 2.1f;
        v.total = 15.0f;
        // Sent once for the whole test. The set point, shown as 3, must survive the later mode
        // change to appear in the panel.
        send(v);

        QImage image = MainScreensFixture::render(fields);
        QCOMPARE(fields->getO2Field(), QRect(0, 0, 120, 68));
        QCOMPARE(countColour(image, panelValue, setPointColour), 0);
        // fHigh beside the bell: its box shows the setting's changes.
        const QRect fHighBox(QPoint(300, 50), QPoint(359, 68));
        S(PATH::settings_fHigh)->set(99);
        // No record is sent in between, so the difference comes from the setting alone. This needs
        // a value other than the one rendered before.
        QVERIFY(MainScreensFixture::render(fields).copy(fHighBox) != image.copy(fHighBox));

        S(PATH::settings_ventilationMode)->set(8);
        image = MainScreensFixture::render(fields);
        // The oxygen field now takes the two left columns over the full height, 2 x 120 by 204,
        // and so covers the place of the minute volume.
        QCOMPARE(fields->getO2Field(), QRect(0, 0, 240, 204));
        QVERIFY(countColour(image, panelValue, setPointColour) > 0);
        // The rate field is only its empty background; nothing below it.
        const QImage plain = Resource::instance()->measureFieldImage.getPix().toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        // QImage compares size and format too, hence the conversion above. A rate of 15 was sent,
        // so a rate still drawn here would show up as a difference.
        QCOMPARE(image.copy(240, 0, 120, 68), plain);
        QCOMPARE(countColour(image, QRect(240, 68, 120, 1), Qt::black), 120);
    }

    void onlyTheChangedFieldRepaints()
    {
        // A hidden widget gets no paint events, so the window must be exposed before repaints can
        // be counted.
        fx->root->show();
        QVERIFY(QTest::qWaitForWindowExposed(fx->root));
        Values v;
        v.fio2 = 0.5f;
        v.mvi = 5.0f;
        v.total = 12.0f;
        send(v);
        // Lets the first paints and those of this record finish before the log is installed, or
        // they would be counted below.
        QCoreApplication::processEvents();
        PaintLog log;
        fields->installEventFilter(&log);

        send(v);
        QCoreApplication::processEvents();
        // The same record again causes no repaint at all.
        QCOMPARE(log.rects.size(), 0);

        v.mvi = 6.0f;
        send(v);
        QCoreApplication::processEvents();
        // Exactly one paint event, with exactly the field's rectangle; a repaint of the whole
        // widget would fail here.
        QCOMPARE(log.rects, QList<QRect>{fields->getMviField()});
        log.rects.clear();

        v.spont = 2.0f;
        send(v);
        QCoreApplication::processEvents();
        // The spontaneous rate is drawn in the same field as the total, so its change repaints
        // that one.
        QCOMPARE(log.rects, QList<QRect>{fields->getRateField()});
        log.rects.clear();

        // The value stays 0.5; the change of state alone must trigger the repaint, as the text
        // turns to dashes.
        v.fio2State = 1;
        send(v);
        QCoreApplication::processEvents();
        QCOMPARE(log.rects, QList<QRect>{fields->getO2Field()});
        fields->removeEventFilter(&log);
    }

    void textLengthRecords()
    {
        const std::list<TLT::Test> tests = MeasureFields::textLengthTests(*fields);
        QStringList rows;
        for (const TLT::Test& t : tests) {
            QCOMPARE(t.flags, 0);
            QCOMPARE(t.pixelSize, 15);
            // The two strings go in with one call, filling %1 and %2 together; the numbers then
            // take %3 and %4.
            rows << QStringLiteral("%1|%2|%3x%4")
                        .arg(t.name, t.keys(","))
                        .arg(t.size.width())
                        .arg(t.size.height());
        }
        // The order of the records counts as well. Labels and units get 60 pixels, half a field's
        // width, and the set point texts the full 120.
        QCOMPARE(rows, QStringList({
                           "measure fields o2i label|strings/measureFields/o2i|60x19",
                           "measure fields o2i unit|strings/units/percent|60x19",
                           "measure fields o2i setpoint text|strings/mainview/o2_setpoint_max_percent_o2|120x19",
                           "measure fields o2i setpoint unit text|strings/units/literPerMinute|120x19",
                           "measure fields mvi label|strings/measureFields/mvi|60x19",
                           "measure fields mvi unit|strings/units/literPerMinute|60x19",
                           "measure fields fsp label|strings/measureFields/ffsp|60x19",
                           "measure fields fsp unit|strings/units/perMinute|60x19",
                       }));
    }
};

QTEST_MAIN(TestMeasureFields)
#include "tst_measurefields.moc"
