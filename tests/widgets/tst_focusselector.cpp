// Two-sided focus selector: focus on show, side switching by key, the
// indicators above and below each side.
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "testbasiciomanager.h"
#include "widgetfixture.h"
#include "widgets/efwidget.h"
#include "widgets/focusselector.h"
#include "widgets/resource.h"

namespace {

// A side whose scrollability the test sets.
class Side : public EFWidget
{
public:
    explicit Side(QColor colour) : EFWidget(nullptr)
    {
        // Without this flag a child widget does not paint its palette's Window colour.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
    }
    // Both overrides read plain fields, so a test can change the state silently by writing them,
    // or with notice through scroll().
    bool canScrollUp() const override { return up; }
    bool canScrollDown() const override { return down; }
    // The fields are written before the signal goes out, so a slot that then asks canScrollUp() or
    // canScrollDown() gets the same values as the signal's arguments.
    void scroll(bool u, bool d)
    {
        up = u;
        down = d;
        emit scrollabilityChanged(u, d);
    }
    bool up = false;
    bool down = false;
};

// Identifies the pixmap a label shows by its cache key. Copies of a QPixmap share the key until
// one is modified, so equal keys mean the same image data, not merely a similar picture.
qint64 shown(QLabel* label)
{
    return label->pixmap(Qt::ReturnByValue).cacheKey();
}

// Matches shown() only while the selector passes the pixmap to the label unscaled and unpainted,
// since a changed pixmap gets a new key.
qint64 key(const AlternateImage& image)
{
    return image.getPix().cacheKey();
}


} // namespace

// The io manager and the resources last for the whole run, whereas tests build their own
// selectors. init() therefore wipes the log and the fatal counter before each test, or the exact
// counts would include earlier calls.
class TestFocusSelector : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestBasicIoManager> io;
    const Resource* r = nullptr;

    // The raw pointers own nothing: makePage() hands both sides to the selector, which takes them
    // as children, so they go when it goes and must not be deleted separately.
    struct Page
    {
        FocusSelector selector;
        Side* left = new Side(QColor(40, 90, 160));
        Side* right = new Side(QColor(160, 120, 40));
    };
    // With leftScrollImages false the left side gets empty scroll images, while the right side has
    // its full set either way.
    std::unique_ptr<Page> makePage(bool leftScrollImages = true)
    {
        auto page = std::make_unique<Page>();
        page->selector.setLeftWidget(page->left, r->moduleTestLeftFocusImage, r->moduleTestLeftImage,
                                     leftScrollImages ? r->moduleTestLeftScrollUpImage : AlternateImage(),
                                     leftScrollImages ? r->moduleTestLeftScrollDownImage : AlternateImage());
        page->selector.setRightWidget(page->right, r->moduleTestRightFocusImage, r->moduleTestRightImage,
                                      r->moduleTestRightScrollUpImage, r->moduleTestRightScrollDownImage);
        return page;
    }
    // Delivers the key straight to the widget, synchronously and without needing an active window.
    // A QKeyEvent starts out accepted, so false means that the handling turned it down with
    // ignore(), as QWidget does by default.
    static bool press(QWidget& w, int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
        return e.isAccepted();
    }
    // The holder is static state of the EFWidget filter, separate from Qt's keyboard focus.
    static EFWidget* holder() { return EFWidget::getFilter()->holder(); }

private slots:
    void initTestCase()
    {
        io = std::make_unique<TestBasicIoManager>(TestBasicIoManager::sinkOnly);
        io->echo = false;
        r = Resource::instance();
    }
    void cleanupTestCase()
    {
        EFWidget::setRootWidget(nullptr);
        io.reset();
    }
    void init()
    {
        io->clearLog();
        io->fatalCalls = 0;
    }

    void layoutFillsTheScreenWidth()
    {
        auto page = makePage();
        page->selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page->selector));
        // The left side's 319, a gap of 3 and the right side's 158 add up to 480, so the right
        // side starts at x = 322.
        QCOMPARE(page->left->size(), QSize(319, 227));
        QCOMPARE(page->right->size(), QSize(158, 227));
        QCOMPARE(page->left->x(), 0);
        QCOMPARE(page->right->x(), 322);
        QCOMPARE(page->selector.leftUpLabel()->size(), r->moduleTestLeftFocusImage.size());
        QCOMPARE(page->left->y(), page->selector.leftUpLabel()->height() + 3);
        QVERIFY(page->selector.autoFillBackground());
        QCOMPARE(page->selector.palette().color(QPalette::Inactive, QPalette::Window), QColor(Qt::black));
        QCOMPARE(io->fatalCalls, 0);
    }

    void showFocusesTheRightSide()
    {
        auto page = makePage();
        // Spying starts before show(), so the count of 0 at the end proves that taking the initial
        // focus is not reported as a change.
        QSignalSpy changed(&page->selector, SIGNAL(focusChanged(bool)));
        page->selector.show();
        QCOMPARE(holder(), page->right);
        QCOMPARE(page->selector.side(), FocusSelector::Right);
        QCOMPARE(shown(page->selector.leftUpLabel()), key(r->moduleTestLeftImage));
        QCOMPARE(shown(page->selector.leftDownLabel()), key(r->moduleTestLeftImage));
        QCOMPARE(shown(page->selector.rightUpLabel()), key(r->moduleTestRightFocusImage));
        QCOMPARE(shown(page->selector.rightDownLabel()), key(r->moduleTestRightFocusImage));
        // Qt keyboard focus is back with the selector, so "O" and "D" reach it.
        QCOMPARE(page->selector.focusWidget(), &page->selector);
        QCOMPARE(changed.count(), 0);
    }

    void keysSwitchSides_data()
    {
        QTest::addColumn<int>("k");
        QTest::newRow("mute O") << int(Qt::Key_O);
        QTest::newRow("menu D") << int(Qt::Key_D);
    }
    void keysSwitchSides()
    {
        QFETCH(int, k);
        auto page = makePage();
        page->selector.show();
        QSignalSpy changed(&page->selector, SIGNAL(focusChanged(bool)));
        // Either key toggles: the first press goes from the initial right side to the left and
        // emits true, the second press of the same key returns to the right and emits false.
        QVERIFY(press(page->selector, k));
        QCOMPARE(holder(), page->left);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().toBool(), true);
        QCOMPARE(shown(page->selector.leftUpLabel()), key(r->moduleTestLeftFocusImage));
        QCOMPARE(shown(page->selector.rightUpLabel()), key(r->moduleTestRightImage));
        QCOMPARE(shown(page->selector.rightDownLabel()), key(r->moduleTestRightImage));
        QVERIFY(press(page->selector, k));
        QCOMPARE(holder(), page->right);
        QCOMPARE(changed.last().first().toBool(), false);
    }

    void otherKeysGoOn_data()
    {
        QTest::addColumn<int>("k");
        QTest::newRow("turn 1") << int(Qt::Key_1);
        QTest::newRow("turn 2") << int(Qt::Key_2);
        QTest::newRow("push W") << int(Qt::Key_W);
        QTest::newRow("power P") << int(Qt::Key_P);
    }
    void otherKeysGoOn()
    {
        QFETCH(int, k);
        auto page = makePage();
        page->selector.show();
        QSignalSpy changed(&page->selector, SIGNAL(focusChanged(bool)));
        // An unused key must stay ignored, so that Qt can offer it to a parent widget.
        QVERIFY(!press(page->selector, k));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(holder(), page->right);
    }

    void scrollIndicatorsFollowTheFocusedSide()
    {
        auto page = makePage();
        page->selector.show();
        QLabel* up = page->selector.rightUpLabel();
        QLabel* down = page->selector.rightDownLabel();
        // A scroll image replaces the focus image only at an end where the focused side can
        // scroll: with (false, true) the upper label keeps the focus image and the lower one shows
        // the down image.
        page->right->scroll(false, true);
        QCOMPARE(shown(up), key(r->moduleTestRightFocusImage));
        QCOMPARE(shown(down), key(r->moduleTestRightScrollDownImage));
        page->right->scroll(true, true);
        QCOMPARE(shown(up), key(r->moduleTestRightScrollUpImage));
        QCOMPARE(shown(down), key(r->moduleTestRightScrollDownImage));
        page->right->scroll(true, false);
        QCOMPARE(shown(down), key(r->moduleTestRightFocusImage));
        // The unfocused side's scrolling changes nothing on its labels.
        page->left->scroll(true, true);
        QCOMPARE(shown(page->selector.leftUpLabel()), key(r->moduleTestLeftImage));
        QCOMPARE(holder(), page->right);
    }

    void emptyScrollIndicatorFallsBackToFocused()
    {
        auto page = makePage(false);
        QCOMPARE(io->fatalCalls, 0);
        page->selector.show();
        // Written directly, without the signal, so the state is simply there to be queried when
        // the focus moves left. Both ends can scroll, yet without scroll images the focus image
        // must remain.
        page->left->up = page->left->down = true;
        page->selector.setFocus(FocusSelector::Left);
        QCOMPARE(shown(page->selector.leftUpLabel()), key(r->moduleTestLeftFocusImage));
        QCOMPARE(shown(page->selector.leftDownLabel()), key(r->moduleTestLeftFocusImage));
        QCOMPARE(io->fatalCalls, 0);
    }

    void mismatchedIndicatorsFail()
    {
        FocusSelector selector;
        // The unfocused image comes from the other side and differs in size, which gives one fatal
        // call. The empty scroll images add none.
        selector.setLeftWidget(new Side(Qt::gray), r->moduleTestLeftFocusImage, r->moduleTestRightImage,
                               AlternateImage(), AlternateImage());
        QCOMPARE(io->fatalCalls, 1);
        // The log is searched for the text of the failed condition, so renaming the selector's
        // members means changing these strings too.
        QVERIFY(io->logged("indicatorSize == m_leftUnfocusedIndicator.getPix().size()", 4));
        // A fatal call is merely counted here, so the same selector can go on: now only the
        // scroll-up image has the wrong size.
        selector.setRightWidget(new Side(Qt::gray), r->moduleTestRightFocusImage, r->moduleTestRightImage,
                                r->moduleTestLeftScrollUpImage, AlternateImage());
        QCOMPARE(io->fatalCalls, 2);
        QVERIFY(io->logged("(indicatorSize == m_rightScrollUpIndicator.getPix().size())", 4));
    }

    void replacingASideDeletesTheOldWidget()
    {
        auto page = makePage();
        QPointer<Side> old = page->left;
        auto* fresh = new Side(Qt::gray);
        page->selector.setLeftWidget(fresh, r->moduleTestLeftFocusImage, r->moduleTestLeftImage,
                                     AlternateImage(), AlternateImage());
        // QPointer turns null when its object is destroyed. No event loop runs in between, so
        // setLeftWidget() deletes the old side at once, and page->left dangles from here on.
        QVERIFY(!old);
        QCOMPARE(page->selector.leftWidget(), fresh);
        QCOMPARE(fresh->parentWidget(), &page->selector);
    }

    void withoutWidgetsNothingHappens()
    {
        FocusSelector selector;
        // The holder may be left over from elsewhere, so it is compared with its earlier value
        // instead of null.
        EFWidget* before = holder();
        selector.show();
        selector.setFocus(FocusSelector::Left);
        QCOMPARE(holder(), before);
        QCOMPARE(selector.side(), FocusSelector::Left);
        QCOMPARE(io->fatalCalls, 0);
    }

    void screenshot()
    {
        auto page = makePage();
        page->selector.resize(480, 272);
        page->selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page->selector));
        FocusSelector& s = page->selector;
        auto box = [&s](QLabel* label) { return Shot::boxOf(label, &s); };
        // Red must exceed blue by more than 80: an average of (200, 120, 60) passes as 200 > 140,
        // a grey of (90, 90, 90) does not as 90 < 170.
        auto orange = [](const QColor& c) { return c.red() > c.blue() + 80; };
        page->right->scroll(false, true);
        QImage shot = s.grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("focusselector-right")).isEmpty());
        // The focused right side: its upper bar in the focus colour, an arrow
        // down in its lower one; the left side's bars plain.
        QVERIFY(orange(Shot::average(shot, box(s.rightUpLabel()))));
        QVERIFY(Shot::inside(Shot::textInk(shot, box(s.rightDownLabel())), box(s.rightDownLabel())));
        QVERIFY(Shot::textInk(shot, box(s.leftUpLabel())).isNull());
        QVERIFY(Shot::textInk(shot, box(s.leftDownLabel())).isNull());
        press(page->selector, Qt::Key_O);
        page->left->scroll(true, true);
        shot = s.grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("focusselector-left")).isEmpty());
        // The focused left side scrolls both ways: an arrow in each bar; the
        // right side's bars plain.
        QVERIFY(Shot::inside(Shot::textInk(shot, box(s.leftUpLabel())), box(s.leftUpLabel())));
        QVERIFY(Shot::inside(Shot::textInk(shot, box(s.leftDownLabel())), box(s.leftDownLabel())));
        QVERIFY(!orange(Shot::average(shot, box(s.rightUpLabel()))));
        QVERIFY(Shot::textInk(shot, box(s.rightUpLabel())).isNull());
        QVERIFY(Shot::textInk(shot, box(s.rightDownLabel())).isNull());
    }
};

QTEST_MAIN(TestFocusSelector)
#include "tst_focusselector.moc"
