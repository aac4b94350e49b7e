/*
 * Turns the raw sensor words of one run into scaled, filtered values and a validity grade per
 * sensor. A missing or invalid reading leaves the last good value in place; only the validity
 * chart learns of it. Charts and filters step in each run, and a sensorHold flag freezes the
 * published state while the chart behind it goes on.
 */
#include "model/sensorinput.h"

#include "model/model.h"

namespace {

constexpr float PressureLagCoefficient = 0.11750311f;
constexpr float DiffLagCoefficient = 0.024690092f;
constexpr float PressureScale = 0.007629511f;
constexpr float ScaleA = 0.016666668f; // 1/60 Pa per count
constexpr float ScaleB = 0.004166667f; // 1/240 Pa per count
constexpr int16_t NoReading = 0x7FFF;
constexpr int32_t BridgeZero = 1638;

// One differential-pressure channel: the last valid word stands in for a
// missing reading.
float decodeDiff(int16_t raw, uint16_t &lastWord, uint8_t &valid, FirstOrderLag &lag, float scale)
{
    // The held word still passes through the lag, so the output settles on the last reading.
    if (raw == NoReading) {
        valid = 0;
    } else {
        lastWord = uint16_t(raw);
        valid = 1;
    }
    const float value = float(int16_t(lastWord)) * scale;
    return lag.step(true, value, DiffLagCoefficient);
}

} // namespace

void sensorInputStep(VentilationModel &m)
{
    SensorInputState &s = m.sensorInput;
    SensorInputSignals &out = m.sensorIn;
    const SensorStateHold &hold = m.sensorHold;
    const ModelInputs &in = m.inputs;

    uint16_t &sub = m.timing.counters[InputSubStep];
    // Counts 0 to 4 and wraps, so the trigger inputs are sampled in one run of five.
    sub = uint16_t(sub + 1 > 4 ? 0 : sub + 1);
    if (sub == 1)
        out.triggerSample = uint16_t(in.triggerConnected | (uint16_t(in.triggerPressed) << 8));

    // Barometer: decoded only while its data-ready flag is set.
    const bool dataReady = in.ambientSensorValid != 0;
    const int32_t barometerState = s.barometerValidity.step(dataReady, BarometerInvalidSteps, BarometerCounterLimit);
    if (dataReady) {
        s.heldAmbientPressure = float(in.ambientPressureRaw) / 4.0f;
        // The shift moves bit 11 into the sign bit: 0x190 gives 6400 / 256 = 25, 0xFF0 gives -256
        // / 256 = -1.
        s.heldAmbientTemperature = float(int16_t(uint16_t(in.ambientTemperatureRaw << 4))) / 256.0f;
    }
    out.ambientPressure = s.heldAmbientPressure;
    out.ambientTemperature = s.heldAmbientTemperature;
    if (!hold.barometer)
        out.barometerState = barometerState;

    // Pressure sensor: bridge word and temperature word.
    const uint16_t bridge = in.sensorStatusWord[0];
    const uint16_t temperatureWord = in.sensorStatusWord[1];
    const bool pressureValid = (bridge & 0x8000u) && !(bridge & 0x4000u)
                               && (temperatureWord & 0x7FFFu) <= 2047u;
    out.pressureStatusBit = (bridge & 0x8000u) ? 1 : 0;
    // With bit 14 clear the count is at most 16383 - 1638 = 14745, about 112.5 after scaling.
    if (pressureValid)
        s.heldBridgeCount = int32_t(bridge & 0x7FFFu) - BridgeZero;
    const float g = s.pressureLag.step(true, float(s.heldBridgeCount) * PressureScale,
                                       PressureLagCoefficient);
    out.pressure = 0.14425746f * s.s1 + 0.9711485f * s.s2 + 0.02885149f * g;
    // Both new states need the old s1 and s2, so neither is stored before both are known. At rest
    // s1 is 0 and s2 equals g, which makes the output g.
    const float n1 = 0.44257453f * s.s1 - 0.2885149f * s.s2 + 0.2885149f * g;
    const float n2 = 0.2885149f * s.s1 + 0.94229704f * s.s2 + 0.05770298f * g;
    s.s1 = n1;
    s.s2 = n2;
    const int32_t pressureState = s.pressureValidity.step(pressureValid);
    if (!hold.pressure)
        out.pressureState = pressureState;

    out.diffPressureA = decodeDiff(in.diffPressureRaw[0], s.lastWordA, out.validA, s.lagA, ScaleA);
    const int32_t stateA = s.validityA.step(out.validA != 0);
    if (!hold.diffA)
        out.stateA = stateA;

    out.diffPressureB = decodeDiff(in.diffPressureRaw[1], s.lastWordB, out.validB, s.lagB, ScaleB);
    const int32_t stateB = s.validityB.step(out.validB != 0);
    if (!hold.diffB)
        out.stateB = stateB;
}
