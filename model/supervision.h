#pragma once

#include <cstdint>

struct VentilationModel;

// 10 ms supervision task (sections up to the output stage): filled by the supervision work.
// Placeholder until that work lands: the task frame already calls it in order.
struct SupervisionState
{
    uint8_t reserved;
};

inline void supervisionStep(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void supervisionInitialize(VentilationModel &) {}
