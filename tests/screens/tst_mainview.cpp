// Main view: the on-state command, the upper rate limit from the frequency,
// encoder fields per mode, the long mute press, the menu key and the user
// menu's inactivity time-out.
#include <QPointer>
#include <QtTest>
#include <memory>

#include "mainscreensfixture.h"
#include "tst_mainview_helpers.h"
#include "screens/mainview.h"
#include "widgets/epwidget.h"
#include "widgets/menuwidget.h"
#include "widgets/resource.h"
#include "widgetfixture.h" // saveScreenshot

using namespace mainviewtest;

namespace {

// The settings whose fields are checked in each mode by encoderFieldsFollowTheMode(), which
// expects a field to exist for each of them.
QList<BasicsPath> sixSettings()
{
    return {PATH::settings_vt,   PATH::settings_peep, PATH::settings_dpPS, PATH::settings_triggerInspSimple,
            PATH::settings_pMax, PATH::settings_freq};
}

} // namespace

// In contrast to the menu tests, init() leaves the view hidden. Each test can so prepare mode,
// frequency or the simulation flag first and then see what show() makes of them.
class TestMainView : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainScreensFixture> fx;
    MainView* view = nullptr;

    // The field is found through its setting object, so the fixture must have that setting
    // registered.
    EPWidget* field(const BasicsPath& gid) { return view->getEncoderFields().getEPWidget(*S(gid)); }
    // Asks the field inside the widget whether it is visible, which is what the mode changes.
    // Returns null when there is none, and the callers use the result without a check.
    EPWidget* firstVisibleField()
    {
        for (EPWidget* w : view->getEncoderFields().getWidgets())
            if (w->getField().isVisible())
                return w;
        return nullptr;
    }

private slots:
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        fx->root->show();
        view = new MainView(fx->root);
        view->setGeometry(0, 68, 480, 204);
        EPWidget::setInputBlocked(false);
    }
    void cleanup()
    {
        // The view goes first, then deletions still pending, and the root window with the fixture
        // last.
        delete view;
        view = nullptr;
        flushDeletes();
        fx.reset();
    }

    void startsHiddenAndShowSendsTheOnState_data()
    {
        QTest::addColumn<bool>("simulation");
        QTest::addColumn<int>("onState");
        // The same command carries a different argument in the two cases: 10 for the simulated
        // layer and 4 for the device.
        QTest::newRow("simulated layer") << true << 10;
        QTest::newRow("device") << false << 4;
    }
    void startsHiddenAndShowSendsTheOnState()
    {
        QFETCH(bool, simulation);
        QFETCH(int, onState);
        QVERIFY(view->isHidden());
        fx->io->isSimulation = simulation;
        // Commands sent while the view was built are dropped, so exactly the one sent by show() is
        // left.
        fx->io->commands.clear();
        view->show();
        QVERIFY(view->isVisible());
        // On a mismatch the test ends here, so the accesses to element 0 are not reached with an
        // empty list.
        QCOMPARE(fx->io->commands.size(), 1);
        QCOMPARE(int(fx->io->commands[0].number), 106);
        QCOMPARE(int(fx->io->commands[0].argument), onState);
        QVERIFY(view->getModusPopup().isVisible());
        QCOMPARE(view->getModusPopup().getOldValue(), 0);
        QCOMPARE(view->getModusPopup().pos(), QPoint(120, 0));
        QVERIFY(firstVisibleField()->hasEncoderFocus());
    }

    void showSetsTheUpperRateFromTheFrequency_data()
    {
        QTest::addColumn<int>("freq");
        QTest::addColumn<int>("fHigh");
        // The limit is 130 percent of the frequency in whole numbers, with the rest cut off: 12 *
        // 130 / 100 = 15, 5 * 130 / 100 = 6.
        QTest::newRow("12 -> 15 (15.6 truncated)") << 12 << 15;
        QTest::newRow("40 -> 52") << 40 << 52;
        QTest::newRow("5 -> 6") << 5 << 6;
    }
    void showSetsTheUpperRateFromTheFrequency()
    {
        QFETCH(int, freq);
        QFETCH(int, fHigh);
        S(PATH::settings_freq)->set(freq, Setting::CURRENT, PatientPresets::NOPRESET);
        // A value that no row expects, so a limit left untouched by show() fails the comparison.
        S(PATH::settings_fHigh)->set(99, Setting::CURRENT, PatientPresets::NOPRESET);
        view->show();
        QCOMPARE(value(PATH::settings_fHigh), fHigh);
    }

    void encoderFieldsFollowTheMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("IPPV") << int(ML::IPPV);
        QTest::newRow("CPAP + PS") << int(ML::CPAP_PS);
        QTest::newRow("SIMV") << int(ML::SIMV);
        QTest::newRow("manual") << int(ML::CprManu);
    }
    void encoderFieldsFollowTheMode()
    {
        QFETCH(int, mode);
        const auto m = static_cast<ML::VentMode>(mode);
        S(PATH::settings_ventilationMode)->set(mode, Setting::CURRENT, PatientPresets::NOPRESET);
        view->show();
        int hiddenInMode = 0;
        for (const BasicsPath& gid : sixSettings()) {
            // In CPAP with pressure support, the fields for dpPS, trigger and pMax can be selected
            // even where their setting counts as hidden in that mode. The other three settings
            // follow isHidden(), as in the remaining modes.
            const bool cpapPressure = m == ML::CPAP_PS && gid != PATH::settings_peep && gid != PATH::settings_vt
                                      && gid != PATH::settings_freq;
            const bool selectable = cpapPressure || !S(gid)->isHidden(m);
            // The bool is added as 0 or 1, giving the number of fields that cannot be selected.
            hiddenInMode += !selectable;
            QVERIFY2(field(gid)->isSelectable() == selectable, gid.c_str());
            // Only manual ventilation takes fields off the screen.
            QVERIFY2(field(gid)->getField().isVisible() == (m != ML::CprManu || selectable), gid.c_str());
        }
        // Makes sure manual ventilation has at least one such field; otherwise the visibility
        // check above would not show that fields disappear.
        if (m == ML::CprManu)
            QVERIFY(hiddenInMode > 0);
        // The first field on screen may be one the knob skips. In that case the focus is elsewhere
        // and is not checked here.
        if (firstVisibleField()->isSelectable())
            QVERIFY(firstVisibleField()->hasEncoderFocus());
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    // Wherever the knob stands on a ventilation screen, that field shows the
    // focus key: after the view opens and after each turn round the ring.
    void theFocusedFieldShowsTheFocusImage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("IPPV") << int(ML::IPPV);
        QTest::newRow("CPAP + PS") << int(ML::CPAP_PS);
        QTest::newRow("SIMV") << int(ML::SIMV);
        QTest::newRow("S-IPPV") << int(ML::SIPPV);
        QTest::newRow("manual") << int(ML::CprManu);
    }
    void theFocusedFieldShowsTheFocusImage()
    {
        QFETCH(int, mode);
        S(PATH::settings_ventilationMode)->set(mode, Setting::CURRENT, PatientPresets::NOPRESET);
        view->show();
        EPWidget::setInputBlocked(false);
        // A spot of the key's face that no name, value or trigger bar covers.
        const QPoint spot(110, 3);
        const QRgb focusKey = Resource::instance()->epButtonFocusImage.getPix().toImage().pixel(spot);
        const QRgb plainKey = Resource::instance()->epButtonImage.getPix().toImage().pixel(spot);
        // The spot is useful only if the two key pictures differ there; with equal pixels the
        // comparisons below could not tell focus from no focus.
        QVERIFY(focusKey != plainKey);
        QSet<EFWidget*> visited;
        // Looks seven times, with one turn of the knob after each look. A ring of up to seven
        // fields is so covered completely, and a shorter one is passed through more than once.
        for (int turn = 0; turn <= 6; ++turn) {
            // Null when nothing holds the knob or when the holder is not an encoder field. The
            // message then names the turn at which it was lost.
            auto* holder = dynamic_cast<EPWidget*>(EFWidget::getFilter()->holder());
            QVERIFY2(holder, qPrintable(QStringLiteral("turn %1").arg(turn)));
            QVERIFY(holder->isSelectable());
            const QString name = QString::fromLatin1(holder->getField().getPath().c_str());
            // The name of the field is added to both sides, so a failure tells which field had the
            // wrong colour.
            QCOMPARE(QColor(holder->grab().toImage().pixel(spot)).name() + QLatin1Char(' ') + name,
                     QColor(focusKey).name() + QLatin1Char(' ') + name);
            // The previous holder must have gone back to the plain key, so at most one field looks
            // focused.
            for (EPWidget* other : view->getEncoderFields().getWidgets())
                if (other != holder && other->isSelectable())
                    QCOMPARE(QColor(other->grab().toImage().pixel(spot)).name(), QColor(plainKey).name());
            if (mode == ML::CPAP_PS && holder == field(PATH::settings_triggerInspSimple)) {
                // The popup sits in the upper part of the view and would cover part of the fields
                // in the picture.
                view->getModusPopup().hide();
                const QImage shot = fx->root->grab().toImage();
                QVERIFY(!saveScreenshot(shot, QStringLiteral("mainview-cpap-ps-trigger-focus")).isEmpty());
                // The picture shows the trigger's key in the focus image.
                QCOMPARE(QColor(shot.pixel(holder->mapTo(fx->root, spot))).name(), QColor(focusKey).name());
            }
            visited.insert(holder);
            QKeyEvent clockwise(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier);
            // Passed directly to the encoder filter, so the turn does not depend on which widget
            // has the keyboard focus.
            EFWidget::getFilter()->eventFilter(nullptr, &clockwise);
        }
        int selectable = 0;
        for (EPWidget* w : view->getEncoderFields().getWidgets())
            selectable += w->isSelectable();
        // Each holder was checked to be selectable, so equal numbers mean that the turns reached
        // all selectable fields.
        QCOMPARE(visited.size(), selectable);
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void longMutePressOpensTheAlarmLimits()
    {
        view->show();
        // Press without release: the key stays down until the end of the test.
        QTest::keyPress(view, Qt::Key_O);
        QTimer& t = view->getMuteButtonPressTimer();
        QVERIFY(t.isActive());
        QCOMPARE(t.interval(), 1000);
        // The timer repeats, so it goes off again for each further second the key is held.
        QVERIFY(!t.isSingleShot());
        QVERIFY(!view->getMainMenu()); // nothing before 1 s

        fire(t); // 1 s
        // A guarded pointer, which turns null when the menu is deleted. This proves below that the
        // second menu is a new one.
        QPointer<MenuWidget> first(view->getMainMenu());
        QVERIFY(first);
        QVERIFY(first->getChild());
        QCOMPARE(first->getChild()->getGid(), PATH::menus_main_alarmLimits_menu);
        QVERIFY(first->getChild()->hasEncoderFocus());

        fire(t); // 2 s: opened anew
        // The replaced menu is deleted through the event queue, so it has to be flushed before the
        // pointer can be checked.
        flushDeletes();
        QVERIFY(!first);
        QVERIFY(view->getMainMenu());
        QCOMPARE(view->getMainMenu()->getChild()->getGid(), PATH::menus_main_alarmLimits_menu);

        QTest::keyRelease(view, Qt::Key_O);
        QVERIFY(!t.isActive());
    }

    void shortMutePressOpensNothing()
    {
        view->show();
        // Built by hand because the test needs the accepted flag afterwards, which keyClick() does
        // not give back.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
        QVERIFY(!press.isAccepted()); // left for the mute toggle of the owner
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_O, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &release);
        QVERIFY(!release.isAccepted());
        QVERIFY(!view->getMuteButtonPressTimer().isActive());
        QVERIFY(!view->getMainMenu());
    }

    void menuKeyOpensAndClosesTheUserMenu()
    {
        view->show();
        QKeyEvent d(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &d);
        // Other than the mute key, the menu key is used up by the view and does not travel on to
        // its parent.
        QVERIFY(d.isAccepted());
        MenuWidget* menu = view->getMainMenu();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        QVERIFY(menu->hasEncoderFocus());
        QCOMPARE(view->getMainMenuTimer().interval(), 5000);
        QVERIFY(view->getMainMenuTimer().isActive());

        QTest::keyClick(view, Qt::Key_D);
        QVERIFY(!view->getMainMenu());
        QVERIFY(!view->getMainMenuTimer().isActive());
        // Closing the menu has to hand the knob back; otherwise turning it would reach no field.
        QVERIFY(firstVisibleField()->hasEncoderFocus());
    }

    void textLengthTestsCoverMenusAndFields()
    {
        const std::list<TLT::Test> tests = view->textLengthTests();
        QVERIFY(tests.size() > 20);
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void userMenuClosesAfterFiveIdleSeconds()
    {
        view->show();
        QTest::keyClick(view, Qt::Key_D);
        QPointer<MenuWidget> menu(view->getMainMenu());
        QVERIFY(menu);
        // A knob event restarts the time-out.
        view->getMainMenuTimer().stop();
        QTest::keyClick(fx->root, Qt::Key_2);
        QVERIFY(view->getMainMenuTimer().isActive());
        // Stands for five seconds without input. The menu is gone from the view at once, while the
        // object itself lives until the deferred deletions are flushed.
        fire(view->getMainMenuTimer());
        QVERIFY(!view->getMainMenu());
        flushDeletes();
        QVERIFY(!menu);
        QVERIFY(firstVisibleField()->hasEncoderFocus());
    }
};

QTEST_MAIN(TestMainView)
#include "tst_mainview.moc"
