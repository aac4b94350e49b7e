#pragma once

#include <cstdint>

struct VentilationModel;

// Ventilation actuation and the simulated blower law: filled by the actuation work.
// Placeholder until that work lands: the task frame already calls it in order.
struct ActuationState
{
    uint8_t reserved;
};

inline void actuationStep(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void actuationInitialize(VentilationModel &) {}
