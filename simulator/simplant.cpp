#include "simulator/simplant.h"

#include <algorithm>
#include <cmath>

#include "model/model.h"

namespace {

double clampd(double v, double lo, double hi)
{
    // NaN falls to the lower limit.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

} // namespace

void SimPlant::reset(ModelInputs& in)
{
    omega = 0.0;
    volts = 0.0f;
    amps = 0.0f;
    sensorTick = 0;
    in.busVoltageRaw = BusVolts;
    in.motorVoltageRaw = 0.0f;
    in.motorCurrentRaw = 0.0f;
    writeSensorInputs(in);
    in.diffPressureRaw[0] = 0;
    in.diffPressureRaw[1] = 0;
    in.sensorStatusWord[1] = PressureTemperatureWord;
    in.ambientSensorValid = 1;
    in.ambientPressureRaw = AmbientQuarterPascal;
    in.ambientTemperatureRaw = AmbientTemperatureSixteenths;
    for (float& t : in.temperatureRaw)
        t = ThermistorVolts25C;
}

void SimPlant::tick(VentilationModel& m)
{
    constexpr double ke = double(TorquePerAmp); // V per rad/s, also N m per A
    constexpr double r = double(WindingOhms);
    constexpr double limit = double(WindingLimitAmps);
    const double emf = ke * omega;

    double i = 0.0;
    double v = emf; // an open bridge leaves the back EMF at the terminals
    if (m.fast.enableSample) {
        const double applied = clampd(double(m.outputs.driveRatioOut), 0.0, 1.0) * double(BusVolts);
        i = clampd((applied - emf) / r, -limit, limit);
        // At its current limit the bridge chops: the mean terminal voltage
        // is what drives the limited current.
        v = emf + r * i;
    }

    // Torque balance: the fan load grows with the square of the speed,
    // friction opposes the turning rotor and holds one at rest.
    const double n = omega * RpmPerRadPerSecond / double(RatedSpeedRpm);
    const double fan = omega > 0.0 ? double(ClosedPortWatts) * n * n * n / omega : 0.0;
    const double drive = ke * i - fan;
    if (omega > 0.0 || drive > double(FrictionNm)) {
        omega += (drive - double(FrictionNm)) / double(InertiaKgM2) * double(TickSeconds);
        // The impeller does not turn backwards: braking ends at rest.
        if (omega < 0.0)
            omega = 0.0;
    }

    volts = float(v);
    amps = float(i);
    ModelInputs& in = m.inputs;
    in.motorVoltageRaw = volts;
    in.motorCurrentRaw = amps;
    if (++sensorTick >= SensorTicks) {
        sensorTick = 0;
        writeSensorInputs(in);
    }
}

void SimPlant::writeSensorInputs(ModelInputs& in) const
{
    // Tachometer.
    const double rpm = omega * RpmPerRadPerSecond;
    if (rpm >= double(StoppedBelowRpm)) {
        const uint32_t period = uint32_t(std::llround(double(TachoRpmTimesPeriod) / rpm));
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
