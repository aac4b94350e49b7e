/*
 * Applies a patient type and a ventilation mode across all settings, either afresh from the
 * emergency presets or by carrying the values from one mode into the next.
 */
#include "basics/paths.h"
#include "device/ventilationmode.h"
#include "settings/settinglimits.h"
#include "settings/settingmanager.h"

void VentilationMode::applyPatientPresets(PatientPresets::PATIENT type, ML::VentMode mode)
{
    SettingManager* manager = global::settingManager;
    manager->getSetting(PATH::settings_patientType)->set(type, Setting::CURRENT, PatientPresets::NOPRESET);
    manager->getSetting(PATH::settings_ventilationMode)->set(mode, Setting::CURRENT, PatientPresets::NOPRESET);
    // The emergency presets are the IPPV entries, whatever mode runs.
    for (const auto& entry : manager->getSettings())
        entry.second->beginMode(type, ML::IPPV);
}

void VentilationMode::applyModeChange(ML::VentMode oldMode, ML::VentMode newMode)
{
    SettingManager* manager = global::settingManager;
    const auto patient = static_cast<PatientPresets::PATIENT>(
        manager->getSetting(PATH::settings_patientType)->get(Setting::CURRENT, PatientPresets::NOPRESET));
    for (const auto& entry : manager->getSettings())
        entry.second->changeMode(patient, oldMode, newMode);
    // Runs after the loop, so that the limit rules start only once every setting has been carried
    // to the new mode.
    SettingLimits::onModeChange(oldMode, newMode);
}
