// The number editor: layout, valid ranges, the entry passes, confirm-only
// and cancel-first, the inactivity time-out and the value conversions.
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "widgetfixture.h"
#include "widgets/numbereditor.h"

namespace {

// Adds nothing to EFWidget. timeoutGivesTheKnobBack() uses it as the widget that has the focus
// before the editor opens.
class Holder : public EFWidget
{
public:
    using EFWidget::EFWidget;
};

// The widget the event filter currently names as holder. The tests use it to see whether a digit
// cell or the editor itself has the input.
EFWidget* holder()
{
    return EFWidget::getFilter()->holder();
}

} // namespace

// Drives the editor the way a user does, with key clicks, and reads back the marked cell, the
// holder and the closed(bool) signal. Cells 0 to 3 are the digits of a four-digit editor, cell 4
// confirms and cell 5 cancels.
class TestNumberEditor : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<WidgetFixture> fx;

    // Makes an editor as a child of the root widget at the size the layout numbers rest on. A test
    // may make several, so an earlier one should be closed before keys are meant for the next.
    NumberEditor* make(int length = 4, const QString& set = numericCharacterSet)
    {
        auto* e = new NumberEditor(fx->root, length, set, NumberEditor::Styles());
        e->resize(480, 204);
        return e;
    }
    // Keys go to the root widget, not to the editor. Key_2 turns forward, Key_1 turns back and
    // Key_W presses: from a fresh cell Key_2 gives 1 and Key_1 gives 9.
    void key(int k) { QTest::keyClick(fx->root, Qt::Key(k)); }
    // Characters a clockwise turn offers on the cell being edited, starting
    // where it stands, until it comes back.
    QString offered(NumberEditor* e)
    {
        PerDigitData* cell = e->markedCell();
        QString seen = cell->shownText();
        // Twelve turns are enough for the ten digits and end the loop even if nothing repeats. A
        // larger character set would be cut short here.
        for (int i = 0; i < 12; ++i) {
            key(Qt::Key_2);
            // Stops at the first character seen before. When the starting character is itself on
            // offer, the cell is back where it began, which validRange() relies on for its next
            // turns.
            if (seen.contains(cell->shownText()))
                break;
            seen += cell->shownText();
        }
        return seen;
    }

private slots:
    void init()
    {
        fx = std::make_unique<WidgetFixture>();
        QVERIFY(fx->isValid());
        // A child counts as visible only while its parents are shown. Without this the checks that
        // a closed editor is hidden would pass for no reason.
        fx->root->show();
    }
    void cleanup() { fx.reset(); }

    void layout()
    {
        NumberEditor* e = make();
        const auto& cells = e->getCells();
        QCOMPARE(cells.size(), 6);
        // The digits are centred: four cells of 86 take 344 of the 480 pixels, which leaves 68 on
        // either side. The next cells follow at 154, 240 and 326.
        QCOMPARE(cells[0]->geometry(), QRect(68, 42, 86, 86));
        QCOMPARE(cells[1]->x(), 154);
        QCOMPARE(cells[2]->x(), 240);
        QCOMPARE(cells[3]->x(), 326);
        QCOMPARE(cells[4]->geometry(), QRect(0, 136, 480, 34));
        // The two buttons are stacked below the digits and fill the editor to its end: 136 + 34 +
        // 34 = 204.
        QCOMPARE(cells[5]->geometry(), QRect(0, 170, 480, 34));
        QCOMPARE(e->getLabel()->geometry(), QRect(5, 5, 470, 24));
        QVERIFY(cells[4]->isSpecialButton() && cells[5]->isSpecialButton());
        // A digit that has not been entered yet shows a bullet.
        QCOMPARE(cells[2]->shownText(), QString(QChar(0x2022)));

        NumberEditor::Styles big;
        big.background = AlternateImage(":codedialog-background-big");
        NumberEditor b(fx->root, 4, numericCharacterSet, big);
        // A background taller than 204 moves digits and buttons down by the same 68 pixels: 42
        // becomes 110 and 136 becomes 204.
        if (big.background.size().height() > 204) {
            QCOMPARE(b.getCells()[0]->y(), 110);
            QCOMPARE(b.getCells()[4]->y(), 204);
        }
    }

    void validRange()
    {
        NumberEditor* e = make();
        e->setValidRange("0010", "0250");
        e->open();
        // No value from 0010 to 0250 starts with anything but 0, so a turn leaves the first cell
        // unchanged.
        QCOMPARE(offered(e), QStringLiteral("0"));
        key(Qt::Key_W);
        // After "0" the second digit may be 0, 1 or 2, since 03xx is already above 0250.
        QCOMPARE(offered(e), QStringLiteral("012"));
        // "2" wraps over the rejected "3" to "9" back to "0".
        key(Qt::Key_2);
        key(Qt::Key_2);
        QCOMPARE(e->markedCell()->shownText(), QStringLiteral("2"));
        key(Qt::Key_2);
        QCOMPARE(e->markedCell()->shownText(), QStringLiteral("0"));
        // After "00" the third cell first shows "0", turns offer 1 to 9.
        key(Qt::Key_W);
        // The digit being edited counts in the string, while the fourth cell, still undecided,
        // adds nothing.
        QCOMPARE(e->getValueString(), QStringLiteral("000"));
        QCOMPARE(offered(e), QStringLiteral("0123456789").mid(0, 1) + QStringLiteral("123456789"));
        // Closes the first editor so that the following keys reach the second one.
        e->finish();

        NumberEditor* f = make();
        f->setValidRange("0010", "0250");
        // Fills two cells in advance. Pressing through them keeps 0 and 2, and the third digit is
        // then limited to 0 to 5 by 0250.
        f->setValue("02");
        f->open();
        key(Qt::Key_W);
        key(Qt::Key_W); // third cell after "02"
        QCOMPARE(offered(f), QStringLiteral("012345"));
    }

    // Bounds shorter than the four digits of the editor cannot be compared digit by digit. They
    // are reported and dropped, and the cell offers all ten digits.
    void insufficientRange()
    {
        NumberEditor* e = make();
        e->setValidRange("12", "345");
        QVERIFY(fx->io->logged("\"Insufficient min/max specification. Not using any limits.\"", 3));
        e->open();
        QCOMPARE(offered(e), QStringLiteral("0123456789"));
    }

    // Cells two and four are pressed without a turn and take the 0 they show, so the entry reads
    // 1, 0, 9, 0. During entry the digit cell is the holder; on the confirm button the editor is.
    void firstPassThenConfirm()
    {
        NumberEditor* e = make();
        QSignalSpy closed(e, SIGNAL(closed(bool)));
        e->open();
        QCOMPARE(holder(), e->getCells()[0]);
        key(Qt::Key_2); // 1
        key(Qt::Key_W);
        key(Qt::Key_W);
        key(Qt::Key_1); // 9
        key(Qt::Key_W);
        key(Qt::Key_W);
        QCOMPARE(e->markedCell(), e->getCells()[4]); // confirm
        QCOMPARE(holder(), e);
        key(Qt::Key_W);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toBool(), true);
        QVERIFY(e->closedWithOk);
        QCOMPARE(e->getValueString(), QStringLiteral("1090"));
        QCOMPARE(e->getValue(), 1090);
        QVERIFY(!e->isVisible());
    }

    void timeoutGivesTheKnobBack()
    {
        Holder* h = new Holder(fx->root);
        h->receiveFocus(2);
        h->setCaptureMode(3);
        NumberEditor* e = make();
        // Shortens the wait for this editor alone; the shared default stays 5000. The 2000 ms wait
        // below is shorter than that default, so it succeeds only if open() keeps this interval.
        e->inactivityTimer().setInterval(30);
        QCOMPARE(NumberEditor::timeoutMs, 5000);
        QSignalSpy closed(e, SIGNAL(closed(bool)));
        e->open();
        QVERIFY(closed.wait(2000));
        QCOMPARE(closed.first().first().toBool(), false);
        QVERIFY(!e->isVisible());
        // Closing by time-out returns the input to the earlier holder, together with the capture
        // mode it had.
        QCOMPARE(holder(), h);
        QCOMPARE(h->getCaptureMode(), 3);
        // A second close finds nothing to pop and still closes.
        e->finish();
        QVERIFY(fx->io->logged("\"nothing to pop\"", 3));
    }

    void cancelFirst()
    {
        NumberEditor* e = make();
        e->setCancelFirst(true);
        QSignalSpy closed(e, SIGNAL(closed(bool)));
        e->open();
        // The mark starts on cancel, so a single press closes the editor without accepting
        // anything.
        QCOMPARE(e->markedCell(), e->getCells()[5]);
        key(Qt::Key_W);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.last().first().toBool(), false);

        NumberEditor* f = make();
        f->setCancelFirst(true);
        f->open();
        key(Qt::Key_1); // a turn starts the entry at the first digit
        QCOMPARE(holder(), f->getCells()[0]);
        QCOMPARE(f->getCells()[0]->getCaptureMode(), 3);
        // Four presses pass the four digits and bring the mark to the confirm button.
        for (int i = 0; i < 4; ++i)
            key(Qt::Key_W);
        QCOMPARE(f->markedCell(), f->getCells()[4]);
        key(Qt::Key_2);
        QCOMPARE(f->markedCell(), f->getCells()[5]);
        key(Qt::Key_2); // from now on turns at the cancel cell only move the mark
        QCOMPARE(f->markedCell(), f->getCells()[0]);
        // The holder shows the difference from the first turn: the editor keeps the input although
        // the first digit is marked, so no new entry has begun.
        QCOMPARE(holder(), f);
    }

    void confirmOnlyAlternates()
    {
        NumberEditor* e = make();
        e->setValue("4095");
        e->confirmOnly = true;
        e->open();
        QCOMPARE(e->markedCell(), e->getCells()[4]);
        QStringList marks;
        // Two turns each way: with confirmOnly the mark swaps between the two buttons in either
        // direction and never lands on a digit.
        for (int k : {Qt::Key_2, Qt::Key_2, Qt::Key_1, Qt::Key_1}) {
            key(k);
            marks << QString::number(e->getCells().indexOf(e->markedCell()));
        }
        // The inner parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(marks, (QStringList{"5", "4", "5", "4"}));
        QCOMPARE(e->getValueString(), QStringLiteral("4095"));
    }

    void values()
    {
        NumberEditor* e = make();
        e->setValue("4095");
        QCOMPARE(e->getValue(), 4095);
        QCOMPARE(e->getValueString(), QStringLiteral("4095"));
        NumberEditor* a = make(2, alphanumericCharacterSet);
        a->setValue("A0");
        // The alphanumeric set counts in base 36: A is 10, so "A0" is 10 * 36 + 0 = 360.
        QCOMPARE(a->getValue(), 360);
        NumberEditor* one = make();
        one->setValue("7");
        QCOMPARE(one->getValueString(), QStringLiteral("7"));
        // A short text fills cells from the left. The others stay undecided with index -1 and are
        // left out of the value string.
        QCOMPARE(one->getCells()[1]->index, -1);
        // An empty text changes nothing: the 7 stays.
        one->setValue("");
        QCOMPARE(one->getValueString(), QStringLiteral("7"));
    }

    // Text is read as four base-36 digits from the left, weighing 46656, 1296, 36 and 1. So "0a00"
    // is 10 * 1296 = 12960, and a lone "9" is 9 * 46656 = 419904, not 9.
    void toNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("0a00") << "0a00" << 12960;
        QTest::newRow("9") << "9" << 419904;
        QTest::newRow("zzzz") << "zzzz" << 1679615;
        QTest::newRow("0000") << "0000" << 0;
        QTest::newRow("fifth ignored") << "0001z" << 1;
    }
    void toNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(NumberEditor::toNumber(text), value);
    }

    void textLengthRecords()
    {
        const auto tests = NumberEditor::textLengthTests();
        // Also guards front() and back(), which must not be called on an empty list.
        QVERIFY(tests.size() > 2);
        QCOMPARE(tests.front().name, QStringLiteral("NumberEditor"));
        QCOMPARE(tests.front().size, QSize(251, 28));
        QCOMPARE(tests.back().name, QStringLiteral("CodeDialog/Title"));
        QCOMPARE(tests.back().size, QSize(470, 24));
    }

    void screenshot()
    {
        // The language is set before the title is built from its path, so that the title comes out
        // in that language.
        WidgetFixture::S("settings/language")->set(1);
        NumberEditor* e = make();
        e->move(0, 68);
        e->title = I18nString(BasicsPath("strings/accessCode/verify"));
        e->open();
        // Enters 1 in the first cell and moves on, so the picture holds one finished digit and one
        // under edit.
        key(Qt::Key_2);
        key(Qt::Key_W);
        const QImage shot = fx->root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("widgets-numbereditor")).isEmpty());
        // The title inside its label, light on the dark ground.
        const QRect label = Shot::boxOf(e->getLabel(), fx->root);
        // The helper returns a description of what is wrong, so an empty string means the title is
        // properly shown.
        const QString fault = Shot::textShown(shot, fx->root, label);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(qGray(Shot::ground(shot, label).rgb()) < 100);
        // The digit entered and the one being edited, each inside its cell;
        // the edited cell stands out in the focus colour.
        const auto& cells = e->getCells();
        QCOMPARE(e->markedCell(), cells[1]);
        for (int i : {0, 1}) {
            const QRect cell = Shot::boxOf(cells[i], fx->root);
            // Looks for the digit 8 pixels inside the 86-pixel cell, so that the cell's frame is
            // not taken for ink.
            const QRect digit = Shot::textInk(shot, cell.adjusted(8, 8, -8, -8));
            QVERIFY2(Shot::inside(digit, cell, 8) && digit.height() > 20, qPrintable(Shot::describe(digit)));
            const QString cut = Shot::cutText(fx->root, cell, 8);
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
        }
        const QColor edited = Shot::average(shot, Shot::boxOf(cells[1], fx->root));
        const QColor entered = Shot::average(shot, Shot::boxOf(cells[0], fx->root));
        // The edited cell must be clearly more red than blue, by over 80, while the finished one
        // stays close to neutral, within 40.
        QVERIFY2(edited.red() > edited.blue() + 80 && qAbs(entered.red() - entered.blue()) < 40,
                 qPrintable(edited.name() + " " + entered.name()));
    }
};

QTEST_MAIN(TestNumberEditor)
#include "tst_numbereditor.moc"
