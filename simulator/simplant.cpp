#include "simulator/simplant.h"

#include <algorithm>
#include <cmath>

#include "model/model.h"

namespace {

// Back-EMF constant of the motor at 20 degC: volts per rpm.
constexpr float BackEmfVoltsPerRpm = 0.00059031876f;

float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

void SimPlant::reset(ModelInputs& in)
{
    speed = 0.0;
    writeBlowerInputs(in);
    in.diffPressureRaw[0] = 0;
    in.diffPressureRaw[1] = 0;
    in.sensorStatusWord[1] = PressureTemperatureWord;
    in.ambientSensorValid = 1;
    in.ambientPressureRaw = AmbientQuarterPascal;
    in.ambientTemperatureRaw = AmbientTemperatureSixteenths;
    for (float& t : in.temperatureRaw)
        t = ThermistorVolts25C;
}

float SimPlant::requestedSpeed(const VentilationModel& m)
{
    // The co-processor's own pneumatics model stands in for the blower.
    if (m.toFast.lungModelEnable)
        return 0.0f;
    const ActuatorRequest& r = m.control.actuatorRequest;
    float rpm = 0.0f;
    switch (r.controlType) {
    case 2: // drive voltage
        rpm = finiteOrZero(r.setValue1) / BackEmfVoltsPerRpm;
        break;
    case 3: // speed
        rpm = finiteOrZero(r.setValue2);
        break;
    case 4: // blower pressure, also behind flow control: the speed whose
    case 5: // pressure rise is the pressure controller's current set point
        rpm = std::sqrt(std::max(finiteOrZero(m.blowerDrive.pressureSet), 0.0f) / PressurePerRpmSquared);
        break;
    default: // off, or open loop on a bus voltage the simulator does not have
        break;
    }
    return std::min(std::max(rpm, 0.0f), MaxSpeedRpm);
}

void SimPlant::step(VentilationModel& m, float seconds)
{
    if (seconds > 0.0f) {
        const double target = requestedSpeed(m);
        speed = target + (speed - target) * std::exp(-double(seconds) / double(SpeedTimeConstantS));
        if (speed < 1.0)
            speed = 0.0;
    }
    writeBlowerInputs(m.inputs);
}

void SimPlant::writeBlowerInputs(ModelInputs& in) const
{
    // Tachometer.
    if (speed >= double(StoppedBelowRpm)) {
        const uint32_t period = uint32_t(std::llround(double(TachoRpmTimesPeriod) / speed));
        for (uint32_t& p : in.tachoPeriods)
            p = period;
        in.tachoRunning = period;
    } else {
        for (uint32_t& p : in.tachoPeriods)
            p = 0;
        in.tachoRunning = 0xFFFFFFFFu;
    }
    // An unchanging edge stamp reads as a perfectly regular tachometer.
    in.tachoTimestamp = 0;

    // Airway pressure sensor, within its 14-bit span.
    const long counts = BridgeZeroCounts + std::lround(airwayPressureMbar() / MbarPerCount);
    in.sensorStatusWord[0] = uint16_t(BridgeNewReading | uint16_t(std::min(std::max(counts, 0L), 0x3FFFL)));
}
