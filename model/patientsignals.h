#pragma once

#include <cstdint>

struct VentilationModel;

// Patient signals and oxygen supply: filled by the patient-signal work.
// Placeholder until that work lands: the task frame already calls it in order.
struct PatientSignalsState
{
    uint8_t reserved;
};

inline void patientSignalsStep(VentilationModel &) {}
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void patientSignalsInitialize(VentilationModel &) {}
