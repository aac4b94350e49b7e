// Screenshots of the toolkit's widgets on a device screen, for a look by eye.
#include <QPainter>
#include <QtTest>
#include <memory>

#include "basics/paths.h"
#include "widgetfixture.h"
#include "widgets/brprogressbar.h"
#include "widgets/brscrollbar.h"
#include "widgets/buttonfield.h"
#include "widgets/epwidget.h"
#include "widgets/resource.h"
#include "widgets/zoomwidget.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return WidgetFixture::S(gid);
}

// Paints a column of menu rows: the fields a menu would show.
class Rows : public QWidget
{
public:
    explicit Rows(QWidget* parent) : QWidget(parent) {}
    // Owns the fields. The position in the vector decides both where a field is painted and
    // whether it is the one under the cursor.
    std::vector<std::unique_ptr<Field>> fields;
    // Index of the field painted as current, here the second one; an index outside the vector
    // marks none.
    int cursor = 1;

protected:
    // Field i is painted at y = i * 36, so the fourth starts at 108 and four rows need a height of
    // 144.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 40, 40));
        int y = 0;
        for (size_t i = 0; i < fields.size(); ++i, y += 36)
            fields[i]->paint(p, QPoint(0, y), false, 0, int(i) == cursor);
    }
};

} // namespace

class TestWidgetShots : public QObject
{
    Q_OBJECT
private:
    // Built anew for each test and released in cleanup(), so the widgets a test puts under its
    // root do not reach the next one.
    std::unique_ptr<WidgetFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<WidgetFixture>();
        // A failed check returns from init() at once, so the language is not set on an invalid
        // fixture.
        QVERIFY(fx->isValid());
        // English texts for the pictures.
        S(PATH::settings_language)->set(1);
    }
    void cleanup() { fx.reset(); }

    void encoderFieldsAndZoom()
    {
        QWidget* root = fx->root;
        // Makes the root paint the Window colour set below behind its children.
        root->setAutoFillBackground(true);
        QPalette pal = root->palette();
        pal.setColor(QPalette::Window, Resource::instance()->backgroundColor);
        root->setPalette(pal);
        const BasicsPath gids[] = {PATH::settings_peep, PATH::settings_freq, PATH::settings_vt,
                                   PATH::settings_triggerInspSimple};
        std::vector<EPWidget*> row;
        int x = 0;
        // Four fields placed 120 pixels apart fill the 480 pixels of the screen.
        for (const BasicsPath& gid : gids) {
            auto* w = new EPWidget(S(gid), root, encoderFieldStyle());
            w->move(x, 204);
            x += 120;
            row.push_back(w);
        }
        // Links each field to its right neighbour. Comparing i + 1 with the size stops before the
        // last field, which gets no successor, and also holds for an empty row.
        for (size_t i = 0; i + 1 < row.size(); ++i)
            row[i]->setNext(row[i + 1]);
        auto* empty = new EPWidget(S(PATH::settings_pInsp), root, encoderFieldStyle());
        empty->getField().setSelectable(false);
        empty->move(360, 136);

        auto* bar = new BRScrollBar(root);
        bar->setGeometry(456, 0, 24, 130);
        bar->setRange(0, 5);
        bar->setValue(2);
        auto* progress = new BRProgressBar(root);
        progress->setGeometry(130, 140, 220, 16);
        progress->setValue(40);

        auto* rows = new Rows(root);
        // The width of 456 ends where the scroll bar begins, and the height fits the four fields
        // added below.
        rows->setGeometry(0, 0, 456, 4 * 36);
        rows->fields.emplace_back(new ButtonField("menus/service/deviceInfo", nullptr, menuRowStyle(1)));
        rows->fields.emplace_back(new EPField(S(PATH::settings_peep), nullptr, menuRowStyle(1), Setting::PREV));
        rows->fields.emplace_back(
            new EPField(nullptr, S(PATH::settings_safetyCheckEnabled), menuRowStyle(1), Setting::PREV));
        auto* option = new ButtonField("settings/pressureUnit/mbar", nullptr, menuRowStyle(1));
        option->setMarker(Field::RadioSelected);
        rows->fields.emplace_back(option);

        root->show();
        // The order matters: the field takes the focus, the push opens the zoom view for editing,
        // and the turn then changes the value by a step.
        row[1]->receiveFocus(2);
        row[1]->encoderEvent(EFWidget::Push);
        row[1]->encoderEvent(EFWidget::Clockwise);
        ZoomWidget* zoom = EFWidget::getZoom();
        QVERIFY(zoom->isVisible());
        // The edited field is the second, at x = 120. The zoom view covers its width, starts 32
        // pixels above its top at 204 and ends at the screen's lower edge, 172 + 100 = 272.
        QCOMPARE(zoom->geometry(), QRect(120, 172, 120, 100));

        // Stepping re-evaluates the couplings: mark the limit afterwards.
        S(PATH::settings_vt)->setLimitHint(2);
        const QImage shot = root->grab().toImage();
        QCOMPARE(shot.size(), QSize(480, 272));
        QVERIFY(!saveScreenshot(shot, QStringLiteral("widgets-encoderfields")).isEmpty());
        // The frequency being edited, inside the zoom view over its field.
        const QRect zoomBox = Shot::boxOf(zoom, root);
        const QString fault = Shot::textShown(shot, root, zoomBox, 4);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Vt at its limit on the limit picture: red.
        const QColor limit = Shot::average(shot, Shot::boxOf(row[2], root));
        QVERIFY2(limit.red() > limit.green() + 60, qPrintable(limit.name()));
        // The bar filled to 40 %: its colour on the left, not on the right.
        const QRect barBox = Shot::boxOf(progress, root);
        // The samples are the outer quarters of the 220-pixel bar, 55 pixels each. At 40 % the
        // fill ends near pixel 88, so the left sample lies fully inside it and the right one,
        // starting near 165, fully outside.
        const QColor filled = Shot::average(shot, QRect(barBox.left(), barBox.top(), barBox.width() / 4, barBox.height()));
        const QColor unfilled = Shot::average(shot, QRect(barBox.right() - barBox.width() / 4, barBox.top(),
                                                      barBox.width() / 4, barBox.height()));
        // Filled means red exceeds blue by more than 80; the left sample must meet this and the
        // right one must not.
        QVERIFY2(filled.red() > filled.blue() + 80 && !(unfilled.red() > unfilled.blue() + 80),
                 qPrintable(filled.name() + " " + unfilled.name()));
        // The zoom view is reached through a static getter and not owned by this test, so it is
        // hidden again before the test ends.
        zoom->hide();
    }
};

QTEST_MAIN(TestWidgetShots)
#include "tst_widgetshots.moc"
