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

bool isMostlyBlack(const QImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            lit += image.pixelColor(x, y) != QColor(Qt::black);
    return lit < 10;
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
    }

    void mainViewAbovePMax()
    {
        pressure(*fx->io, 44.0f);
        sensors(*fx->io);
        QVERIFY(!saveScreenshot(MainScreensFixture::render(fx->root), QStringLiteral("mainview-parts-above-pmax"))
                     .isEmpty());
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
        QVERIFY(!saveScreenshot(MainScreensFixture::render(fx->root), QStringLiteral("mainview-parts-manual"))
                     .isEmpty());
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
        QVERIFY(!saveScreenshot(MainScreensFixture::render(fx->root), QStringLiteral("modepopup")).isEmpty());
    }

    void filterWear()
    {
        Clock::setSource(fixedClock);
        const qint64 day = 86400;
        const QList<qint64> left = {-fixedNow, day, 30 * day, 45 * day, 180 * day};
        // A sheet of the five states, three to a row.
        QImage page(480, 345, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::black);
        QPainter painter(&page);
        for (int i = 0; i < left.size(); ++i) {
            S(PATH::settings_filterServiceLifeTimeT)->set(int(fixedNow + left[i]));
            FilterWearIndicator indicator(nullptr);
            const QImage shot = MainScreensFixture::render(&indicator);
            painter.drawImage(QPoint((i % 3) * 160 + 4, (i / 3) * 175), shot);
        }
        painter.end();
        Clock::setSource(nullptr);
        QVERIFY(!saveScreenshot(page, QStringLiteral("filterwear")).isEmpty());
    }
};

QTEST_MAIN(TestMainViewShots)
#include "tst_measurefieldsshot.moc"
