#pragma once

#include <cstdint>

struct VentilationModel;

// Ventilation controller: filled by the controller work.
// Placeholder until that work lands: the task frame already calls it in order.
struct VentControllerState
{
    uint8_t reserved;
};

inline void ventControllerStep(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void ventControllerInitialize(VentilationModel &) {}
