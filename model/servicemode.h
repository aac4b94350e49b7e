#pragma once

#include <cstdint>

struct VentilationModel;

// Service controller mode: filled by the service-mode work.
// Placeholder until that work lands: the task frame already calls it in order.
struct ServiceModeState
{
    uint8_t reserved;
};

inline void serviceModeEnter(VentilationModel &) {}
inline void serviceModeExit(VentilationModel &) {}
inline void serviceModeDuring(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void serviceModeInitialize(VentilationModel &) {}
