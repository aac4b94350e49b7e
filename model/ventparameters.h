#pragma once

#include <cstdint>

struct VentilationModel;

// Ventilation parameter record: filled by the parameter-record work.
// Placeholder until that work lands: the task frame already calls it in order.
struct VentParametersState
{
    uint8_t reserved;
};

inline void ventParametersStep(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void ventParametersInitialize(VentilationModel &) {}
