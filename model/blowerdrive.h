#pragma once

#include <cstdint>

struct VentilationModel;

// Blower drive controllers: filled by the blower-drive work.
// Placeholder until that work lands: the task frame already calls it in order.
struct BlowerDriveState
{
    uint8_t reserved;
};

inline void blowerDriveStep(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void blowerDriveInitialize(VentilationModel &) {}
