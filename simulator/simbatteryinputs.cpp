#include "simulator/simbatteryinputs.h"

#include "model/sensorconversion.h"

#include <algorithm>

namespace SimBatteryInputs {

namespace {

// The signal at which a falling thermistor curve reads `t`, found by halving
// the signal range of the sensor.
float rawFor(float (*curve)(float), float t)
{
    float low = 0.0f;  // reads hot
    float high = 2.5f; // reads far below freezing
    for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (low + high);
        if (curve(mid) > t)
            low = mid;
        else
            high = mid;
    }
    return 0.5f * (low + high);
}

} // namespace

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

    static const float rawA = rawFor(thermistorA, RoomTemperature);
    static const float rawB = rawFor(thermistorB, RoomTemperature);
    in.temperatureRaw[0] = rawA;
    in.temperatureRaw[1] = rawB;
    in.temperatureRaw[2] = rawA;
}

} // namespace SimBatteryInputs
