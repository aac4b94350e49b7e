#pragma once

#include <map>

#include "basics/basicspath.h"
#include "device/ml.h"

// The preset table of one setting: values per ventilation mode (or for all
// modes) and patient type, hidden flags, and the emergency presets, which are
// the entry that IPPV uses.
class PatientPresets
{
public:
    enum PATIENT { NOPRESET = -1, INFANT = 0, CHILD = 1, ADULT = 2 };

    struct Preset
    {
        int values[3] = {0, 0, 0};
        bool hidden = false;
    };

    struct EmergencyPresets
    {
        bool presetLoaded = false;
        int values[3] = {0, 0, 0};
    };

    // Mode key of the entry that serves every mode without one of its own.
    static constexpr int AllModes = -1;

    bool addFromTag(const BasicsPath& path);
    // The entry of `m`, else the "AllModes" entry, else null.
    const Preset* findPreset(int m) const;
    bool hasEmergencyPreset() const;
    int getEmergencyPreset(PATIENT p) const;
    void setEmergencyPreset(PATIENT p, int v);
    EmergencyPresets getEmergencyPresets() const;
    void setEmergencyPresets(const EmergencyPresets& r);
    void updateEmergencyPreset();

    bool isEmpty() const { return entries.empty(); }
    int count() const { return static_cast<int>(entries.size()); }
    const Preset& getDefaultEmergency() const { return defaultEmergency; }

    bool presetLoaded = false;

private:
    std::map<int, Preset> entries;
    Preset defaultEmergency;
};
