// Screenshots of the main view's parts on a 480 x 272 page, for a look by
// eye: bar graph, measured values and encoder fields (normal and manual
// mode), the mode popup over them, and the filter-wear indicator's states.
#include <QPainter>
#include <QtTest>
#include <memory>

#include "basics/clock.h"
#include "device/icc.h"
#include "mainscreensfixture.h"
#include "screens/bargraph.h"
#include "screens/encoderfields.h"
#include "screens/filterwear.h"
#include "screens/measurefields.h"
#include "screens/modepopup.h"
#include "widgetfixture.h"
#include "widgets/epwidget.h"

namespace {

const qint64 fixedNow = 1797465600;

QDateTime fixedClock()
{
    return QDateTime::fromSecsSinceEpoch(fixedNow, Qt::UTC);
}

Setting* S(const BasicsPath& gid)
{
    return MainScreensFixture::S(gid);
}

void pressure(IoManager& io, float p)
{
    SensorSampleBlock block;
    block.blockId = 2001;
    block.samples[0] = p;
    block.byteCount = 4;
    block.length = 8;
    InputDataHdr header;
    header.data = &block;
    emit io.newSensorData(header);
}

void sensors(IoManager& io)
{
    Icc::SlowSensors s;
    s.entries[32 - 14] = {0.43f, 2};
    s.entries[33 - 14] = {7.4f, 2};
    s.entries[37 - 14] = {7.6f, 2};
    s.entries[39 - 14] = {14.4f, 2};
    s.entries[40 - 14] = {2.0f, 2};
    emit io.event_SlowSensors(s);
}

// Pixels of the bar's own colours inside `area`: the blue of a pressure
// within the limit, the red of one above it.
int bluePixels(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.blue() > c.red() + 80 && c.blue() > 150;
        }
    return n;
}
int redPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    return n;
}

bool isMostlyBlack(const QImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            lit += image.pixelColor(x, y) != QColor(Qt::black);
    return lit < 10;
}

// Rows of `area` that show more than their ground (the row's most common
// colour, so a vertical gradient is no ink), gathered into bands: a band
// ends at two plain rows, as one dark edge can match the ground. First and
// last row of each, from the top.
QRect rowInk(const QImage& image, const QRect& area, int y)
{
    const QRect row(area.left(), y, area.width(), 1);
    return Shot::ink(image, row, Shot::ground(image, row), 24);
}

// The ink of rows `first` to `last` of `area`, each row against its ground.
QRect bandInk(const QImage& image, const QRect& area, int first, int last)
{
    QRect ink;
    for (int y = first; y <= last; ++y)
        ink |= rowInk(image, area, y);
    return ink;
}

QList<QPair<int, int>> inkBands(const QImage& image, const QRect& area)
{
    QList<QPair<int, int>> bands;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (rowInk(image, area, y).isNull())
            continue;
        if (!bands.isEmpty() && bands.last().second >= y - 2)
            bands.last().second = y;
        else
            bands.append({y, y});
    }
    return bands;
}

QString describeBands(const QList<QPair<int, int>>& bands)
{
    QStringList parts;
    for (const auto& b : bands)
        parts << QStringLiteral("%1..%2").arg(b.first).arg(b.second);
    return parts.join(QStringLiteral(", "));
}

} // namespace

class TestMainViewShots : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainScreensFixture> fx;
    QWidget* view = nullptr;
    Bargraph* graph = nullptr;
    MeasureFields* measures = nullptr;
    std::unique_ptr<EncoderFields> fields;

    // The measured values inside their fields; the spontaneous rate's
    // field empty unless `rate`.
    void checkMeasuredValues(const QImage& page, bool rate)
    {
        const QPoint at = measures->mapTo(fx->root, QPoint(0, 0));
        for (const QRect& field : {measures->getO2Field(), measures->getMviField(), measures->getRateField()}) {
            const QRect box = field.translated(at);
            // Inside the field's frame.
            const QRect text = Shot::textInk(page, box.adjusted(4, 4, -4, -4));
            if (field == measures->getRateField() && !rate) {
                QVERIFY2(text.isNull(), qPrintable(Shot::describe(text)));
                continue;
            }
            QVERIFY2(Shot::inside(text, box, 4) && text.height() > 20, qPrintable(Shot::describe(text)));
            // Every text clear of the 2-pixel frame, the limit in the
            // corner too.
            const QString fault = Shot::cutText(fx->root, box, 2);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }
    // Every encoder field shown with its texts inside its box.
    void checkEncoderFields(const QImage& page)
    {
        int shown = 0;
        for (EPWidget* w : fields->getWidgets()) {
            if (!w->isVisible() || !w->getField().isSelectable())
                continue;
            ++shown;
            const QString fault = Shot::textShown(page, fx->root, Shot::boxOf(w, fx->root), 3);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY(shown >= 2);
    }

private slots:
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        S(PATH::settings_ventilationMode)->set(1);
        S(PATH::settings_pMax)->set(35);
        fx->root->setStyleSheet(QStringLiteral("background: black"));
        fx->root->setAutoFillBackground(true);
        view = new QWidget(fx->root);
        view->setGeometry(0, 68, 480, 204);
        graph = new Bargraph(view);
        measures = new MeasureFields(view);
        fields = std::make_unique<EncoderFields>(PATH::efMain, view);
        fields->layoutFields();
        fx->root->show();
        fields->focusFirstVisible();
        EPWidget::setInputBlocked(false);
    }
    void cleanup()
    {
        fields.reset();
        fx.reset();
        EPWidget::setInputBlocked(false);
    }

    void mainView()
    {
        pressure(*fx->io, 28.0f);
        pressure(*fx->io, 12.0f);
        sensors(*fx->io);
        const QImage page = MainScreensFixture::render(fx->root);
        QVERIFY(!isMostlyBlack(page.copy(0, 68, 480, 204)));
        QVERIFY(!saveScreenshot(page, QStringLiteral("mainview-parts")).isEmpty());
        // 12 mbar under a limit of 35: a blue bar, no red one (the red of
        // the limit line is a thin line).
        const QRect bar = Shot::boxOf(graph, fx->root);
        QVERIFY2(bluePixels(page, bar) > 300 && redPixels(page, bar) < 400,
                 qPrintable(QStringLiteral("%1 blue, %2 red").arg(bluePixels(page, bar)).arg(redPixels(page, bar))));
        checkMeasuredValues(page, true);
        checkEncoderFields(page);
    }

    void mainViewAbovePMax()
    {
        pressure(*fx->io, 44.0f);
        sensors(*fx->io);
        const QImage page = MainScreensFixture::render(fx->root);
        QVERIFY(!saveScreenshot(page, QStringLiteral("mainview-parts-above-pmax")).isEmpty());
        // 44 mbar over the limit of 35: the bar is red.
        const QRect bar = Shot::boxOf(graph, fx->root);
        QVERIFY2(redPixels(page, bar) > 1000 && bluePixels(page, bar) < 100,
                 qPrintable(QStringLiteral("%1 blue, %2 red").arg(bluePixels(page, bar)).arg(redPixels(page, bar))));
    }

    void manualMode()
    {
        S(PATH::settings_ventilationMode)->set(8);
        // Two fields in the right column leave the oxygen panel free.
        const QList<EPWidget*>& widgets = fields->getWidgets();
        for (int i = 0; i < widgets.size(); ++i) {
            widgets[i]->getField().setVisible(i < 2);
            widgets[i]->setVisible(i < 2);
        }
        fields->layoutFields();
        fields->focusFirstVisible();
        pressure(*fx->io, 18.0f);
        sensors(*fx->io);
        const QImage page = MainScreensFixture::render(fx->root);
        QVERIFY(!saveScreenshot(page, QStringLiteral("mainview-parts-manual")).isEmpty());
        // No spontaneous rate in manual ventilation: its field stays empty;
        // oxygen and minute volume are shown, and the two fields left.
        checkMeasuredValues(page, false);
        checkEncoderFields(page);
    }

    // The picture under the oxygen panel of the manual mode: its own "O₂"
    // stands under the cylinder with plain panel between them, and nothing
    // of the art lies in the boxes where the widget writes the panel's
    // title, set point and unit.
    void oxygenPanelPicture()
    {
        const QImage art(QStringLiteral(":o2-setpoint-measure-field"));
        QCOMPARE(art.size(), QSize(240, 204));
        QImage picture(art.size(), QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter(&picture).drawImage(0, 0, art);

        // The panel fills rows 70 to 203 below the O2 field; its frame
        // keeps to the outer three pixels.
        const QRect panelInside(QPoint(3, 73), QPoint(236, 200));
        const QList<QPair<QString, QRect>> boxes = {
            {QStringLiteral("title"), QRect(QPoint(120, 80), QPoint(239, 98))},
            {QStringLiteral("set point"), QRect(QPoint(120, 110), QPoint(194, 157))},
            {QStringLiteral("unit"), QRect(QPoint(120, 170), QPoint(239, 188))}};
        // The art's own column: left of the set point's white box.
        const QRect column(QPoint(8, 74), QPoint(105, 199));
        const QList<QPair<int, int>> bands = inkBands(picture, column);

        // Three times enlarged, beside a copy with the text boxes outlined
        // and the bands of the art's column marked at its left.
        const int scale = 3;
        const QImage big = picture.scaled(picture.size() * scale);
        QImage sheet(2 * big.width() + 30, big.height() + 8, QImage::Format_RGB32);
        sheet.fill(QColor(90, 90, 90));
        QPainter p(&sheet);
        p.drawImage(4, 4, big);
        const QPoint at(big.width() + 26, 4);
        p.drawImage(at, big);
        p.setPen(Qt::cyan);
        for (const auto& b : boxes)
            p.drawRect(QRect(b.second.topLeft() * scale, b.second.size() * scale - QSize(1, 1)).translated(at));
        for (const auto& b : bands)
            p.fillRect(QRect(at.x() - 10, at.y() + b.first * scale, 6, (b.second - b.first + 1) * scale), Qt::magenta);
        p.end();
        QVERIFY(!saveScreenshot(sheet, QStringLiteral("oxygen-panel-picture")).isEmpty());

        QStringList faults;
        for (const auto& b : boxes) {
            const QRect box = b.second.intersected(panelInside);
            const QRect ink = bandInk(picture, box, box.top(), box.bottom());
            if (!ink.isNull())
                faults << QStringLiteral("art in the %1 box %2: %3")
                              .arg(b.first, Shot::describe(b.second), Shot::describe(ink));
        }
        // From the top: the cylinder, then its label alone in the last band,
        // two plain rows at least between them.
        if (bands.size() < 2) {
            faults << QStringLiteral("the O2 label runs into the cylinder: the art's rows form one band (%1)")
                          .arg(describeBands(bands));
        } else {
            const QPair<int, int> cylinder = bands[bands.size() - 2], label = bands.last();
            const QRect cylinderInk = bandInk(picture, column, cylinder.first, cylinder.second);
            const QRect labelInk = bandInk(picture, column, label.first, label.second);
            // A line of small text under a taller cylinder, centred under it.
            const int labelRows = label.second - label.first + 1;
            if (labelRows < 6 || labelRows > 20 || cylinder.second - cylinder.first + 1 < 3 * labelRows)
                faults << QStringLiteral("no cylinder with a line of text under it: bands %1")
                              .arg(describeBands(bands));
            else if (labelInk.center().x() < cylinderInk.left() || labelInk.center().x() > cylinderInk.right())
                faults << QStringLiteral("the O2 label %1 is not under the cylinder %2")
                              .arg(Shot::describe(labelInk), Shot::describe(cylinderInk));
        }
        for (const QString& fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void modePopup()
    {
        ModusPopup* popup = new ModusPopup(view);
        popup->hide();
        popup->move(120, 0);
        pressure(*fx->io, 20.0f);
        sensors(*fx->io);
        S(PATH::settings_ventilationMode)->set(5);
        QVERIFY(popup->isVisible());
        const QImage page = MainScreensFixture::render(fx->root);
        QVERIFY(!saveScreenshot(page, QStringLiteral("modepopup")).isEmpty());
        // Over the fields: the old and the new mode, each inside its box.
        const QPoint at = popup->mapTo(fx->root, QPoint(0, 0));
        for (const QRect& r : {ModusPopup::oldModeRect(), ModusPopup::newModeRect()}) {
            const QRect box = r.translated(at);
            QVERIFY2(Shot::inside(Shot::textInk(page, box), box, 1), qPrintable(Shot::describe(Shot::textInk(page, box))));
            const QString fault = Shot::cutText(fx->root, box, 1);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    void filterWear()
    {
        Clock::setSource(fixedClock);
        const qint64 day = 86400;
        const QList<qint64> left = {-fixedNow, day, 30 * day, 45 * day, 180 * day};
        // The colour each state shows most: red when worn or a day short of
        // it, yellow within 45 days, green with all the life left.
        const QList<Qt::GlobalColor> colours = {Qt::red, Qt::red, Qt::yellow, Qt::yellow, Qt::green};
        // A sheet of the five states, three to a row.
        QImage page(480, 345, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::black);
        QPainter painter(&page);
        QList<int> lit;
        for (int i = 0; i < left.size(); ++i) {
            S(PATH::settings_filterServiceLifeTimeT)->set(int(fixedNow + left[i]));
            FilterWearIndicator indicator(nullptr);
            const QImage shot = MainScreensFixture::render(&indicator);
            painter.drawImage(QPoint((i % 3) * 160 + 4, (i / 3) * 175), shot);
            int red = 0, yellow = 0, green = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
                    yellow += c.red() > 200 && c.green() > 150 && c.blue() < 80;
                    green += c.green() > 140 && c.red() < 120 && c.blue() < 140;
                }
            const int most = qMax(red, qMax(yellow, green));
            const Qt::GlobalColor shown = most == red ? Qt::red : most == yellow ? Qt::yellow : Qt::green;
            QVERIFY2(shown == colours[i], qPrintable(QStringLiteral("state %1: red %2, yellow %3, green %4")
                                                         .arg(i).arg(red).arg(yellow).arg(green)));
            lit << most;
        }
        painter.end();
        Clock::setSource(nullptr);
        QVERIFY(!saveScreenshot(page, QStringLiteral("filterwear")).isEmpty());
        // More segments lit with 45 days left than with 30.
        QVERIFY(lit[3] > lit[2]);
    }
};

QTEST_MAIN(TestMainViewShots)
#include "tst_measurefieldsshot.moc"
