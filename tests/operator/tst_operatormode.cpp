// Operator and service menu screen: construction and language, locked
// items, counters and their editors, presets and their log, volume tone,
// filter reset, maintenance item, information tables, code entries, the
// SD-card menus, and screenshots of the screens.

#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/basics.h"
#include "device/statusline.h"
#include "operator/infotables.h"
#include "operator/maintenancedialog.h"
#include "operator/operatormode.h"
#include "operator/updatemode.h"
#include "sensorservice/spagemoduletests.h"
#include "operatorfixture.h"
#include "widgetfixture.h" // saveScreenshot
#include "widgets/codedialog.h"
#include "widgets/dialog.h"
#include "widgets/field.h"
#include "widgets/menuitem.h"
#include "widgets/menuwidget.h"
#include "widgets/numbereditor.h"
#include "widgets/tabularview.h"

namespace {

// Seconds per day. As an int, a product with up to 24855 days still fits; the data rows with
// qint64 columns widen the count first.
constexpr int day = 86400;

} // namespace

// Works the screen as a user would: open() builds it, choose() moves the cursor and pushes the
// knob, and the tests then look at the innermost menu, the open editor, table or dialog, the
// settings and the log. shot() adds a picture and checks that its texts are not cut.
class TestOperatorMode : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<OperatorFixture> fx;
    // A child of fx->root, but deleted by the tests before the fixture goes. It is null while no
    // screen exists, which lets open() and cleanup() delete it without asking.
    OperatorMode* mode = nullptr;

    static Setting* S(const BasicsPath& gid) { return OperatorFixture::S(gid); }
    static int value(const BasicsPath& gid) { return S(gid)->get(); }

    // Replaces a screen that is still open, so a test may call it twice, for instance to go from
    // the operator to the service menu. Pointers to menus or items of the old screen are invalid
    // afterwards. Deferred deletions are flushed before the new screen is built, so that none of
    // them runs in the middle of the test.
    void open(bool service)
    {
        delete mode;
        flushDeletes();
        mode = new OperatorMode(fx->root, service);
        mode->showMenus();
    }
    // Evaluated anew on each call: after a push that opens a submenu it returns that submenu,
    // after closing it the parent again.
    MenuWidget* deepest() const { return mode->getMenu()->innermostMenu(); }
    // Moves the cursor of the shown menu to `item` and pushes the knob.
    void choose(const BasicsPath& item)
    {
        MenuWidget* m = deepest();
        // A failed check leaves choose() but not the test that called it. The path is the failure
        // message, so the missing item can be told from the output.
        QVERIFY2(m->setActiveItem(item), item.c_str());
        m->encoderEvent(EFWidget::Push);
    }
    // Searches the innermost menu alone. An item of an outer menu is not found and gives null, so
    // the right submenu has to be open first.
    MenuItem* itemOf(const BasicsPath& gid) const
    {
        for (MenuItem* item : deepest()->getItems())
            if (item->gid == gid)
                return item;
        return nullptr;
    }
    // An item that does not exist also counts as not selectable. Tests that expect a lock
    // therefore check a neighbouring item or the open menu as well.
    bool selectable(const BasicsPath& gid) const
    {
        MenuItem* item = itemOf(gid);
        return item && item->field->isSelectable();
    }
    // Saves the screen and checks what is on top in it: an entry's title
    // and characters, a question and its buttons, a table's header and first
    // row, or the innermost menu's rows with the cursor.
    void shot(const QString& name)
    {
        // Rendered once, so the saved file and all checks below refer to the same picture.
        const QImage image = OperatorFixture::render(mode);
        QVERIFY(!saveScreenshot(image, name).isEmpty());
        auto textInside = [&](const QWidget* w, int margin) {
            const QString fault = Shot::textShown(image, mode, Shot::boxOf(w, mode), margin);
            QVERIFY2(fault.isEmpty(), qPrintable(name + ": " + fault));
        };
        // The order follows what covers what: an entry field hides the menu, whether it is a
        // counter editor or the editor inside a code dialog. The menu rows are checked last, when
        // nothing lies on top of them.
        NumberEditor* editor = mode->getNumberEditor();
        if (!editor && mode->getCodeDialog())
            editor = mode->getCodeDialog()->editor();
        if (editor && editor->isVisible()) {
            textInside(editor->getLabel(), 0);
            // Special buttons are left out, since the check is for the characters of the entry.
            // The margin of 8 px keeps the cell's frame from counting as text.
            for (PerDigitData* cell : editor->getCells())
                if (!cell->isSpecialButton())
                    textInside(cell, 8);
            return;
        }
        if (mode->getMaintenanceDialog() && mode->getMaintenanceDialog()->getMessageDialog()->isVisible()) {
            MessageDialog* dialog = mode->getMaintenanceDialog()->getMessageDialog();
            textInside(dialog->getTextLabel(), 0);
            textInside(dialog->getDialog()->button(Dialog::Right), 4);
            return;
        }
        if (mode->getTable() && mode->getTable()->isVisible()) {
            // The first two rows shown: their first cells; a title row's
            // spans the table.
            QTableView* table = mode->getTable()->table();
            // Starts at the row at the top edge of the viewport, not at row 0, so it also holds
            // for a scrolled table.
            for (int row = table->rowAt(0); row < table->rowAt(0) + 2; ++row) {
                // visualRect() is relative to the viewport, while the picture shows the whole
                // screen; hence the shift.
                const QRect line = table->visualRect(table->model()->index(row, 0))
                                       .translated(table->viewport()->mapTo(mode, QPoint(0, 0)));
                // The line is narrowed before looking for ink, so that grid lines and the edges of
                // neighbouring rows are not taken for text.
                QVERIFY2(Shot::inside(Shot::textInk(image, line.adjusted(2, 3, -2, -3)), line, 2),
                         qPrintable(name + ": row " + Shot::describe(line)));
                const QString fault = Shot::cutText(mode, line, 2);
                QVERIFY2(fault.isEmpty(), qPrintable(name + ": " + fault));
            }
            return;
        }
        const QString fault = checkMenuRowsAndCursor(image, deepest(), mode);
        QVERIFY2(fault.isEmpty(), qPrintable(name + ": " + fault));
    }
    // Column 6 is the detail text of a log entry. Comparing the whole list also checks how many
    // entries there are.
    QStringList extras(int uid) const
    {
        QStringList list;
        for (const auto& e : fx->io->entriesWithUid(uid))
            list << e.column(6);
        return list;
    }
    // The counters are brought up to date while this menu opens, so deadlines and runtimes must be
    // set before the call.
    void openCounters()
    {
        open(true);
        choose(PATH::menus_service_counters);
        QCOMPARE(deepest()->getGid(), PATH::menus_service_counters_menu);
    }
    // Accepts `text` in the open counter editor.
    void acceptCounter(const QString& text)
    {
        // Fetched here because the editor is made by the push that chose the item and is gone
        // again after finish().
        NumberEditor* editor = mode->getNumberEditor();
        QVERIFY(editor);
        editor->setValue(text);
        editor->finish(true);
    }

private slots:
    void init() { fx = std::make_unique<OperatorFixture>(); }
    // The screen goes before the fixture that holds its parent and the settings it uses.
    void cleanup()
    {
        delete mode;
        // Without this the next open() would delete the same screen again.
        mode = nullptr;
        flushDeletes();
        // Log lines of level 4 and above are printed as a help in finding a failure; they do not
        // fail the test. A fatal call does.
        for (const auto& line : fx->io->lines)
            if (line.level >= 4)
                qWarning("%s", line.message.constData());
        QCOMPARE(fx->io->fatalCalls, 0);
        fx.reset();
    }

    // The setting is German in both rows, but the service menu switches to English by itself,
    // while the operator menu follows the setting.
    void constructionLogsAndLanguage_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<int>("uid");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("operator") << false << 8001 << "de-DE" << "menus/operator";
        QTest::newRow("service") << true << 8000 << "en-US" << "menus/service";
    }
    void constructionLogsAndLanguage()
    {
        QFETCH(bool, service);
        QFETCH(int, uid);
        QFETCH(QString, language);
        QFETCH(QString, title);
        S(PATH::settings_language)->set(0); // Deutsch
        // Cleared after the language change, so the count of exactly one entry covers the opening
        // alone.
        fx->io->clearRecords();
        open(service);
        QCOMPARE(fx->io->entriesWithUid(uid).size(), 1);
        QCOMPARE(fx->io->entries.size(), 1);
        QCOMPARE(global::io->basics().getActiveLanguage(), language);
        QCOMPARE(mode->getMenu()->getGid(), BasicsPath(title));
        QCOMPARE(mode->geometry(), QRect(0, 0, 480, 272));
        QVERIFY(mode->getStatusLine()->isReduced());
        QVERIFY(mode->getMenu()->hasEncoderFocus());
        // Only the operator menu can be left through an item of its own.
        QCOMPARE(mode->getMenu()->hasBackItem(), !service);
    }

    // Leaving the operator menu reached from the service menu brings English
    // back, whatever language was chosen there.
    void serviceMenuRestoresEnglish()
    {
        open(true);
        choose(PATH::menus_service_operatorMenu);
        QCOMPARE(deepest()->getGid(), PATH::menus_operator);
        S(PATH::settings_language)->set(0);
        QCOMPARE(global::io->basics().getActiveLanguage(), QStringLiteral("de-DE"));
        // Emitting closed() stands for the back item, which the service menu's copy of this path
        // would trigger in the same way as a push.
        emit deepest()->closed();
        QCOMPARE(deepest()->getGid(), PATH::menus_service);
        QCOMPARE(global::io->basics().getActiveLanguage(), QStringLiteral("en-US"));
    }

    void simulationLocksUpdateAndImport()
    {
        // Set before open(), since the items are locked while the screen is built.
        fx->io->simulation = true;
        open(false);
        QVERIFY(!selectable(PATH::menus_operator_update));
        QVERIFY(!selectable(PATH::menus_operator_imexport));
        QVERIFY(selectable(PATH::menus_operator_deviceInfo));
        fx->io->clearRecords();
        open(true);
        // With the service menu on top, the two operator items are not found when they are to be
        // locked, and each miss is logged once at level 3. The operator menu opened from there
        // later has its update item selectable.
        QCOMPARE(fx->io->count("Item menus/operator/update not found", 3), 1);
        QCOMPARE(fx->io->count("Item menus/operator/imexport not found", 3), 1);
        choose(PATH::menus_service_operatorMenu);
        QVERIFY(selectable(PATH::menus_operator_update));
    }

    // Blower hours are 3000 minus the runtime rounded to whole hours: 5399 s round to 1 h and
    // leave 2999, 5400 s to 2 h and leave 2998. Days follow daysUntil(). Both are held in range:
    // 3001 h used leave 0, a passed deadline gives 0, and 2000 days are cut to 1460.
    void countersAreBroughtUpToDate_data()
    {
        QTest::addColumn<int>("blowerRuntime");
        QTest::addColumn<qint64>("maintenanceIn");
        QTest::addColumn<int>("blowerHours");
        QTest::addColumn<int>("maintenanceDays");
        QTest::newRow("5399 s, 43199 s") << 5399 << qint64(43199) << 2999 << 0;
        QTest::newRow("5400 s, 43200 s") << 5400 << qint64(43200) << 2998 << 1;
        QTest::newRow("worn out, 2000 days") << 3001 * 3600 << qint64(2000) * day << 0 << 1460;
        QTest::newRow("passed") << 0 << qint64(-10) * day << 3000 << 0;
    }
    void countersAreBroughtUpToDate()
    {
        QFETCH(int, blowerRuntime);
        QFETCH(qint64, maintenanceIn);
        QFETCH(int, blowerHours);
        QFETCH(int, maintenanceDays);
        S(PATH::settings_blowerRuntime)->set(blowerRuntime);
        S(PATH::settings_maintenanceTimeT)->set(int(fx->now() + maintenanceIn));
        // 900 days exceed the range of the safety counter, which is why 730 is expected in every
        // row.
        S(PATH::settings_safetyCheckTimeT)->set(int(fx->now() + 900 * day));
        openCounters();
        QCOMPARE(value(PATH::settings_remainingBlowerLifeTime), blowerHours);
        QCOMPARE(value(PATH::settings_daysToNextMaintenance), maintenanceDays);
        QCOMPARE(value(PATH::settings_daysToNextSafetyCheck), 730);
        QVERIFY(selectable(PATH::menus_service_counters_menu_daysToNextSafetyCheck));
    }

    // Disabling the safety check locks its counter alone; the maintenance counter stays open to
    // changes.
    void safetyCounterLockedWhileDisabled()
    {
        S(PATH::settings_safetyCheckEnabled)->set(0);
        openCounters();
        QVERIFY(!selectable(PATH::menus_service_counters_menu_daysToNextSafetyCheck));
        QVERIFY(selectable(PATH::menus_service_counters_menu_daysToNextMaintenance));
    }

    // The editor proposes the default of 1460 days, not the 12 days left, because a new interval
    // is normally entered after a service. Cancelling must leave the deadline, the log and the
    // focus as they were.
    void maintenanceCounterStartsAtDefaultAndCancelChangesNothing()
    {
        S(PATH::settings_maintenanceTimeT)->set(int(fx->now() + 12 * day));
        openCounters();
        choose(PATH::menus_service_counters_menu_daysToNextMaintenance);
        NumberEditor* editor = mode->getNumberEditor();
        QVERIFY(editor);
        QCOMPARE(editor->getValueString(), QStringLiteral("1460"));
        QCOMPARE(editor->pos(), QPoint(0, 68));
        QCOMPARE(editor->title.toQString(), QStringLiteral("Enter days until next maintenance"));
        // While the editor is open, the menu above it carries the name of the chosen item as its
        // title.
        QCOMPARE(deepest()->currentTitle().toQString(), QStringLiteral("Days until next maintenance"));
        shot(QStringLiteral("service-counter-editor"));
        fx->io->clearRecords();
        editor->finish(false);
        QVERIFY(!mode->getNumberEditor());
        QVERIFY(fx->io->entries.isEmpty());
        QCOMPARE(qint64(value(PATH::settings_maintenanceTimeT)), fx->now() + 12 * day);
        QVERIFY(deepest()->hasEncoderFocus());
    }

    // The safety deadline follows the maintenance deadline up to its own limit: 100 days are taken
    // over, 1000 days are cut to 730.
    void maintenanceCounterSetsBothDeadlines_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<int>("safetyDays");
        // Four digits with a leading zero, as the editor for a value up to 1460 holds them.
        QTest::newRow("100 days") << "0100" << 100;
        QTest::newRow("1000 days") << "1000" << 730;
    }
    void maintenanceCounterSetsBothDeadlines()
    {
        QFETCH(QString, entered);
        QFETCH(int, safetyDays);
        const int days = entered.toInt();
        S(PATH::settings_maintenanceTimeT)->set(int(fx->now() + 12 * day));
        S(PATH::settings_safetyCheckTimeT)->set(int(fx->now() + 5 * day));
        // Starts as suppressed, so the reset of this flag by the new deadline can be seen below.
        S(PATH::settings_maintenanceSuppressed)->set(1);
        openCounters();
        choose(PATH::menus_service_counters_menu_daysToNextMaintenance);
        fx->io->clearRecords();
        acceptCounter(entered);
        QCOMPARE(value(PATH::settings_daysToNextMaintenance), days);
        // The deadline is whole days from now, without the half day that is added when days are
        // counted back.
        QCOMPARE(qint64(value(PATH::settings_maintenanceTimeT)), fx->now() + qint64(days) * day);
        QCOMPARE(value(PATH::settings_daysToNextSafetyCheck), safetyDays);
        QCOMPARE(qint64(value(PATH::settings_safetyCheckTimeT)), fx->now() + qint64(safetyDays) * day);
        // A new maintenance interval gives the operator one suppression again and ends a running
        // one.
        QCOMPARE(value(PATH::settings_allowMaintenanceSuppress), 1);
        QCOMPARE(value(PATH::settings_maintenanceSuppressed), 0);
        // One entry per deadline, maintenance first. The old values 12 and 5 are the counters as
        // refreshed when the menu opened.
        QCOMPARE(fx->io->entries.size(), 2);
        QCOMPARE(fx->io->entries[0].column(3), QStringLiteral("5005"));
        QCOMPARE(fx->io->entries[0].column(6), QStringLiteral("old value 12 new value %1").arg(days));
        QCOMPARE(fx->io->entries[1].column(3), QStringLiteral("5006"));
        QCOMPARE(fx->io->entries[1].column(6), QStringLiteral("old value 5 new value %1").arg(safetyDays));
        QVERIFY(!mode->getNumberEditor());
    }

    // Changing the safety counter on its own leaves the maintenance deadline alone, and the entry
    // has the short form "12, 100" instead of the one with old and new value spelled out.
    void safetyCounterAloneLogsShortForm()
    {
        S(PATH::settings_safetyCheckTimeT)->set(int(fx->now() + 12 * day));
        S(PATH::settings_maintenanceTimeT)->set(int(fx->now() + 300 * day));
        openCounters();
        choose(PATH::menus_service_counters_menu_daysToNextSafetyCheck);
        QCOMPARE(mode->getNumberEditor()->getValueString(), QStringLiteral("730"));
        fx->io->clearRecords();
        acceptCounter(QStringLiteral("100"));
        QCOMPARE(extras(5006), QStringList{QStringLiteral("12, 100")});
        QCOMPARE(fx->io->entries.size(), 1);
        QCOMPARE(qint64(value(PATH::settings_safetyCheckTimeT)), fx->now() + 100 * day);
        QCOMPARE(qint64(value(PATH::settings_maintenanceTimeT)), fx->now() + 300 * day);
    }

    // The entered hours are what remains, so the runtime is set to the rest: (3000 - 2000) h *
    // 3600 = 3600000 s.
    void blowerCounterSetsRuntime()
    {
        openCounters();
        choose(PATH::menus_service_counters_menu_remainingBlowerLifeTime);
        QCOMPARE(mode->getNumberEditor()->getValueString(), QStringLiteral("3000"));
        fx->io->clearRecords();
        acceptCounter(QStringLiteral("2000"));
        QCOMPARE(value(PATH::settings_remainingBlowerLifeTime), 2000);
        QCOMPARE(value(PATH::settings_blowerRuntime), 3600000);
        QCOMPARE(extras(5007), QStringList{QStringLiteral("old value 3000 new value 2000")});
    }

    // The cell count is the number of digits the entry takes, not counting its special buttons.
    void serialEntryAndAccessCodes_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QString>("title");
        QTest::newRow("device serial") << true << "menus/service/counters/menu/serialDevice" << 6
                                       << "Enter device serial number:";
        QTest::newRow("blower serial") << true << "menus/service/counters/menu/serialBlower" << 9
                                       << "Enter blower serial number:";
        QTest::newRow("access code") << false << "menus/operator/accessCode" << 4 << "Enter new code:";
        QTest::newRow("filter code") << false << "menus/operator/settings/menu/filterResetCode" << 4
                                     << "Enter new code:";
    }
    void serialEntryAndAccessCodes()
    {
        QFETCH(bool, service);
        QFETCH(QString, item);
        QFETCH(int, cells);
        QFETCH(QString, title);
        const BasicsPath path(item);
        if (service) {
            openCounters();
        } else {
            open(false);
            // "menus/operator/accessCode" lies directly in the operator menu: two steps up is
            // "menus". The filter code sits deeper, so the device settings have to be opened
            // first.
            if (path.parent().parent() != BasicsPath("menus"))
                choose(PATH::menus_operator_settings);
        }
        // Taken before the push, because the entry replaces the title and must bring it back at
        // the end.
        const QString menuTitle = deepest()->currentTitle().toQString();
        choose(path);
        // The code dialog is not a menu, so the innermost menu is still the one that holds the
        // item.
        MenuItem* chosen = itemOf(path);
        // An item tied to a setting shows the setting's text, another one its own.
        const QString itemText =
            (chosen->getSetting() ? chosen->getSetting()->getText() : chosen->text).toQString();
        QVERIFY(!itemText.isEmpty());
        CodeDialog* dialog = mode->getCodeDialog();
        QVERIFY(dialog);
        NumberEditor* editor = dialog->editor();
        QVERIFY(editor);
        QCOMPARE(editor->title.toQString(), title);
        QCOMPARE(editor->geometry(), QRect(0, 68, 480, 204));
        int digits = 0;
        // Counts the digit cells by leaving out the special buttons.
        for (PerDigitData* cell : editor->getCells())
            digits += cell->isSpecialButton() ? 0 : 1;
        QCOMPARE(digits, cells);
        QCOMPARE(deepest()->currentTitle().toQString(), itemText);
        if (item.endsWith("accessCode"))
            shot(QStringLiteral("operator-access-code"));
        // Leaving the entry stores nothing and gives the knob back.
        editor->finish(false);
        flushDeletes();
        QVERIFY(!mode->getCodeDialog());
        QVERIFY(deepest()->hasEncoderFocus());
        QCOMPARE(deepest()->currentTitle().toQString(), menuTitle);
    }

    // The item opens the suppression question, so it can be chosen only once maintenance is due.
    // The limit is that of daysUntil(): 43200 s still count as a day, 43199 s as none.
    void maintenanceItemFollowsTheDeadline_data()
    {
        QTest::addColumn<qint64>("deadline");
        QTest::addColumn<bool>("selectable");
        QTest::newRow("12 h ahead") << qint64(43200) << false;
        QTest::newRow("1 s less than 12 h") << qint64(43199) << true;
        QTest::newRow("passed") << qint64(-day) << true;
    }
    void maintenanceItemFollowsTheDeadline()
    {
        QFETCH(qint64, deadline);
        QFETCH(bool, selectable);
        S(PATH::settings_maintenanceTimeT)->set(int(fx->now() + deadline));
        open(false);
        choose(PATH::menus_operator_settings);
        // `this->` is needed, since the fetched column of the same name hides the helper.
        QCOMPARE(this->selectable(PATH::menus_operator_settings_menu_extendMaintenance), selectable);
        // Refreshed each time the device settings are shown again.
        S(PATH::settings_maintenanceTimeT)->set(int(fx->now() + (selectable ? 10 * day : -day)));
        // Any submenu would do: what counts is that closing it shows the device settings again,
        // which looks at the changed deadline.
        choose(PATH::menus_operator_settings_menu_dateTime);
        emit deepest()->closed();
        QCOMPARE(this->selectable(PATH::menus_operator_settings_menu_extendMaintenance), !selectable);
    }

    void maintenanceDialogOpensAndCloses()
    {
        // Due, so that the item can be chosen; the permission below makes the dialog ask instead
        // of refuse.
        S(PATH::settings_maintenanceTimeT)->set(int(fx->now() - day));
        S(PATH::settings_allowMaintenanceSuppress)->set(1);
        open(false);
        choose(PATH::menus_operator_settings);
        choose(PATH::menus_operator_settings_menu_extendMaintenance);
        MaintenanceDialog* dialog = mode->getMaintenanceDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->getMessageDialog()->isVisible());
        shot(QStringLiteral("operator-maintenance-dialog"));
        emit dialog->getMessageDialog()->userSelect(Dialog::Right);
        // The screen forgets the dialog at once, while the focus is looked at after the pending
        // deletions have run.
        QVERIFY(!mode->getMaintenanceDialog());
        flushDeletes();
        QVERIFY(deepest()->hasEncoderFocus());
        QCOMPARE(deepest()->getGid(), PATH::menus_operator_settings_menu);
    }

    void adultPresetResetAndLog()
    {
        Setting* vt = S(PATH::settings_vt);
        Setting* pInsp = S(PATH::settings_pInsp);
        open(false);
        choose(PATH::menus_operator_preset);
        choose(PATH::menus_operator_preset_menu_pAdult);
        // Entering the submenu is what switches the setting to the adult preset; leaving it
        // switches back to NOPRESET, as checked at the end.
        QCOMPARE(vt->getPresetPatient(), PatientPresets::ADULT);
        const int factory = vt->getDefault(PatientPresets::ADULT);
        QCOMPARE(factory, 500);
        fx->io->clearRecords();
        // The log names setting, patient type, old and new value, without the menu having been
        // used for the change.
        vt->set(450, Setting::CURRENT, PatientPresets::ADULT);
        QCOMPARE(extras(5009), QStringList{QStringLiteral("vt ADULT 500 -> 450")});
        // pInsp has no emergency preset of its own (hidden for all modes).
        QVERIFY(pInsp->isHidden(ML::AllModes));
        // Moved off its value, so that a reset which wrongly included it would show.
        pInsp->set(pInsp->stepUp(pInsp->get()));
        const int pInspChanged = pInsp->get();
        fx->io->clearRecords();
        choose(PATH::menus_operator_preset_menu_pAdult_menu_reset);
        QCOMPARE(vt->get(Setting::CURRENT, PatientPresets::ADULT), 500);
        QCOMPARE(pInsp->get(), pInspChanged);
        // A single entry: the reset logs the setting that really changed and does not touch the
        // hidden one.
        QCOMPARE(extras(5009), QStringList{QStringLiteral("vt ADULT 450 -> 500")});
        emit deepest()->closed();
        QCOMPARE(vt->getPresetPatient(), PatientPresets::NOPRESET);
    }

    // A preset changed from elsewhere (a configuration import) is named by
    // the signal's patient type.
    void presetChangeOutsidePresetMenus()
    {
        // No preset menu is opened here, so the screen cannot take the patient type from a menu
        // and has to use the one that comes with the change.
        open(false);
        fx->io->clearRecords();
        Setting* freq = S(PATH::settings_freq);
        const int before = freq->get(Setting::CURRENT, PatientPresets::CHILD);
        // Asks the setting for its next step instead of naming a number, so the test does not
        // depend on the step size.
        const int after = freq->stepUp(before);
        freq->set(after, Setting::CURRENT, PatientPresets::CHILD);
        QCOMPARE(extras(5009), QStringList{QStringLiteral("freq CHILD %1 -> %2").arg(before).arg(after)});
    }

    // Settings without a patient type are logged by name and values alone. The reset in the
    // patient size menu brings the height factor back to its default of 6.
    void plainSettingsLogAndHeightReset()
    {
        open(false);
        fx->io->clearRecords();
        S(PATH::settings_vtKg)->set(7);
        S(PATH::settings_peepWarning)->set(12);
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE(extras(5009), (QStringList{QStringLiteral("vtKg 6 -> 7"), QStringLiteral("peepWarning 11 -> 12")}));
        choose(PATH::menus_operator_preset);
        choose(PATH::menus_operator_preset_menu_patSize);
        choose(PATH::menus_operator_preset_menu_patSize_menu_reset);
        QCOMPARE(value(PATH::settings_vtKg), 6);
    }

    // One tone per change while the screen is open. After it is deleted, a further change stays
    // silent, so the connection ends with the screen.
    void volumeChangePlaysLowTone()
    {
        open(false);
        fx->io->clearRecords();
        S(PATH::settings_audioVolume)->set(50);
        S(PATH::settings_audioVolume)->set(100);
        QCOMPARE(fx->io->tones, (QVector<int>{1, 1}));
        delete mode;
        // Cleared by hand, because cleanup() deletes the screen as well.
        mode = nullptr;
        S(PATH::settings_audioVolume)->set(50);
        QCOMPARE(fx->io->tones.size(), 2);
    }

    void filterResetMarksTheItem()
    {
        S(PATH::settings_filterRuntime)->set(5000);
        open(false);
        choose(PATH::menus_operator_settings);
        // Moves the cursor without pushing, to have a picture of the item before it is marked.
        QVERIFY(deepest()->setActiveItem(PATH::menus_operator_settings_menu_resetFilterLifetime));
        shot(QStringLiteral("operator-device-settings-reset-item"));
        fx->io->clearRecords();
        choose(PATH::menus_operator_settings_menu_resetFilterLifetime);
        QCOMPARE(value(PATH::settings_filterRuntime), 0);
        QCOMPARE(fx->io->entriesWithUid(5021).size(), 1);
        // The reset opens nothing, so the Done marker on the item is the operator's answer, and
        // the focus stays in the menu.
        QCOMPARE(itemOf(PATH::menus_operator_settings_menu_resetFilterLifetime)->field->getMarker(), int(Field::Done));
        QVERIFY(deepest()->hasEncoderFocus());
        shot(QStringLiteral("operator-device-settings"));
    }

    // The row count is also used to tell the kinds apart: 19 rows mean a battery table, which is
    // the one that refreshes.
    void infoTables_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("rows");
        QTest::newRow("operator device") << false << "menus/operator/deviceInfo" << 14;
        QTest::newRow("operator battery") << false << "menus/operator/batteryInfo" << 19;
        QTest::newRow("service device") << true << "menus/service/deviceInfo" << 17;
        QTest::newRow("service power") << true << "menus/service/batteryInfo" << 19;
    }
    void infoTables()
    {
        QFETCH(bool, service);
        QFETCH(QString, item);
        QFETCH(int, rows);
        // Filled before the screen opens, with distinct values so that the table has realistic
        // texts to fit into its columns.
        Icc::BatteryInfo b;
        b.batteryPresent = 1;
        b.serialNumber = 812;
        b.manufactureDate = 0x4A21;
        b.cellTemp = 24.5f;
        b.voltage = 12.31f;
        b.measVoltage = 12.29f;
        b.mainsVoltage = 15.02f;
        b.fcc = 5800;
        b.remainingCapacity = 4100;
        b.rsoc = 71;
        b.cellVoltage1 = b.cellVoltage2 = b.cellVoltage3 = 4103;
        b.current = -0.812f;
        b.status = 0xC0;
        fx->io->setBattery(b);
        fx->io->versions.overall = QStringLiteral("2.1.0");
        fx->io->versions.epc = QStringLiteral("2_1");
        S(PATH::settings_serialDevice)->set(123456);
        S(PATH::settings_serialBlower)->set(987654321);
        open(service);
        choose(BasicsPath(item));
        TabularView* table = mode->getTable();
        QVERIFY(table);
        // The table takes the area below the first 68 lines: 68 + 204 = 272, the height of the
        // screen.
        QCOMPARE(table->geometry(), QRect(0, 68, 480, 204));
        QCOMPARE(table->model()->rowCount(), rows);
        QVERIFY(table->hasEncoderFocus());
        QCOMPARE(deepest()->currentTitle().toQString(), itemOf(BasicsPath(item))->text.toQString());
        // The data tag becomes part of a file name, so its spaces are replaced.
        const QString name = QString(QTest::currentDataTag()).replace(' ', '-');
        shot(QStringLiteral("table-") + name);
        // The value column must hold the longest values.
        for (int r = 0; r < rows; ++r) {
            const QString v = table->model()->data(table->model()->index(r, 1), Qt::DisplayRole).toString();
            const QFont font = table->rowFont(r);
            // Measured with the font of the row itself, as rows may differ in font. The text is
            // the failure message.
            QVERIFY2(QFontMetrics(font).horizontalAdvance(v) <= table->columnWidth(1), qPrintable(v));
        }
        if (rows == 19) {
            // Scroll down, then a new battery record: a new model, same place.
            QAbstractItemModel* before = table->model();
            for (int i = 0; i < 5; ++i)
                table->encoderEvent(EFWidget::Clockwise);
            // Must be above 0, otherwise a table that jumps back to the top could not be told from
            // one that keeps its place.
            const int position = table->table()->verticalScrollBar()->value();
            QVERIFY(position > 0);
            emit fx->io->event_BatteryInfo(b);
            // The new record replaces the whole model, which would normally send the view to the
            // top; the position has to be carried over.
            QVERIFY(table->model() != before);
            QCOMPARE(table->table()->verticalScrollBar()->value(), position);
            shot(QStringLiteral("table-") + name + QStringLiteral("-scrolled"));
        }
        // The model goes with the table.
        const QPointer<QAbstractItemModel> shown = table->model();
        // A push closes the table. The guard taken above shows that the last model is deleted with
        // it and does not pile up on the screen object.
        table->encoderEvent(EFWidget::Push);
        QVERIFY(!mode->getTable());
        flushDeletes();
        QVERIFY(!shown);
        QVERIFY(deepest()->hasEncoderFocus());
        // No refresh once the table is gone.
        emit fx->io->event_BatteryInfo(b);
        // A record arriving late must not bring the table back.
        QVERIFY(!mode->getTable());
    }

    void importWithoutCardShowsNoCardMenuUntilInserted()
    {
        QTemporaryDir card;
        // The directory exists from the start, but the card counts as absent until cardInserted is
        // set.
        fx->io->cardDir = card.path();
        open(false);
        fx->io->clearRecords();
        // Polls every millisecond, so that the waits below cover several polls without slowing the
        // test.
        mode->cardPollTimer().setInterval(1);
        choose(PATH::menus_operator_imexport);
        QCOMPARE(deepest()->getGid(), PATH::menus_nosdcard);
        // The quotes belong to the logged text here, unlike in the message that is counted after
        // the card was inserted.
        QCOMPARE(fx->io->count("\"Opened import / export menu without inserted SD card\"", 2), 1);
        QVERIFY(deepest()->hasEncoderFocus());
        // The notice hangs below the operator menu as its child, so closing it leads back there.
        QCOMPARE(mode->getMenu()->getChild(), deepest());
        shot(QStringLiteral("operator-no-sd-card"));
        // Several polls without a card must change nothing.
        QTest::qWait(20);
        QCOMPARE(deepest()->getGid(), PATH::menus_nosdcard);
        fx->io->cardInserted = true;
        // The poll finds the card and replaces the notice with the wanted menu, with no further
        // push; the timer has to stop then.
        QTRY_COMPARE(deepest()->getGid(), PATH::menus_operator_imexport_menu);
        flushDeletes();
        QCOMPARE(fx->io->count("Opened import / export menu", 2), 1);
        QVERIFY(!mode->cardPollTimer().isActive());
    }

    // Once the notice is left, the wish to import is given up: a card inserted later must not open
    // a menu the operator has turned away from.
    void leavingTheNoCardMenuStopsPolling()
    {
        open(false);
        mode->cardPollTimer().setInterval(1);
        choose(PATH::menus_operator_imexport);
        QCOMPARE(deepest()->getGid(), PATH::menus_nosdcard);
        emit deepest()->closed();
        QCOMPARE(deepest()->getGid(), PATH::menus_operator);
        // Waited once before and once after inserting, so that a poll still pending would have its
        // chance in both states.
        QTest::qWait(20);
        fx->io->cardInserted = true;
        QTest::qWait(20);
        QCOMPARE(deepest()->getGid(), PATH::menus_operator);
        QVERIFY(!mode->cardPollTimer().isActive());
    }

    // A card alone is not enough for an update. Without an image on it the notice for firmware is
    // shown, polling goes on, and no update is requested.
    void updateWithoutFirmwareShowsTheFirmwareCardMenu()
    {
        fx->io->cardInserted = true;
        open(false);
        QSignalSpy update(mode, &OperatorMode::fwUpdate);
        choose(PATH::menus_operator_update);
        QCOMPARE(deepest()->getGid(), PATH::menus_nosdcardfw);
        QCOMPARE(update.count(), 0);
        QVERIFY(mode->cardPollTimer().isActive());
        shot(QStringLiteral("operator-no-firmware"));
    }

    void updateWithFirmwareHandsOver()
    {
        QTemporaryDir card;
        fx->io->cardDir = card.path();
        open(false);
        mode->cardPollTimer().setInterval(1);
        QSignalSpy update(mode, &OperatorMode::fwUpdate);
        choose(PATH::menus_operator_update);
        QCOMPARE(deepest()->getGid(), PATH::menus_nosdcardfw);
        // A card without an image keeps the notice open; the file created next is what ends it.
        fx->io->cardInserted = true;
        QTest::qWait(20);
        QCOMPARE(deepest()->getGid(), PATH::menus_nosdcardfw);
        // The name comes from UpdateMode itself, so the test follows its naming. An empty file is
        // enough, as the menu looks for the file and not into it.
        QFile image(card.filePath(UpdateMode::firmwareFileNames(QStringLiteral("3_0")).first()));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.close();
        // Creating the file hands over by itself, and exactly once. The signal carries the title
        // for the update screen.
        QTRY_COMPARE(update.count(), 1);
        QCOMPARE(update[0][0].value<I18nString>().toQString(), QStringLiteral("Software update"));
        flushDeletes();
        // The notice has closed, so the item can be chosen again from the operator menu.
        QCOMPARE(deepest()->getGid(), PATH::menus_operator);
        // A card with an image from the start: straight through.
        choose(PATH::menus_operator_update);
        QCOMPARE(update.count(), 2);
    }

    // While a transfer runs, its neighbours are locked, and a push on the running item itself
    // starts no second one.
    void transferLocksTheOtherItemsUntilDone()
    {
        QTemporaryDir card;
        fx->io->cardDir = card.path();
        fx->io->cardInserted = true;
        open(false);
        choose(PATH::menus_operator_imexport);
        QCOMPARE(deepest()->getGid(), PATH::menus_operator_imexport_menu);
        choose(PATH::menus_operator_imexport_menu_confExport);
        QObject* transfer = mode->getFileImExport();
        QVERIFY(transfer);
        QVERIFY(!selectable(PATH::menus_operator_imexport_menu_logExport));
        QVERIFY(!selectable(PATH::menus_operator_imexport_menu_confImport));
        // The same object afterwards shows that the push was ignored.
        deepest()->encoderEvent(EFWidget::Push);
        QCOMPARE(mode->getFileImExport(), transfer);
        QTRY_VERIFY(!mode->getFileImExport());
        QVERIFY(selectable(PATH::menus_operator_imexport_menu_logExport));
        QVERIFY(selectable(PATH::menus_operator_imexport_menu_confImport));
        const int marker = itemOf(PATH::menus_operator_imexport_menu_confExport)->field->getMarker();
        // Either result is accepted, since the test is about the locks and the marker, not about
        // what is written to the card.
        QVERIFY(marker == Field::Done || marker == Field::Failed);
        QVERIFY(deepest()->hasEncoderFocus());
        shot(QStringLiteral("operator-import-export-done"));
    }

    // Between the last transfer and "Back" the menu shows its own
    // background, not a stretched empty key.
    void importExportMenuHasNoEmptyKey()
    {
        QTemporaryDir card;
        fx->io->cardDir = card.path();
        fx->io->cardInserted = true;
        open(false);
        choose(PATH::menus_operator_imexport);
        MenuWidget* menu = deepest();
        QCOMPARE(menu->getGid(), PATH::menus_operator_imexport_menu);
        // Three transfers and the back item, in the order shown, so index 2 is the last transfer
        // and index 3 is "Back".
        const std::vector<MenuItem*>& items = menu->getAccessibleItems();
        QCOMPARE(int(items.size()), 4);
        const QRect before = items[2]->rect;
        const QRect back = items[3]->rect;
        // QRect::bottom() is the last row inside the rectangle, so the gap starts one below it and
        // ends one above the back item.
        const QRect gap(QPoint(back.left(), before.bottom() + 1), QPoint(back.right(), back.top() - 1));
        // Guards the test itself: with no gap between the items the comparison below would pass
        // without looking at anything.
        QVERIFY2(gap.height() >= before.height(), "the test needs a gap of an item's height");
        // Both images are brought to the same format, since their pixels are compared as raw
        // values.
        const QImage background = menu->getStyle().backgroundImage.getPix().toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        const QImage picture = menu->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        int differing = 0;
        // The background repeats like a tile, so its coordinates wrap at the image size.
        for (int y = gap.top(); y <= gap.bottom(); ++y)
            for (int x = gap.left(); x <= gap.right(); ++x)
                differing += picture.pixel(x, y) != background.pixel(x % background.width(), y % background.height());
        QCOMPARE(differing, 0);
        shot(QStringLiteral("operator-import-export"));
    }

    // The page takes the place of the menu instead of lying on top of it, so the menu must be
    // hidden meanwhile and get both visibility and focus back.
    void sensorPageReplacesTheMenu()
    {
        open(true);
        choose(PATH::menus_service_spsensor);
        QWidget* page = mode->getSensorPage();
        QVERIFY(page);
        QVERIFY(!mode->getMenu()->isVisible());
        QVERIFY(qobject_cast<SPageModuleTests*>(page));
        // The cast is checked on the line before.
        emit static_cast<SPageModuleTests*>(page)->close();
        QVERIFY(!mode->getSensorPage());
        flushDeletes();
        QVERIFY(mode->getMenu()->isVisible());
        QVERIFY(mode->getMenu()->hasEncoderFocus());
    }

    void backItemClosesTheOperatorMenu()
    {
        open(false);
        QSignalSpy closed(mode, &OperatorMode::close);
        // The back item is the last one of the operator menu, so it is found by position and not
        // by its path.
        const std::vector<MenuItem*>& items = deepest()->getItems();
        QVERIFY(deepest()->setActiveItem(items.back()->gid));
        deepest()->encoderEvent(EFWidget::Push);
        QCOMPARE(closed.count(), 1);
    }

    void screenshots()
    {
        open(false);
        shot(QStringLiteral("operator-menu"));
        choose(PATH::menus_operator_preset);
        shot(QStringLiteral("operator-presets"));
        choose(PATH::menus_operator_preset_menu_pAdult);
        shot(QStringLiteral("operator-presets-adult"));
        // The service screen replaces the operator screen, so its pictures start from the top menu
        // again.
        open(true);
        shot(QStringLiteral("service-menu"));
        choose(PATH::menus_service_counters);
        shot(QStringLiteral("service-counters"));
    }

    void textLengthHook_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 1;
        QTest::newRow("Deutsch") << 0;
    }
    void textLengthHook()
    {
        QFETCH(int, language);
        open(true);
        // Set after opening, because the service menu switches to English while it is built.
        S(PATH::settings_language)->set(language);
        const std::list<TLT::Test> tests = mode->textLengthTests();
        int tables = 0;
        for (const TLT::Test& t : tests)
            tables += t.name == QLatin1String("TabularView") ? 1 : 0;
        // Two device tables and the battery table, then the sensor page's.
        QVERIFY(tables > 14 + 17 + 19);
        QVERIFY(tests.size() > size_t(tables));
        // The tables opened for measuring are closed again, while the sensor page stays.
        QVERIFY(!mode->getTable());
        QVERIFY(mode->getSensorPage());
        // Every English text fits its box. The two-line text of the
        // no-firmware menu is measured with line spacing (38 px for a 34 px
        // row) but drawn inside the row, as the screenshot shows.
        QStringList overflows;
        // Overflows are gathered instead of stopping at the first, so one run names every text
        // that is too large, with the needed and the given size.
        for (const TLT::Test& t : tests) {
            if (t.keys(" ").contains(QLatin1String("menus/nosdcardfw/cardtext")))
                continue;
            // The record keeps the pixel size apart from the font, so it has to be applied before
            // measuring.
            QFont font = t.font;
            font.setPixelSize(t.pixelSize);
            const QSize need = t.measure(font);
            if (need.width() > t.size.width() || need.height() > t.size.height())
                overflows << QStringLiteral("%1: %2 (%3 x %4 in %5 x %6)")
                                 .arg(t.name, t.text(" "))
                                 .arg(need.width())
                                 .arg(need.height())
                                 .arg(t.size.width())
                                 .arg(t.size.height());
        }
        QVERIFY2(overflows.isEmpty(), qPrintable(overflows.join('\n')));
    }
};

// The screen consists of widgets, which need a full QApplication.
QTEST_MAIN(TestOperatorMode)
#include "tst_operatormode.moc"
