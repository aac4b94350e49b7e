/*
 * Runs the full-screen operator or service menu and the dialogs, tables and editors opened from
 * it. The menu reports a chosen item to itemSelected(), which creates the matching child widget
 * and keeps it in a member; submenu changes go to subMenuChanged(), which refreshes what the
 * submenu is about to show. The child widgets finish through closeDialogs(), directly or by way of
 * a counter setter, and that gives the menu its title, items and focus back. Counter values live
 * twice in the settings, as days or hours for the editor and as a deadline or runtime, so both
 * forms are written together.
 */
#include "operator/operatormode.h"

#include <QDir>
#include <QScrollBar>
#include <string>

#include "basics/basics.h"
#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "device/main.h"
#include "device/statusline.h"
#include "operator/datetimemanager.h"
#include "operator/fileimexport.h"
#include "operator/infotables.h"
#include "operator/maintenance.h"
#include "operator/maintenancedialog.h"
#include "operator/modefactory.h"
#include "operator/updatemode.h"
#include "sensorservice/spagemoduletests.h"
#include "settings/settingmanager.h"
#include "widgets/codedialog.h"
#include "widgets/field.h"
#include "widgets/menuitem.h"
#include "widgets/menustyleconfig.h"
#include "widgets/menuwidget.h"
#include "widgets/numbereditor.h"
#include "widgets/resource.h"
#include "widgets/tabularview.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

IoManager* io()
{
    return IoManager::instance();
}

// Dialogs, tables and editors sit below the status line and the menu title.
constexpr int contentTop = 68;
// A deadline closer than this counts as reached.
constexpr int halfDay = 43200;

// These settings hold a value per patient type. The same list drives the change log, the patient
// marks and the preset reset, so a setting added here takes part in all three.
const BasicsPath* const presetSettings[] = {&PATH::settings_vt,   &PATH::settings_pInsp, &PATH::settings_freq,
                                            &PATH::settings_peep, &PATH::settings_pMax,  &PATH::settings_pMaxCPR};

void logEvent(LogEntry_Event::EVENT_UID uid, const std::string& extra)
{
    io()->reportStatusMessage(LogEntry_Event(uid, extra));
}

// Builds for example "old value 12 new value 30", where shortForm() gives "12, 30". The safety
// check uses both: the short form when edited by itself, the long form when set along with a
// maintenance.
std::string longForm(int oldValue, int newValue)
{
    return "old value " + std::to_string(oldValue) + " new value " + std::to_string(newValue);
}

std::string shortForm(int oldValue, int newValue)
{
    return std::to_string(oldValue) + ", " + std::to_string(newValue);
}

// The code is looked up on the first call and kept for the life of the program, so returning a
// reference is valid.
const QString& serviceLanguage()
{
    static const QString code = SettingManager::getLanguageCode(PATH::settings_language_enUS);
    return code;
}

MenuStyleConfig operatorMenuStyle(int statusLineHeight)
{
    MenuStyleConfig s;
    s.normalImage = AlternateImage(":menu-button");
    s.zoomImage = AlternateImage(":menu-button-zoom");
    s.cursorImage = AlternateImage(":menu-button-focus");
    s.limitImage = AlternateImage(":menu-button-limit");
    s.titleImage = AlternateImage(":menu-title");
    // The further item image is the warning look (the preset menus bring
    // their own); no filler, which would read as an empty key above "Back".
    s.warnImage = AlternateImage(":menu-button");
    // Equal minimum and maximum pin the menu to the space below the status line, however many
    // items it has.
    s.minHeight = s.maxHeight = Resource::instance()->screenRect.height() - statusLineHeight;
    s.textSize = 16;
    s.zoomTextSize = 22;
    return s;
}

int currentOf(const BasicsPath& gid)
{
    return S(gid)->get();
}

} // namespace

OperatorMode::OperatorMode(QWidget* parent, bool serviceMode_)
    : QWidget(parent),
      serviceMode(serviceMode_),
      statusLine(new StatusLine(this, true)),
      dateTimeManager(new DateTimeManager(this))
{
    const Resource* r = Resource::instance();
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black));
    setPalette(p);
    setAutoFillBackground(true);
    setGeometry(r->screenRect);
    statusLine->move(0, 0);

    const MenuStyleConfig style = operatorMenuStyle(statusLine->height());
    BasicsPath path = PATH::menus_operator;
    if (serviceMode) {
        path = PATH::menus_service;
        // The switch comes before the menu is constructed, so the service menu is built with its
        // language already active. CHECK_CALL expects a true value, so a zero return counts as
        // success here.
        CHECK_CALL(!global::io->basics().setActiveLanguage(serviceLanguage()));
    }
    menu = new MenuWidget(path, this, style, I18nString());

    ASSERT(connect(menu, &MenuWidget::itemSelected, this, &OperatorMode::itemSelected));
    ASSERT(connect(menu, &MenuWidget::subMenuOpened, this, &OperatorMode::subMenuChanged));
    ASSERT(connect(menu, &MenuWidget::subMenuClosed, this, &OperatorMode::subMenuChanged));
    ASSERT(connect(menu, &MenuWidget::closed, this, &OperatorMode::close));
    ASSERT(connect(S(PATH::settings_audioVolume), &BasicSetting::changed, this, &OperatorMode::audioVolumeChanged));

    if (io()->isOnDeviceSimulation()) {
        menu->setItemSelectable(PATH::menus_operator_update, false);
        menu->setItemSelectable(PATH::menus_operator_imexport, false);
    }

    // The lambda only turns the patient enum into the int that the slot takes. With `this` as the
    // context object, Qt drops the connection when the screen is destroyed, although the settings
    // live on.
    for (const BasicsPath* gid : presetSettings)
        ASSERT(connect(S(*gid), &Setting::presetChanged, this,
                       [this](const Setting& s, int oldValue, PatientPresets::PATIENT p) {
                           presetChanged(s, oldValue, int(p));
                       }));
    // These two settings are logged without a patient type. presetChanged() is overloaded, so the
    // two-argument version has to be named explicitly.
    for (const BasicsPath* gid : {&PATH::settings_peepWarning, &PATH::settings_vtKg})
        ASSERT(connect(S(*gid), &BasicSetting::changed, this,
                       qOverload<const BasicSetting&, int>(&OperatorMode::presetChanged)));

    // Being single-shot, the timer polls on only because sdcardMountable() starts it again while a
    // no-card menu is innermost and no usable card is found. Checks therefore never pile up behind
    // a slow mount.
    cardPoll.setSingleShot(true);
    cardPoll.setInterval(1000);
    ASSERT(connect(&cardPoll, &QTimer::timeout, this, [this] { sdcardMountable(); }));

    io()->reportStatusMessage(
        LogEntry_State(serviceMode ? LogEntry_State::STATE_SERVICE_MENU : LogEntry_State::STATE_OPERATOR_MENU, 0));
}

OperatorMode::~OperatorMode()
{
    // The preset marks outlive this screen in the settings. The device root
    // may have released the settings already when it deletes its children.
    if (!global::settingManager)
        return;
    for (const BasicsPath* gid : presetSettings)
        S(*gid)->setPresetPatient(PatientPresets::NOPRESET);
}

void OperatorMode::showMenus()
{
    show();
    menu->activate();
    menu->innermostMenu()->show();
}

// ---- item selection ----

void OperatorMode::itemSelected(const BasicsPath& path)
{
    namespace P = PATH;
    // The innermost menu is fetched before a branch can open another submenu or dialog, since the
    // chosen item belongs to it. The menu may have no current item, in which case the field is
    // null and must be tested before use.
    MenuWidget* deepest = menu->innermostMenu();
    MenuItem* currentItem = deepest->getCurrentItem();
    Field* currentField = currentItem ? currentItem->field : nullptr;

    if (path == P::menus_operator_deviceInfo || path == P::menus_service_deviceInfo) {
        createTable(path, new DeviceInfoModel(path == P::menus_service_deviceInfo, false));
        table->showAndFocus();
    } else if (path == P::menus_operator_batteryInfo || path == P::menus_service_batteryInfo) {
        createTable(path, new BatteryModel());
        table->showAndFocus();
        // Dropping the earlier connection first keeps at most one alive. Otherwise each further
        // opening of the table would add another model rebuild per battery record.
        disconnect(batteryConnection);
        batteryConnection =
            connect(io(), &IoManager::event_BatteryInfo, this, &OperatorMode::setTableNewBatteryModel);
    } else if (path == P::menus_operator_imexport_menu_logExport || path == P::menus_operator_imexport_menu_confExport
               || path == P::menus_operator_imexport_menu_confImport) {
        // A transfer counts as running until closeDialogs() clears the pointer; choosing a line
        // again before that must not start a second one. closeDialogs() also makes the other items
        // selectable again.
        if (fileImExport)
            return;
        // Only the running transfer's line stays selectable until it ends.
        deepest->disableOtherItems();
        const CopyMode copyMode = path == P::menus_operator_imexport_menu_logExport    ? LogExport
                                  : path == P::menus_operator_imexport_menu_confExport ? ConfExport
                                                                                       : ConfImport;
        auto* transfer = new FileImExport(this, copyMode, currentField);
        fileImExport = transfer;
        ASSERT(connect(transfer, &FileImExport::close, this, &OperatorMode::closeDialogs));
        transfer->start();
    } else if (path == P::menus_operator_accessCode) {
        openCodeEntry(path, 4, P::settings_pinOpMode, false, I18nString(P::strings_accessCode_change));
    } else if (path == P::menus_operator_settings_menu_filterResetCode) {
        openCodeEntry(path, 4, P::settings_pinFilterReset, false, I18nString(P::strings_accessCode_changefilter));
    } else if (path == P::menus_operator_settings_menu_resetFilterLifetime) {
        resetFilterWear(ResetByOperator);
        if (currentField)
            currentField->setMarker(Field::Done);
        // No dialog is open at this point; the call is made for its second half, which redraws the
        // current item and reactivates the menu.
        closeDialogs();
    } else if (path == P::menus_operator_settings_menu_extendMaintenance) {
        maintenanceDialog = new MaintenanceDialog(this, I18nString(path), I18nString(P::strings_dialog_back),
                                                  I18nString(P::strings_dialog_yes), I18nString());
        ASSERT(connect(maintenanceDialog, &MaintenanceDialog::close, this, &OperatorMode::closeDialogs));
    } else if (path == P::menus_operator_update) {
        // The first argument starts the card poll on failure, the second also demands a firmware
        // file on the card. On failure the no-card menu opens, and a later poll that finds a
        // usable card closes it again and pushes the item below.
        if (sdcardMountable(true, true))
            emit fwUpdate(I18nString(P::menus_operator_update));
        else
            deepest->openSubmenu(P::menus_nosdcardfw);
    } else if (path == P::menus_operator_preset_menu_pInfant_menu_reset) {
        resetPresets(PatientPresets::INFANT);
    } else if (path == P::menus_operator_preset_menu_pChild_menu_reset) {
        resetPresets(PatientPresets::CHILD);
    } else if (path == P::menus_operator_preset_menu_pAdult_menu_reset) {
        resetPresets(PatientPresets::ADULT);
    } else if (path == P::menus_operator_preset_menu_patSize_menu_reset) {
        // This value is not kept per patient type, so it goes back to its one plain default
        // instead of through resetPresets().
        Setting* vtKg = S(P::settings_vtKg);
        vtKg->set(vtKg->getDefault());
    } else if (path == P::menus_service_spsensor) {
        ASSERT(!spSensors);
        if (spSensors)
            return;
        // The whole chain is hidden, not just the innermost menu, because the test page takes the
        // place of all of them.
        for (MenuWidget* m = menu; m; m = m->getChild())
            m->hide();
        auto* page = new SPageModuleTests(this);
        spSensors = page;
        ASSERT(connect(page, &SPageModuleTests::close, this, &OperatorMode::closeDialogs));
    } else if (path == P::menus_service_counters_menu_remainingBlowerLifeTime) {
        // The order matters for all three counters: openCounterEditor() creates the editor, the
        // setter for this counter is connected to it, and only then is it opened, so that an
        // answer cannot be missed.
        openCounterEditor(path, I18nString(P::strings_accessCode_blower), S(P::settings_remainingBlowerLifeTime));
        ASSERT(connect(numberEditor, &NumberEditor::closed, this, &OperatorMode::setRemainingBlowerLifeTime));
        numberEditor->open();
    } else if (path == P::menus_service_counters_menu_daysToNextSafetyCheck) {
        openCounterEditor(path, I18nString(P::strings_accessCode_safety_check), S(P::settings_daysToNextSafetyCheck));
        ASSERT(connect(numberEditor, &NumberEditor::closed, this, &OperatorMode::setDaysToNextSafetyCheck));
        numberEditor->open();
    } else if (path == P::menus_service_counters_menu_daysToNextMaintenance) {
        openCounterEditor(path, I18nString(P::strings_accessCode_maintenance), S(P::settings_daysToNextMaintenance));
        ASSERT(connect(numberEditor, &NumberEditor::closed, this, &OperatorMode::setDaysToNextMaintenance));
        numberEditor->open();
    } else if (path == P::menus_service_counters_menu_serialDevice) {
        ASSERT(!codeDialog);
        openCodeEntry(path, 6, P::settings_serialDevice, true, I18nString("Enter device serial number:"));
    } else if (path == P::menus_service_counters_menu_serialBlower) {
        ASSERT(!codeDialog);
        openCodeEntry(path, 9, P::settings_serialBlower, true, I18nString("Enter blower serial number:"));
    } else if (path == P::menus_service_operatorMenu) {
        menu->openSubmenu(P::menus_operator);
    }
}

namespace {

// The text the menu shows for `path`: a view item shows its setting's text.
I18nString itemText(MenuWidget* menu, const BasicsPath& path)
{
    for (const MenuItem* item : menu->innermostMenu()->getItems()) {
        if (item->gid != path)
            continue;
        if (item->text.toQString().isEmpty() && item->getSetting())
            return item->getSetting()->getText();
        return item->text;
    }
    // An item that is not in the innermost menu gets the text belonging to its own path.
    return I18nString(path);
}

} // namespace

void OperatorMode::openCodeEntry(const BasicsPath& path, int length, const BasicsPath& setting, bool serialStyle,
                                 const I18nString& title)
{
    // One code entry at a time: the dialog's completed signal leads to closeDialogs(), which
    // clears the pointer and allows the next one.
    if (codeDialog)
        return;
    codeDialog = new CodeDialog(this, length, numericCharacterSet, S(setting), false, serialStyle, QString());
    ASSERT(connect(codeDialog, &CodeDialog::completed, this, &OperatorMode::closeDialogs));
    codeDialog->changeCode(title, I18nString(PATH::strings_accessCode_confirm));
    if (!serialStyle && codeDialog->editor())
        codeDialog->editor()->setFont(Resource::getFont(16));
    menu->setTitle(itemText(menu, path));
}

void OperatorMode::openCounterEditor(const BasicsPath& path, const I18nString& title, Setting* setting)
{
    // Debug builds may stop at the assertion; otherwise the delete removes a leftover editor
    // before the pointer is overwritten. Deleting a null pointer does nothing.
    ASSERT(!numberEditor);
    delete numberEditor;
    const int digits = QString::number(setting->getMax()).size();
    numberEditor = new NumberEditor(this, digits, numericCharacterSet, NumberEditor::Styles());
    // The counters' defaults are their maxima: the editor starts there.
    numberEditor->setValue(QString::number(setting->getDefault()));
    // The lower limit is padded with zeros to the width of the upper one. With a range of 0 to
    // 1825, for example, digits is 4 and the limits are "0000" and "1825".
    numberEditor->setValidRange(QStringLiteral("%1").arg(setting->getMin(), digits, 10, QLatin1Char('0')),
                                QString::number(setting->getMax()));
    numberEditor->title = title;
    numberEditor->move(0, contentTop);
    menu->setTitle(itemText(menu, path));
}

void OperatorMode::resetPresets(int patient)
{
    const auto p = static_cast<PatientPresets::PATIENT>(patient);
    for (const BasicsPath* gid : presetSettings) {
        Setting* s = S(*gid);
        // Settings hidden in all modes keep their value. The others get the default of the given
        // patient type, written to that type's preset alone.
        if (!s->isHidden(ML::AllModes))
            s->set(s->getDefault(p), Setting::CURRENT, p);
    }
    // The items on screen are redrawn by hand after the loop, so that they show the new values.
    MenuWidget* deepest = menu->innermostMenu();
    for (const MenuItem* item : deepest->getItems())
        deepest->updateItem(item);
}

// ---- tables ----

void OperatorMode::createTable(const BasicsPath& path, QAbstractItemModel* model)
{
    table = new TabularView(this);
    // The table becomes the model's parent, so the model is destroyed together with it and callers
    // can pass a fresh `new` without keeping the pointer.
    model->setParent(table);
    ASSERT(connect(table, &TabularView::completed, this, &OperatorMode::closeDialogs));
    table->setModel(model);
    const QRect screen = Resource::instance()->screenRect;
    table->setGeometry(QRect(QPoint(0, contentTop), screen.bottomRight()));
    table->raise();
    menu->setTitle(itemText(menu, path));
    // The menu gives up input while the table is open; closeDialogs() activates it again.
    menu->deactivate();
}

void OperatorMode::setTableNewBatteryModel()
{
    if (!table)
        return;
    // A new record comes with every model step: keep the reader's place.
    QTableView* view = table->table();
    // The position has to be read before the new model is set and written back afterwards, because
    // changing the model of a view resets it.
    const int position = view->verticalScrollBar()->value();
    auto* model = new BatteryModel();
    model->setParent(table);
    table->setModel(model);
    view->verticalScrollBar()->setValue(position);
}

// ---- closing ----

void OperatorMode::closeDialogs()
{
    // Battery records must stop arriving before the table they would refill is released.
    // Disconnecting an empty connection is harmless, so this also runs when no battery table was
    // open.
    disconnect(batteryConnection);
    batteryConnection = QMetaObject::Connection();
    cardPoll.stop();

    // Called from these objects' own signals: never delete them in place.
    auto release = [](auto& pointer) {
        if (!pointer)
            return;
        // Deletion waits for the event loop, so the widget is hidden at once. Cutting its signals
        // keeps it from calling back in the meantime, and the null pointer lets the guards in the
        // opening methods pass again.
        if (auto* w = qobject_cast<QWidget*>(pointer.data()))
            w->hide();
        pointer->disconnect();
        pointer->deleteLater();
        pointer = nullptr;
    };
    release(table);
    release(codeDialog);
    release(numberEditor);
    release(fileImExport);
    release(spSensors);
    // The visible message dialog is a child of this screen, not of the maintenance dialog, so
    // hiding the latter would leave it on screen until the deferred delete.
    if (maintenanceDialog) {
        if (MessageDialog* m = maintenanceDialog->getMessageDialog())
            m->hide();
    }
    release(maintenanceDialog);

    MenuWidget* deepest = menu->innermostMenu();
    deepest->enableItems();
    deepest->updateItem(deepest->getCurrentItem());
    setFocus(Qt::OtherFocusReason);
    menu->activate();
    menu->setTitle(I18nString());
    statusLine->update();
}

// ---- counters ----

void OperatorMode::setRemainingBlowerLifeTime(bool accepted)
{
    // A cancelled edit changes nothing and just closes. The value must be read before
    // closeDialogs(), which releases the editor.
    if (accepted && numberEditor) {
        const int v = numberEditor->getValueString().toInt();
        Setting* remaining = S(PATH::settings_remainingBlowerLifeTime);
        const int old = remaining->get();
        remaining->set(v);
        // The runtime is set so that it agrees with the hours entered: with a default of 1000 and
        // an entry of 400, the blower counts as having run 600 hours, or 2160000 seconds.
        // refreshCounters() does the reverse calculation.
        S(PATH::settings_blowerRuntime)->set((remaining->getDefault() - v) * 3600);
        logEvent(LogEntry_Event::SET_BLOWER_TIME, longForm(old, v));
    }
    closeDialogs();
}

void OperatorMode::setDaysToNextSafetyCheck(bool accepted)
{
    if (accepted && numberEditor) {
        const int v = numberEditor->getValueString().toInt();
        S(PATH::settings_daysToNextSafetyCheck)->set(v);
        // The old value is derived from the deadline, not from the day counter, and has to be
        // taken before the next line replaces that deadline.
        const int old = daysUntil(currentOf(PATH::settings_safetyCheckTimeT));
        // The product is formed in 64 bits because a day count above 24855 exceeds the int range
        // in seconds; deadlineIn() then clamps the result.
        S(PATH::settings_safetyCheckTimeT)->set(maintenance::deadlineIn(qint64(v) * 86400));
        logEvent(LogEntry_Event::SET_SAFETY_CHECK, shortForm(old, v));
    }
    closeDialogs();
}

void OperatorMode::setDaysToNextMaintenance(bool accepted)
{
    // This setter leaves early on a cancelled edit, so neither the safety check nor the
    // postponement is touched without an accepted value.
    if (!accepted || !numberEditor) {
        closeDialogs();
        return;
    }
    const int v = numberEditor->getValueString().toInt();
    S(PATH::settings_daysToNextMaintenance)->set(v);
    const int old = daysUntil(currentOf(PATH::settings_maintenanceTimeT));
    S(PATH::settings_maintenanceTimeT)->set(maintenance::deadlineIn(qint64(v) * 86400));
    logEvent(LogEntry_Event::SET_MAINTENANCE, longForm(old, v));

    // A maintenance includes the safety check.
    Setting* safetyDays = S(PATH::settings_daysToNextSafetyCheck);
    // The safety check follows the maintenance but never beyond its own default. With a default of
    // 365, an entry of 730 gives 365 days, while an entry of 100 gives 100.
    const int t = std::min(v, safetyDays->getDefault());
    safetyDays->set(t);
    const int oldSafety = daysUntil(currentOf(PATH::settings_safetyCheckTimeT));
    S(PATH::settings_safetyCheckTimeT)->set(maintenance::deadlineIn(qint64(t) * 86400));
    logEvent(LogEntry_Event::SET_SAFETY_CHECK, longForm(oldSafety, t));

    // A new maintenance interval ends a running postponement and allows one again, so
    // MaintenanceDialog asks its question instead of refusing.
    S(PATH::settings_allowMaintenanceSuppress)->set(1);
    S(PATH::settings_maintenanceSuppressed)->set(0);
    closeDialogs();
}

void OperatorMode::refreshCounters()
{
    Setting* remaining = S(PATH::settings_remainingBlowerLifeTime);
    const qint64 runtime = currentOf(PATH::settings_blowerRuntime);
    // The runtime is rounded to the nearest hour: 5399 seconds count as 1 hour and 5400 as 2,
    // which leaves 998 of a default of 1000. Past the default the remainder stays at 0.
    remaining->set(int(std::max<qint64>(0, remaining->getDefault() - (runtime + 1800) / 3600)));
    Setting* safety = S(PATH::settings_daysToNextSafetyCheck);
    // A deadline may lie further ahead than the counter allows, so the days are capped at the
    // setting's maximum. The maintenance days below are treated the same way.
    safety->set(std::min(safety->getMax(), DeviceInfoModel::remainingDays(currentOf(PATH::settings_safetyCheckTimeT))));
    Setting* maint = S(PATH::settings_daysToNextMaintenance);
    maint->set(std::min(maint->getMax(), DeviceInfoModel::remainingDays(currentOf(PATH::settings_maintenanceTimeT))));
    if (currentOf(PATH::settings_safetyCheckEnabled) == 0)
        menu->innermostMenu()->setItemSelectable(PATH::menus_service_counters_menu_daysToNextSafetyCheck, false);
}

// ---- submenus ----

void OperatorMode::subMenuChanged(const BasicsPath& path)
{
    namespace P = PATH;
    // Both the opened and the closed signal of the menu arrive here, so the branches must be
    // repeatable. The counters are recomputed from runtime and deadlines, which move on while the
    // day and hour settings stand still.
    if (path == P::menus_service_counters_menu) {
        refreshCounters();
    } else if (path == P::menus_operator_settings_menu_dateTime_menu) {
        dateTimeManager->readClock();
    } else if (path == P::menus_operator_settings_menu) {
        // The item is selectable from less than 12 hours before the deadline onwards: 43199
        // seconds left allow it, 43200 do not. Widening first keeps the subtraction out of 32-bit
        // arithmetic.
        const qint64 left = qint64(currentOf(P::settings_maintenanceTimeT)) - maintenance::now();
        menu->innermostMenu()->setItemSelectable(P::menus_operator_settings_menu_extendMaintenance, left < halfDay);
    } else if (path == P::menus_operator_imexport_menu) {
        // A mountable card is enough here, with or without firmware files, because the submenu
        // also serves exports. The failed check has already started the poll that waits for a
        // card.
        if (!sdcardMountable(true, false)) {
            LOG(2, "\"Opened import / export menu without inserted SD card\"");
            openNoCardMenu();
        }
    } else if (path == P::menus_service) {
        ensureServiceLanguage();
    } else if (path == P::menus_operator_preset_menu_pInfant_menu || path == P::menus_operator_preset_menu_pChild_menu
               || path == P::menus_operator_preset_menu_pAdult_menu) {
        const PatientPresets::PATIENT p = path == P::menus_operator_preset_menu_pInfant_menu ? PatientPresets::INFANT
                                          : path == P::menus_operator_preset_menu_pChild_menu ? PatientPresets::CHILD
                                                                                              : PatientPresets::ADULT;
        // The mark tells each setting whose preset is being edited, and presetChanged() reads it
        // to name the patient in the log. The parent preset menu clears it, as does the
        // destructor.
        for (const BasicsPath* gid : presetSettings)
            S(*gid)->setPresetPatient(p);
    } else if (path == P::menus_operator_preset_menu) {
        for (const BasicsPath* gid : presetSettings)
            S(*gid)->setPresetPatient(PatientPresets::NOPRESET);
    }
}

void OperatorMode::openNoCardMenu()
{
    // The no-card menu replaces the whole open chain, which goes for good.
    MenuWidget* old = menu->getChild();
    // The old chain has to be fetched before this call, since the no-card menu takes its place as
    // the child. Its link to the root is then cut so that its end cannot disturb the new child,
    // and it is deleted later because this code runs inside a menu signal.
    menu->openSubmenu(PATH::menus_nosdcard);
    if (old && old != menu->getChild()) {
        old->disconnect(menu);
        old->hide();
        old->deleteLater();
    }
}

void OperatorMode::ensureServiceLanguage()
{
    if (global::io->basics().getActiveLanguage() != serviceLanguage())
        CHECK_CALL(!global::io->basics().setActiveLanguage(serviceLanguage()));
}

// ---- SD card ----

bool OperatorMode::sdcardMountable(bool start, bool checkfiles)
{
    const bool mounted = io()->mountSdCard(true, false);
    MenuWidget* deepest = menu->innermostMenu();
    // Which no-card menu is showing is noted up front, because closing it further down changes the
    // innermost menu.
    const bool onFw = deepest->getGid() == PATH::menus_nosdcardfw;
    const bool onNoCard = deepest->getGid() == PATH::menus_nosdcard;

    // In the simulation the answer is simply whether the card directory exists; firmware files are
    // not counted and the poll is not started.
    if (io()->isOnDeviceSimulation())
        return QDir(io()->sdCardPath()).exists();

    if (mounted) {
        io()->mountSdCard(false, false);
        bool usable = true;
        // The poll does not ask for the file check itself, so an open firmware menu implies it: a
        // card without firmware must not close that menu.
        if (checkfiles || onFw)
            usable = UpdateMode::firmwareFileCount() != 0;
        if (usable) {
            if (onFw || onNoCard) {
                // Closing the no-card menu and pushing the item then current in the menu below
                // repeats the operator's choice, so the action goes on without another key press
                // once the card is in.
                cardPoll.stop();
                emit deepest->closed();
                menu->innermostMenu()->encoderEvent(EFWidget::Push);
            }
            return true;
        }
    }
    // The timer is rearmed for a caller that asked for it or while a no-card menu waits. Once the
    // operator has left that menu, a plain poll lets it run out.
    if (start || onFw || onNoCard)
        cardPoll.start();
    return false;
}

// ---- logging ----

void OperatorMode::audioVolumeChanged()
{
    io()->playAlarmSound(1);
}

void OperatorMode::presetChanged(const BasicSetting& s, int oldValue)
{
    // The text has the form "name 20 -> 25". The signal brings only the old value; the new one is
    // read from the setting, which already holds it.
    const std::string extra = std::string(s.getGid().name().c_str()) + " " + std::to_string(oldValue) + " -> "
                              + std::to_string(s.get());
    logEvent(LogEntry_Event::CHANGED_PRESET, extra);
}

void OperatorMode::presetChanged(const Setting& s, int oldValue, int signalledPatient)
{
    // Outside a preset menu (a configuration import, say) the signal still
    // names the patient type.
    int p = s.getPresetPatient();
    // The mark of an open preset menu takes precedence; the type sent with the signal is used only
    // when there is none.
    if (p == PatientPresets::NOPRESET)
        p = signalledPatient;
    // The patient number indexes this array directly, so its order must match the enum. The range
    // check below has to stay ahead of that access.
    const char* names[] = {" INFANT ", " CHILD ", " ADULT "};
    if (p < PatientPresets::INFANT || p > PatientPresets::ADULT) {
        LOG(2, "preset of %s changed for no patient type", s.getGid().c_str());
        return;
    }
    // The new value is read for the same patient type that is named, which gives for example "name
    // CHILD 20 -> 25".
    const std::string extra = std::string(s.getGid().name().c_str()) + names[p] + std::to_string(oldValue) + " -> "
                              + std::to_string(s.get(Setting::CURRENT, static_cast<PatientPresets::PATIENT>(p)));
    logEvent(LogEntry_Event::CHANGED_PRESET, extra);
}

// ---- text-length hook ----

std::list<TLT::Test> OperatorMode::textLengthTests()
{
    std::list<TLT::Test> tests = menu->textLengthTests();
    const QString language = SettingManager::getLanguageCode(
        S(PATH::settings_language)->getValueDomain().getAttributes(currentOf(PATH::settings_language)).path);
    // Each model is measured in a temporary table with the geometry createTable() uses. The view
    // owns the model, so both are gone when the lambda returns, and splice() moves the results
    // without copying.
    auto tableTests = [this, &tests](QAbstractItemModel* model) {
        TabularView view(this);
        model->setParent(&view);
        view.setGeometry(QRect(QPoint(0, contentTop), Resource::instance()->screenRect.bottomRight()));
        view.setModel(model);
        tests.splice(tests.end(), view.textLengthTests());
    };
    tableTests(new DeviceInfoModel(false, false));
    tableTests(new DeviceInfoModel(true, language != serviceLanguage()));
    tableTests(new BatteryModel());
    if (!spSensors)
        spSensors = new SPageModuleTests(this);
    tests.splice(tests.end(), SPageModuleTests::textLengthTests(qobject_cast<SPageModuleTests*>(spSensors.data())));
    // The no-card menus are not part of the regular menu tree walked above, so each is built
    // briefly just to be measured.
    for (const BasicsPath* path : {&PATH::menus_nosdcardfw, &PATH::menus_nosdcard}) {
        MenuWidget noCard(*path, this, MenuStyleConfig(), I18nString());
        tests.splice(tests.end(), noCard.textLengthTests());
    }
    return tests;
}

// ---- the device application's hook ----

QWidget* newOperatorMode(Main* main, bool isServiceMode)
{
    auto* mode = new OperatorMode(main, isServiceMode);
    // The menus are shown before Main is connected, so a close or update signal sent while the
    // screen is being set up would not reach it.
    mode->showMenus();
    // Qt calls directly connected slots in the order of connection, so on closing, enterVMode()
    // runs before saveSettings().
    ASSERT(QObject::connect(mode, &OperatorMode::close, main, &Main::enterVMode));
    ASSERT(QObject::connect(mode, &OperatorMode::close, main, &Main::saveSettings));
    ASSERT(QObject::connect(mode, &OperatorMode::fwUpdate, main, qOverload<I18nString>(&Main::fwUpdate)));
    return mode;
}
