#pragma once

#include <cstdint>

struct VentilationModel;

// Status words and device monitors: filled by the status-word work.
// Placeholder until that work lands: the task frame already calls it in order.
struct StatusWordsState
{
    uint8_t reserved;
};

inline void statusWordsStep(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void statusWordsInitialize(VentilationModel &) {}
