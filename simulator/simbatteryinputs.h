#pragma once

// Inputs of the simulated device's hardware that the model reads as
// measurements: a healthy three-cell lithium-ion battery whose voltages
// follow its state of charge, and temperature sensors of a device at room
// temperature.

#include "model/records.h"

#include <cstdint>

namespace SimBatteryInputs {

// Cell voltage at 0 % and 100 % charge, mV; linear in between.
constexpr int EmptyCellMv = 3000;
constexpr int FullCellMv = 4200;
constexpr int Cells = 3;
constexpr float RoomTemperature = 22.0f; // degrees Celsius

// Cell voltage at a state of charge (clamped to 0..100 %), mV.
int cellMv(int stateOfCharge);

// Writes, from the battery registers' state of charge: the cell and pack
// voltages, the spare word (the charge in per cent, so that it falls below
// the near-empty level with the charge), the supply voltage and the battery
// voltage that the device measures; and the raw signals of the three
// temperature sensors at room temperature.
void apply(ModelInputs &in);

} // namespace SimBatteryInputs
