#pragma once

#include <cstdint>

struct ModelInputs;
struct VentilationModel;

// The hardware behind the co-processor's raw inputs, as far as its self test
// and the service state read them: a blower whose speed follows what the
// co-processor asks for, its tachometer, the airway pressure sensor, the
// barometer and the three thermistors, all on a bench at room conditions
// with the patient port closed (no flow, so both differential pressures
// stay 0).
//
// The motor's electrical inputs (voltage, current, bus) are not modelled:
// they stay 0, which the co-processor reads as a healthy current zero, so
// its drive state goes 2, 3, 7 when the blower is started.
//
// While the co-processor runs its own simulated pneumatics (the simulation
// on-states) the real blower stays at rest.
class SimPlant
{
public:
    // First-order lag of the blower speed behind the requested speed.
    static constexpr float SpeedTimeConstantS = 0.25f;
    // Top of the blower's characteristic; requests above it are not met.
    static constexpr float MaxSpeedRpm = 48000.0f;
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

    // The raw inputs of a healthy device at rest.
    void reset(ModelInputs& in);
    // Moves the blower `seconds` on towards the co-processor's current
    // request and writes the tachometer and pressure inputs that follow.
    void step(VentilationModel& m, float seconds);

    // The speed the co-processor asks for in its latest run, rpm.
    static float requestedSpeed(const VentilationModel& m);

    float speedRpm() const { return float(speed); }
    float airwayPressureMbar() const { return float(double(PressurePerRpmSquared) * speed * speed); }

private:
    void writeBlowerInputs(ModelInputs& in) const;

    // rpm; in double so that a held request is met to the rpm.
    double speed = 0.0;
};
