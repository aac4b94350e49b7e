// Knob focus ring and key filter, the shared focus frame.
#include <QKeyEvent>
#include <QtTest>
#include <memory>

#include "testbasiciomanager.h"
#include "widgets/efwidget.h"
#include "widgets/resource.h"
#include "widgets/zoomwidget.h"

namespace {

// Records every knob event as "<name>:<event>".
class Probe : public EFWidget
{
public:
    // The log is borrowed, not owned. The probes of a test write into the same list, so it shows
    // the order of events across widgets, such as A losing the focus before B gains it.
    Probe(QWidget* parent, const QString& name, QStringList* log)
        : EFWidget(parent), name(name), log(log)
    {
    }
    void encoderEvent(EncoderEvent e) override { log->append(name + ":" + QString::number(e)); }

    QString name;
    QStringList* log;
};

// Builds the text that Probe::encoderEvent() appends, with the enum value as a plain number. Both
// must keep the same format, or the log comparisons fail.
QString ev(const QString& name, EFWidget::EncoderEvent e)
{
    return name + ":" + QString::number(e);
}

} // namespace

class TestEFWidget : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestBasicIoManager> io;
    QWidget* root = nullptr;
    // Probes keep a pointer to this member. It outlives them because cleanup() deletes the root,
    // and the probes with it, while the test object still exists.
    QStringList log;

    // The root becomes the parent and so the owner: a probe lives until cleanup() deletes the
    // root, unless the test deletes it first.
    Probe* make(const QString& name) { return new Probe(root, name, &log); }
    // A closed ring of the named widgets, in order.
    QList<Probe*> ring(const QStringList& names)
    {
        QList<Probe*> list;
        for (const QString& n : names)
            list.append(make(n));
        // The remainder closes the ring: with three widgets the links run 0 to 1, 1 to 2 and 2 to
        // 0. setNext() sets the neighbour's prev link as well, so one pass is enough for both
        // directions.
        for (int i = 0; i < list.size(); ++i)
            list[i]->setNext(list[(i + 1) % list.size()]);
        return list;
    }
    // Delivers a key press through the filter; true when it was consumed.
    bool key(int k)
    {
        // The event goes straight to eventFilter() instead of through Qt's delivery, because the
        // return value, consumed or not, is what the tests need and QTest::keyClick() does not
        // report it.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        return EFWidget::getFilter()->eventFilter(root, &e);
    }
    static EFWidget* holder() { return EFWidget::getFilter()->holder(); }

private slots:
    void init()
    {
        // Made before the widgets and reset after them in cleanup(), so the manager is still there
        // while the widgets are destroyed. A new one for each test also keeps earlier log lines
        // out of logged().
        io = std::make_unique<TestBasicIoManager>(TestBasicIoManager::sinkOnly);
        io->echo = false;
        root = new QWidget;
        root->resize(480, 272);
        EFWidget::installFilter(root);
        EFWidget::setRootWidget(root);
        log.clear();
    }
    void cleanup()
    {
        // The order matters. The shared filter and zoom view are children of the root, so they are
        // dropped while it still exists; then the root takes its probes with it. The second call
        // removes the set that came into being during that deletion, so the next init() starts
        // without leftovers.
        EFWidget::setRootWidget(nullptr);
        delete root;
        root = nullptr;
        // The root's children made a new set on their way out.
        EFWidget::setRootWidget(nullptr);
        io.reset();
    }

    void turnsMoveAlongTheRing()
    {
        auto w = ring({"A", "B"});
        w[0]->receiveFocus(2);
        // receiveFocus() itself logs a FocusIn, so the log is emptied before the step under test.
        log.clear();
        // Sent through Qt's own delivery, unlike key(), so this also shows that the filter is
        // really installed on the root.
        QTest::keyClick(root, Qt::Key_2);
        QCOMPARE(holder(), w[1]);
        QCOMPARE(log, (QStringList{ev("A", EFWidget::FocusOut), ev("B", EFWidget::FocusIn)}));
        // On a ring of two, both turns lead to the other widget. The direction tells them apart: 1
        // after Key_2, 0 after Key_1.
        QCOMPARE(w[1]->getFocusDirection(), 1);
        QCOMPARE(root->focusWidget(), w[1]);
        log.clear();
        QTest::keyClick(root, Qt::Key_1);
        QCOMPARE(holder(), w[0]);
        QCOMPARE(w[0]->getFocusDirection(), 0);
        QCOMPARE(log, (QStringList{ev("B", EFWidget::FocusOut), ev("A", EFWidget::FocusIn)}));
    }

    void nonSelectableIsSkipped()
    {
        auto w = ring({"A", "B", "C"});
        w[1]->setSelectable(false, false);
        w[0]->receiveFocus(2);
        // With B left out, the clockwise turns go from A to C and then over the ring's end to A.
        // The turn back goes from A over the same end to C.
        QVERIFY(key(Qt::Key_2));
        QCOMPARE(holder(), w[2]);
        QVERIFY(key(Qt::Key_2));
        QCOMPARE(holder(), w[0]);
        QVERIFY(key(Qt::Key_1));
        QCOMPARE(holder(), w[2]);
    }

    void captureMode_data()
    {
        // The mode works like two bits: 1 captures the counterclockwise turn, 2 the clockwise one,
        // 3 both and 0 neither. The eight rows cover each mode with each key.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("captured");
        QTest::newRow("0 cw") << 0 << int(Qt::Key_2) << false;
        QTest::newRow("0 ccw") << 0 << int(Qt::Key_1) << false;
        QTest::newRow("1 ccw") << 1 << int(Qt::Key_1) << true;
        QTest::newRow("1 cw") << 1 << int(Qt::Key_2) << false;
        QTest::newRow("2 cw") << 2 << int(Qt::Key_2) << true;
        QTest::newRow("2 ccw") << 2 << int(Qt::Key_1) << false;
        QTest::newRow("3 cw") << 3 << int(Qt::Key_2) << true;
        QTest::newRow("3 ccw") << 3 << int(Qt::Key_1) << true;
    }
    void captureMode()
    {
        QFETCH(int, mode);
        QFETCH(int, key);
        QFETCH(bool, captured);
        auto w = ring({"A", "B", "C"});
        w[0]->receiveFocus(2);
        w[0]->setCaptureMode(mode);
        log.clear();
        // The fetched column named key hides the member function, hence the explicit this.
        QVERIFY(this->key(key));
        if (captured) {
            QCOMPARE(holder(), w[0]);
            const auto e = key == Qt::Key_2 ? EFWidget::Clockwise : EFWidget::CounterClockwise;
            // A captured turn gives exactly one event, to the holder itself, with no FocusOut or
            // FocusIn around it.
            QCOMPARE(log, QStringList{ev("A", e)});
            QCOMPARE(w[0]->getCaptureMode(), mode);
        } else {
            // The ring has three widgets so that the two directions end on different ones: from A,
            // clockwise on B and counterclockwise on C.
            QCOMPARE(holder(), key == Qt::Key_2 ? w[1] : w[2]);
            // The widget that lost the focus no longer captures anything.
            QCOMPARE(w[0]->getCaptureMode(), 0);
        }
    }

    void deadEndTurnIsConsumedWithoutEffect()
    {
        // Open chain A -> B: B has no next, A no prev.
        Probe* a = make("A");
        Probe* b = make("B");
        a->setNext(b);
        b->receiveFocus(2);
        log.clear();
        // The turn counts as consumed although there is nowhere to go, so the key is not passed on
        // to another receiver.
        QVERIFY(key(Qt::Key_2));
        QCOMPARE(holder(), b);
        a->receiveFocus(2);
        log.clear();
        QVERIFY(key(Qt::Key_1));
        QCOMPARE(holder(), a);
        // A ring that leads only back to the holder.
        Probe* c = make("C");
        // Next and prev are both the widget itself. The search must stop there, without a loop and
        // without sending the holder a FocusOut and FocusIn for a move to itself.
        c->setNext(c);
        c->receiveFocus(2);
        log.clear();
        QVERIFY(key(Qt::Key_2));
        QVERIFY(key(Qt::Key_1));
        QCOMPARE(holder(), c);
        QVERIFY(log.isEmpty());
    }

    void keysWithoutHolderOrOtherKeysGoOn()
    {
        auto w = ring({"A", "B"});
        // Without a holder, even the turn and push keys are left to other receivers.
        QVERIFY(!key(Qt::Key_1));
        QVERIFY(!key(Qt::Key_2));
        QVERIFY(!key(Qt::Key_W));
        w[0]->receiveFocus(2);
        QVERIFY(!key(Qt::Key_D));
        QVERIFY(!key(Qt::Key_O));
        // Just the press turns the knob. The release of the same key passes through, so one click
        // moves the focus by one step.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_2, Qt::NoModifier);
        QVERIFY(!EFWidget::getFilter()->eventFilter(root, &release));
        QCOMPARE(holder(), w[0]);
    }

    void pushOnDisabledHolder()
    {
        auto w = ring({"A", "B"});
        w[0]->receiveFocus(2);
        log.clear();
        QVERIFY(key(Qt::Key_W));
        QCOMPARE(log, QStringList{ev("A", EFWidget::Push)});
        log.clear();
        // With false as the second argument a holder that becomes unselectable keeps the focus.
        // passFocusOnPrefersClockwise() passes true, which hands it on.
        w[0]->setSelectable(false, false);
        // The push is still consumed, but the holder gets no Push event; a log line records it
        // instead.
        QVERIFY(key(Qt::Key_W));
        QVERIFY(log.isEmpty());
        QVERIFY(io->logged("\"disabled\"", 3));
        QCOMPARE(holder(), w[0]);
    }

    void passFocusOnPrefersClockwise()
    {
        auto w = ring({"A", "B", "C"});
        w[0]->receiveFocus(2);
        // Both neighbours of A could take the focus. B, the next one, gets it with direction 1, as
        // if the knob had been turned clockwise.
        w[0]->setSelectable(false, true);
        QCOMPARE(holder(), w[1]);
        QCOMPARE(w[1]->getFocusDirection(), 1);

        // Next side blocked: the counterclockwise neighbour takes it.
        Probe* x = make("X");
        Probe* y = make("Y");
        x->setNext(y); // open chain: X has no prev
        // Y ends the chain and has no next, so the search falls back to prev and X receives
        // direction 0.
        y->receiveFocus(2);
        y->setSelectable(false, true);
        QCOMPARE(holder(), x);
        QCOMPARE(x->getFocusDirection(), 0);

        // Nobody selectable: the holder stays.
        x->setSelectable(false, true);
        // X has no prev and its next, Y, was made unselectable above. The focus stays on X
        // although X is unselectable too, rather than being lost.
        QCOMPARE(holder(), x);
    }

    void pushAndPopRestoreHolderWithoutEvents()
    {
        auto w = ring({"A", "B"});
        Probe* editor = make("E");
        w[0]->receiveFocus(2);
        w[0]->setCaptureMode(3);
        log.clear();
        // Parks the holder on the stack without telling it. The comparison below finds just E's
        // FocusIn in the log, so A got no FocusOut.
        EFWidget::getFilter()->pushFocus();
        QCOMPARE(holder(), nullptr);
        editor->receiveFocus(2);
        QCOMPARE(log, QStringList{ev("E", EFWidget::FocusIn)});
        log.clear();
        // Restores A together with its capture mode 3. Neither E nor A gets an event, so A goes on
        // as if nothing had happened.
        EFWidget::getFilter()->popFocus();
        QCOMPARE(holder(), w[0]);
        QCOMPARE(w[0]->getCaptureMode(), 3);
        QVERIFY(log.isEmpty());
        QVERIFY(!io->logged("nothing to pop"));
        // The stack is empty by now. The extra pop is logged and leaves the holder as it is.
        EFWidget::getFilter()->popFocus();
        QVERIFY(io->logged("\"nothing to pop\"", 3));
        QCOMPARE(holder(), w[0]);
    }

    void releaseFocus()
    {
        auto w = ring({"A", "B"});
        w[0]->receiveFocus(2);
        w[0]->setCaptureMode(3);
        log.clear();
        w[1]->releaseFocus(); // not the holder: nothing
        QCOMPARE(holder(), w[0]);
        // Releasing ends the capture mode as well and leaves nobody in focus, so the next turn key
        // is no longer consumed.
        w[0]->releaseFocus();
        QCOMPARE(holder(), nullptr);
        QCOMPARE(w[0]->getCaptureMode(), 0);
        QCOMPARE(log, QStringList{ev("A", EFWidget::FocusOut)});
        QVERIFY(!key(Qt::Key_2));
    }

    void destructionJoinsNeighbours()
    {
        auto w = ring({"A", "B", "C"});
        w[1]->receiveFocus(2);
        EFWidget::getFilter()->pushFocus();
        // B is now in two places, on the stack and as the current holder. Its destructor has to
        // replace both references, or a later popFocus() would bring back a deleted widget.
        w[1]->receiveFocus(2);
        log.clear();
        delete w[1];
        QCOMPARE(w[0]->getNext(), w[2]);
        QCOMPARE(w[2]->getPrev(), w[0]);
        // The next neighbour inherits the focus and the stack entry, but gets no FocusIn for it:
        // the log stays empty.
        QCOMPARE(holder(), w[2]);
        QCOMPARE(EFWidget::getFilter()->stack(), (QList<EFWidget*>{w[2]}));
        QVERIFY(log.isEmpty());

        // End of an open chain: the other neighbour's link becomes null.
        Probe* x = make("X");
        Probe* y = make("Y");
        x->setNext(y);
        y->receiveFocus(2);
        delete y;
        QCOMPARE(x->getNext(), nullptr);
        // Y had no next, so its prev inherits the focus.
        QCOMPARE(holder(), x);

        // Alone on its ring: nothing left to hold the focus.
        Probe* z = make("Z");
        // The only neighbour is the widget being destroyed, which must not be chosen as its own
        // heir.
        z->setNext(z);
        z->receiveFocus(2);
        delete z;
        QCOMPARE(holder(), nullptr);
    }

    void insertNextSplicesARing()
    {
        auto big = ring({"A", "B", "C"});
        auto small = ring({"P", "Q"});
        // P goes in after A, and its ring is opened so that Q leads on to B. Both rings become one
        // of five widgets.
        big[0]->insertNext(small[0]);
        QStringList forward, backward;
        EFWidget* w = big[0];
        // Six steps on a ring of five end on the start again, which shows that it is closed. The
        // walk over prev checks the other half of the links.
        for (int i = 0; i < 6; ++i, w = w->getNext())
            forward << static_cast<Probe*>(w)->name;
        w = big[0];
        for (int i = 0; i < 6; ++i, w = w->getPrev())
            backward << static_cast<Probe*>(w)->name;
        QCOMPARE(forward, (QStringList{"A", "P", "Q", "B", "C", "A"}));
        QCOMPARE(backward, (QStringList{"A", "C", "B", "Q", "P", "A"}));

        auto left = ring({"X", "Y", "Z"});
        Probe* m = make("M");
        Probe* n = make("N");
        m->setNext(n); // chain M -> N ending at N
        // The argument is the last widget of the chain here. N ends up directly before X, and M,
        // the chain's start, follows the former last widget Z.
        left[0]->insertPrev(n);
        forward.clear();
        w = left[0];
        for (int i = 0; i < 6; ++i, w = w->getNext())
            forward << static_cast<Probe*>(w)->name;
        QCOMPARE(forward, (QStringList{"X", "Y", "Z", "M", "N", "X"}));
    }

    void setNextAndSetPrevUnlinkOldNeighbours()
    {
        Probe* a = make("A");
        Probe* b = make("B");
        Probe* c = make("C");
        a->setNext(b);
        // A widget has one next, so B loses its prev link when C takes its place. Otherwise B
        // would still point back at A.
        a->setNext(c);
        QCOMPARE(b->getPrev(), nullptr);
        QCOMPARE(c->getPrev(), a);
        // The same from the other side: C leaves A, whose next becomes null, and B gets its next
        // link from C's call.
        c->setPrev(b);
        QCOMPARE(a->getNext(), nullptr);
        QCOMPARE(b->getNext(), c);
        QCOMPARE(a->nextSelectable(), nullptr);
        QCOMPARE(b->nextSelectable(), c);
        QCOMPARE(c->prevSelectable(), b);
    }

    void focusFrameIsCentredAndFollowsTheHolder()
    {
        auto w = ring({"A", "B"});
        w[0]->setGeometry(10, 20, 100, 50);
        root->show();
        const AlternateImage frame = Resource::instance()->epButtonFocusImage; // 120 x 68
        w[0]->receiveFocus(2);
        w[0]->showFocusFrame(frame);
        EFWidget::FocusWidget* fw = EFWidget::getFocusWidget();
        QCOMPARE(fw->parentWidget(), root);
        // The frame is centred on the widget: x = 10 + 100 / 2 - 120 / 2 = 0 and y = 20 + 50 / 2 -
        // 68 / 2 = 11.
        QCOMPARE(fw->geometry(), QRect(0, 11, 120, 68));
        QVERIFY(fw->isVisible());
        QCOMPARE(fw->getOwner(), w[0]);
        const QImage shot = fw->grab().toImage();
        QCOMPARE(shot.pixel(60, 34), frame.getPix().toImage().pixel(60, 34));

        const QRect area(50, 0, 20, 20);
        w[0]->showFocusFrame(frame, &area);
        // With an area, the frame is centred on that part of the widget. It sticks out by (120 -
        // 20) / 2 = 50 sideways and (68 - 20) / 2 = 24 above, giving (10, -4).
        QCOMPARE(fw->pos(), QPoint(10 + 50 - 50, 20 + 0 - 24));

        // Another holder: the frame hides itself on its next paint.
        w[1]->receiveFocus(2);
        // grab() renders the frame at once, so its paint code runs without waiting for the event
        // loop.
        fw->grab();
        QVERIFY(!fw->isVisible());
        root->hide();
    }

    void frameStaysUnderAnOpenZoomView()
    {
        Probe* a = make("A");
        root->show();
        ZoomWidget* zoom = EFWidget::getZoom();
        zoom->setGeometry(0, 0, 50, 50);
        zoom->show(); // only its stacking matters here
        a->receiveFocus(2);
        a->showFocusFrame(Resource::instance()->epButtonFocusImage);
        const QObjectList& kids = root->children();
        // Qt stacks sibling widgets in the order of the parent's child list, later ones on top. A
        // smaller index therefore means that the frame lies under the zoom view.
        QVERIFY(kids.indexOf(EFWidget::getFocusWidget()) < kids.indexOf(zoom));
        zoom->QWidget::hide();
        a->showFocusFrame(Resource::instance()->epButtonFocusImage);
        // Once the zoom view is hidden there is nothing to stay under, and the frame is raised
        // above its siblings.
        QCOMPARE(root->children().last(), EFWidget::getFocusWidget());
        root->hide();
    }

    void rootDropsTheSharedSet()
    {
        EFWidget::Filter* f = EFWidget::getFilter();
        ZoomWidget* z = EFWidget::getZoom();
        QCOMPARE(f->parent(), root);
        QCOMPARE(z->parentWidget(), root);
        // A QPointer becomes null when its object is destroyed, so the deletion can be checked
        // without touching the old pointer.
        QPointer<ZoomWidget> guard(z);
        EFWidget::setRootWidget(nullptr);
        QVERIFY(guard.isNull());
        // Asking again creates a new set on demand. It has no parent, since there is no root, and
        // cleanup() drops it.
        QVERIFY(EFWidget::getZoom() != nullptr);
        QCOMPARE(EFWidget::getZoom()->parentWidget(), nullptr);
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEFWidget)
#include "tst_efwidget.moc"
