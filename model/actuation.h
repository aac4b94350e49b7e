#pragma once

// Ventilation actuation. In simulated ventilation the controller's outputs
// become the blower pressure command of the lung and pneumatics model.

#include <cstdint>

struct VentilationModel;
struct ControllerOutputRecord;

namespace BlowerLaw {
constexpr uint8_t Pressure = 0;
constexpr uint8_t Limited = 1;
constexpr uint8_t None = 3;
constexpr uint8_t Inactive = 255;
} // namespace BlowerLaw

struct ActuationState
{
    uint8_t law;
    uint8_t simActive;
    uint8_t spare[2];
    float blowerCommand; // mbar, 0..60
};

// Blower pressure command of the simulated blower for the controller's
// outputs, the simulated airway pressure and total body flow (l/min).
float simulatedBlowerCommand(const ControllerOutputRecord &c, float airwayPressure,
                             float totalBodyFlow, uint8_t &law);

void actuationStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void actuationInitialize(VentilationModel &m);
