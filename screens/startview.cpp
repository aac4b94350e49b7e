/*
 * Turns a choice in the start menu into a signal to the owner or into a patient configuration run
 * on top. The three emergency entries apply the presets for their patient type and emit
 * showMainView; a new patient first passes through a PatientConfig, whose start() is forwarded as
 * the same signal and whose abort() leads back to the menu. At most one PatientConfig is held at a
 * time, in patConfig.
 */
#include "screens/startview.h"

#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "device/ventilationmode.h"
#include "screens/patientconfig.h"
#include "settings/settingmanager.h"
#include "widgets/menustyleconfig.h"
#include "widgets/menuwidget.h"
#include "widgets/resource.h"

namespace {

MenuStyleConfig startMenuStyle()
{
    MenuStyleConfig s;
    s.normalImage = AlternateImage(":startmenu-adult");
    s.zoomImage = AlternateImage(":startmenu-adult");
    s.cursorImage = AlternateImage(":startmenu-adult-focus");
    s.maxHeight = 204;
    s.textSize = 16;
    s.zoomTextSize = 16;
    s.zoomValueSize = 26;
    s.marginRight = 0;
    s.marginBottom = 0;
    return s;
}

void hideWithSubmenus(MenuWidget* menu)
{
    // Follows getChild() to the innermost menu, so submenus vanish along with their parent; a null
    // menu hides nothing.
    for (MenuWidget* m = menu; m; m = m->getChild())
        m->hide();
}

} // namespace

StartView::StartView(QWidget* parent) : QWidget(parent)
{
    hide();
    menu = new MenuWidget(PATH::menus_startmenu, this, startMenuStyle(), I18nString());
    ASSERT(connect(menu, SIGNAL(itemSelected(BasicsPath)), this, SLOT(itemSelected(const BasicsPath&))));
    setGeometry(Resource::instance()->functionTestRect);
}

StartView::~StartView()
{
    delete patConfig;
    patConfig = nullptr;
}

void StartView::showStartMenu()
{
    // The menu takes its size from this view, whose geometry the constructor has set, and gets it
    // before build().
    menu->setGeometry(0, 0, width(), height());
    menu->build();
    menu->innermostMenu()->show();
    show();
    setFocus(Qt::OtherFocusReason);
    menu->receiveFocus(2);
    menu->setActiveItem(PATH::menus_startmenu_emAdult);
}

void StartView::itemSelected(const BasicsPath& gid)
{
    IoManager* io = IoManager::instance();
    if (io && io->isDeviceError())
        return;
    if (gid == PATH::menus_startmenu_functionCheck) {
        emit showFunctionTest();
        return;
    }
    if (gid == PATH::menus_startmenu_newPatient) {
        hideWithSubmenus(menu);
        if (patConfig) {
            CHECK_CALL(patConfig!=__null);
            delete patConfig;
        }
        patConfig = new PatientConfig(this);
        patConfig->showPatientSize();
        ASSERT(connect(patConfig, SIGNAL(start()), this, SIGNAL(showMainView())));
        ASSERT(connect(patConfig, SIGNAL(abort()), this, SLOT(abortPatientConfig())));
        return;
    }
    PatientPresets::PATIENT type;
    if (gid == PATH::menus_startmenu_emAdult) {
        type = PatientPresets::ADULT;
    } else if (gid == PATH::menus_startmenu_emChild) {
        type = PatientPresets::CHILD;
    } else if (gid == PATH::menus_startmenu_emInfant) {
        type = PatientPresets::INFANT;
    } else {
        FATAL("unhandled startmenu item");
        emit showMainView();
        return;
    }
    // An emergency start applies the presets for the mode currently set; right after an aborted
    // configuration that is IPPV, set by abortPatientConfig.
    const int mode = global::settingManager->getSetting(PATH::settings_ventilationMode)
                         ->get(Setting::CURRENT, PatientPresets::NOPRESET);
    VentilationMode::applyPatientPresets(type, static_cast<ML::VentMode>(mode));
    emit showMainView();
}

void StartView::abortPatientConfig()
{
    CHECK_CALL(patConfig==__null);
    // The patient-size menu may have changed the mode.
    global::settingManager->getSetting(PATH::settings_ventilationMode)
        ->set(ML::IPPV, Setting::CURRENT, PatientPresets::NOPRESET);
    // We are inside the configuration's own signal.
    if (patConfig)
        patConfig->deleteLater();
    // Cleared at once, since deleteLater frees the object only later: the destructor or the next
    // new-patient choice would otherwise delete it a second time.
    patConfig = nullptr;
    menu->activate();
}

std::list<TLT::Test> StartView::textLengthTests()
{
    return menu->textLengthTests();
}
