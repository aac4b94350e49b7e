/*
 * Takes a new patient's sex, height and mode from menu-edited settings and derives starting
 * ventilation values from them. Editing the displayed height converts it back to centimetres in
 * patientSize; proceeding works out the patient type, applies its presets, writes vt and freq from
 * the height and opens the preview menu. Both menus report to itemSelected, which dispatches on
 * the path. The state lives in the global settings, so confirmModeParams must write them in order:
 * presets first, computed values next, the pMax rules last.
 */
#include "screens/patientconfig.h"

#include <cmath>
#include <cstring>

#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "device/ventilationmode.h"
#include "settings/settinglimits.h"
#include "settings/settingmanager.h"
#include "widgets/menustyleconfig.h"
#include "widgets/menuwidget.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

int current(const BasicsPath& gid)
{
    return S(gid)->get(Setting::CURRENT, PatientPresets::NOPRESET);
}

// Factor from centimetres to the chosen length unit: the unit setting's
// value is the bit pattern of that float.
float lengthFactor()
{
    // The setting stores an int, so the bits are copied, not converted: 1065353216 becomes 1.0f.
    // memcpy does this without breaking the aliasing rules, as a pointer cast would.
    const qint32 bits = current(PATH::settings_lengthUnit);
    float f;
    static_assert(sizeof(f) == sizeof(bits), "float is 32 bits");
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

bool isInch()
{
    const Setting* unit = S(PATH::settings_lengthUnit);
    return unit->getValueDomain().getAttributes(unit->get()).path == PATH::settings_lengthUnit_inch;
}

int roundHalfAway(double v)
{
    return static_cast<int>(std::lround(v));
}

MenuStyleConfig patientSizeStyle()
{
    MenuStyleConfig s;
    s.normalImage = AlternateImage(":bigmenu-button");
    s.zoomImage = AlternateImage(":bigmenu-button-zoom");
    s.cursorImage = AlternateImage(":bigmenu-button-focus");
    s.limitImage = AlternateImage(":bigmenu-button-focus");
    s.titleImage = AlternateImage(":new_patient_preview_vent_params_head");
    s.maxHeight = 204;
    s.textSize = 16;
    s.zoomTextSize = 16;
    s.zoomValueSize = 26;
    return s;
}

void hideWithSubmenus(MenuWidget* menu)
{
    for (MenuWidget* m = menu; m; m = m->getChild())
        m->hide();
}

struct PreviewItem
{
    const BasicsPath& item;
    const BasicsPath& setting;
};

} // namespace

PatientConfig::PatientConfig(QWidget* parent) : QWidget(parent)
{
    if (parent)
        resize(parent->size());
    menu = new MenuWidget(PATH::menus_patsize, this, patientSizeStyle(), I18nString());

    // The height is edited in the chosen unit.
    const float f = lengthFactor();
    // The display limits are rounded but the start value is truncated: at 180 cm the inch factor
    // gives 70.87, passed on as 70. The step is 2 in inches and 5 otherwise.
    const Setting* size = S(PATH::settings_patientSize);
    S(PATH::settings_patientSizeDisplay)
        ->setMinMaxStepValue(roundHalfAway(double(size->getMin()) * f), roundHalfAway(double(size->getMax()) * f),
                             isInch() ? 2 : 5, static_cast<int>(float(current(PATH::settings_patientSize)) * f));

    // Connected only after the range and value are set, so that this setup cannot reach
    // onPatSizeChanged and write a converted height back to patientSize.
    ASSERT(connect(S(PATH::settings_patientSizeDisplay), SIGNAL(changed(const BasicSetting&, int)), this,
                   SLOT(onPatSizeChanged())));
    ASSERT(connect(menu, SIGNAL(itemSelected(BasicsPath)), this, SLOT(itemSelected(const BasicsPath&))));
    ASSERT(connect(menu, SIGNAL(closed()), this, SIGNAL(abort())));
    menu->setGeometry(rect());
    menu->build();

    MenuStyleConfig preview = patientSizeStyle();
    preview.warnImage = AlternateImage(":patientSizeEntryParamPreview_warn");
    menuModeParams = new MenuWidget(PATH::menus_patPresParamPrev, this, preview, I18nString());
    ASSERT(connect(menuModeParams, SIGNAL(itemSelected(BasicsPath)), this, SLOT(itemSelected(const BasicsPath&))));
    ASSERT(connect(menuModeParams, SIGNAL(closed()), this, SLOT(abortConfirmModeParams())));
    menuModeParams->setGeometry(rect());
    menuModeParams->build();
    menuModeParams->setActiveItem(PATH::menus_patPresParamPrev_start);

    if (IoManager* io = IoManager::instance())
        io->reportStatusMessage(LogEntry_Event(LogEntry_Event::NEW_PATIENT, std::string()));
}

void PatientConfig::showPatientSize()
{
    menu->activate();
    menu->setActiveItem(PATH::menus_patsize_patSex);
    show();
}

int PatientConfig::patientTypeForSize(int sizeCm)
{
    // Both limits are inclusive: 84 gives INFANT, 85 and 154 give CHILD, 155 gives ADULT. There is
    // no lower bound, so 0 counts as INFANT too.
    if (sizeCm <= 84)
        return PatientPresets::INFANT;
    if (sizeCm <= 154)
        return PatientPresets::CHILD;
    return PatientPresets::ADULT;
}

void PatientConfig::onPatSizeChanged()
{
    Setting* size = S(PATH::settings_patientSize);
    // Division undoes the constructor's multiplication by the factor, which therefore must not be
    // zero.
    const double cm = current(PATH::settings_patientSizeDisplay) / double(lengthFactor());
    size->set(roundHalfAway(cm), Setting::CURRENT, PatientPresets::NOPRESET);
    // Back onto the 5 cm grid: 70 in -> 177.8 -> 178 -> 180 cm.
    size->set(size->nearestValid(size->get(), true), Setting::CURRENT, PatientPresets::NOPRESET);
}

void PatientConfig::itemSelected(const BasicsPath& path)
{
    IoManager* io = IoManager::instance();
    // While a device error is present, each selection is dropped, the back items included.
    if (io && io->isDeviceError())
        return;
    // A path without a branch here is ignored. The preview's back item emits that menu's own
    // closed(), so it takes the same route as closing the menu.
    if (path == PATH::menus_patPresParamPrev_start)
        emit start();
    else if (path == PATH::menus_patPresParamPrev_back)
        emit menuModeParams->closed();
    else if (path == PATH::menus_patsize_proceed)
        confirmModeParams();
    else if (path == PATH::menus_patsize_back)
        emit abort();
}

void PatientConfig::confirmModeParams()
{
    const int size = current(PATH::settings_patientSize);
    const auto mode = static_cast<ML::VentMode>(current(PATH::settings_ventilationMode));
    const auto type = static_cast<PatientPresets::PATIENT>(patientTypeForSize(size));
    // The type is stored and its presets applied before vt and freq are computed, so that the
    // height-based values written further down have the last word.
    S(PATH::settings_patientType)->set(type, Setting::CURRENT, PatientPresets::NOPRESET);
    VentilationMode::applyPatientPresets(type, mode);

    const Setting* sex = S(PATH::settings_patientSex);
    const bool male = sex->getValueDomain().getAttributes(sex->get()).path == PATH::settings_patientSex_male;
    const SettingLimits::IbwF ibwF = SettingLimits::getIbwF(size, male);

    Setting* vt = S(PATH::settings_vt);
    Setting* freq = S(PATH::settings_freq);
    // The int drops any fraction: an ibw of 70.5 times 7 gives 493, not 494. The clamps below then
    // keep the result within the range of vt, so a product of 40 with a minimum of 50 becomes 50.
    int volume = ibwF.ibw * current(PATH::settings_vtKg);
    if (volume < vt->getMin()) {
        LOG(3, "Vt too low: %d --> autocorrect to %d", volume, vt->getMin());
        volume = vt->getMin();
    }
    if (volume > vt->getMax()) {
        LOG(3, "Vt too high: %d --> autocorrect to %d", volume, vt->getMax());
        volume = vt->getMax();
    }
    vt->beginMode(type, mode, volume);
    freq->beginMode(type, mode, ibwF.freq);
    vt->set(volume, Setting::PREV, PatientPresets::NOPRESET);
    freq->set(ibwF.freq, Setting::PREV, PatientPresets::NOPRESET);

    hideWithSubmenus(menu);
    updatePreviewItems(mode);

    // Settings that play no part in the mode start from their presets.
    for (const BasicsPath* gid : {&PATH::settings_pMax, &PATH::settings_vt, &PATH::settings_peep,
                                  &PATH::settings_freq, &PATH::settings_dpPS, &PATH::settings_triggerInspSimple}) {
        // vt and freq already hold values computed from the height and must not be reset; a
        // setting the mode uses is left as it is. The pointer comparison relies on getSetting
        // returning one object per path.
        Setting* s = S(*gid);
        if (s == vt || s == freq || !s->isHidden(mode))
            continue;
        // Only an emergency preset can be read per patient type; a setting
        // with mode presets but none for emergencies takes its default.
        const int v = s->hasEmergencyPreset() ? s->get(Setting::CURRENT, type)
                                              : s->getDefault(PatientPresets::NOPRESET);
        s->beginMode(type, mode, v);
        s->set(v, Setting::PREV, PatientPresets::NOPRESET);
    }

    // Runs after the loop, which may just have reset a hidden pMax. CprManu takes over the limit
    // from pMaxCPR; CPAP_PS caps at 20, so 30 becomes 20 and 15 stays.
    Setting* pMax = S(PATH::settings_pMax);
    if (mode == ML::CprManu) {
        pMax->set(S(PATH::settings_pMaxCPR)->get(Setting::PREV, PatientPresets::NOPRESET), Setting::PREV,
                  PatientPresets::NOPRESET);
    } else if (mode == ML::CPAP_PS) {
        const int capped = std::min(pMax->get(Setting::PREV, PatientPresets::NOPRESET), 20);
        pMax->set(capped, Setting::PREV, PatientPresets::NOPRESET);
    }

    menuModeParams->innermostMenu()->show();
    menuModeParams->activate();
    menuModeParams->setActiveItem(PATH::menus_patPresParamPrev_start);

    if (IoManager* io = IoManager::instance())
        io->reportStatusMessage(LogEntry_Event(LogEntry_Event::PARAMETER_PREVIEW, std::string()));
}

void PatientConfig::updatePreviewItems(ML::VentMode mode)
{
    const PreviewItem items[] = {
        {PATH::menus_patPresParamPrev_pMax, PATH::settings_pMax},
        {PATH::menus_patPresParamPrev_vt, PATH::settings_vt},
        {PATH::menus_patPresParamPrev_freq, PATH::settings_freq},
        {PATH::menus_patPresParamPrev_peep, PATH::settings_peep},
        {PATH::menus_patPresParamPrev_dpPS, PATH::settings_dpPS},
        {PATH::menus_patPresParamPrev_triggerInspSimple, PATH::settings_triggerInspSimple},
    };
    // A setting that plays no part in the mode stays visible but cannot be selected, so the value
    // confirmModeParams gave it remains on view.
    for (const PreviewItem& i : items) {
        menuModeParams->setItemVisible(i.item, true);
        menuModeParams->setItemSelectable(i.item, !S(i.setting)->isHidden(mode));
    }
}

void PatientConfig::abortConfirmModeParams()
{
    // Nothing that confirmModeParams wrote is taken back; proceeding again computes it anew from
    // the height and mode set by then.
    menu->innermostMenu()->show();
    menu->activate();
}

std::list<TLT::Test> PatientConfig::textLengthTests()
{
    std::list<TLT::Test> tests = menu->textLengthTests();
    tests.splice(tests.end(), menuModeParams->textLengthTests());
    return tests;
}
