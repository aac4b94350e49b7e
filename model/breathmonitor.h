#pragma once

#include <cstdint>

struct VentilationModel;

// Breath monitoring: filled by the breath-monitoring work.
// Placeholder until that work lands: the task frame already calls it in order.
struct BreathMonitorState
{
    uint8_t reserved;
};

inline void breathMonitorStep(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void breathMonitorInitialize(VentilationModel &) {}
