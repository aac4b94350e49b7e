/*
 * Keeps a map from ventilation mode to preset entry and answers lookups with a fallback to the
 * entry for all modes. Tags fill the map first; updateEmergencyPreset() then copies the entry that
 * IPPV resolves to as the default, which later edits leave alone. Emergency writes land under the
 * IPPV key itself, so a shared entry keeps its values.
 */
#include "settings/patientpresets.h"

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"

namespace {

// NOPRESET is -1 and would index before the start of values[].
bool validPatient(int p)
{
    return p >= PatientPresets::INFANT && p <= PatientPresets::ADULT;
}

} // namespace

bool PatientPresets::addFromTag(const BasicsPath& path)
{
    NameValueList attributes;
    if (!global::io->basics().getTagAttributes(path, attributes)) {
        LOG(3, "failed to read attributes [%s]", path.c_str());
        return false;
    }
    int mode = -2;
    Preset entry;
    bool result = true;
    for (const NameValue& nv : attributes) {
        const QString& name = nv.name;
        const QString text = nv.value.toQString();
        bool ok = true;
        if (name == QLatin1String("gid")) {
            continue;
        } else if (name == QLatin1String("lid")) {
            // -2 stands for an unknown name, because -1 is already the AllModes key.
            mode = ML::ventModeFromName(text.toUtf8().constData());
            ok = mode != -2;
        } else if (name == QLatin1String("h")) {
            entry.hidden = true;
        } else if (name == QLatin1String("i")) {
            entry.values[INFANT] = text.toInt(&ok, 10);
        } else if (name == QLatin1String("c")) {
            entry.values[CHILD] = text.toInt(&ok, 10);
        } else if (name == QLatin1String("a")) {
            entry.values[ADULT] = text.toInt(&ok, 10);
        } else {
            ok = false;
        }
        // A bad attribute only clears the result. The entry is still stored if its mode is known,
        // with 0 for a number that toInt() rejects.
        if (!ok) {
            LOG(3, "failed to parse attribute '%s' [%s]", name.toUtf8().constData(), path.c_str());
            result = false;
        }
    }
    if (mode != -2)
        entries[mode] = entry;
    return result;
}

const PatientPresets::Preset* PatientPresets::findPreset(int m) const
{
    auto it = entries.find(m);
    if (it == entries.end())
        it = entries.find(AllModes);
    return it == entries.end() ? nullptr : &it->second;
}

bool PatientPresets::hasEmergencyPreset() const
{
    const Preset* e = findPreset(ML::IPPV);
    return e && !e->hidden;
}

// Ignores the hidden flag, unlike hasEmergencyPreset().
int PatientPresets::getEmergencyPreset(PATIENT p) const
{
    const Preset* e = findPreset(ML::IPPV);
    if (!e) {
        FATAL("no emergency presets found");
        return 0;
    }
    return validPatient(p) ? e->values[p] : 0;
}

void PatientPresets::setEmergencyPreset(PATIENT p, int v)
{
    const Preset* e = findPreset(ML::IPPV);
    if (!e) {
        FATAL("no emergency presets found");
        return;
    }
    if (!validPatient(p))
        return;
    // With only an AllModes entry {5, 10, 20}, setting ADULT to 25 creates an IPPV entry {5, 10,
    // 25}; the other modes still find 20.
    Preset copy = *e;
    copy.values[p] = v;
    entries[ML::IPPV] = copy;
}

// The values stay 0 if the entry is absent or hidden.
PatientPresets::EmergencyPresets PatientPresets::getEmergencyPresets() const
{
    EmergencyPresets r;
    r.presetLoaded = presetLoaded;
    if (hasEmergencyPreset()) {
        const Preset* e = findPreset(ML::IPPV);
        for (int i = 0; i < 3; ++i)
            r.values[i] = e->values[i];
    }
    return r;
}

void PatientPresets::setEmergencyPresets(const EmergencyPresets& r)
{
    // Taken over even when there is no visible entry to replace.
    presetLoaded = r.presetLoaded;
    if (!hasEmergencyPreset())
        return;
    Preset entry;
    for (int i = 0; i < 3; ++i)
        entry.values[i] = r.values[i];
    entry.hidden = false;
    entries[ML::IPPV] = entry;
}

void PatientPresets::updateEmergencyPreset()
{
    const Preset* e = findPreset(ML::IPPV);
    if (e)
        defaultEmergency = *e;
}
