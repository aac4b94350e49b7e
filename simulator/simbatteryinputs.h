#pragma once

// Inputs of the simulated device's hardware that the model reads as
// measurements: a healthy three-cell lithium-ion battery whose voltages
// follow its state of charge. (The temperature sensors of a device at room
// temperature are the plant's, see simplant.h.)

#include "model/records.h"

#include <cstdint>

namespace SimBatteryInputs {

// Cell voltage at 0 % and 100 % charge, mV; linear in between.
constexpr int EmptyCellMv = 3000;
constexpr int FullCellMv = 4200;
constexpr int Cells = 3;

// Cell voltage at a state of charge (clamped to 0..100 %), mV.
int cellMv(int stateOfCharge);

// Writes, from the battery registers' state of charge: the cell and pack
// voltages, the spare word (the charge in per cent, so that it falls below
// the near-empty level with the charge), the supply voltage and the battery
// voltage that the device measures.
void apply(ModelInputs &in);

} // namespace SimBatteryInputs
