/*
 * Joins the stored value of the base class with a preset table, a value domain and a preview that
 * holds its own copies of the state it may change. The constructor runs init(), after which the
 * domain exists. A preview runs from startPreview() to stopPreview(), and mode calls made in
 * between write to it. The int-only overrides of get(), set() and getDefault() forward to the
 * longer forms with CURRENT and NOPRESET.
 */
#pragma once

#include <atomic>
#include <memory>

#include "basics/basicsetting.h"
#include "basics/i18nstring.h"
#include "settings/patientpresets.h"
#include "settings/svalue.h"

// A setting of the device: a BasicSetting governed by a value domain, with
// presets per ventilation mode and patient type, emergency presets, a
// last-patient value, a preview and a limit hint.
class Setting : public BasicSetting
{
    Q_OBJECT
public:
    // PREV means the preview only while one is open; otherwise get() and set() treat it like
    // CURRENT.
    enum PREVIEW { CURRENT = 0, PREV = 1 };

    // Adds to the base state what setState() needs to restore presets; preview data is not part of
    // it.
    struct State : BasicSetting::State
    {
        PatientPresets::EmergencyPresets emergency;
        int lastPatient = 0;
    };

    explicit Setting(const BasicsPath& gid);
    ~Setting() override;

    bool init();

    int get(PREVIEW pv, PatientPresets::PATIENT preset) const;
    bool set(int v, PREVIEW pv, PatientPresets::PATIENT preset);
    bool set(const BasicsPath& valuePath, PREVIEW pv);
    int getDefault(PatientPresets::PATIENT p) const;

    void startPreview();
    void stopPreview(bool accept);
    bool isPreviewAvailable() const { return preview.available; }
    bool isPreviewActive() const { return preview.active; }

    void beginMode(PatientPresets::PATIENT p, ML::VentMode m);
    void beginMode(PatientPresets::PATIENT p, ML::VentMode m, int v);
    // Expects `from` to be the mode in use, since its hidden flag decides whether the present
    // value is worth remembering.
    void changeMode(PatientPresets::PATIENT p, ML::VentMode from, ML::VentMode to);
    void updateLastPatient(ML::VentMode m, bool force, PREVIEW pv);
    void loadLastPatient(PatientPresets::PATIENT p, ML::VentMode m, bool force);
    int getPreset(PatientPresets::PATIENT p, ML::VentMode m) const;
    bool isHidden(ML::VentMode m) const;
    bool hasPresets() const { return !presets.isEmpty(); }
    bool hasEmergencyPreset() const { return presets.hasEmergencyPreset(); }
    bool isPresetLoaded() const { return presets.presetLoaded; }
    int getLastPatient() const { return lastPatient; }
    const PatientPresets& getPresets() const { return presets; }

    I18nString getUnit() const;
    const I18nString& getText() const { return text; }
    int getScale() const { return scale; }
    float getScaleFactor() const { return scaleFactor; }
    // Dereferences the domain, so it must not be called before init() has created it.
    const SValue& getValueDomain() const { return *valueDomain; }
    const Setting* getUnitSetting() const { return unitSetting; }

    int getLimitHint() const { return limitHint; }
    // Signals only a hint that differs from the last one.
    void setLimitHint(int hint);

    PatientPresets::PATIENT getPresetPatient() const { return presetPatient; }
    void setPresetPatient(PatientPresets::PATIENT p) { presetPatient = p; }

    void registerStepFunction(int (*fn)(int));
    void setMinMaxStepValue(int min, int max, int step, int v);

    bool isConsistent() const;
    State getState() const;
    bool setState(const State& s);

    bool set(int v) override;
    int get() const override;
    int getDefault() const override;
    int stepUp(int v) const override;
    int stepDown(int v) const override;
    bool check(int v, bool strict) const override;
    void getData(QDomElement& e) const override;
    bool setData(const QDomElement& e) override;
    bool parseAttribute(const NameValue& nv) override;
    bool parseTag(const NameValue& nv) override;

signals:
    void limitHintChanged(const Setting& setting);
    void presetChanged(const Setting& setting, int oldValue, PatientPresets::PATIENT p);

private:
    struct Preview
    {
        bool available = false;
        // The only atomic member: the fields around it have no protection of their own against
        // access from several threads.
        std::atomic<bool> active{false};
        int value = 0;
        int lastPatient = 0;
        bool presetLoaded = false;
    };

    // The value of an entry for a patient type; the own value for NOPRESET.
    int presetValue(const PatientPresets::Preset& e, PatientPresets::PATIENT p) const;
    bool setPreviewValue(int v);
    // The preview while it is open, else the setting itself.
    void writeTarget(int v);
    bool& targetPresetLoaded();
    int& targetLastPatient();
    void noEntry(PatientPresets::PATIENT p, int m) const;

    // Set by setData() for the duration of each emergency preset it loads.
    PatientPresets::PATIENT presetPatient = PatientPresets::NOPRESET;
    int limitHint = 0;
    // Starts as the stored value and must pass check(), or isConsistent() fails.
    int lastPatient = 0;
    // Either an SValueMap from value tags or an SValueStep from minimum, maximum and step.
    std::unique_ptr<SValue> valueDomain;
    I18nString unit;
    I18nString text;
    float scaleFactor = 1.0f;
    int scale = 0;
    PatientPresets presets;
    Preview preview;
    SValue::VAttr attributes;
    int step = 1;
    // Not owned: it comes from the setting manager and must stay valid as long as getUnit() may be
    // called.
    Setting* unitSetting = nullptr;
};
