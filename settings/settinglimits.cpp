/*
 * Works out the value a ventilation setting may take when a step or a change elsewhere asks for a
 * new one. Requests go through getSettingPreview(), which steps the value in its own domain and
 * then applies that setting's rule: freq or vt moves until their product fits, patientSize gets a
 * lower bound, and a pressure step that breaks the pMax rule is refused. The settings and their
 * limit hints are reached through the global manager, which must exist first. After a mode change,
 * onModeChange() re-evaluates previews and then clamps the pressures.
 */
#include "settings/settinglimits.h"

#include <algorithm>

#include "basics/log.h"
#include "basics/paths.h"
#include "settings/settingmanager.h"

namespace {

const double minMinuteVolume = 1500.0;
const double maxMinuteVolume = 20000.0;
// pMax must stay more than this above peep even when dpPS is smaller: peep 10 with dpPS 2 needs a
// pMax of at least 15.
const int pressureSupportMargin = 4;
// One more than the margin, the smallest pMax that checkPressures() accepts with peep 0, so the
// two constants have to change together.
const int lowestPressure = 5;
const int cpapPsMaxPressure = 20;

Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

ML::VentMode judgingMode(const Setting& x)
{
    // A setting of a preset patient is judged as in IPPV, whatever ventilation mode is being
    // previewed.
    if (x.getPresetPatient() != PatientPresets::NOPRESET)
        return ML::IPPV;
    return ML::VentMode(S(PATH::settings_ventilationMode)->get(Setting::PREV, PatientPresets::NOPRESET));
}

int previewValue(const Setting& x, PatientPresets::PATIENT p)
{
    return x.get(Setting::PREV, p);
}

// Minute volume: moves `t` of `s` until the product with `other` lies in
// range; `byDomain` steps through the domain, else by one.
int coupleMinuteVolume(const Setting& s, Setting* other, int r, int hintLevel, ML::VentMode m,
                       bool byDomain)
{
    if (other->isHidden(m)) {
        other->setLimitHint(0);
        return r;
    }
    const PatientPresets::PATIENT p = s.getPresetPatient();
    const int min = s.getValueDomain().getMin();
    const int max = s.getValueDomain().getMax();
    int t = r;
    int h = 0;
    // Each pass moves t one step towards the range, until the product fits or t cannot move. With
    // freq 10 and a vt of 140 rising in steps of 5, 1400 and 1450 are too low; 150 gives 1500,
    // which passes because the bounds are inclusive.
    for (;;) {
        const double q = static_cast<double>(previewValue(*other, p)) * t;
        int next = t;
        if (q < minMinuteVolume && t < max)
            next = byDomain ? s.stepUp(t) : t + 1;
        else if (q > maxMinuteVolume && t > min)
            next = byDomain ? s.stepDown(t) : t - 1;
        if (next == t)
            break;
        t = next;
        h = hintLevel;
    }
    other->setLimitHint(h);
    return t;
}

// Finds the smallest size whose ideal weight times vtKg reaches the lowest vt of the domain. With
// vtKg 6 and a lowest vt of 50, size 70 gives 8 * 6 = 48 and size 75 gives 9 * 6 = 54, so 75 is
// returned. If no smaller size is enough, the domain's maximum is the answer.
int lowestPatientSize(const Setting& s)
{
    const Setting* sex = S(PATH::settings_patientSex);
    const bool male =
        sex->getValueDomain().getAttributes(sex->get()).path == PATH::settings_patientSex_male;
    const int k = S(PATH::settings_vtKg)->get();
    const int vtMin = S(PATH::settings_vt)->getValueDomain().getMin();
    const int max = s.getValueDomain().getMax();
    for (int size = s.getValueDomain().getMin(); size < max;) {
        if (SettingLimits::getIbwF(size, male).ibw * k >= vtMin)
            return size;
        const int next = s.stepUp(size);
        if (next <= size)
            break;
        size = next;
    }
    return max;
}

// v is the value before the step, r the one after it. Without a step both are equal, so pressures
// already in conflict are marked but not repaired here; checkSettingConsitencyOnModeChange() does
// that.
int checkPressures(const Setting& s, int v, int r)
{
    const BasicsPath order[3] = {PATH::settings_dpPS, PATH::settings_peep, PATH::settings_pMax};
    int values[3];
    for (int i = 0; i < 3; ++i) {
        const Setting* x = S(order[i]);
        // The test is by address, so s must be the manager's own object for its candidate value to
        // count.
        if (x == &s)
            values[i] = r;
        else
            values[i] = x->isHidden(judgingMode(*x)) ? 0 : previewValue(*x, x->getPresetPatient());
    }
    const int d = values[0];
    const int e = values[1];
    const int x = values[2];
    // Equality is refused too: with peep 5 and dpPS 10, pMax 15 is blocked and 16 passes.
    const bool blocked = d > pressureSupportMargin ? x <= e + d : x <= e + pressureSupportMargin;
    if (blocked) {
        for (const BasicsPath& gid : order)
            S(gid)->setLimitHint(2);
        r = v;
    }
    // The warning never replaces the limit mark of a refused step.
    if (s.getGid() == PATH::settings_peep && !blocked && S(PATH::settings_peepWarning)->get() <= r)
        S(s.getGid())->setLimitHint(1);
    return r;
}

void reevaluate(Setting* x)
{
    const int v = x->get(Setting::PREV, PatientPresets::NOPRESET);
    x->set(SettingLimits::getSettingPreview(*x, v, false, false, false), Setting::PREV,
           PatientPresets::NOPRESET);
}

} // namespace

namespace SettingLimits {

IbwF getIbwF(int patientSize, bool male)
{
    // Sizes 50 .. 150 cm: one weight for both.
    static const IbwF small[] = {{5, 30},  {6, 30},  {6, 30},  {7, 25},  {8, 25},  {9, 25},
                                 {10, 25}, {11, 25}, {12, 20}, {13, 20}, {15, 20}, {16, 20},
                                 {18, 20}, {20, 20}, {22, 20}, {24, 20}, {27, 19}, {30, 18},
                                 {33, 17}, {37, 16}, {41, 16}};
    // Sizes 155 .. 250 cm: the male weight; the female one is 5 kg less.
    static const IbwF tall[] = {{52, 15},  {57, 14},  {61, 13},  {66, 13},  {70, 12},
                                {75, 12},  {80, 12},  {84, 12},  {89, 11},  {93, 11},
                                {98, 11},  {102, 11}, {107, 11}, {111, 10}, {116, 10},
                                {120, 10}, {125, 10}, {129, 10}, {134, 10}, {138, 10}};
    if (patientSize >= 50 && patientSize <= 150 && patientSize % 5 == 0)
        return small[(patientSize - 50) / 5];
    if (patientSize >= 155 && patientSize <= 250 && patientSize % 5 == 0) {
        IbwF r = tall[(patientSize - 155) / 5];
        if (!male)
            r.ibw -= 5;
        return r;
    }
    // The size passed on below is always in a table, so the recursion goes one level deep: 172
    // becomes 170 and 173 becomes 175.
    FATAL("unknown patient size = %d", patientSize);
    // Only reached without a fatal hook that ends the program: the nearest
    // size of the table.
    return getIbwF(std::min(250, std::max(50, (patientSize + 2) / 5 * 5)), male);
}

int getSettingPreview(const Setting& s, int v, bool up, bool down, bool hint)
{
    const int hintLevel = hint ? 2 : 0;
    const ML::VentMode m = judgingMode(s);
    int r = v;
    if (up && down)
        LOG(3, "can't step up AND down");
    else if (up)
        r = s.stepUp(v);
    else if (down)
        r = s.stepDown(v);

    // Cleared whichever setting is asked about, and before checkPressures() can set them again, so
    // marks of an earlier refusal do not linger.
    S(PATH::settings_dpPS)->setLimitHint(0);
    S(PATH::settings_peep)->setLimitHint(0);
    S(PATH::settings_pMax)->setLimitHint(0);

    const BasicsPath& gid = s.getGid();
    if (gid == PATH::settings_vt)
        return coupleMinuteVolume(s, S(PATH::settings_freq), r, hintLevel, m, true);
    if (gid == PATH::settings_freq)
        return coupleMinuteVolume(s, S(PATH::settings_vt), r, hintLevel, m, false);
    if (gid == PATH::settings_patientSize)
        return std::max(r, lowestPatientSize(s));
    if (gid == PATH::settings_dpPS || gid == PATH::settings_peep || gid == PATH::settings_pMax)
        return checkPressures(s, v, r);
    return r;
}

int stepUp(const Setting& s, int v)
{
    return getSettingPreview(s, v, true, false, true);
}

int stepDown(const Setting& s, int v)
{
    return getSettingPreview(s, v, false, true, true);
}

int getPreviewValue(const Setting& s)
{
    return getSettingPreview(s, s.get(Setting::PREV, s.getPresetPatient()), false, false, true);
}

int adjustValue(const Setting& s, int v)
{
    return getSettingPreview(s, s.nearestValid(v, false), false, false, false);
}

// Only clears; marks come back with the next preview that meets a limit.
void updateLimitHints()
{
    for (const auto& entry : global::settingManager->getSettings())
        entry.second->setLimitHint(0);
}

void onModeChange(int oldMode, int newMode)
{
    const BasicsPath five[] = {PATH::settings_peep, PATH::settings_pInsp, PATH::settings_pMax,
                               PATH::settings_freq, PATH::settings_vt};
    const ML::VentMode from = ML::VentMode(oldMode);
    const ML::VentMode to = ML::VentMode(newMode);
    // Settings that first appear in the new mode adapt first. If freq was in use and vt is new, vt
    // moves to fit freq; the pass below takes freq first and would have moved that instead. The
    // couplings judge visibility by the previewed ventilationMode, which must already hold the new
    // mode.
    if (oldMode != ML::NoMode && newMode != ML::NoMode) {
        for (const BasicsPath& gid : five) {
            Setting* x = S(gid);
            if (x->isHidden(from) && !x->isHidden(to))
                reevaluate(x);
        }
    }
    for (const BasicsPath& gid : five) {
        Setting* x = S(gid);
        if (!x->isHidden(to))
            reevaluate(x);
    }
    checkSettingConsitencyOnModeChange(to);
}

} // namespace SettingLimits

void checkSettingConsitencyOnModeChange(ML::VentMode newMode)
{
    const Setting::PREVIEW pv = Setting::PREV;
    const PatientPresets::PATIENT none = PatientPresets::NOPRESET;
    Setting* pMaxSetting = S(PATH::settings_pMax);
    Setting* peepSetting = S(PATH::settings_peep);
    Setting* dpPSSetting = S(PATH::settings_dpPS);
    if (newMode == ML::CPAP_PS)
        pMaxSetting->set(std::min(pMaxSetting->get(pv, none), cpapPsMaxPressure), pv, none);
    else if (newMode == ML::CprManu)
        pMaxSetting->set(S(PATH::settings_pMaxCPR)->get(pv, none), pv, none);

    const int peep = peepSetting->get(pv, none);
    const int dpPS = dpPSSetting->get(pv, none);
    const int pMax = pMaxSetting->get(pv, none);
    const int P = std::max(pMax, lowestPressure);
    // peep is favoured over dpPS, which gets the room left below P. With pMax 20, peep 18 and dpPS
    // 10, room is 1, so dpPS becomes 1; as that is within the margin, peep then drops to 15. P is
    // at least 5, so peep cannot turn negative.
    int newPeep = std::min(P - 1, std::max(peep, 0));
    const int room = P - 1 - newPeep;
    const int newDpPS = std::max(0, std::min(dpPS, room));
    if (newDpPS <= pressureSupportMargin)
        newPeep = std::min(newPeep, P - lowestPressure);
    if (newPeep != peep) {
        peepSetting->set(newPeep, pv, none);
        LOG(3, "ClampingLimits: peep has been adjusted from %d to %d", peep, newPeep);
    }
    if (newDpPS != dpPS) {
        dpPSSetting->set(newDpPS, pv, none);
        LOG(3, "ClampingLimits: dpPS has been adjusted from %d to %d", dpPS, newDpPS);
    }
    if (pMax < lowestPressure) {
        pMaxSetting->set(lowestPressure, pv, none);
        LOG(3, "ClampingLimits: pMax has been adjusted from %d to %d", pMax, lowestPressure);
    }
}
