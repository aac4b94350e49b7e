// The menu half of the main view: the user menu, the emergency restart, the
// mode change through previews and their confirmation, the automatic upper
// rate limit and the date/time hook.
#include "basics/log.h"
#include "basics/paths.h"
#include "device/ventilationmode.h"
#include "screens/mainview.h"
#include "settings/settingmanager.h"
#include "widgets/efwidget.h"
#include "widgets/menustyleconfig.h"
#include "widgets/menuwidget.h"
#include "widgets/zoomwidget.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

int current(const BasicsPath& gid)
{
    return S(gid)->get(Setting::CURRENT, PatientPresets::NOPRESET);
}

struct ModeItem
{
    const BasicsPath& item;
    ML::VentMode mode;
};

// -2: not a mode item.
int modeOfItem(const BasicsPath& gid)
{
    const ModeItem items[] = {
        {PATH::menus_main_mode_menu_IPPV, ML::IPPV},   {PATH::menus_main_mode_menu_CPAP_PS, ML::CPAP_PS},
        {PATH::menus_main_mode_menu_PRVC, ML::PRVC},   {PATH::menus_main_mode_menu_SIMV, ML::SIMV},
        {PATH::menus_main_mode_menu_SIPPV, ML::SIPPV}, {PATH::menus_main_mode_menu_CprManu, ML::CprManu},
    };
    for (const ModeItem& i : items)
        if (gid == i.item)
            return i.mode;
    return -2;
}

MenuStyleConfig userMenuStyle()
{
    MenuStyleConfig s;
    s.limitImage = AlternateImage(":main-limit");
    s.backgroundImage = AlternateImage(":main-menu-background");
    s.titleImage = AlternateImage(":main-menu-title");
    s.scrollUpImage = AlternateImage(":main-menu-up-overlay");
    s.scrollDownImage = AlternateImage(":main-menu-down-overlay");
    // Equal bounds leave the height no room to vary; the confirmation style below sets just the
    // maximum.
    s.minHeight = 204;
    s.maxHeight = 204;
    s.textSize = 16;
    s.zoomTextSize = 16;
    s.marginRight = 0;
    s.marginBottom = 1;
    return s;
}

MenuStyleConfig confirmPresetsStyle()
{
    MenuStyleConfig s;
    s.titleImage = AlternateImage(":main-menu-title");
    s.maxHeight = 204;
    s.textSize = 16;
    s.zoomTextSize = 26;
    s.marginRight = 0;
    s.marginBottom = 1;
    return s;
}

} // namespace

// Reached from the menu's closed() signal, the timeout, a selection and the keys, so a repeated
// call has to be harmless: it finds the null pointer and returns. deleteLater() keeps the menu
// object alive until control is back in the event loop, because the call may come from inside one
// of the menu's own signals.
void MainView::closeMainMenu()
{
    if (!mainMenu)
        return;
    mainMenu->deleteLater();
    mainMenu = nullptr;
    mainMenuT.stop();
    focusEncoderField();
}

MenuWidget* MainView::createMainMenu()
{
    return new MenuWidget(PATH::menus_main, this, userMenuStyle(), I18nString());
}

MenuWidget* MainView::createConfirmPresetsMenu(const I18nString& title)
{
    auto* menu = new MenuWidget(PATH::menus_confirmPresets, this, confirmPresetsStyle(), I18nString());
    menu->currentTitle().arg(title);
    return menu;
}

// Expects that no main menu is open, since the pointer is overwritten. keyPressEvent() checks
// this, and longMuteButtonPress() closes the menu first.
void MainView::openMainMenu()
{
    // The two menus do not stay open together: opening this one counts as a refusal and drops the
    // previews.
    if (confirmPresetsMenu && confirmPresetsMenu->isVisible())
        closeConfirmPresetsMenu(false);
    EFWidget::getZoom()->hide();
    mainMenu = createMainMenu();
    ASSERT(connect(mainMenu, SIGNAL(closed()), this, SLOT(closeMainMenu())));
    // start() without an argument restarts the timer with its last interval, the 5000 ms set at
    // the end of this method.
    ASSERT(connect(mainMenu, SIGNAL(keyActivity()), &mainMenuT, SLOT(start())));
    // Two slots listen to the same signal and each ignores paths that are not its own. The second
    // still runs after the first has closed the menu, because the deletion is deferred.
    ASSERT(connect(mainMenu, SIGNAL(itemSelected(BasicsPath)), this, SLOT(mainMenuItemSelected(const BasicsPath&))));
    ASSERT(connect(mainMenu, SIGNAL(itemSelected(BasicsPath)), this,
                   SLOT(handleEmergencySelection(const BasicsPath&))));
    ASSERT(connect(mainMenu, SIGNAL(subMenuOpened(BasicsPath)), this,
                   SLOT(handleMainMenuSubMenuOpened(const BasicsPath&))));
    mainMenu->activate();
    mainMenu->innermostMenu()->show();
    // Five seconds without a knob event close the menu.
    mainMenuT.start(5000);
}

void MainView::mainMenuItemSelected(const BasicsPath& gid)
{
    const int mode = modeOfItem(gid);
    if (mode != -2) {
        // Closing gives the focus back to an encoder field, so it has to happen before the
        // confirmation menu is activated.
        closeMainMenu();
        confirmPresets(static_cast<ML::VentMode>(mode), I18nString(gid));
    } else if (gid == PATH::menus_main_alarmLimits_menu_activate) {
        // Takes the measured total rate as the base of the limit, unlike the emergency path, which
        // uses the set frequency.
        updateHighFrequencyLimit(true);
    }
}

void MainView::handleEmergencySelection(const BasicsPath& p)
{
    PatientPresets::PATIENT type;
    if (p == PATH::menus_main_emergencyMode_menu_emAdult)
        type = PatientPresets::ADULT;
    else if (p == PATH::menus_main_emergencyMode_menu_emChild)
        type = PatientPresets::CHILD;
    else if (p == PATH::menus_main_emergencyMode_menu_emInfant)
        type = PatientPresets::INFANT;
    else
        return;
    // Must be stored before loadEmergency(), which reads the patient type back from the setting
    // instead of taking it as an argument.
    S(PATH::settings_patientType)->set(type, Setting::CURRENT, PatientPresets::NOPRESET);
    closeMainMenu();
    loadEmergency();
    // The measured fields look different in manual mode and check the mode while painting, so a
    // possible mode change needs a repaint.
    measureFields.update();
    // Comes after the presets so that the limit is derived from the frequency they leave behind.
    updateHighFrequencyLimit(false);
}

void MainView::loadEmergency()
{
    LOG(2, "emergency mode selected, patient type %d", current(PATH::settings_patientType));
    // Read before the presets are applied; afterwards the previous mode could no longer be told
    // from IPPV.
    const int oldMode = current(PATH::settings_ventilationMode);
    const auto type = static_cast<PatientPresets::PATIENT>(current(PATH::settings_patientType));
    VentilationMode::applyPatientPresets(type, ML::IPPV);
    // Does nothing when called through handleEmergencySelection(), which has already closed the
    // menu.
    closeMainMenu();
    updateEncoderFields();
    // The mode setting did not change, so its own signal raises no popup.
    if (oldMode == ML::IPPV)
        modusPopup.show(*S(PATH::settings_ventilationMode), ML::IPPV);
}

void MainView::handleMainMenuSubMenuOpened(const BasicsPath& path)
{
    if (path == PATH::menus_main_deviceSettings_menu_dateTime_menu)
        dateTimeManager.readClock();
}

void MainView::confirmPresets(ML::VentMode vModeNew, const I18nString& title)
{
    if (vModeNew == -2)
        return;
    // The mode still in force is needed as the starting point of the mode change below.
    const auto oldMode = static_cast<ML::VentMode>(current(PATH::settings_ventilationMode));
    // The previews have to be running before the new mode is applied and written as a preview
    // value. One that is already active is left alone, not started again.
    for (const auto& entry : global::settingManager->getSettings()) {
        Setting* s = entry.second;
        if (s->isPreviewAvailable() && !s->isPreviewActive())
            s->startPreview();
    }
    VentilationMode::applyModeChange(oldMode, vModeNew);
    S(PATH::settings_ventilationMode)->set(vModeNew, Setting::PREV, PatientPresets::NOPRESET);
    EFWidget::getZoom()->hide();

    confirmPresetsMenu = createConfirmPresetsMenu(title);
    ASSERT(connect(confirmPresetsMenu, SIGNAL(keyActivity()), &confirmPresetsMenuT, SLOT(start())));
    ASSERT(connect(confirmPresetsMenu, SIGNAL(closed()), this, SLOT(closePresetsMenu())));
    ASSERT(connect(confirmPresetsMenu, SIGNAL(itemSelected(BasicsPath)), this,
                   SLOT(confirmPresetsItemSelected(const BasicsPath&))));
    // Preselects the confirming entry, so that the user does not have to turn to it first.
    confirmPresetsMenu->setActiveItem(PATH::menus_confirmPresets_confirm);
    confirmPresetsMenu->innermostMenu()->show();
    confirmPresetsMenu->activate();
    // Five seconds without a knob event drop the previews.
    confirmPresetsMenuT.start(5000);
}

void MainView::confirmPresetsItemSelected(const BasicsPath& gid)
{
    if (gid == PATH::menus_confirmPresets_confirm)
        closeConfirmPresetsMenu(true);
    else if (gid == PATH::menus_confirmPresets_back)
        closeConfirmPresetsMenu(false);
}

// Lets the closed() signal and the timeout, which carry no answer, count as a refusal.
void MainView::closePresetsMenu()
{
    closeConfirmPresetsMenu(false);
}

void MainView::closeConfirmPresetsMenu(bool confirm)
{
    // Read before the previews end, because confirming can change the current mode.
    const int oldMode = current(PATH::settings_ventilationMode);
    // Also covers a second call, for example from closed(), after the menu has been given up.
    if (!confirmPresetsMenu)
        return;
    for (const auto& entry : global::settingManager->getSettings())
        if (entry.second->isPreviewAvailable())
            entry.second->stopPreview(confirm);
    // Follows the end of the previews, as the fields are chosen by the current mode.
    updateEncoderFields();
    // Covers a refusal as well as the confirmation of the mode already in force. Example: going
    // from SIMV to PRVC and back leaves SIMV current, so the popup is raised here for SIMV.
    if (current(PATH::settings_ventilationMode) == oldMode)
        modusPopup.show(*S(PATH::settings_ventilationMode), oldMode);
    confirmPresetsMenu->deleteLater();
    confirmPresetsMenu = nullptr;
    confirmPresetsMenuT.stop();
    update();
}
