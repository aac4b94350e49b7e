#include "simulator/simbatteryinputs.h"

#include <algorithm>

namespace SimBatteryInputs {

int cellMv(int stateOfCharge)
{
    const int soc = std::min(std::max(stateOfCharge, 0), 100);
    return EmptyCellMv + (FullCellMv - EmptyCellMv) * soc / 100;
}

void apply(ModelInputs &in)
{
    BatteryRegisters &b = in.battery;
    const int cell = cellMv(b.relativeStateOfCharge);
    for (uint16_t &v : b.cellVoltage)
        v = uint16_t(cell);
    b.voltage = uint16_t(Cells * cell);
    b.auxBatteryWord = uint16_t(std::min<int>(b.relativeStateOfCharge, 100));
    // The device runs from the battery's terminals; on mains the charger
    // holds them.
    in.supplyVoltageRaw = float(Cells * cell) / 1000.0f;
    in.auxVoltageRaw = in.supplyVoltageRaw;
}

} // namespace SimBatteryInputs
