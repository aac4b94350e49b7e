#pragma once

#include <cstdint>

struct VentilationModel;

// Output filters, patient effort and end-of-run values of the 2.5 ms task: filled by the output-stage work.
// Placeholder until that work lands: the task frame already calls it in order.
struct ControlOutputsState
{
    uint8_t reserved;
};

inline void controlOutputsStep(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void controlOutputsInitialize(VentilationModel &) {}
