// The zoom view and the widgets that drive it: FieldWidget and EPWidget.
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/paths.h"
#include "timercheck.h"
#include "widgetfixture.h"
#include "widgets/buttonfield.h"
#include "widgets/epwidget.h"
#include "widgets/resource.h"
#include "widgets/zoomwidget.h"

namespace {

// Shorthand for the fixture's lookup, which goes through the global setting manager, so it gives
// nothing useful before init() has built a fixture or after cleanup() has dropped it.
Setting* S(const BasicsPath& gid)
{
    return WidgetFixture::S(gid);
}

// A field list of one plain entry.
class ButtonList : public FieldWidget
{
public:
    // The nullptr leaves the field without a setting, so confirming it has to report its path
    // instead of storing a value; fieldWithoutSettingSelects() rests on that.
    ButtonList(QWidget* parent, const BasicsPath& path)
        : FieldWidget(parent), field(path, nullptr, encoderFieldStyle())
    {
        resize(120, 68);
    }
    ButtonField field;

protected:
    // Both overrides are empty because the test calls openZoom() and zoomUp() itself, so neither
    // painting nor knob events take part.
    void paintEvent(QPaintEvent*) override {}
    void encoderEvent(EFWidget::EncoderEvent) override {}
};

} // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row. A test
// therefore has its own settings, root widget and zoom view, and may change them without putting
// them back.
class TestZoomView : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<WidgetFixture> fx;
    // Borrowed: the view is a child of fx->root and dies with it, so init() fetches it anew and
    // cleanup() clears it before the fixture goes.
    ZoomWidget* zoom = nullptr;

    // The root becomes the parent and deletes the widget, unless a test does so first; x and y are
    // root coordinates. The show() is needed because a child added to a parent already on show
    // stays hidden, and a hidden EPWidget ignores the push that opens the view.
    EPWidget* epAt(const BasicsPath& gid, int x, int y)
    {
        auto* w = new EPWidget(S(gid), fx->root, encoderFieldStyle());
        w->move(x, y);
        w->show();
        return w;
    }
    // Sent to the root, not to a field, because the fixture installs the key filter there. In
    // these tests Key_W acts as the push and Key_2 as one step up.
    void key(int k) { QTest::keyClick(fx->root, Qt::Key(k)); }

private slots:
    // QSignalSpy can record a BasicsPath argument only if the meta type is known, and the spies on
    // itemSelected(BasicsPath) read that argument back.
    void initTestCase() { qRegisterMetaType<BasicsPath>("BasicsPath"); }
    void init()
    {
        fx = std::make_unique<WidgetFixture>();
        QVERIFY(fx->isValid());
        fx->root->show();
        zoom = EFWidget::getZoom();
        QCOMPARE(zoom->parentWidget(), fx->root);
        // The block is static and outlives a fixture. It is cleared here and again in cleanup() so
        // that a test left early by a failed check cannot hand a blocked state to the next one.
        EPWidget::setInputBlocked(false);
    }
    void cleanup()
    {
        EPWidget::setInputBlocked(false);
        zoom = nullptr;
        fx.reset();
    }

    // Opens the view by push, moves its value by one step and lets the timer run out. That has to
    // give one closed(), a value of 0 and a released knob, with the setting as it was.
    void timeoutClosesWithoutStoring()
    {
        Setting* peep = S(PATH::settings_peep);
        const int old = peep->get();
        EPWidget* w = epAt(PATH::settings_peep, 100, 100);
        QCOMPARE(w->size(), QSize(120, 68));
        w->receiveFocus(2);
        // QTimer counts in milliseconds, so an untouched editor closes after 5 seconds.
        QCOMPARE(zoom->timeoutTimer().interval(), 5000);
        QSignalSpy closed(zoom, SIGNAL(closed()));
        key(Qt::Key_W);
        QVERIFY(zoom->isOpen());
        QVERIFY(zoom->isVisible());
        QCOMPARE(zoom->getFieldWidget(), w);
        QCOMPARE(zoom->getValue(), old);
        QCOMPARE(w->getCaptureMode(), 3);
        key(Qt::Key_2);
        QVERIFY(zoom->getValue() != old);
        QVERIFY(TimerCheck::end(zoom->timeoutTimer()));
        QCOMPARE(closed.count(), 1);
        QVERIFY(!zoom->isOpen());
        QVERIFY(!zoom->isVisible());
        QCOMPARE(zoom->getValue(), 0);
        QCOMPARE(peep->get(), old);
        QCOMPARE(w->getCaptureMode(), 0);
    }

    // Each turn starts the editor's interval anew; a push stores.
    void turnsRestartTheTimeoutAndPushStores()
    {
        Setting* peep = S(PATH::settings_peep);
        // A known start makes the result exact: two steps from 5 show 7 in the view, and 7 is what
        // the second push stores.
        peep->set(5);
        EPWidget* w = epAt(PATH::settings_peep, 100, 100);
        w->receiveFocus(2);
        QSignalSpy confirmed(zoom, SIGNAL(itemConfirmed()));
        QSignalSpy selected(zoom, SIGNAL(itemSelected(BasicsPath)));
        QTimer& timeout = zoom->timeoutTimer();
        key(Qt::Key_W);
        QVERIFY(timeout.isActive());
        QVERIFY(TimerCheck::restartedBy(timeout, [this] { key(Qt::Key_2); }));
        QVERIFY(TimerCheck::restartedBy(timeout, [this] { key(Qt::Key_2); }));
        QVERIFY(zoom->isOpen());
        QCOMPARE(zoom->getValue(), 7);
        QCOMPARE(peep->get(), 5); // nothing stored while editing
        key(Qt::Key_W);
        QVERIFY(!timeout.isActive());
        QCOMPARE(peep->get(), 7);
        // A field with a setting reports itemConfirmed() and never itemSelected();
        // fieldWithoutSettingSelects() checks the opposite case.
        QCOMPARE(confirmed.count(), 1);
        QCOMPARE(selected.count(), 0);
        QVERIFY(!zoom->isOpen());
        QCOMPARE(w->getCaptureMode(), 0);
        // With the knob released, turns move the focus again.
        QVERIFY(w->hasEncoderFocus());
    }

    void fieldWithoutSettingSelects()
    {
        // On the stack in spite of its parent: it is destroyed at the end of the test, before
        // cleanup() deletes the root, and takes itself off the root's child list.
        ButtonList list(fx->root, "menus/service/deviceInfo");
        list.show();
        QSignalSpy confirmed(zoom, SIGNAL(itemConfirmed()));
        QSignalSpy selected(zoom, SIGNAL(itemSelected(BasicsPath)));
        QVERIFY(list.openZoom(&list.field, list.rect()));
        QVERIFY(zoom->isOpen());
        QCOMPARE(zoom->getValue(), 0);
        QVERIFY(list.zoomUp(&list.field)); // a plain entry's value does not move
        QCOMPARE(zoom->getValue(), 0);
        // A second openZoom() for the field being edited is the confirming push. It returns false
        // because the view is closed afterwards, whereas the first call returned true.
        QVERIFY(!list.openZoom(&list.field, list.rect()));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().value<BasicsPath>(), BasicsPath("menus/service/deviceInfo"));
        QCOMPARE(confirmed.count(), 0);
        QVERIFY(!zoom->isOpen());
    }

    void placement_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QPoint>("zoomAt");
        // 120 x 100 over 120 x 68: centred, 16 px higher.
        QTest::newRow("centred") << QPoint(100, 100) << QPoint(100, 84);
        // Centring alone would give y 204 - 16 = 188, and 188 + 100 = 288 passes the root's 272
        // px, so the view is held at 272 - 100 = 172.
        QTest::newRow("bottom") << QPoint(300, 204) << QPoint(300, 172);
        // Only the lower edge is limited: 0 - 16 stays -16 and the top of the view lies outside
        // the root.
        QTest::newRow("top not limited") << QPoint(0, 0) << QPoint(0, -16);
    }
    void placement()
    {
        QFETCH(QPoint, at);
        QFETCH(QPoint, zoomAt);
        EPWidget* w = epAt(PATH::settings_peep, at.x(), at.y());
        QVERIFY(w->openZoom(&w->getField(), w->getField().getSize(false)));
        // geometry() is relative to the parent, which is the root, so it can be compared with the
        // field's position directly.
        QCOMPARE(zoom->geometry(), QRect(zoomAt, QSize(120, 100)));
        zoom->hide();
    }

    void anotherListClosesTheView()
    {
        Setting* peep = S(PATH::settings_peep);
        const int old = peep->get();
        EPWidget* a = epAt(PATH::settings_peep, 0, 0);
        EPWidget* b = epAt(PATH::settings_freq, 120, 0);
        QSignalSpy closed(zoom, SIGNAL(closed()));
        QVERIFY(a->openZoom(&a->getField(), a->rect()));
        QVERIFY(a->zoomUp(&a->getField()));
        // The call returns true although it changes no value: b is not the widget being edited, so
        // its turn only closes the view and a's pending step is dropped.
        QVERIFY(b->zoomUp(&b->getField()));
        QVERIFY(!zoom->isOpen());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(peep->get(), old);

        QVERIFY(a->openZoom(&a->getField(), a->rect()));
        QVERIFY(b->openZoom(&b->getField(), b->rect())); // closes, does not open for b
        QVERIFY(!zoom->isOpen());
        QCOMPARE(closed.count(), 2);

        // Closed: steps change and emit nothing.
        QVERIFY(!b->zoomUp(&b->getField()));
        QVERIFY(!b->zoomDown(&b->getField()));
        zoom->stepUp(b);
        QCOMPARE(closed.count(), 2);
        QCOMPARE(zoom->getValue(), 0);
    }

    void epWidgetTurnsWhileAnotherEdits()
    {
        EPWidget* a = epAt(PATH::settings_peep, 0, 0);
        EPWidget* b = epAt(PATH::settings_freq, 120, 0);
        const int freq = S(PATH::settings_freq)->get();
        a->encoderEvent(EFWidget::Push);
        QCOMPARE(a->getCaptureMode(), 3);
        // Set by hand, since b never opened the view; in mode 3 a turn is meant for the editor
        // instead of moving the focus.
        b->setCaptureMode(3);
        b->encoderEvent(EFWidget::Clockwise);
        QVERIFY(!zoom->isOpen());
        QCOMPARE(S(PATH::settings_freq)->get(), freq);
        QCOMPARE(a->getCaptureMode(), 0);
        QCOMPARE(b->getCaptureMode(), 0);

        // A push on b while a edits closes the view; the next push opens for b.
        a->encoderEvent(EFWidget::Push);
        b->encoderEvent(EFWidget::Push);
        QVERIFY(!zoom->isOpen());
        QCOMPARE(b->getCaptureMode(), 0);
        b->encoderEvent(EFWidget::Push);
        QCOMPARE(zoom->getFieldWidget(), b);
        QCOMPARE(b->getCaptureMode(), 3);
    }

    // Mode 3 with no open view is a state left over from an edit that has ended. A turn in either
    // direction must bring the mode back to 0 and leave the setting alone.
    void epWidgetTurnWithoutZoomReleasesTheKnob()
    {
        EPWidget* a = epAt(PATH::settings_peep, 0, 0);
        const int old = S(PATH::settings_peep)->get();
        a->setCaptureMode(3);
        a->encoderEvent(EFWidget::CounterClockwise);
        QCOMPARE(a->getCaptureMode(), 0);
        a->setCaptureMode(3);
        a->encoderEvent(EFWidget::Clockwise);
        QCOMPARE(a->getCaptureMode(), 0);
        QCOMPARE(S(PATH::settings_peep)->get(), old);
    }

    void epWidgetHiddenIgnoresPushButConfirms()
    {
        Setting* peep = S(PATH::settings_peep);
        peep->set(3);
        EPWidget* a = epAt(PATH::settings_peep, 0, 0);
        a->hide();
        a->encoderEvent(EFWidget::Push);
        // Hidden, a push opens nothing. Further down the view is already open when the widget is
        // hidden, and there the push still stores: 3 plus one step is 4.
        QVERIFY(!zoom->isOpen());
        QCOMPARE(a->getCaptureMode(), 0);

        a->show();
        a->encoderEvent(EFWidget::Push);
        a->encoderEvent(EFWidget::Clockwise);
        a->hide();
        a->encoderEvent(EFWidget::Push);
        QVERIFY(!zoom->isOpen());
        QCOMPARE(peep->get(), 4);
    }

    void epWidgetInputBlocked()
    {
        EPWidget* a = epAt(PATH::settings_peep, 0, 0);
        EPWidget::setInputBlocked(true);
        QVERIFY(EPWidget::isInputBlocked());
        a->encoderEvent(EFWidget::Push);
        QVERIFY(!zoom->isOpen());
        a->encoderEvent(EFWidget::FocusIn);
        QVERIFY(!a->hasEncoderFocus());
        a->setCaptureMode(3);
        a->encoderEvent(EFWidget::Clockwise);
        // Still 3, where an unblocked turn without a view would have reset it to 0; this shows
        // that the event was dropped before it was handled.
        QCOMPARE(a->getCaptureMode(), 3);
        EPWidget::setInputBlocked(false);
        a->encoderEvent(EFWidget::FocusIn);
        QVERIFY(a->hasEncoderFocus());
    }

    void epWidgetPainting()
    {
        EPWidget* a = epAt(PATH::settings_peep, 0, 0);
        const Resource* r = Resource::instance();
        // Normal look, then the cursor look while it holds the knob focus.
        QCOMPARE(renderOnWhite(a).pixel(0, 0), pixOf(r->epButtonImage).pixel(0, 0));
        a->receiveFocus(2);
        QCOMPARE(renderOnWhite(a).pixel(0, 0), pixOf(r->epButtonFocusImage).pixel(0, 0));
        a->setSelectable(false, false);
        QCOMPARE(renderOnWhite(a).pixel(0, 0), pixOf(r->epButtonImage).pixel(0, 0));

        a->getField().setSelectable(false);
        // The whole picture is compared here, not just the corner pixel, so a field that cannot be
        // selected must print no name or value on it.
        QCOMPARE(renderOnWhite(a), pixOf(r->epEmptyImage));
        a->getField().setVisible(false);
        // QImage's comparison also looks at the format, so this has to be the one renderOnWhite()
        // uses.
        QImage white(a->size(), QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        QCOMPARE(renderOnWhite(a), white);
    }

    void epWidgetRepaintsOnLimitHint()
    {
        EPWidget* a = epAt(PATH::settings_peep, 0, 0);
        S(PATH::settings_peep)->setLimitHint(2);
        QCOMPARE(renderOnWhite(a).pixel(0, 0), pixOf(Resource::instance()->epLimitImage).pixel(0, 0));
        QVERIFY(a->testAttribute(Qt::WA_NoSystemBackground));
    }

    void zoomPaintsTheFieldEnlarged()
    {
        EPWidget* a = epAt(PATH::settings_peep, 0, 0);
        QVERIFY(a->openZoom(&a->getField(), a->rect()));
        QCOMPARE(renderOnWhite(zoom).pixel(0, 0), pixOf(Resource::instance()->epZoomImage).pixel(0, 0));
        // At a warning the zoom look turns yellow.
        S(PATH::settings_peep)->setLimitHint(1);
        QCOMPARE(renderOnWhite(zoom).pixel(0, 0), pixOf(Resource::instance()->epZoomWarnImage).pixel(0, 0));
        zoom->hide();
        // Closing refreshes every limit hint.
        QCOMPARE(S(PATH::settings_peep)->getLimitHint(), 0);
    }

    void deletingTheEditingWidgetClosesTheView()
    {
        EPWidget* a = epAt(PATH::settings_peep, 0, 0);
        EPWidget* b = epAt(PATH::settings_freq, 120, 0);
        QSignalSpy closed(zoom, SIGNAL(closed()));
        a->encoderEvent(EFWidget::Push);
        // Mode 3 on a widget that is not editing shows that closing the view releases the other
        // fields too, not just the deleted one.
        b->setCaptureMode(3);
        delete a;
        QVERIFY(!zoom->isOpen());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(b->getCaptureMode(), 0);
        // A widget that does not edit leaves the view alone.
        b->encoderEvent(EFWidget::Push);
        EPWidget* c = epAt(PATH::settings_vt, 240, 0);
        delete c;
        QCOMPARE(zoom->getFieldWidget(), b);
    }

    void confirmWithoutFieldListIsAnAssertion()
    {
        // Empties the log first, so that the message looked for below can only come from this
        // confirmValue().
        fx->io->clearLog();
        zoom->confirmValue();
        QCOMPARE(fx->io->fatalCalls, 1);
        QVERIFY(fx->io->logged("Assertion \"fieldWidget\" failed.", 4));
        QVERIFY(!zoom->isOpen());
    }
};

QTEST_MAIN(TestZoomView)
#include "tst_zoomview.moc"
