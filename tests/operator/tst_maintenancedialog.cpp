// Maintenance dialog: the offered days, accepting and refusing a
// suppression, leaving without a change, the text-length records and a
// screenshot of the question.

#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "operator/maintenancedialog.h"
#include "operatorfixture.h"
#include "widgetfixture.h" // saveScreenshot
#include "widgets/buttonwidget.h"

// Drives the dialog through the signals of its message box instead of real knob events, and reads
// back the shown text, the offered buttons, the settings and the log. The dialogs are locals of
// the test bodies, so they are gone before cleanup() destroys the fixture that holds their parent
// widget.
class TestMaintenanceDialog : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<OperatorFixture> fx;
    static Setting* S(const BasicsPath& gid) { return OperatorFixture::S(gid); }

    // The dialog gets fx->root as parent, yet the caller owns it through the returned pointer. It
    // must be destroyed while the fixture still exists.
    std::unique_ptr<MaintenanceDialog> make()
    {
        return std::make_unique<MaintenanceDialog>(
            fx->root, I18nString(PATH::menus_operator_settings_menu_extendMaintenance),
            I18nString(PATH::strings_dialog_back), I18nString(PATH::strings_dialog_yes), I18nString());
    }
    static QString text(const MaintenanceDialog& d) { return d.getMessageDialog()->getTextLabel()->text(); }
    // True when the button can be both seen and chosen. A negated check is therefore met by a
    // hidden button as well as by a locked one.
    static bool canSay(const MaintenanceDialog& d, Dialog::Button b)
    {
        ButtonWidget* button = d.getMessageDialog()->getDialog()->button(b);
        return button->isSelectable() && button->isVisible();
    }
    // Sets the maintenance deadline relative to the fixture's clock; negative values lie in the
    // past. The setting holds 32-bit seconds, hence the cast.
    void deadlineIn(qint64 seconds) { S(PATH::settings_maintenanceTimeT)->set(int(fx->now() + seconds)); }

private slots:
    // Grants the permission up front, because without it the dialog shows the refusal and offers
    // no question.
    void init()
    {
        fx = std::make_unique<OperatorFixture>();
        S(PATH::settings_allowMaintenanceSuppress)->set(1);
    }
    void cleanup() { fx.reset(); }

    // The offer is 180 days plus the days left to the deadline, not below 0. Five days ahead give
    // 185. Ten days past count as -9, because half a day is added before truncating, and give 171.
    // 200 days past give 180 - 199, which is raised to 0.
    void offeredDays_data()
    {
        QTest::addColumn<qint64>("deadline");
        QTest::addColumn<int>("days");
        QTest::newRow("5 days ahead") << qint64(5 * 86400) << 185;
        QTest::newRow("10 days past") << qint64(-864000) << 171;
        QTest::newRow("200 days past") << qint64(-200 * 86400) << 0;
    }
    void offeredDays()
    {
        QFETCH(qint64, deadline);
        QFETCH(int, days);
        deadlineIn(deadline);
        auto d = make();
        QCOMPARE(d->getSuppressDays(), days);
        QCOMPARE(text(*d), QStringLiteral("Suppress maintenance reminder for %1 days?").arg(days));
        // Yes is offered even in the row with 0 days; the day count does not withdraw the
        // question.
        QVERIFY(canSay(*d, Dialog::Center));
        QVERIFY(canSay(*d, Dialog::Right));
        QVERIFY(!canSay(*d, Dialog::Left));
        QCOMPARE(d->getMessageDialog()->getTitleLabel()->text(), QStringLiteral("Suppress maintenance reminder"));
    }

    // One permission pays for one suppression: accepting uses it up, so a second dialog refuses
    // although the deadline is the same.
    void yesSuppressesOnceAndRefusesAfterwards()
    {
        deadlineIn(5 * 86400);
        {
            auto d = make();
            QSignalSpy closed(d.get(), &MaintenanceDialog::close);
            // Drops what the setup logged, so that the entry found below stems from the answer.
            fx->io->clearRecords();
            emit d->getMessageDialog()->userSelect(Dialog::Center);
            QCOMPARE(S(PATH::settings_allowMaintenanceSuppress)->get(), 0);
            QCOMPARE(S(PATH::settings_maintenanceSuppressed)->get(), 1);
            QCOMPARE(text(*d), QStringLiteral("Suppressing maintenance reminder for 185 days"));
            // After the answer the dialog stays open as a confirmation. Yes is withdrawn, so the
            // suppression cannot be accepted twice, and just the back button closes it.
            QVERIFY(!canSay(*d, Dialog::Center));
            QVERIFY(canSay(*d, Dialog::Right));
            const auto entries = fx->io->entriesWithUid(5012);
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries[0].column(6), QStringLiteral("for 185 days"));
            QCOMPARE(closed.count(), 0);
            emit d->getMessageDialog()->userSelect(Dialog::Right);
            QCOMPARE(closed.count(), 1);
        }
        // The deadline itself did not move.
        QCOMPARE(qint64(S(PATH::settings_maintenanceTimeT)->get()), fx->now() + 5 * 86400);
        // The first dialog was destroyed at the end of its block, so this one starts afresh and
        // reads the permission that was set to 0.
        auto again = make();
        QCOMPARE(text(*again), QStringLiteral("Further suppression of the service reminder is not possible!"));
        QVERIFY(!canSay(*again, Dialog::Center));
        QVERIFY(canSay(*again, Dialog::Right));
    }

    // Default of a device whose counter the service never set: refused.
    void refusedWithoutPermission()
    {
        // Takes back the permission that init() grants.
        S(PATH::settings_allowMaintenanceSuppress)->set(0);
        auto d = make();
        QCOMPARE(text(*d), QStringLiteral("Further suppression of the service reminder is not possible!"));
        QVERIFY(!canSay(*d, Dialog::Center));
    }

    // Left carries no action: after Left and Right the dialog has reported a single close, and
    // settings and log are as before.
    void backChangesNothing()
    {
        deadlineIn(3600);
        auto d = make();
        QSignalSpy closed(d.get(), &MaintenanceDialog::close);
        fx->io->clearRecords();
        emit d->getMessageDialog()->userSelect(Dialog::Left);
        emit d->getMessageDialog()->userSelect(Dialog::Right);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(S(PATH::settings_allowMaintenanceSuppress)->get(), 1);
        QCOMPARE(S(PATH::settings_maintenanceSuppressed)->get(), 0);
        QVERIFY(fx->io->entries.isEmpty());
    }

    // The message box is a child of fx->root, not of the maintenance dialog, so Qt's parent
    // ownership would leave it on the screen. The dialog has to delete it itself, and at once: the
    // guard is checked without running the event loop.
    void deletingTheDialogTakesTheMessageAlong()
    {
        auto d = make();
        QPointer<MessageDialog> message = d->getMessageDialog();
        QCOMPARE(message->parentWidget(), fx->root);
        d.reset();
        QVERIFY(message.isNull());
    }

    // The records describe the texts with a day count of 999, not with the days of the open
    // dialog, and take their area from the real label. A change of the label's size is thus
    // followed by the records.
    void textLengthRecords()
    {
        auto d = make();
        const auto tests = d->textLengthTests();
        QCOMPARE(int(tests.size()), 3);
        const QSize area = d->getMessageDialog()->getTextLabel()->size();
        QStringList texts;
        for (const TLT::Test& t : tests) {
            QCOMPARE(t.name, QStringLiteral("maintenance dialog"));
            QCOMPARE(t.flags, 0x1084);
            QCOMPARE(t.pixelSize, 20);
            QCOMPARE(t.size, area);
            texts << t.text(" ");
        }
        QCOMPARE(texts[0], QStringLiteral("Suppress maintenance reminder for 999 days?"));
        QCOMPARE(texts[1], QStringLiteral("Suppressing maintenance reminder for 999 days"));
    }

    // Czech and Polish name the number of days after a colon, so one form
    // reads right for 1, 2 and 5 days alike; the question stays inside its
    // text area.
    void dayCountInCzechAndPolish_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("question");
        QTest::newRow("Czech") << 5 << "cs-CZ" << QStringLiteral("Potlačit upozornění na údržbu? Počet dní: %1");
        QTest::newRow("Polish") << 12 << "pl-PL"
                                << QStringLiteral("Wyłączyć przypomnienie o przeglądzie? Liczba dni: %1");
    }
    void dayCountInCzechAndPolish()
    {
        QFETCH(int, language);
        QFETCH(QString, code);
        QFETCH(QString, question);
        S(PATH::settings_language)->set(language);
        for (int days : {1, 2, 5}) {
            // For 5 days the deadline is 176 days past. That counts as -175, and 180 - 175 = 5.
            deadlineIn(-qint64(181 - days) * 86400); // a past deadline counts one day less
            auto d = make();
            QCOMPARE(d->getSuppressDays(), days);
            QCOMPARE(text(*d), question.arg(days));
            const QLabel* label = d->getMessageDialog()->getTextLabel();
            // Rebuilds the flags from the label's own alignment and wrapping, so the text is
            // measured the way the label lays it out. Without the wrap flag a long question would
            // be measured as a single line.
            const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
            const QRect needed = label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
            QVERIFY2(label->contentsRect().contains(needed), qPrintable(code));
            // One picture per language is enough, as the three texts differ in their number alone.
            if (days == 5) {
                const QImage shot = OperatorFixture::render(fx->root);
                const QString fault = Shot::labelsShown(shot, fx->root);
                QVERIFY2(fault.isEmpty(), qPrintable(code + QStringLiteral(": ") + fault));
                QVERIFY(!saveScreenshot(shot, QStringLiteral("maintenance-dialog-") + code).isEmpty());
            }
        }
        // Back to English, which the literal texts of the other tests expect.
        S(PATH::settings_language)->set(1);
    }

    void screenshot()
    {
        // One day past counts as 0 days, so the question offers 180.
        deadlineIn(-86400);
        auto d = make();
        MessageDialog* dialog = d->getMessageDialog();
        // The text inside its label; the buttons offered with their texts,
        // the others not shown.
        auto check = [&](const QImage& image, const QList<Dialog::Button>& shown) {
            // Boxes are taken relative to fx->root, the widget that was rendered, so that they
            // match the picture's pixels.
            const QString fault = Shot::textShown(image, fx->root, Shot::boxOf(dialog->getTextLabel(), fx->root));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            for (Dialog::Button b : {Dialog::Left, Dialog::Center, Dialog::Right}) {
                const QRect button = Shot::boxOf(dialog->getDialog()->button(b), fx->root);
                if (shown.contains(b)) {
                    const QString fault = Shot::textShown(image, fx->root, button, 4);
                    QVERIFY2(fault.isEmpty(), qPrintable(fault));
                } else {
                    // A button that is not offered must leave nothing behind: white ground, and no
                    // text in its box apart from a 4 px rim.
                    QVERIFY2(Shot::ground(image, button) == QColor(Qt::white)
                                 && Shot::textInk(image, button.adjusted(4, 4, -4, -4)).isNull(),
                             qPrintable(Shot::describe(button)));
                }
            }
        };
        const QImage image = OperatorFixture::render(fx->root);
        QCOMPARE(image.size(), QSize(480, 272));
        QVERIFY(!saveScreenshot(image, QStringLiteral("maintenance-dialog-question")).isEmpty());
        check(image, {Dialog::Center, Dialog::Right});
        // The same dialog goes on to the confirmation, where the back button is the last one left
        // and the place of Yes must be blank.
        emit d->getMessageDialog()->userSelect(Dialog::Center);
        const QImage accepted = OperatorFixture::render(fx->root);
        QVERIFY(!saveScreenshot(accepted, QStringLiteral("maintenance-dialog-accepted")).isEmpty());
        check(accepted, {Dialog::Right});
    }
};

// Widgets and rendering need a full QApplication, unlike the rule tests.
QTEST_MAIN(TestMaintenanceDialog)
#include "tst_maintenancedialog.moc"
