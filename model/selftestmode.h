#pragma once

#include <cstdint>

struct VentilationModel;

// Self-test controller mode: filled by the self-test work.
// Placeholder until that work lands: the task frame already calls it in order.
struct SelfTestModeState
{
    uint8_t reserved;
};

inline void selfTestEnter(VentilationModel &) {}
inline void selfTestExit(VentilationModel &) {}
inline void selfTestDuring(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void selfTestInitialize(VentilationModel &) {}
