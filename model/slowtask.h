#pragma once

#include "model/ventrecords.h"

#include <cstdint>

struct VentilationModel;

// 100 ms task: filled by the slow-task work.
// Placeholder until that work lands: the task frame already calls it in order.
struct SlowTaskState
{
    SlowToControl toControl; // taken by the 2.5 ms task at slowPhase 1
};

inline void slowTaskStep(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void slowTaskInitialize(VentilationModel &) {}
