// Code dialog: asking for a code, the master string, changing a code with
// its confirm step, and the editor's sizes.
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "basics/paths.h"
#include "widgetfixture.h"
#include "widgets/codedialog.h"
#include "widgets/efwidget.h"
#include "widgets/numbereditor.h"

// One fixture serves the whole run, so init() has to undo what a test leaves behind: events, log
// and fatal count are cleared and the stored code goes back to 42, which the "0042" rows rely on.
class TestCodeDialog : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<WidgetFixture> fx;
    // The dialog's reports in the order they came: "master" for enteredMasterCode, "true" or
    // "false" for completed. Comparing the whole list also catches a report made twice.
    QStringList events;

    // Hands the press straight to the knob filter, so no window has to be active and Qt's own
    // focus plays no part.
    static void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        EFWidget::getFilter()->eventFilter(nullptr, &e);
    }
    // Positive steps turn forward with Key_2, negative ones back with Key_1; 0 sends nothing.
    static void turn(int steps)
    {
        for (int i = 0; i < qAbs(steps); ++i)
            key(steps > 0 ? Qt::Key_2 : Qt::Key_1);
    }
    static void push() { key(Qt::Key_W); }

    // From the cancel cell the editor opens on: a turn starts the entry,
    // each character is turned to and pushed; the last push marks confirm.
    static void enter(const QString& code, const QString& set)
    {
        turn(1);
        for (const QChar c : code) {
            const int i = set.indexOf(c);
            // Goes the shorter way round the set, counting from its first character, where a cell
            // has to start. In a set of ten, index 4 is four steps forward, while index 9 gives 9
            // - 10, one step back.
            turn(i <= set.size() / 2 ? i : i - set.size());
            push();
        }
    }

    // Connects both signals before the dialog is used, so events misses no report. The caller owns
    // the dialog; the tests hold it in a unique_ptr, which deletes it while the shared root is
    // still alive.
    CodeDialog* make(BasicSetting* setting, const QString& master, int length = 4,
                     const QString& set = numericCharacterSet, bool big = false, bool small = false)
    {
        auto* d = new CodeDialog(fx->root, length, set, setting, big, small, master);
        connect(d, &CodeDialog::enteredMasterCode, this, [this] { events << "master"; });
        connect(d, &CodeDialog::completed, this, [this](bool ok) { events << (ok ? "true" : "false"); });
        return d;
    }
    static BasicSetting* pin() { return WidgetFixture::S(PATH::settings_pinOpMode); }

private slots:
    void initTestCase()
    {
        fx = std::make_unique<WidgetFixture>();
        QVERIFY(fx->isValid());
    }
    void cleanupTestCase() { fx.reset(); }
    void init()
    {
        events.clear();
        fx->io->clearLog();
        fx->io->fatalCalls = 0;
        QVERIFY(pin()->set(42));
    }

    void askCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("master");
        QTest::addColumn<bool>("withSetting");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("right code") << "0042" << "" << true << QStringList{"true"};
        QTest::newRow("wrong code") << "0043" << "" << true << QStringList{"false"};
        QTest::newRow("master") << "7391" << "7391" << true << QStringList{"master", "true"};
        QTest::newRow("master without setting") << "7391" << "7391" << false << QStringList{"master", "true"};
        QTest::newRow("setting value also master") << "0042" << "0042" << true << QStringList{"master", "true"};
        // With neither a setting nor a master, even all zeros must fail: a missing setting must
        // not pass for one that holds 0.
        QTest::newRow("nothing to match") << "0000" << "" << false << QStringList{"false"};
        QTest::newRow("nothing to match 0042") << "0042" << "" << false << QStringList{"false"};
    }
    void askCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, master);
        QFETCH(bool, withSetting);
        QFETCH(QStringList, expected);
        std::unique_ptr<CodeDialog> d(make(withSetting ? pin() : nullptr, master));
        d->askCode(I18nString("Code"));
        QCOMPARE(d->getMode(), CodeDialog::Ask);
        enter(code, numericCharacterSet);
        // The code is complete here but not yet judged; the push that follows, on the confirm
        // cell, brings the report.
        QCOMPARE(d->editor()->getValueString(), code);
        push();
        QCOMPARE(events, expected);
        QVERIFY(!d->editor());
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    // Three ways to give up, each reporting a single "false": the cancel cell, the editor's timer
    // and abort(). One dialog goes through all three, so a failed entry must leave it ready for
    // another askCode().
    void cancelAndTimeoutFail()
    {
        std::unique_ptr<CodeDialog> d(make(pin(), QString()));
        d->askCode(I18nString("Code"));
        push(); // the editor opens on the cancel cell
        QCOMPARE(events, QStringList{"false"});

        events.clear();
        d->askCode(I18nString("Code"));
        QTimer* timer = d->editor()->findChild<QTimer*>();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 5000);
        // The real 5000 ms have been checked just above, so the wait can be cut to 10 ms.
        // QTRY_COMPARE keeps the event loop running, without which the timer could not fire.
        timer->setInterval(10);
        timer->start();
        QTRY_COMPARE(events, QStringList{"false"});

        events.clear();
        d->askCode(I18nString("Code"));
        d->abort();
        QCOMPARE(events, QStringList{"false"});
    }

    void masterStringsFromSettingAndConfiguration()
    {
        const BasicSetting* master = WidgetFixture::S(BasicsPath("settings/pinFilterResetMaster"));
        // This master is stored as a number and has to become four digits before it can be typed,
        // while configCode() below already yields text, here typed with the alphanumeric set.
        const QString fromSetting = CodeDialog::codeString(master->get(), 4, numericCharacterSet);
        QCOMPARE(fromSetting.size(), 4);
        std::unique_ptr<CodeDialog> d(make(pin(), fromSetting));
        d->askCode(I18nString("Code"));
        enter(fromSetting, numericCharacterSet);
        push();
        QCOMPARE(events, (QStringList{"master", "true"}));

        events.clear();
        const QString fromConfig = CodeDialog::configCode(BasicsPath("settings/opModeMasterCode"));
        QCOMPARE(fromConfig.size(), 4);
        std::unique_ptr<CodeDialog> a(make(pin(), fromConfig, 4, alphanumericCharacterSet));
        a->askCode(I18nString("Code"));
        enter(fromConfig, alphanumericCharacterSet);
        push();
        QCOMPARE(events, (QStringList{"master", "true"}));

        // No code value reaches the log.
        for (const auto& line : fx->io->lines) {
            // The length checks above give this its meaning, as an empty code would be found in
            // any message.
            QVERIFY(!line.message.contains(fromSetting.toUtf8()));
            QVERIFY(!line.message.contains(fromConfig.toUtf8()));
        }
    }

    void codeString_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<QString>("expected");
        QTest::newRow("42") << 42 << 4 << false << "0042";
        QTest::newRow("9999") << 9999 << 4 << false << "9999";
        // 10000 needs five digits. A value that does not fit gives an empty string, not a
        // shortened code that could match something else.
        QTest::newRow("too long") << 10000 << 4 << false << "";
        QTest::newRow("negative") << -1 << 4 << false << "";
        // 360 is 10 * 36 + 0, and the digit for ten is A, hence "A0".
        QTest::newRow("360 base 36") << 360 << 2 << true << "A0";
        // 1679615 is 36^4 - 1, the largest value that four base 36 characters can hold.
        QTest::newRow("zzzz") << 1679615 << 4 << true << "ZZZZ";
    }
    void codeString()
    {
        QFETCH(int, value);
        QFETCH(int, length);
        QFETCH(bool, alpha);
        QFETCH(QString, expected);
        QCOMPARE(CodeDialog::codeString(value, length, alpha ? alphanumericCharacterSet : numericCharacterSet),
                 expected);
    }

    // The first confirm only moves the dialog from EnterNew to ConfirmNew, within a single
    // changeCode() call. The setting is written, and the result reported, on the second confirm.
    void changeCodeStoresAfterConfirm()
    {
        QSignalSpy changed(pin(), SIGNAL(changed(const BasicSetting&, int)));
        std::unique_ptr<CodeDialog> d(make(pin(), QString()));
        d->changeCode(I18nString("New code"), I18nString("Confirm code"));
        QCOMPARE(d->getMode(), CodeDialog::EnterNew);
        enter("1234", numericCharacterSet);
        push();
        QVERIFY(events.isEmpty());
        QCOMPARE(d->getMode(), CodeDialog::ConfirmNew);
        // Fetched anew after the mode change, since the confirm step need not use the same editor
        // object as the entry step.
        NumberEditor* e = d->editor();
        QVERIFY(e && !e->isHidden());
        QCOMPARE(e->title.toQString(), QString("Confirm code"));
        QVERIFY(e->confirmOnly);
        QCOMPARE(e->getValueString(), QString("1234"));
        // Only confirm and cancel can be marked; the digits stay.
        turn(1);
        turn(1);
        turn(-1);
        turn(-1);
        QCOMPARE(e->getValueString(), QString("1234"));
        // Two turns forward and two back leave the mark where the step opened, on confirm.
        push();
        QCOMPARE(events, QStringList{"true"});
        QCOMPARE(pin()->get(), 1234);
        // A single change signal for the whole exchange shows that the entry step did not write
        // the setting as well.
        QCOMPARE(changed.count(), 1);
    }

    void changeCodeCancelled()
    {
        std::unique_ptr<CodeDialog> d(make(pin(), QString()));
        d->changeCode(I18nString("New code"), I18nString("Confirm code"));
        push(); // cancel in the entry step: no confirm step
        QCOMPARE(events, QStringList{"false"});
        QCOMPARE(d->getMode(), CodeDialog::EnterNew);

        events.clear();
        // The same dialog starts over after the cancel, this time to be cancelled in the confirm
        // step.
        d->changeCode(I18nString("New code"), I18nString("Confirm code"));
        enter("1234", numericCharacterSet);
        push();
        turn(1); // to cancel
        push();
        QCOMPARE(events, QStringList{"false"});
        // Still the 42 from init(): a cancel in either step leaves the stored code alone.
        QCOMPARE(pin()->get(), 42);
    }

    // A missing setting does not stop the entry. Both steps run as usual, and the failure shows at
    // the second push, when there is nowhere to store the code; it is logged at level 3.
    void confirmWithoutSettingFails()
    {
        std::unique_ptr<CodeDialog> d(make(nullptr, QString()));
        d->changeCode(I18nString("New"), I18nString("Confirm"));
        enter("1234", numericCharacterSet);
        push();
        push();
        QCOMPARE(events, QStringList{"false"});
        QVERIFY(fx->io->logged("no setting to change code", 3));
    }

    // The editor's geometry is relative to the root, the first cell's position to the editor. The
    // normal editor starts at y 68 with its cell at 42, so the cell is at 110 on the screen, the
    // same as in the big editor, which starts at 0.
    void sizes_data()
    {
        QTest::addColumn<bool>("big");
        QTest::addColumn<bool>("small");
        QTest::addColumn<int>("length");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("cell");
        QTest::addColumn<QPoint>("firstCell");
        QTest::addColumn<QString>("shot");
        QTest::newRow("normal") << false << false << 4 << QRect(0, 68, 480, 204) << QSize(86, 86)
                                << QPoint(68, 42) << "codedialog-normal";
        QTest::newRow("big") << true << false << 4 << QRect(0, 0, 480, 272) << QSize(86, 86) << QPoint(68, 110)
                             << "codedialog-big";
        QTest::newRow("small") << false << true << 6 << QRect(0, 68, 480, 204) << QSize(37, 39)
                               << QPoint(129, 66) << "codedialog-small";
    }
    void sizes()
    {
        QFETCH(bool, big);
        QFETCH(bool, small);
        QFETCH(int, length);
        QFETCH(QRect, geometry);
        QFETCH(QSize, cell);
        QFETCH(QPoint, firstCell);
        QFETCH(QString, shot);
        std::unique_ptr<CodeDialog> d(make(pin(), QString(), length, numericCharacterSet, big, small));
        d->askCode(I18nString(PATH::strings_dialog_ok));
        NumberEditor* e = d->editor();
        QCOMPARE(e->parentWidget(), fx->root);
        QCOMPARE(e->geometry(), geometry);
        QList<QWidget*> cells;
        // Cells are told from the editor's other children by their size alone, so the count
        // checked below must equal the code length before the list can be trusted.
        for (QWidget* w : e->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->size() == cell)
                cells << w;
        QCOMPARE(cells.size(), length);
        // The order of findChildren() says nothing about the place on the screen, so the leftmost
        // cell is searched for.
        QPoint first = cells.first()->pos();
        for (QWidget* w : cells)
            if (w->x() < first.x())
                first = w->pos();
        QCOMPARE(first, firstCell);
        // Two characters are pushed and no more, which leaves the third cell in editing for the
        // colour check further down.
        enter("12", numericCharacterSet);
        const QImage image = fx->root->grab().toImage();
        QVERIFY(!saveScreenshot(image, shot).isEmpty());
        // The two digits entered, each inside its cell; the next cell, being
        // edited, in the focus colour.
        std::sort(cells.begin(), cells.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (int i : {0, 1}) {
            const QRect box = Shot::boxOf(cells[i], fx->root);
            // The outer 3 pixels are left out so that the cell's edge does not count as ink. The
            // digit must be taller than a quarter of the cell, more than 21 pixels of 86 or 9 of
            // 39, so a stray mark does not pass.
            const QRect digit = Shot::textInk(image, box.adjusted(3, 3, -3, -3));
            QVERIFY2(Shot::inside(digit, box, 3) && digit.height() > box.height() / 4, qPrintable(Shot::describe(digit)));
            const QString fault = Shot::cutText(fx->root, box, 3);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // An average over the whole cell, so the character drawn in it does not decide the result;
        // red has to lead blue by more than 80.
        const QColor edited = Shot::average(image, Shot::boxOf(cells[2], fx->root));
        QVERIFY2(edited.red() > edited.blue() + 80, qPrintable(edited.name()));
        d->abort();
        QCOMPARE(events, QStringList{"false"});
    }
};

QTEST_MAIN(TestCodeDialog)
#include "tst_codedialog.moc"
