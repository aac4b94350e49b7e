#pragma once

#include "model/ventrecords.h"

#include <cstdint>

struct VentilationModel;

// Ventilation controller: filled by the controller work.
// Placeholder until that work lands: the task frame already calls it in order.
struct VentControllerState
{
    // Read by the stages before the controller as the previous run's values.
    ControllerOutputRecord outputs;
    TriggerRecord trigger;
};

inline void ventControllerStep(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void ventControllerInitialize(VentilationModel &) {}
