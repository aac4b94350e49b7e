/*
 * Turns the ventilation mode and the settings into a parameter record and derives a range-limited
 * copy from it. While ventilation or a simulation frame is active, each step maps the mode to a
 * kind, fills a fresh template for it and rebuilds the record from nothing, so no field carries
 * over from the run before. When that activity ends, the record falls back once to the
 * no-ventilation template and then stays. The clamped copy and the PEEP margin flag are derived at
 * the end of every step, whichever path was taken.
 */
#include "model/ventparameters.h"

#include "model/model.h"

#include <algorithm>
#include <cstring>

namespace {

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// One row ties a record field, through a member pointer, to its inclusive limits, so clamping and
// range checking can loop over the same table.
struct ClampRange
{
    float VentParameterRecord::*field;
    float lo;
    float hi;
};

// A field without a row here passes through clamping unchanged and is never reported as out of
// range.
const ClampRange Ranges[] = {
    {&VentParameterRecord::rate, 0.0f, 60.0f},
    {&VentParameterRecord::ieRatio, 0.2f, 5.0f},
    {&VentParameterRecord::minimumFlow, 1.0f, 20.0f},
    {&VentParameterRecord::triggerWindow, 0.0f, 1.0f},
    {&VentParameterRecord::tidalVolume, 0.0f, 2000.0f},
    {&VentParameterRecord::p8, 0.0f, 0.5f},
    {&VentParameterRecord::inspiratoryPressure, 0.0f, 60.0f},
    {&VentParameterRecord::pressureLimit, 2.0f, 70.0f},
    {&VentParameterRecord::p11, 0.0f, 30.0f},
    {&VentParameterRecord::pressureSupport, 0.0f, 50.0f},
    {&VentParameterRecord::p14, 0.0f, 1.0f},
    {&VentParameterRecord::highRateLimit, 5.0f, 140.0f},
    {&VentParameterRecord::pressureAlarmLimit, 5.0f, 70.0f},
    {&VentParameterRecord::volumeLimit, 0.0f, 2500.0f},
    {&VentParameterRecord::apneaTime, 12.0f, 60.0f},
    {&VentParameterRecord::peep, 0.0f, 50.0f},
    {&VentParameterRecord::p25, 1.0f, 200.0f},
};

} // namespace

uint8_t parameterKindFor(int32_t ventilationMode)
{
    switch (ventilationMode) {
    case 2:
    case 3: return ParameterKind::Spontaneous;
    case 1: return ParameterKind::Volume;
    case 4:
    case 5: return ParameterKind::VolumeSynchronised;
    case 6: return ParameterKind::VolumeTriggered;
    case 7: return ParameterKind::Pressure;
    case 8: return ParameterKind::Manual;
    // Mode 0, negative modes and those above 8 end here.
    default: return ParameterKind::Invalid;
    }
}

VentParameterRecord parameterTemplateA()
{
    VentParameterRecord r;
    // Fields not set below start at zero, among them peep, tidalVolume and inspiratoryPressure.
    std::memset(&r, 0, sizeof r);
    r.rate = 12.0f;
    r.ieRatio = 0.5f;
    r.minimumFlow = 8.0f;
    r.triggerWindow = 0.2f;
    r.p8 = 0.05f;
    r.pressureLimit = 5.0f;
    r.p14 = 0.35f;
    r.highRateEnable = 1;
    r.highRateLimit = 140.0f;
    r.lowPressureEnable = 1;
    r.highPeepEnable = 1;
    r.maxPressureEnable = 1;
    r.pressureAlarmLimit = 60.0f;
    r.volumeLimitEnable = 1;
    r.volumeLimit = 2000.0f;
    r.apneaEnable = 1;
    r.apneaTime = 30.0f;
    r.volumeChartsEnable = 1;
    r.p25 = 50.0f;
    return r;
}

VentParameterRecord parameterTemplateB()
{
    VentParameterRecord r = parameterTemplateA();
    r.minimumFlow = 1.0f;
    return r;
}

VentParameterRecord buildParameterRecord(uint8_t kind, const SettingInputs &in)
{
    // Every branch below only overrides template values; a field that a kind leaves alone keeps
    // its default, such as rate 12 for Spontaneous.
    VentParameterRecord r = parameterTemplateA();
    // Invalid (6) and NoVentilation (255) both lie above Manual (5) and get the plain template,
    // with none of the settings applied.
    if (kind > ParameterKind::Manual)
        return r;
    // A negative pMax means no limit is set and gives 70; otherwise 5 is the floor, so 3 becomes 5
    // and 40 stays 40.
    const float limit = in.pMax >= 0.0f ? std::max(in.pMax, 5.0f) : 70.0f;
    const bool support = in.extraSetting1 > 0.0f;
    // Relies on the kinds Volume to Pressure being numbered consecutively, 1 to 4.
    const bool mandatoryKind = kind >= ParameterKind::Volume && kind <= ParameterKind::Pressure;

    r.breathType = kind == ParameterKind::Spontaneous ? BreathType::Spontaneous
                   : kind == ParameterKind::Manual    ? BreathType::Manual
                                                      : BreathType::Mandatory;
    if (mandatoryKind)
        r.rate = in.freq;
    if (kind == ParameterKind::Manual) {
        r.rate = 30.0f;
        r.ieRatio = 1.0f;
    }
    if (kind == ParameterKind::VolumeSynchronised)
        r.synchronised = 1;
    if (kind == ParameterKind::Volume || kind == ParameterKind::Pressure
        || kind == ParameterKind::Manual)
        r.triggerWindow = 0.0f;
    if (kind == ParameterKind::VolumeTriggered)
        r.triggerWindow = 1.0f;
    switch (kind) {
    case ParameterKind::Volume:
    case ParameterKind::VolumeSynchronised:
    case ParameterKind::VolumeTriggered: r.controlType = ControlType::Volume; break;
    case ParameterKind::Pressure: r.controlType = ControlType::Pressure; break;
    case ParameterKind::Manual: r.controlType = ControlType::Manual; break;
    default: r.controlType = ControlType::Spontaneous; break;
    }
    r.tidalVolume = in.vt;
    if (kind == ParameterKind::Pressure)
        r.inspiratoryPressure = in.extraSetting2;
    r.pressureLimit = limit;
    if (kind == ParameterKind::Spontaneous || kind == ParameterKind::VolumeSynchronised) {
        r.pressureSupportOn = support ? 1 : 0;
        // Copied even when support is off; a negative setting stays in the raw record and becomes
        // 0 only in the clamped copy.
        r.pressureSupport = in.extraSetting1;
    }
    if (kind == ParameterKind::Manual)
        r.highRateEnable = 0;
    else
        r.highRateLimit = in.fHigh;
    // With a negative pMax the alarm is off although the limit fields still hold 70. Spontaneous
    // breathing needs pressure support as well.
    r.maxPressureEnable = (in.pMax >= 0.0f && (kind != ParameterKind::Spontaneous || support)) ? 1 : 0;
    if (kind == ParameterKind::Manual)
        r.lowPressureEnable = 0;
    r.pressureAlarmLimit = limit;
    if (kind == ParameterKind::Spontaneous || kind == ParameterKind::Pressure
        || kind == ParameterKind::Manual)
        r.volumeLimitEnable = 0;
    else
        r.volumeLimit = 1.2f * in.vt;
    if (kind == ParameterKind::Spontaneous || kind == ParameterKind::Pressure)
        r.volumeChartsEnable = 0;
    if (kind != ParameterKind::Manual)
        r.peep = in.peep;
    return r;
}

VentParameterRecord clampParameterRecord(const VentParameterRecord &r)
{
    VentParameterRecord c = r;
    for (const ClampRange &range : Ranges)
        c.*range.field = clampf(r.*range.field, range.lo, range.hi);
    return c;
}

bool parameterRecordOutOfRange(const VentParameterRecord &r)
{
    for (const ClampRange &range : Ranges) {
        const float v = r.*range.field;
        // Written as a negated in-range test so that NaN, which fails both comparisons, counts as
        // out of range.
        if (!(v >= range.lo && v <= range.hi))
            return true;
    }
    return false;
}

bool peepMarginFlag(const VentParameterRecord &c)
{
    // For pressure control, PEEP 5 gives 8: an inspiratory pressure of 7 raises the flag, exactly
    // 8 does not.
    const float margin = c.peep + 3.0f;
    switch (c.controlType) {
    case ControlType::Pressure: return margin > c.inspiratoryPressure;
    case ControlType::Spontaneous:
    case 4: return false;
    default: return margin > c.pressureLimit || margin > c.pressureAlarmLimit;
    }
}

void ventParametersStep(VentilationModel &m)
{
    VentParametersState &s = m.ventParameters;
    if (m.control.ventilationActive || m.control.simFrameInUse) {
        const SettingInputs &in = m.control.inputs;
        const uint8_t kind = parameterKindFor(in.ventilationMode);
        // Compares against the kind of the previous run, so this must come before s.kind is
        // overwritten below.
        if (kind == ParameterKind::Invalid) {
            s.modeInvalid = 1;
        } else if (s.kind == ParameterKind::Invalid) {
            s.modeInvalid = 0;
        }
        s.kind = kind;
        s.record = buildParameterRecord(kind, in);
        s.statusWord[0] = s.modeInvalid ? 0x80000000u : 0u;
        // Marks that a built record is in place, which arms the single fallback below.
        s.recordActive = 1;
    } else if (s.recordActive) {
        // Leaving ventilation in an invalid mode also drops the invalid mark; the old kind has to
        // be read before it is replaced.
        if (s.kind == ParameterKind::Invalid)
            s.modeInvalid = 0;
        s.kind = ParameterKind::NoVentilation;
        s.record = parameterTemplateB();
        s.statusWord[0] = s.statusWord[1] = s.statusWord[2] = 0;
        // Later idle runs skip this branch and keep template B.
        s.recordActive = 0;
    }
    // The margin check reads the clamped set, so clamping has to come first.
    s.clamped = clampParameterRecord(s.record);
    s.peepMargin = peepMarginFlag(s.clamped) ? 1 : 0;
}

void ventParametersInitialize(VentilationModel &m)
{
    VentParametersState &s = m.ventParameters;
    // Without this, the first clamp would work on an all-zero record and lift fields to their
    // lower limits, such as apneaTime to 12 instead of 30.
    s.record = parameterTemplateB();
    s.clamped = clampParameterRecord(s.record);
    // Zero would read as Spontaneous.
    s.kind = ParameterKind::NoVentilation;
}
