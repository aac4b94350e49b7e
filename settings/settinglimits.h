#pragma once

#include "device/ml.h"

class Setting;

// The rules that couple the ventilation settings: minute volume (freq x vt),
// the pressures (pMax above peep plus pressure support), the PEEP warning,
// the smallest patient size for the chosen vt per kg, and the clamping of
// the pressures after a mode change. They set the settings' limit hints.
namespace SettingLimits {

struct IbwF
{
    int ibw;  // ideal body weight, kg
    int freq; // breaths per minute
};

IbwF getIbwF(int patientSize, bool male);
// The value `s` should take when at `v` and stepped up, down or left, with
// every coupling applied; with `hint` a coupling that moves the value marks
// the limiting setting.
int getSettingPreview(const Setting& s, int v, bool up, bool down, bool hint);
int stepUp(const Setting& s, int v);
int stepDown(const Setting& s, int v);
int getPreviewValue(const Setting& s);
int adjustValue(const Setting& s, int v);
void updateLimitHints();
// Re-evaluates the mode-dependent settings after the presets of `newMode`
// are applied (-2: no mode).
void onModeChange(int oldMode, int newMode);

} // namespace SettingLimits

void checkSettingConsitencyOnModeChange(ML::VentMode newMode);
