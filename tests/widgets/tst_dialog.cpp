// The screen button, the dialog button row and the message dialog.
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/paths.h"
#include "widgetfixture.h"
#include "widgets/dialog.h"
#include "widgets/resource.h"

namespace {

// The widget that holds the knob focus according to the event filter, which is kept apart from
// Qt's keyboard focus.
EFWidget* holder()
{
    return EFWidget::getFilter()->holder();
}

} // namespace

// Each test gets its own fixture, shown at once because several checks ask isVisible(), which is
// false for children of a hidden root. Dialogs live on the stack and end before cleanup(); buttons
// from button() are left to the root.
class TestDialog : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<WidgetFixture> fx;

    ButtonWidget* button(const I18nString& text)
    {
        const Resource* r = Resource::instance();
        return new ButtonWidget(fx->root, r->bigMenuButtonSplitNoScrollbarImage,
                                r->bigMenuButtonSplitFocusNoScrollbarImage, text);
    }
    // The click goes to the root and not to a chosen button; the holder of the knob focus is the
    // one that reacts.
    void key(int k) { QTest::keyClick(fx->root, Qt::Key(k)); }

private slots:
    // QSignalSpy can record the argument of userSelect only if its type is registered under the
    // name used in the signal.
    void initTestCase() { qRegisterMetaType<Dialog::Button>("Dialog::Button"); }
    void init()
    {
        fx = std::make_unique<WidgetFixture>();
        QVERIFY(fx->isValid());
        fx->root->show();
    }
    void cleanup() { fx.reset(); }

    void buttonTexts()
    {
        const Resource* r = Resource::instance();
        ButtonWidget* none = button(I18nString());
        ButtonWidget* empty = button(I18nString(""));
        ButtonWidget* ok = button(I18nString(BasicsPath("strings/dialog/ok")));
        QCOMPARE(ok->size(), r->bigMenuButtonSplitNoScrollbarImage.size());
        QCOMPARE(ok->font().pixelSize(), 16);
        // A null text and an empty one differ: null makes the button unselectable, empty leaves it
        // selectable. Neither paints anything, as the comparison with a plain white image shows
        // below.
        QVERIFY(!none->isSelectable());
        QVERIFY(empty->isSelectable());
        QVERIFY(ok->isSelectable());
        QImage white(ok->size(), QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        QCOMPARE(renderOnWhite(none), white);
        QCOMPARE(renderOnWhite(empty), white);
        // Pixel (4, 17) serves as the sample that tells which picture was painted, the normal one
        // here and the focus one in buttonKnobEvents().
        QCOMPARE(renderOnWhite(ok).pixel(4, 17), pixOf(r->bigMenuButtonSplitNoScrollbarImage).pixel(4, 17));

        // The record has to match the button as it is drawn, in size and font, or a length check
        // based on it would measure the wrong room.
        const TLT::Test t = ok->textLengthTests(I18nString("x"), QStringLiteral("name"));
        QCOMPARE(t.size, r->bigMenuButtonSplitNoScrollbarImage.size());
        QCOMPARE(t.pixelSize, 16);
        QCOMPARE(t.name, QStringLiteral("name"));
        QCOMPARE(t.flags, 0);
    }

    void buttonKnobEvents()
    {
        const Resource* r = Resource::instance();
        ButtonWidget* a = button(I18nString("A"));
        ButtonWidget* b = button(I18nString("B"));
        // The two buttons form a ring, so a turn on either leads to the other.
        a->setNext(b);
        b->setNext(a);
        QSignalSpy select(a, SIGNAL(userSelect()));
        QSignalSpy focus(a, SIGNAL(gotFocus()));
        a->receiveFocus(2);
        QCOMPARE(focus.count(), 1);
        QCOMPARE(renderOnWhite(a).pixel(4, 17), pixOf(r->bigMenuButtonSplitFocusNoScrollbarImage).pixel(4, 17));
        key(Qt::Key_W);
        QCOMPARE(select.count(), 1);
        key(Qt::Key_2); // a button never captures turns
        QCOMPARE(holder(), b);
        // Still one: the turn moved the focus and did not count as a push.
        QCOMPARE(select.count(), 1);

        // Focused but not selectable: the normal picture.
        b->setSelectable(false, false);
        QCOMPARE(renderOnWhite(b).pixel(4, 17), pixOf(r->bigMenuButtonSplitNoScrollbarImage).pixel(4, 17));
    }

    void buttonFollowsTheLanguage()
    {
        ButtonWidget* ok = button(I18nString(BasicsPath("strings/dialog/back")));
        const QImage before = renderOnWhite(ok);
        WidgetFixture::S(PATH::settings_language)->set(1);
        // The button is neither rebuilt nor given a new text; the language change alone must alter
        // what it paints.
        QVERIFY(renderOnWhite(ok) != before);
    }

    void yesEmptyNo()
    {
        // The texts are passed from right to left: right, centre, left. So "yes" is on the right
        // here and "no" on the left.
        Dialog d(fx->root, I18nString(BasicsPath("strings/dialog/yes")), I18nString(""),
                 I18nString(BasicsPath("strings/dialog/no")));
        ButtonWidget* left = d.button(Dialog::Left);
        ButtonWidget* center = d.button(Dialog::Center);
        ButtonWidget* right = d.button(Dialog::Right);
        QCOMPARE(d.height(), Resource::instance()->bigMenuButtonSplitImage.size().height());
        d.show();
        QVERIFY(!center->isVisible());
        QVERIFY(center->isSelectable()); // empty, not null: hidden but selectable
        QCOMPARE(holder(), right);
        QVERIFY(left->x() < right->x());

        Dialog e(fx->root, I18nString(BasicsPath("strings/dialog/yes")), I18nString(),
                 I18nString(BasicsPath("strings/dialog/no")));
        e.show();
        QVERIFY(!e.button(Dialog::Center)->isSelectable());
        QCOMPARE(holder(), e.button(Dialog::Right));
        // The centre has no text and is left out of the ring, so with two buttons remaining a turn
        // in either direction goes to the other one.
        key(Qt::Key_2);
        QCOMPARE(holder(), e.button(Dialog::Left));
        key(Qt::Key_2);
        QCOMPARE(holder(), e.button(Dialog::Right));
        key(Qt::Key_1);
        QCOMPARE(holder(), e.button(Dialog::Left));
    }

    // Every button keeps its slot of the row, whatever the others show: a
    // hidden button keeps its room, so two-button questions do not slide
    // to the left.
    void buttonsKeepTheirSlots_data()
    {
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("center");
        QTest::addColumn<QString>("left");
        QTest::newRow("all three") << "R" << "C" << "L";
        QTest::newRow("no left") << "R" << "C" << QString();
        QTest::newRow("right only") << "R" << QString() << QString();
        QTest::newRow("left only") << QString() << QString() << "L";
        QTest::newRow("none") << QString() << QString() << QString();
    }
    void buttonsKeepTheirSlots()
    {
        QFETCH(QString, right);
        QFETCH(QString, center);
        QFETCH(QString, left);
        // A null column stands for no text and becomes a default I18nString, the form that hides
        // and disables a button.
        auto text = [](const QString& t) { return t.isNull() ? I18nString() : I18nString(t); };
        Dialog d(fx->root, text(right), text(center), text(left));
        const int w = Resource::instance()->bigMenuButtonSplitNoScrollbarImage.size().width();
        QCOMPARE(d.width(), 3 * w); // sized before it is shown, also when placed by hand
        d.show();
        QCOMPARE(d.button(Dialog::Left)->x(), 0);
        QCOMPARE(d.button(Dialog::Center)->x(), w);
        QCOMPARE(d.button(Dialog::Right)->x(), 2 * w);
        QCOMPARE(d.button(Dialog::Left)->isVisible(), !left.isNull());

        // A text set later changes nothing in the row either.
        d.setLeftButtonText(I18nString());
        d.setCenterButtonText(I18nString("C2"));
        // A layout asked for by the new texts may still be waiting in the event queue; without
        // this the old positions would be checked.
        QCoreApplication::processEvents();
        QCOMPARE(d.button(Dialog::Center)->x(), w);
        QCOMPARE(d.button(Dialog::Right)->x(), 2 * w);
        QCOMPARE(d.width(), 3 * w);
    }

    // The focus goes to the first selectable button in the order right, left, centre. This holds
    // when the dialog is shown and again when the focused button is disabled.
    void focusOnShow()
    {
        Dialog d(fx->root, I18nString(), I18nString("C"), I18nString("L"));
        d.show();
        QCOMPARE(holder(), d.button(Dialog::Left));
        Dialog e(fx->root, I18nString(), I18nString("C"), I18nString());
        e.show();
        QCOMPARE(holder(), e.button(Dialog::Center));

        // A late centre text shows and enables the button.
        Dialog f(fx->root, I18nString("R"), I18nString(), I18nString("L"));
        f.show();
        f.setCenterButtonText(I18nString("C"));
        QVERIFY(f.button(Dialog::Center)->isVisible());
        QVERIFY(f.button(Dialog::Center)->isSelectable());

        // The right button loses selectability while focused.
        QCOMPARE(holder(), f.button(Dialog::Right));
        f.setRightButtonSelectable(false);
        QCOMPARE(holder(), f.button(Dialog::Left));
        // The right button is already disabled here. Whatever this call does with the focus, only
        // the centre remains once both sides are off.
        f.focusRight();
        f.setLeftButtonSelectable(false);
        f.setRightButtonSelectable(false);
        QCOMPARE(holder(), f.button(Dialog::Center));
    }

    void pushesSayWhichButton()
    {
        Dialog d(fx->root, I18nString("R"), I18nString("C"), I18nString("L"));
        QSignalSpy spy(&d, SIGNAL(userSelect(Dialog::Button)));
        // Both spies are made before show(), which already gives the focus to a button and so
        // sends the first signal.
        QSignalSpy focus(&d, SIGNAL(gotFocus()));
        d.show();
        QCOMPARE(focus.count(), 1);
        d.focusCenter();
        key(Qt::Key_W);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().value<Dialog::Button>(), Dialog::Center);
        d.focusLeft();
        key(Qt::Key_W);
        QCOMPARE(spy.last().first().value<Dialog::Button>(), Dialog::Left);
        // One signal from show() and one from each of the two moves, to the centre and to the
        // left; the pushes add none.
        QCOMPARE(focus.count(), 3);
    }

    void textLengthRecords()
    {
        Dialog d(fx->root, I18nString("R"), I18nString(), I18nString());
        const auto tests = d.textLengthTests();
        // The number does not follow from this dialog, which has the single text "R". The records
        // name keys under strings/dialog/, so a new button text in that group may change the
        // count.
        QCOMPARE(int(tests.size()), 11);
        for (const TLT::Test& t : tests) {
            QCOMPARE(t.name, QStringLiteral("dialog button"));
            QVERIFY(t.texts.front().getKey().toQString().startsWith("strings/dialog/"));
        }
    }

    void messageDialog()
    {
        MessageDialog m(fx->root, I18nString("Title"), I18nString("R"), I18nString(), I18nString("L"));
        QCOMPARE(m.geometry(), QRect(0, 0, 480, 272));
        // No show() was called: the message dialog appears as soon as it is built.
        QVERIFY(m.isVisible());
        Dialog* d = m.getDialog();
        QCOMPARE(d->y() + d->height(), 272);
        QCOMPARE(m.getTitleLabel()->geometry(), QRect(0, 0, 480, 30));
        // The text gets what the title and the button row leave over. With a row of 40 pixels,
        // that would be 272 - 30 - 40 = 202.
        QCOMPARE(m.getTextLabel()->geometry(), QRect(0, 30, 480, 272 - 30 - d->height()));
        QCOMPARE(m.getTitleLabel()->text(), QStringLiteral("Title"));
        m.setText(I18nString("Body"));
        QCOMPARE(m.getTextLabel()->text(), QStringLiteral("Body"));

        // The spy is on the message dialog, which passes on the choice made in its inner button
        // row.
        QSignalSpy spy(&m, SIGNAL(userSelect(Dialog::Button)));
        d->focusRight();
        key(Qt::Key_W);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().value<Dialog::Button>(), Dialog::Right);

        // 3, -1 and 5 name no button. These calls must leave the real ones as they were: the
        // centre still unselectable, the right one still selectable.
        m.setButtonText(Dialog::Button(3), I18nString("X"));
        m.setButtonText(Dialog::Button(-1), I18nString("X"));
        m.setButtonSelectable(Dialog::Button(5), false);
        QVERIFY(!d->button(Dialog::Center)->isSelectable());
        QVERIFY(d->button(Dialog::Right)->isSelectable());
        // Giving the centre its first text also makes it selectable, with no call to
        // setButtonSelectable().
        m.setButtonText(Dialog::Center, I18nString("C"));
        QVERIFY(d->button(Dialog::Center)->isSelectable());
        m.setButtonSelectable(Dialog::Left, false);
        QVERIFY(!d->button(Dialog::Left)->isSelectable());
    }

    void screenshot()
    {
        // Set before the dialog is built, so its texts are in this language from the start.
        WidgetFixture::S(PATH::settings_language)->set(1);
        MessageDialog m(fx->root, I18nString(BasicsPath("strings/dialog/reboot")),
                        I18nString(BasicsPath("strings/dialog/yes")), I18nString(""),
                        I18nString(BasicsPath("strings/dialog/no")));
        m.setText(I18nString(BasicsPath("strings/accessCode/confirm")));
        const QImage shot = fx->root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("widgets-messagedialog")).isEmpty());
        // The question inside its label, dark on the light ground; each
        // button's text inside its button.
        const QRect label = Shot::boxOf(m.getTextLabel(), fx->root);
        const QRect question = Shot::textInk(shot, label);
        QVERIFY2(Shot::inside(question, label, 1), qPrintable(Shot::describe(question)));
        QVERIFY(Shot::darkest(shot, question) < 60);
        QString fault = Shot::cutText(fx->root, label, 1);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The centre is left out, as its empty text keeps it hidden.
        for (Dialog::Button b : {Dialog::Left, Dialog::Right}) {
            fault = Shot::textShown(shot, fx->root, Shot::boxOf(m.getDialog()->button(b), fx->root), 4);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }
};

QTEST_MAIN(TestDialog)
#include "tst_dialog.moc"
