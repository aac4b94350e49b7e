#pragma once

#include <cstdint>

struct ModelInputs;
struct VentilationModel;

// The hardware behind the co-processor's raw inputs, as far as its self
// test, the service state and its drive monitors read them: the drive's
// supply bus, the bridge that applies the co-processor's drive ratio to the
// blower motor, the motor and blower as a small DC machine with a fan load,
// its tachometer, the airway pressure sensor, the barometer and the three
// thermistors, all on a bench at room conditions with the patient port
// closed (no flow, so both differential pressures stay 0).
//
// The plant moves one base tick (0.25 ms) at a time, right after the
// co-processor's fast task: the bridge takes the ratio that task has just
// put out, so its motor-voltage loop sees the motor answer in its next
// tick, as on the device.
//
// While the co-processor runs its own simulated pneumatics (the simulation
// on-states) it does not enable the bridge, and the real blower rests.
class SimPlant
{
public:
    static constexpr float TickSeconds = 0.00025f;

    // Supply bus of the drive, boosted from the battery or mains; well above
    // the back EMF at the blower's top speed.
    static constexpr float BusVolts = 48.0f;

    // The motor at the plant's 25 degC: the winding's 0.64 ohm at 10 degC
    // with copper's 0.00393 per kelvin, and the speed constant
    // 0.00059031876 V/rpm at 20 degC, falling by 0.0011 per kelvin.
    static constexpr float TemperatureC = 25.0f;
    static constexpr float WindingOhms = 0.64f * (1.0f + 0.00393f * (TemperatureC - 10.0f));
    static constexpr float BackEmfVoltsPerRpm = 0.00059031876f * (1.0f - 0.0011f * (TemperatureC - 20.0f));
    // Torque per ampere, N m/A: the speed constant in volts per rad/s.
    static constexpr float TorquePerAmp = BackEmfVoltsPerRpm * 60.0f / 6.2831853f;
    // The bridge keeps the winding current within the winding's bound.
    static constexpr float WindingLimitAmps = 5.4f;
    // Rotor and impeller, kg m^2: from rest to 5000 rpm in about 0.1 s on
    // 2 A.
    static constexpr float InertiaKgM2 = 2.0e-6f;
    // Bearing friction, N m.
    static constexpr float FrictionNm = 0.3e-3f;
    // Shaft power of the blower with the port closed: a fan's, growing with
    // the cube of the speed, 0.35 of the 57.85 W it takes at 48989.793 rpm
    // and 163 l/min.
    static constexpr float ClosedPortWatts = 57.85f * 0.35f;
    static constexpr float RatedSpeedRpm = 48989.793f;

    // Tachometer: one period per revolution, counted with 14 MHz, so
    // speed = 840e6 / period; periods of 8.4e6 and more (below 100 rpm)
    // read as a blower at rest.
    static constexpr float TachoRpmTimesPeriod = 840.0e6f;
    static constexpr float StoppedBelowRpm = 100.0f;
    // Blower pressure rise at zero flow: 15.044 mbar at 20000 rpm, growing
    // with the square of the speed; this is the airway pressure with the
    // port closed.
    static constexpr float PressurePerRpmSquared = 15.044f / (20000.0f * 20000.0f);
    // Pressure sensor: 14-bit bridge word, 1638 counts at 0, 0.007629511
    // mbar per count, bit 15 "new reading"; temperature word 768 (25 degC
    // on its 11-bit scale).
    static constexpr int BridgeZeroCounts = 1638;
    static constexpr float MbarPerCount = 0.007629511f;
    static constexpr uint16_t BridgeNewReading = 0x8000;
    static constexpr uint16_t PressureTemperatureWord = 768;
    // Barometer: 1013.00 hPa in quarter pascals, 25 degC in 1/16 degC.
    static constexpr uint32_t AmbientQuarterPascal = 405200;
    static constexpr uint16_t AmbientTemperatureSixteenths = 25 * 16;
    // Thermistor divider voltage at 25 degC (all three channels).
    static constexpr float ThermistorVolts25C = 1.249f;
    // The tachometer and the pressure sensor give a new reading every
    // 10 ticks (2.5 ms).
    static constexpr int SensorTicks = 10;

    // The raw inputs of a healthy device at rest.
    void reset(ModelInputs& in);
    // One base tick after the co-processor's fast task: the bridge applies
    // the drive ratio while the drive output is enabled, the motor's current
    // and speed follow, and the motor, tachometer and pressure inputs are
    // written.
    void tick(VentilationModel& m);

    float speedRpm() const { return float(omega * RpmPerRadPerSecond); }
    float motorVolts() const { return volts; }
    float motorAmps() const { return amps; }
    float airwayPressureMbar() const
    {
        const double n = omega * RpmPerRadPerSecond;
        return float(double(PressurePerRpmSquared) * n * n);
    }

private:
    static constexpr double RpmPerRadPerSecond = 60.0 / 6.283185307179586;

    void writeSensorInputs(ModelInputs& in) const;

    double omega = 0.0; // rad/s; in double so that slow changes are not lost
    float volts = 0.0f; // at the motor's terminals
    float amps = 0.0f;  // in the winding, negative while it brakes
    int sensorTick = 0;
};
