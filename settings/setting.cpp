/*
 * Routes reads and writes of one setting to its stored value, its open preview or its emergency
 * presets, and moves the value when the ventilation mode changes. init() completes the value
 * domain that check() and stepping then rely on. Mode changes share two pieces of state:
 * lastPatient, the value to return to after a hidden mode, and presetLoaded, which tells whether
 * there is such a value. While a preview is open, writeTarget() and the two target accessors
 * redirect writes to its copies, and stopPreview(true) carries these back.
 */
#include "settings/setting.h"

#include <cmath>

#include "basics/basiciomanager.h"
#include "basics/log.h"
#include "settings/settingmanager.h"

namespace {

// Indexed by patient type, so the order must follow INFANT, CHILD, ADULT. getData() and setData()
// share these names; changing one makes data stored earlier unreadable for that patient.
const char* const emergencyAttribute[3] = {"emergency_infant", "emergency_child",
                                           "emergency_adult"};

bool isPatient(int p)
{
    return p >= PatientPresets::INFANT && p <= PatientPresets::ADULT;
}

} // namespace

Setting::Setting(const BasicsPath& gid_) : BasicSetting(gid_, false)
{
    // Runs in this body, not in the base constructor, because virtual calls reach the overrides of
    // Setting only once the base is constructed.
    CHECK_CALL(!init());
}

Setting::~Setting() = default;

// The base goes first, and the rest runs even if it fails, so that a domain, a last-patient value
// and the default emergency presets are set either way.
bool Setting::init()
{
    const bool base = BasicSetting::init();
    // A map that parseTag() built from value tags is kept; otherwise the setting gets a stepped
    // range. isConsistent() below needs one of the two.
    if (!valueDomain)
        valueDomain = std::make_unique<SValueStep>(minValue, maxValue, step, attributes);
    lastPatient = storedValue();
    presets.updateEmergencyPreset();
    return base ? isConsistent() : false;
}

int Setting::presetValue(const PatientPresets::Preset& e, PatientPresets::PATIENT p) const
{
    return isPatient(p) ? e.values[p] : storedValue();
}

void Setting::noEntry(PatientPresets::PATIENT p, int m) const
{
    FATAL("no entry found for patient=%d, mode=%d [%s]", static_cast<int>(p), m, gid.c_str());
}

// With an open preview, PREV yields the preview value whatever the preset, and CURRENT yields the
// stored value or, for a patient type, the emergency preset. With no preview open, pv has no
// effect: NOPRESET gives the stored value and a patient type the emergency preset. A preview or
// emergency value that fails the check is reported but still returned.
int Setting::get(PREVIEW pv, PatientPresets::PATIENT preset) const
{
    const bool active = preview.active;
    if (active) {
        if (preset == PatientPresets::NOPRESET && pv != PREV)
            return storedValue();
        if (preset != PatientPresets::NOPRESET)
            CHECK_CALL(preview.active && preset != PatientPresets::NOPRESET);
        if (pv == PREV) {
            const int v = preview.value;
            if (!check(v, false))
                valueError(v);
            return v;
        }
    } else if (preset == PatientPresets::NOPRESET) {
        return storedValue();
    }
    int v;
    if (presets.hasEmergencyPreset() && isPatient(preset)) {
        v = presets.getEmergencyPreset(preset);
    } else {
        FATAL("setting has no emergency preset [%s]", gid.c_str());
        v = getDefault();
    }
    if (!check(v, false))
        valueError(v);
    return v;
}

// A rejected value leaves the preview as it was.
bool Setting::setPreviewValue(int v)
{
    if (!check(v, false)) {
        valueError(v);
        return false;
    }
    preview.value = v;
    return true;
}

// Chooses its destination by the same rules as get(). An emergency preset is checked here, before
// it enters the table, since setEmergencyPreset() does not check it.
bool Setting::set(int v, PREVIEW pv, PatientPresets::PATIENT preset)
{
    if (preview.active && preset == PatientPresets::NOPRESET && pv == PREV)
        return setPreviewValue(v);
    if (preview.active && preset != PatientPresets::NOPRESET) {
        CHECK_CALL(preview.active && preset != PatientPresets::NOPRESET);
        if (pv == PREV)
            return setPreviewValue(v);
    } else if (preset == PatientPresets::NOPRESET) {
        return BasicSetting::set(v);
    }
    if (!check(v, false)) {
        valueError(v);
        return false;
    }
    if (!presets.hasEmergencyPreset() || !isPatient(preset)) {
        FATAL("setting has no emergency preset [%s]", gid.c_str());
        return false;
    }
    const int old = presets.getEmergencyPreset(preset);
    // An unchanged preset counts as success but sends no signal.
    if (v == old)
        return true;
    presets.setEmergencyPreset(preset, v);
    // Sent after the table is updated, so a directly connected slot reads the new value from the
    // setting and gets the old one as an argument.
    emit presetChanged(*this, old, preset);
    return true;
}

// Selects a value by the path of its attributes. The value in use is compared first, which spares
// both the search and a write when it already matches.
bool Setting::set(const BasicsPath& valuePath, PREVIEW pv)
{
    CHECK_CALL(!preview.available && pv==PREV);
    int reference = storedValue();
    if (preview.active && pv == PREV) {
        reference = preview.value;
        if (!check(reference, false))
            valueError(reference);
    }
    if (valueDomain->getAttributes(reference).path == valuePath)
        return true;
    for (const auto& entry : valueDomain->getMap()) {
        if (entry.second.path == valuePath) {
            set(entry.first, pv, PatientPresets::NOPRESET);
            return true;
        }
    }
    valueError(-1);
    return false;
}

// For a patient type this is the copy taken in init(), not the current emergency preset, so it
// still gives the configured value after setEmergencyPreset() has changed the table.
int Setting::getDefault(PatientPresets::PATIENT p) const
{
    int v = defaultValue;
    if (p != PatientPresets::NOPRESET) {
        ASSERT(presets.hasEmergencyPreset());
        if (isPatient(p))
            v = presets.getDefaultEmergency().values[p];
    }
    if (!check(v, false))
        valueError(v);
    return v;
}

void Setting::startPreview()
{
    CHECK_CALL(!preview.available);
    CHECK_CALL(preview.active);
    preview.value = storedValue();
    preview.lastPatient = lastPatient;
    preview.presetLoaded = presets.presetLoaded;
    // Set last, so that a reader who finds the preview active also finds the three copies filled.
    preview.active = true;
}

// Rejecting only closes the preview; its copies stay behind until the next startPreview()
// overwrites them.
void Setting::stopPreview(bool accept)
{
    if (!accept) {
        preview.active = false;
        return;
    }
    CHECK_CALL(!preview.available && accept);
    if (!preview.active) {
        CHECK_CALL(!preview.active && accept);
        preview.active = false;
        return;
    }
    lastPatient = preview.lastPatient;
    presets.presetLoaded = preview.presetLoaded;
    // The preview is already closed and both companions are copied back, so whatever reacts to
    // this write sees the final state.
    preview.active = false;
    set(preview.value);
}

void Setting::writeTarget(int v)
{
    if (preview.active)
        setPreviewValue(v);
    else
        BasicSetting::set(v);
}

// The reference is chosen at the time of the call. Fetch it anew rather than keep it across the
// start or stop of a preview.
bool& Setting::targetPresetLoaded()
{
    return preview.active ? preview.presetLoaded : presets.presetLoaded;
}

int& Setting::targetLastPatient()
{
    return preview.active ? preview.lastPatient : lastPatient;
}

// Loads the preset of the first mode. A setting without presets keeps its value.
void Setting::beginMode(PatientPresets::PATIENT p, ML::VentMode m)
{
    if (presets.isEmpty())
        return;
    // Cleared before the lookup, so the flag also ends up false when no entry is found and the
    // default is used.
    targetPresetLoaded() = false;
    const PatientPresets::Preset* found = presets.findPreset(m);
    if (!found) {
        noEntry(p, m);
        writeTarget(getDefault());
        return;
    }
    // A copy, so that a change to the table during the write cannot alter the hidden flag read
    // after it.
    const PatientPresets::Preset e = *found;
    writeTarget(presetValue(e, p));
    // A hidden mode leaves the flag false: changeMode() then knows that the first visible mode
    // must load its own preset.
    targetPresetLoaded() = !e.hidden;
}

// Starts a mode with a given value instead of its preset. A value that fails the check is reported
// before the mode starts.
void Setting::beginMode(PatientPresets::PATIENT p, ML::VentMode m, int v)
{
    ASSERT(hasPresets());
    if (!check(v, false))
        valueError(v);
    beginMode(p, m);
    const PatientPresets::Preset* e = presets.findPreset(m);
    // A hidden mode keeps its preset, and v waits as the last-patient value. For v = 12 outside a
    // preview, a later changeMode() to a visible mode finds the flag set and writes 12.
    if (e && e->hidden) {
        targetPresetLoaded() = true;
        targetLastPatient() = v;
    } else {
        writeTarget(v);
    }
}

// Only changes that involve a hidden mode touch the value. Example outside a preview, with the
// flag set: the value is 30 in a visible mode and the next mode is hidden with preset 8.
// lastPatient becomes 30 and the value 8; on the way back to a visible mode the value is 30 again.
void Setting::changeMode(PatientPresets::PATIENT p, ML::VentMode from, ML::VentMode to)
{
    if (presets.isEmpty())
        return;
    const PatientPresets::Preset* ef = presets.findPreset(from);
    const PatientPresets::Preset* et = presets.findPreset(to);
    if (!ef || !et) {
        noEntry(p, ef ? to : from);
        writeTarget(getDefault());
        return;
    }
    const bool fromHidden = ef->hidden;
    const PatientPresets::Preset target = *et;
    if (!fromHidden && !target.hidden)
        return;
    if (!fromHidden) {
        // Must come before the write below, which replaces the value being saved.
        targetLastPatient() = storedValue();
        writeTarget(presetValue(target, p));
    } else if (target.hidden) {
        // Between two hidden modes lastPatient stays untouched, as the value now held is a preset.
        writeTarget(presetValue(target, p));
    } else if (presets.presetLoaded) {
        writeTarget(lastPatient);
    } else {
        // No visible mode has supplied a value yet, so the preset of the new mode is used, and the
        // flag makes later returns restore lastPatient.
        writeTarget(presetValue(target, p));
        targetPresetLoaded() = true;
    }
}

void Setting::updateLastPatient(ML::VentMode m, bool force, PREVIEW pv)
{
    CHECK_CALL(!preview.available && pv==PREV);
    int& destination = (pv == PREV && preview.active) ? preview.lastPatient : lastPatient;
    if (!force) {
        if (presets.isEmpty())
            return;
        const PatientPresets::Preset* e = presets.findPreset(m);
        if (!e) {
            FATAL("no entry found for mode=%d [%s]", static_cast<int>(m), gid.c_str());
            return;
        }
        // In a hidden mode the value is normally the preset of that mode, which must not replace
        // the remembered one. With force this test is skipped.
        if (e->hidden)
            return;
    }
    destination = storedValue();
}

// Writes through set(int), so the stored value changes even while a preview is open.
void Setting::loadLastPatient(PatientPresets::PATIENT p, ML::VentMode m, bool force)
{
    if (force) {
        set(lastPatient);
        return;
    }
    if (presets.isEmpty())
        return;
    const PatientPresets::Preset* e = presets.findPreset(m);
    if (!e) {
        noEntry(p, m);
        set(getDefault());
        return;
    }
    set(e->hidden ? presetValue(*e, p) : lastPatient);
}

// Meant for visible modes; a hidden or missing entry is reported and answered with the default.
int Setting::getPreset(PatientPresets::PATIENT p, ML::VentMode m) const
{
    ASSERT(hasPresets());
    const PatientPresets::Preset* e = presets.findPreset(m);
    if (e && !e->hidden)
        return presetValue(*e, p);
    if (e)
        FATAL("hidden for mode=%d [%s]", static_cast<int>(m), gid.c_str());
    else
        noEntry(p, m);
    return getDefault();
}

bool Setting::isHidden(ML::VentMode m) const
{
    const PatientPresets::Preset* e = presets.findPreset(m);
    return e && e->hidden;
}

I18nString Setting::getUnit() const
{
    // Read at each call, so the unit follows a change of the unit setting; the text saved while
    // parsing would not.
    if (unitSetting)
        return unitSetting->getValueDomain().getAttributes(unitSetting->get()).text;
    return unit;
}

void Setting::setLimitHint(int hint)
{
    if (hint == limitHint)
        return;
    limitHint = hint;
    emit limitHintChanged(*this);
}

void Setting::registerStepFunction(int (*fn)(int))
{
    // Null for a setting whose values are listed in an SValueMap; nothing is registered then.
    SValueStep* svs = dynamic_cast<SValueStep*>(valueDomain.get());
    ASSERT(svs);
    if (svs)
        svs->setStepFunction(fn);
}

void Setting::setMinMaxStepValue(int min, int max, int step_, int v)
{
    SValueStep* svs = dynamic_cast<SValueStep*>(valueDomain.get());
    ASSERT(svs);
    if (!svs)
        return;
    // The range changes before the value is written, so that check() judges v by the new limits.
    svs->setMinMaxStep(min, max, step_);
    set(v);
}

bool Setting::isConsistent() const
{
    // A failed base rule has reported itself already.
    if (!BasicSetting::isConsistent())
        return false;
    if (valueDomain && check(lastPatient, false))
        return true;
    LOG(3, "inconsistency detected [%s]", gid.c_str());
    valueError(-1);
    return false;
}

Setting::State Setting::getState() const
{
    State s;
    s.value = storedValue();
    s.emergency = presets.getEmergencyPresets();
    s.lastPatient = lastPatient;
    return s;
}

// Restores value, emergency presets and last-patient value separately. One rejected part makes the
// result false but does not undo the others.
bool Setting::setState(const State& s)
{
    bool result = setSilently(s);
    if (presets.hasEmergencyPreset()) {
        // The three presets are taken together or not at all: with an upper limit of 100, {5, 10,
        // 999} leaves the table and the presetLoaded flag unchanged.
        bool valid = true;
        for (int v : s.emergency.values)
            valid = valid && check(v, false);
        if (valid) {
            presets.setEmergencyPresets(s.emergency);
        } else {
            valueError(-1);
            result = false;
        }
    }
    if (check(s.lastPatient, false)) {
        lastPatient = s.lastPatient;
    } else {
        valueError(s.lastPatient);
        result = false;
    }
    return result;
}

bool Setting::set(int v)
{
    return set(v, CURRENT, PatientPresets::NOPRESET);
}

int Setting::get() const
{
    return get(CURRENT, PatientPresets::NOPRESET);
}

int Setting::getDefault() const
{
    return getDefault(PatientPresets::NOPRESET);
}

int Setting::stepUp(int v) const
{
    return valueDomain ? valueDomain->stepUp(v) : BasicSetting::stepUp(v);
}

int Setting::stepDown(int v) const
{
    return valueDomain ? valueDomain->stepDown(v) : BasicSetting::stepDown(v);
}

// The domain can still be missing while the base initializes; the rule of the base applies until
// then.
bool Setting::check(int v, bool strict) const
{
    return valueDomain ? valueDomain->check(v, strict) : BasicSetting::check(v, strict);
}

// Emergency presets and the flag are written only if IPPV has a visible entry, the same condition
// under which setData() reads them.
void Setting::getData(QDomElement& e) const
{
    BasicSetting::getData(e);
    CHECK_CALL(e.hasAttribute("last_patient"));
    e.setAttribute("last_patient", QString::number(lastPatient));
    if (!presets.hasEmergencyPreset())
        return;
    for (int p = PatientPresets::INFANT; p <= PatientPresets::ADULT; ++p) {
        const QString name = QLatin1String(emergencyAttribute[p]);
        CHECK_CALL(e.hasAttribute(name));
        e.setAttribute(name, QString::number(presets.getEmergencyPreset(PatientPresets::PATIENT(p))));
    }
    CHECK_CALL(e.hasAttribute("preset_loaded"));
    e.setAttribute("preset_loaded", presets.presetLoaded ? 1 : 0);
}

bool Setting::setData(const QDomElement& e)
{
    bool result = BasicSetting::setData(e);
    int v = 0;
    if (parseXml(e, "last_patient", v, true))
        lastPatient = v;
    else
        result = false;
    if (!presets.hasEmergencyPreset())
        return result;
    for (int p = PatientPresets::INFANT; p <= PatientPresets::ADULT; ++p) {
        const QString name = QLatin1String(emergencyAttribute[p]);
        if (parseXml(e, name, v, true)) {
            // presetPatient names the patient type being loaded for as long as set() runs, so
            // slots called by presetChanged can ask for it. The previous value is put back
            // afterwards.
            const PatientPresets::PATIENT saved = presetPatient;
            presetPatient = PatientPresets::PATIENT(p);
            set(v, CURRENT, presetPatient);
            presetPatient = saved;
        } else {
            // A missing preset keeps its present value and does not make the result false, whereas
            // a missing last_patient does.
            LOG(1, "Setting [%s] has no preset stored for '%s', use default", gid.c_str(),
                emergencyAttribute[p]);
        }
    }
    if (parseXml(e, "preset_loaded", v, false))
        presets.presetLoaded = v != 0;
    else
        LOG(1, "Setting [%s] has no preset stored for '%s', use default", gid.c_str(),
            "preset_loaded");
    return result;
}

bool Setting::parseAttribute(const NameValue& nv)
{
    const QString& name = nv.name;
    if (name == QLatin1String("text")) {
        text = nv.value;
        return true;
    }
    if (name == QLatin1String("unit")) {
        unit = nv.value;
        return true;
    }
    if (name == QLatin1String("unitSetting")) {
        const BasicsPath path = BasicsPath("settings") + BasicsPath(nv.value.toQString());
        // Without a manager the lookup counts as failed, just as with an unknown path.
        unitSetting = global::settingManager ? global::settingManager->getSetting(path, true)
                                             : nullptr;
        if (!unitSetting) {
            LOG(3, "failed to parse attribute '%s' [%s]", name.toUtf8().constData(), gid.c_str());
            return false;
        }
        unit = unitSetting->getValueDomain().getAttributes(unitSetting->get()).text;
        return true;
    }
    if (name == QLatin1String("scale")) {
        bool ok = false;
        const int n = nv.value.toQString().toInt(&ok, 10);
        if (!ok)
            return false;
        scale = n;
        // The scale is a power of ten: -2 gives a factor of 0.01, and 1 gives 10.
        scaleFactor = std::pow(10.0f, static_cast<float>(n));
        return true;
    }
    if (name == QLatin1String("prev")) {
        // The presence of the attribute is enough; its value is not read.
        preview.available = true;
        return true;
    }
    if (name == QLatin1String("step")) {
        bool ok = false;
        const int n = nv.value.toQString().toInt(&ok, 10);
        if (!ok)
            return false;
        // Takes effect when init() builds the stepped range; a setting with value tags gets a map
        // instead.
        step = n;
        return true;
    }
    return BasicSetting::parseAttribute(nv);
}

bool Setting::parseTag(const NameValue& nv)
{
    const QString tag = nv.value.toQString();
    const BasicsPath childPath = gid + BasicsPath(nv.name);
    if (tag == QLatin1String("preset"))
        return presets.addFromTag(childPath);
    if (tag == QLatin1String("value")) {
        if (!valueDomain)
            valueDomain = std::make_unique<SValueMap>();
        SValueMap* map = dynamic_cast<SValueMap*>(valueDomain.get());
        // The domain exists but is no map, so the tag is left to the base.
        if (!map)
            return BasicSetting::parseTag(nv);
        const bool ok = map->addFromTag(childPath, attributes);
        // Each value tag can move an end of the range, so both ends are taken from the map again.
        // An empty map has none to offer.
        if (!map->getMap().empty())
            setMinMax(map->getMin(), map->getMax());
        return ok;
    }
    return BasicSetting::parseTag(nv);
}
