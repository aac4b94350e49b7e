#pragma once

#include <cstdint>

struct VentilationModel;

// Function-test controller mode: filled by the function-test work.
// Placeholder until that work lands: the task frame already calls it in order.
struct FunctionTestModeState
{
    uint8_t reserved;
};

inline void functionTestEnter(VentilationModel &) {}
inline void functionTestExit(VentilationModel &) {}
inline void functionTestDuring(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void functionTestInitialize(VentilationModel &) {}
