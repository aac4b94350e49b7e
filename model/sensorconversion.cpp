/*
 * Turns raw sensor signals into a frame of graded measurements, or fills a like frame from
 * simulated circuit signals, and picks the one the controller gets. sensorConversionStep works in
 * a fixed order: temperatures and pressures, gas-law factors, flows, hose pressure drop, and last
 * the blower outlet pressure estimated from speed and flow. That estimate is kept for the next
 * run, where it corrects the flow, so the loop closes with a delay of one run. Where a value is
 * clamped, its state is judged from the unclamped reading. selectSensorFrame has to follow the
 * conversion to pass on the current run's values.
 */
#include "model/sensorconversion.h"

#include "model/blocks_lookup.h"
#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float Kelvin = 273.15f;
// At 21.1 °C and 1013.25 mbar, (t + Kelvin) * GasFactor / p comes to about 1, so reference flow
// and sensor flow agree there.
constexpr float GasFactor = 3.4435005f;
constexpr float VapourPressure = 62.97f;
constexpr float BodyFactor = 1068.0017f;
constexpr float MaxSpeed = 48989.793f;

// Flow-1 correction factor over (previous estimated pressure, corrected
// differential pressure).
const float FactorPressures[7] = {0.0f, 10.0f, 40.0f, 60.0f, 70.0f, 80.0f, 100.0f};
const float FactorDiffs[11] = {-9.7f, -3.8f, 0.0f, 4.2f, 11.0f, 20.0f, 31.2f, 44.2f, 72.0f, 86.0f, 140.0f};
// Each row belongs to one entry of FactorDiffs and each column to one of FactorPressures. At
// pressure 60 and difference 4.2, for instance, the factor is 1.2. Changing either axis means
// changing the table and the sizes passed to the lookup.
const float FactorTable[7 * 11] = {
    1.0f,  1.0f,   1.0f,  1.3f,  1.43f, 1.45f, 1.45f, //
    1.0f,  1.0f,   1.18f, 1.39f, 1.53f, 1.55f, 1.55f, //
    1.0f,  1.0f,   1.18f, 1.39f, 1.48f, 1.55f, 1.55f, //
    1.0f,  1.0f,   1.13f, 1.2f,  1.28f, 1.4f,  1.4f,  //
    1.0f,  1.0f,   1.1f,  1.15f, 1.15f, 1.18f, 1.18f, //
    1.02f, 1.01f,  1.0f,  1.1f,  1.15f, 1.15f, 1.15f, //
    1.03f, 1.018f, 1.02f, 1.03f, 1.05f, 1.1f,  1.1f,  //
    1.0f,  1.0f,   1.0f,  1.0f,  1.0f,  1.05f, 1.05f, //
    1.0f,  1.0f,   1.0f,  1.0f,  1.0f,  1.05f, 1.05f, //
    1.0f,  1.0f,   1.0f,  1.0f,  1.0f,  1.05f, 1.05f, //
    1.05f, 1.05f,  1.05f, 1.05f, 1.05f, 1.05f, 1.05f, //
};

// Blower characteristic: outlet pressure (mbar) over reference outlet flow
// (l/min) and speed (rpm). Rows at 0, 20000, 28284, 34641, 40000, 44721 and
// 48990 rpm and the columns -28, 0, 30, 60, 90, 120 and 163 l/min are the
// measured ones; the columns between them follow a cubic through each
// measured row, and the rows between them are linear in the square of the
// speed, which is how a blower's pressure grows.
const float CharFlows[14] = {-28.0f, -15.0f, 0.0f,   15.0f,  30.0f,  45.0f,  60.0f,
                             75.0f,  90.0f,  105.0f, 120.0f, 135.0f, 150.0f, 163.0f};
const float CharSpeeds[25] = {
    0.0000f,     10000.0000f, 14142.1356f, 17320.5081f, 20000.0000f, 22360.6798f, 24494.8974f,
    26457.5131f, 28284.2712f, 30000.0000f, 31622.7766f, 33166.2479f, 34641.0162f, 36055.5128f,
    37416.5739f, 38729.8335f, 40000.0000f, 41231.0563f, 42426.4069f, 43588.9894f, 44721.3595f,
    45825.7569f, 46904.1576f, 47958.3152f, 48989.793f};
// Rows follow CharSpeeds and columns follow CharFlows. As an example of a row between measured
// ones, 10000 rpm is a quarter of 20000 rpm when squared, so at zero flow the entry is 0.030 +
// (15.044 - 0.030) / 4, about 3.784.
const float CharTable[14 * 25] = {
    0.827f, 0.456f, 0.030f, -0.335f, -0.814f, -1.586f, -2.583f, -3.802f, -5.224f, -6.836f, -8.619f, -10.594f, -12.713f, -14.544f, // 0.0000 rpm
    4.476f, 4.155f, 3.784f, 3.466f, 3.034f, 2.331f, 1.376f, 0.110f, -1.387f, -3.065f, -4.901f, -6.892f, -9.005f, -10.832f, // 10000.0000 rpm
    8.125f, 7.853f, 7.537f, 7.267f, 6.881f, 6.247f, 5.335f, 4.022f, 2.449f, 0.706f, -1.184f, -3.191f, -5.298f, -7.120f, // 14142.1356 rpm
    11.774f, 11.552f, 11.290f, 11.067f, 10.729f, 10.164f, 9.293f, 7.935f, 6.286f, 4.477f, 2.534f, 0.510f, -1.591f, -3.408f, // 17320.5081 rpm
    15.423f, 15.250f, 15.044f, 14.868f, 14.577f, 14.081f, 13.252f, 11.847f, 10.123f, 8.248f, 6.251f, 4.211f, 2.117f, 0.304f, // 20000.0000 rpm
    19.203f, 19.045f, 18.857f, 18.697f, 18.436f, 18.001f, 17.257f, 15.980f, 14.353f, 12.452f, 10.375f, 8.236f, 6.019f, 4.101f, // 22360.6798 rpm
    22.983f, 22.840f, 22.670f, 22.526f, 22.294f, 21.921f, 21.261f, 20.112f, 18.583f, 16.655f, 14.499f, 12.261f, 9.922f, 7.898f, // 24494.8974 rpm
    26.764f, 26.635f, 26.483f, 26.354f, 26.152f, 25.842f, 25.266f, 24.245f, 22.812f, 20.859f, 18.623f, 16.287f, 13.824f, 11.695f, // 26457.5131 rpm
    30.544f, 30.430f, 30.296f, 30.183f, 30.011f, 29.762f, 29.270f, 28.378f, 27.042f, 25.063f, 22.747f, 20.312f, 17.727f, 15.492f, // 28284.2712 rpm
    34.290f, 34.211f, 34.114f, 34.022f, 33.867f, 33.631f, 33.178f, 32.403f, 31.197f, 29.313f, 27.053f, 24.592f, 21.929f, 19.629f, // 30000.0000 rpm
    38.035f, 37.992f, 37.931f, 37.861f, 37.724f, 37.500f, 37.085f, 36.428f, 35.352f, 33.563f, 31.358f, 28.873f, 26.131f, 23.766f, // 31622.7766 rpm
    41.781f, 41.773f, 41.748f, 41.699f, 41.581f, 41.369f, 40.992f, 40.453f, 39.506f, 37.813f, 35.664f, 33.153f, 30.334f, 27.902f, // 33166.2479 rpm
    45.527f, 45.554f, 45.566f, 45.538f, 45.437f, 45.238f, 44.900f, 44.478f, 43.661f, 42.063f, 39.970f, 37.433f, 34.536f, 32.039f, // 34641.0162 rpm
    49.253f, 49.334f, 49.398f, 49.391f, 49.301f, 49.117f, 48.811f, 48.463f, 47.744f, 46.275f, 44.294f, 41.789f, 38.878f, 36.371f, // 36055.5128 rpm
    52.978f, 53.113f, 53.231f, 53.244f, 53.166f, 52.996f, 52.722f, 52.448f, 51.828f, 50.486f, 48.617f, 46.145f, 43.221f, 40.704f, // 37416.5739 rpm
    56.704f, 56.893f, 57.064f, 57.097f, 57.031f, 56.875f, 56.633f, 56.433f, 55.911f, 54.697f, 52.941f, 50.501f, 47.563f, 45.037f, // 38729.8335 rpm
    60.430f, 60.672f, 60.896f, 60.950f, 60.895f, 60.754f, 60.544f, 60.418f, 59.994f, 58.908f, 57.264f, 54.857f, 51.905f, 49.369f, // 40000.0000 rpm
    64.150f, 64.449f, 64.727f, 64.796f, 64.750f, 64.641f, 64.464f, 64.350f, 63.945f, 62.927f, 61.343f, 58.929f, 55.935f, 53.363f, // 41231.0563 rpm
    67.869f, 68.225f, 68.559f, 68.643f, 68.605f, 68.528f, 68.385f, 68.282f, 67.897f, 66.945f, 65.421f, 63.001f, 59.964f, 57.356f, // 42426.4069 rpm
    71.589f, 72.002f, 72.390f, 72.490f, 72.460f, 72.415f, 72.305f, 72.214f, 71.849f, 70.964f, 69.499f, 67.073f, 63.994f, 61.350f, // 43588.9894 rpm
    75.308f, 75.778f, 76.221f, 76.337f, 76.315f, 76.302f, 76.225f, 76.146f, 75.800f, 74.982f, 73.578f, 71.146f, 68.023f, 65.344f, // 44721.3595 rpm
    79.041f, 79.540f, 80.017f, 80.192f, 80.175f, 80.003f, 79.716f, 79.466f, 78.954f, 77.886f, 76.401f, 74.415f, 72.060f, 70.033f, // 45825.7569 rpm
    82.774f, 83.303f, 83.814f, 84.048f, 84.035f, 83.704f, 83.207f, 82.786f, 82.108f, 80.791f, 79.224f, 77.685f, 76.097f, 74.722f, // 46904.1576 rpm
    86.507f, 87.066f, 87.610f, 87.903f, 87.896f, 87.404f, 86.697f, 86.106f, 85.262f, 83.695f, 82.046f, 80.955f, 80.134f, 79.412f, // 47958.3152 rpm
    90.240f, 90.828f, 91.406f, 91.759f, 91.756f, 91.105f, 90.188f, 89.426f, 88.416f, 86.599f, 84.869f, 84.225f, 84.171f, 84.101f, // 48989.7949 rpm
};

float clampf(float x, float lo, float hi)
{
    // The negated comparison also catches NaN, which becomes the lower limit instead of passing
    // through into the later calculations.
    if (!(x >= lo))
        return lo;
    return x > hi ? hi : x;
}

float signf(float x)
{
    // Zero counts as positive, so the result is never 0 and can be used as a plain factor.
    return x < 0.0f ? -1.0f : 1.0f;
}

float gainFor(int32_t gasType)
{
    if (gasType == 0)
        return 0.974f;
    if (gasType == 1)
        return 0.994f;
    return 1.0f;
}

struct Temperature
{
    float value;
    SensorState state;
};

// Applies the curve, then keeps two ranges apart: beyond -25 to 100 the value is clamped and
// graded OutOfRange, beyond -40 to 105 it is Invalid. A curve result of 102 gives 100 with
// OutOfRange, and 110 gives 100 with Invalid.
Temperature convertTemperature(float raw, float (*curve)(float))
{
    const float t = curve(raw);
    Temperature r;
    r.value = clampf(t, -25.0f, 100.0f);
    // Written as a negated range so that NaN ends up Invalid too.
    if (!(t >= -40.0f && t <= 105.0f))
        r.state = SensorGrade::Invalid;
    else if (t < -25.0f || t > 100.0f)
        r.state = SensorGrade::OutOfRange;
    else
        r.state = SensorGrade::Valid;
    return r;
}

// Accessory chart: connection and press regions sharing one run counter.
void runTriggerChart(SensorConversionState &c, uint16_t sample)
{
    // The sample packs two inputs: the low byte tells whether the accessory is connected, the high
    // byte whether it is pressed.
    const bool connected = (sample & 0xFFu) != 0;
    const bool pressed = (sample >> 8) != 0;
    // The counter stops at 63, just past the limit of 60 runs, so a long press cannot make it
    // wrap.
    if (c.triggerCounter < 63)
        ++c.triggerCounter;
    // The first run only sets the starting states. The sample is not evaluated until the next run.
    if (!c.triggerEntered) {
        c.triggerEntered = 1;
        c.triggerConnection = TriggerConnection::NotConnected;
        c.triggerPress = TriggerPress::Released;
        c.triggerOutput = 1;
        return;
    }
    if (c.triggerConnection == TriggerConnection::NotConnected) {
        if (connected)
            c.triggerConnection = TriggerConnection::Connected;
    } else if (!connected) {
        c.triggerConnection = TriggerConnection::NotConnected;
    }
    switch (c.triggerPress) {
    case TriggerPress::Released:
        if (pressed) {
            c.triggerPress = TriggerPress::Pressing;
            // Restarting the count here makes the press region measure from this edge. The press
            // is confirmed on the 60th run after it if the input stays high, while a single low
            // run before that drops back to Released.
            c.triggerCounter = 0;
        }
        break;
    case TriggerPress::Pressing:
        if (!pressed)
            c.triggerPress = TriggerPress::Released;
        else if (c.triggerCounter > 59)
            c.triggerPress = TriggerPress::Pressed;
        break;
    case TriggerPress::Pressed:
        if (!pressed) {
            // A release is debounced in the same way. Until 60 runs have passed the press still
            // counts, and a renewed press returns straight to Pressed without a new wait.
            c.triggerPress = TriggerPress::Releasing;
            c.triggerCounter = 0;
        }
        break;
    case TriggerPress::Releasing:
        if (pressed)
            c.triggerPress = TriggerPress::Pressed;
        else if (c.triggerCounter >= 60)
            c.triggerPress = TriggerPress::Released;
        break;
    default:
        c.triggerPress = TriggerPress::Released;
        break;
    }
    // Releasing is included so that a short dropout of the input does not interrupt a confirmed
    // press.
    const bool pressConfirmed =
        c.triggerPress == TriggerPress::Pressed || c.triggerPress == TriggerPress::Releasing;
    // Disconnection overrides the press region, which keeps running underneath. The output is 1
    // when disconnected, 2 when connected and 3 when connected with a confirmed press.
    if (c.triggerConnection != TriggerConnection::Connected)
        c.triggerOutput = 1;
    else
        c.triggerOutput = pressConfirmed ? 3 : 2;
}

void fillGroup(FlowGroup &g, float reference, float body, float sensor, float temperature, SensorState s)
{
    g.referenceFlow = reference;
    g.bodyFlow = body;
    g.sensorFlow = sensor;
    g.temperature = temperature;
    g.state = s;
}

// Builds mean and standard deviation over windows of 400 samples without storing them, by updating
// the mean and the sum of squared deviations in place. With samples 2 and 4 the mean goes from 2
// to 3 and the sum to 2 * 1 = 2, giving a variance of 2 / 1. Done and Reset take no sample, so a
// full cycle lasts 402 runs.
void runFlowStatistics(SensorConversionState &c, float x)
{
    switch (c.statsPhase) {
    case FlowStatsPhase::Start:
        c.statsCount = 1;
        c.statsMean = x;
        c.statsSum = 0.0f;
        c.statsPhase = FlowStatsPhase::Collect;
        break;
    case FlowStatsPhase::Collect: {
        ++c.statsCount;
        // The old mean is needed after the update: the sum uses the deviation from the old mean
        // times that from the new one.
        const float old = c.statsMean;
        c.statsMean = old + (x - old) / float(c.statsCount);
        c.statsSum = c.statsSum + (x - old) * (x - c.statsMean);
        if (c.statsCount > 399)
            c.statsPhase = FlowStatsPhase::Done;
        break;
    }
    case FlowStatsPhase::Done:
        // Only complete windows are published, so readers see the last full result while the next
        // window is collected.
        c.publishedMean = c.statsMean;
        c.publishedStdDev = std::sqrt(std::max(c.statsSum / float(c.statsCount - 1), 0.0f));
        c.statsPhase = FlowStatsPhase::Reset;
        break;
    case FlowStatsPhase::Reset:
        c.statsCount = 0;
        c.statsMean = 0.0f;
        c.statsSum = 0.0f;
        c.statsPhase = FlowStatsPhase::Start;
        break;
    }
}

// Flow-channel-2 limit counter in unsigned 32-bit arithmetic.
void runLimitCounter(SensorConversionState &c, bool high)
{
    if (!c.limitEntered) {
        c.limitEntered = 1;
        c.limitCounter = 0;
        return;
    }
    if (high) {
        // This limit guarantees that the addition fits in 32 bits: 4187593097 + 107374182 is
        // 4294967279. Starting from 0, 39 high runs reach 4187593098, and the 40th sets the flag.
        if (c.limitCounter <= 4187593097u) {
            c.limitCounter += 107374182u;
        } else {
            c.limitFlag = 1;
            c.limitCounter = 4294967280u;
        }
        return;
    }
    // The count drains about 99 times slower than it fills, so scattered high runs still add up:
    // one of them takes 99 low runs to fade. The comparison first keeps the unsigned subtraction
    // from wrapping below zero.
    c.limitCounter = c.limitCounter < 1084588u ? 0u : c.limitCounter - 1084588u;
    // With the flag set, 40 low runs in a row take 40 * 1084588 off the top value and reach this
    // limit exactly. The counter then restarts from 0, so the flag needs a full new build-up.
    if (c.limitFlag && c.limitCounter <= 4251583760u) {
        c.limitFlag = 0;
        c.limitCounter = 0;
    }
}

} // namespace

// Seventh-degree polynomial from sensor voltage to °C in nested form, evaluated in long double
// because large terms of alternating sign nearly cancel. An input of 1 gives about 36.1, and 0
// gives about 166.6, which convertTemperature grades Invalid.
float thermistorA(float v)
{
    const long double x = v;
    const long double t =
        ((((((-13.906575L * x + 127.67833L) * x - 489.8055L) * x + 1017.1536L) * x - 1247.5662L) * x
          + 930.67615L) * x
         - 454.70486L) * x
        + 166.55179L;
    return float(t);
}

// Same scheme as thermistorA with its own coefficients: 1 gives about 34.3, and 0 gives about
// 149.8, again graded Invalid.
float thermistorB(float v)
{
    const long double x = v;
    const long double t =
        ((((((-18.399632L * x + 167.15033L) * x - 627.3626L) * x + 1257.38671875L) * x - 1461.7136L) * x
          + 1009.9488L) * x
         - 442.5164L) * x
        + 149.82693L;
    return float(t);
}

void sensorConversionStep(VentilationModel &m)
{
    SensorConversionState &c = m.conversion;
    const SensorInputSignals &si = m.sensorIn;
    const FastTaskSignals &fo = m.fastOut;
    const CalibrationInputs &cal = m.control.calibration;
    // A reference into the persistent state, so a field not written in this run keeps its value
    // from the run before.
    SensorFrame &f = c.measured;

    runTriggerChart(c, si.triggerSample);
    f.triggerState = c.triggerOutput;

    f.flags[0] = m.inputs.keySpare[0];
    f.flags[1] = m.inputs.keySpare[1];
    f.busVoltage = fo.busVoltage;
    f.motorVoltage = fo.motorVoltage;
    f.motorCurrent = fo.motorCurrent;
    f.zeroState = fo.zeroState;

    // Temperatures.
    const Temperature t1 = convertTemperature(m.inputs.temperatureRaw[0], thermistorA);
    const Temperature t2 = convertTemperature(m.inputs.temperatureRaw[1], thermistorB);
    // The unclamped curve value is kept beside t3, because the gas temperature below must see
    // whether the sensor really lies within -25 to 100.
    const float t3raw = thermistorA(m.inputs.temperatureRaw[2]);
    const Temperature t3 = convertTemperature(m.inputs.temperatureRaw[2], thermistorA);
    f.temperature1 = t1.value;
    f.temperature1State = t1.state;
    f.temperature2 = t2.value;
    f.temperature2State = t2.state;
    f.temperature3 = t3.value;
    f.temperature3State = t3.state;

    float gasT;
    SensorState gasState;
    // The third sensor leads, but the lower of it and a usable first sensor is taken: 30 and 27
    // give 27. If the third is out of range the first stands in alone, and with neither usable the
    // result is 110 and Invalid.
    if (t3raw >= -25.0f && t3raw <= 100.0f) {
        gasT = std::min(t3raw, 110.0f);
        if (t1.state > 5)
            gasT = std::min(gasT, t1.value);
        gasState = SensorGrade::Valid;
        if (gasT < -25.0f) {
            gasT = -25.0f;
            gasState = SensorGrade::OutOfRange;
        }
    } else if (t1.state > 5) {
        gasT = std::min(110.0f, t1.value);
        gasState = t1.state;
        if (gasT < -25.0f) {
            gasT = -25.0f;
            gasState = capState(gasState, SensorGrade::OutOfRange);
        }
    } else {
        gasT = 110.0f;
        gasState = SensorGrade::Invalid;
    }
    f.gasTemperature = gasT;
    f.gasTemperatureState = gasState;

    // Airway pressure sensor.
    f.airwayPressure = si.pressure - (cal.airwayPressureOffsetValid ? cal.airwayPressureOffset : 0.0f);
    f.airwayPressureState =
        capState(si.pressureState, cal.airwayPressureOffsetValid ? SensorGrade::Valid : SensorGrade::Uncalibrated);

    // Barometer.
    const float ambientRaw = 0.01f * si.ambientPressure;
    float ambient = clampf(ambientRaw, 200.0f, 1150.0f);
    SensorState ambientState;
    if (cal.ambientOffsetValid) {
        // The offset comes off after the clamp, while the range check uses the raw reading, so the
        // offset has no influence on the grade.
        ambient -= cal.ambientOffset;
        const bool outside = !(ambientRaw >= 200.0f && ambientRaw <= 1150.0f);
        ambientState = (outside && si.barometerState > 4) ? SensorGrade::OutOfRange
                                                           : capState(si.barometerState, SensorGrade::Valid);
    } else {
        ambientState = capState(si.barometerState, SensorGrade::Uncalibrated);
    }
    f.ambientPressure = ambient;
    f.ambientPressureState = ambientState;
    f.barometerTemperature = clampf(si.ambientTemperature, -40.0f, 85.0f);
    f.barometerTemperatureState = si.barometerState;
    if (!(si.ambientTemperature >= -40.0f && si.ambientTemperature <= 85.0f))
        f.barometerTemperatureState = capState(f.barometerTemperatureState, SensorGrade::OutOfRange);

    // Differential pressures: channel 1 is sensor B, channel 2 sensor A.
    const float dp1raw = si.diffPressureB;
    const float dp2raw = si.diffPressureA;
    // The clamp comes before the gain: a raw 130 with gain 0.974 gives 125 * 0.974 = 121.75.
    f.diffPressure1 = clampf(dp1raw, -125.0f, 125.0f) * gainFor(c.gainIndex1);
    f.diffPressure1State = si.stateB;
    if (!(dp1raw >= -125.0f && dp1raw <= 125.0f))
        f.diffPressure1State = capState(f.diffPressure1State, SensorGrade::OutOfRange);
    f.diffPressure2 = clampf(dp2raw, -500.0f, 500.0f) * gainFor(m.control.gasTypeCopy);
    f.diffPressure2State = si.stateA;
    if (!(dp2raw >= -500.0f && dp2raw <= 500.0f))
        f.diffPressure2State = capState(f.diffPressure2State, SensorGrade::OutOfRange);

    // Absolute pressure and the gas-law factors.
    const bool previousValid = c.previousEstimatedPressureState == SensorGrade::Marked
                               || c.previousEstimatedPressureState == SensorGrade::Valid;
    // Last run's estimate is added to ambient only if it was graded Marked or Valid. Otherwise
    // ambient pressure alone is used, as on a run with no estimate, and the grade is at most
    // Marked.
    if (previousValid) {
        f.absolutePressure = ambient + c.previousEstimatedPressure;
        f.absolutePressureState = c.previousEstimatedPressureState;
    } else {
        f.absolutePressure = ambient;
        f.absolutePressureState = SensorGrade::Marked;
    }
    f.absolutePressureState = lowestState(f.absolutePressureState, ambientState);
    // The floor of 100 keeps pw at 37.03 or more, so the divisions below can neither hit zero nor
    // change sign.
    const float p = std::max(f.absolutePressure, 100.0f);
    const float pw = p - VapourPressure;
    // k1 and kg scale a sensor flow to reference flow at the blower and gas temperature. kb scales
    // it to body conditions and depends only on the pressure left after water vapour: at p = 1013
    // it is 1068.0017 / 950.03, about 1.124.
    const float k1 = (t1.value + Kelvin) * GasFactor / p;
    const float kg = (gasT + Kelvin) * GasFactor / p;
    const float kb = BodyFactor / pw;

    // Flow channel 1: blower outlet.
    const FlowCalibrationTable &table1 = cal.flowCalibration[0];
    if (table1.valid) {
        // Brings the reading to the temperature at which the table was recorded. At that
        // temperature the ratio is 1; with a reference of 25 and gas at 40 it is 223.15 / 238.15,
        // about 0.937.
        float x = f.diffPressure1 * (table1.referenceTemperature + 198.15f) / (t1.value + 198.15f);
        SensorState s1;
        if (previousValid) {
            // The factor comes from the previous run's outlet pressure because this run's is not
            // known until the flow is. The hints are kept in the state between runs.
            c.correctionFactor = lookup2dHinted(c.previousEstimatedPressure, x, FactorPressures, FactorDiffs,
                                                FactorTable, c.factorHint[0], c.factorHint[1], 6, 10, 7);
            c.factorHeld = 0;
            s1 = lowestState(lowestState(c.previousEstimatedPressureState, t1.state), f.diffPressure1State);
        } else {
            // Without a usable estimate the factor goes to 1 and stays there until an estimate is
            // usable again, and the flow is graded no better than Marked.
            if (!c.factorHeld) {
                c.correctionFactor = 1.0f;
                c.factorHeld = 1;
            }
            s1 = lowestState(f.diffPressure1State, std::min(t1.state, SensorGrade::Marked));
        }
        x *= c.correctionFactor;
        const float ax = std::fabs(x);
        // The table holds magnitudes only, so the lookup uses the absolute value and the sign of
        // the flow is put back afterwards.
        c.flow1 = signf(x) * lookup1d(ax, table1.breakpoints, table1.flows, FlowCalibrationTable::Points - 1);
        if (ax > table1.breakpoints[FlowCalibrationTable::Points - 1])
            s1 = capState(s1, SensorGrade::OutOfRange);
        c.flagWord[0] = table1.breakpoints[0] != 0.0f ? (1u << 16) : 0u;
        c.flow1State = s1;
        fillGroup(f.outletFlow, k1 * c.flow1, kb * c.flow1, c.flow1, t1.value,
                  lowestState(lowestState(s1, t1.state), f.absolutePressureState));
    } else if (c.table1ValidBefore || !c.channelsEntered) {
        // Runs once, on the first call or when the table turns invalid. Later runs leave the
        // zeroed, Invalid group standing in the persistent frame.
        c.flow1 = 0.0f;
        c.flagWord[0] = 0;
        c.correctionFactor = 1.0f;
        c.flow1State = SensorGrade::Invalid;
        fillGroup(f.outletFlow, 0.0f, 0.0f, 0.0f, t1.value, SensorGrade::Invalid);
    }
    c.table1ValidBefore = table1.valid ? 1 : 0;

    // Flow channel 2: oxygen inlet.
    const FlowCalibrationTable &table2 = cal.flowCalibration[1];
    if (table2.valid) {
        const float x = f.diffPressure2 * (table2.referenceTemperature + 182.0133f) / (gasT + 182.0133f);
        const float ax = std::fabs(x);
        // Same approach as channel 1 but based on the gas temperature, and without a
        // pressure-dependent correction factor.
        const bool outOfRange = ax > table2.breakpoints[FlowCalibrationTable::Points - 1];
        c.flow2 = signf(x) * lookup1d(ax, table2.breakpoints, table2.flows, FlowCalibrationTable::Points - 1);
        SensorState s2 = outOfRange ? SensorGrade::OutOfRange : SensorGrade::Valid;
        s2 = lowestState(lowestState(s2, f.diffPressure2State), gasState);
        if (c.flow2 >= 18.0f)
            s2 = capState(s2, SensorGrade::OutOfRange);
        // Both a flow of 18 or more and a reading past the table end feed the limit counter, so
        // bit 9 of the flag word reports a lasting excess and not a single peak.
        runLimitCounter(c, c.flow2 >= 18.0f || outOfRange);
        c.flagWord[1] = (table2.breakpoints[0] != 0.0f ? (1u << 16) : 0u) | (c.limitFlag ? (1u << 9) : 0u);
        fillGroup(f.oxygenFlow, kg * c.flow2, kb * c.flow2, c.flow2, gasT,
                  lowestState(lowestState(s2, f.absolutePressureState), gasState));
    } else if (c.table2ValidBefore || !c.channelsEntered) {
        c.flow2 = 0.0f;
        c.flagWord[1] = 0;
        fillGroup(f.oxygenFlow, 0.0f, 0.0f, 0.0f, gasT, SensorGrade::Invalid);
    }
    c.table2ValidBefore = table2.valid ? 1 : 0;
    // Set only after both channels, since each one tests it to recognise the first call.
    c.channelsEntered = 1;

    // Compliance correction of flow 1 from the change of the blower pressure.
    if (!c.pressureFilterStarted) {
        // Starting from the first value instead of zero spares the filter a false rise, which
        // would be read as a flow. Afterwards it closes about 15 % of the gap per run.
        c.pressureFiltered = c.previousEstimatedPressure;
        c.pressureFilterStarted = 1;
    } else {
        c.pressureFiltered += 0.15351826f * (c.previousEstimatedPressure - c.pressureFiltered);
    }
    const float scaled = 16.8f * c.pressureFiltered;
    // A rising pressure takes flow away and a falling one adds it: a filtered rise of 0.1 within
    // one run subtracts 1.68 * kg. The last scaled pressure is overwritten only after this line
    // has used it.
    const float corrected1 = k1 * c.flow1 - kg * (scaled - c.scaledPressure);
    c.scaledPressure = scaled;

    // Total flow.
    const float tm = std::max((t1.value + gasT) / 2.0f + Kelvin, 200.0f);
    const float totalBody = p / (tm * pw) * 310.15f * corrected1 + kb * c.flow2;
    // 0.0032242464 is 1 / 310.15, so e is the gas amount behind the body flow. From it follow the
    // reference flow at gas temperature and the sensor flow, which equals that reference flow
    // divided by kg.
    const float e = pw * totalBody * 0.0032242464f;
    SensorState totalState = lowestState(f.outletFlow.state, f.oxygenFlow.state);
    totalState = lowestState(totalState, lowestState(t1.state, gasState));
    totalState = lowestState(totalState, lowestState(f.absolutePressureState, ambientState));
    fillGroup(f.totalFlow, e * (gasT + Kelvin) / p, totalBody, 0.29040217f * e, gasT, totalState);

    // Pressure drop over the breathing hose.
    const float ft = f.totalFlow.referenceFlow;
    const float g = f.outletFlow.referenceFlow;
    // The total flow gives a quadratic drop that includes a constant part, and the outlet flow
    // adds a term that follows its direction. With both at 60 the sum is about 2.92 + 0.43 = 3.35.
    f.pressureDrop = 0.67842716f + 0.034493916f * ft + 0.000048671118f * ft * ft
                     + signf(g) * (0.000325979f * std::fabs(g) + 0.000113669215f * g * g);
    // The drop becomes valid at a total flow of 6 and stops being so at 3 or below. In between the
    // last decision holds, so a flow hovering around 4 does not toggle the state.
    if (ft >= 6.0f)
        c.dropHysteresis = 1;
    else if (!(ft > 3.0f))
        c.dropHysteresis = 0;
    f.pressureDropState = c.dropHysteresis ? SensorGrade::Valid : SensorGrade::Unknown;
    f.pressureDropState = lowestState(f.pressureDropState, lowestState(f.totalFlow.state, f.outletFlow.state));

    runFlowStatistics(c, f.outletFlow.sensorFlow);
    f.flow1Mean = c.publishedMean;
    f.flow1StdDev = c.publishedStdDev;

    // Blower speed and the estimated outlet pressure.
    const float speedRaw = fo.blowerSpeed;
    const float speed = clampf(speedRaw, 0.0f, MaxSpeed);
    SensorState speedState = fo.blowerSpeedState;
    if (!(speedRaw >= 0.0f && speedRaw <= MaxSpeed))
        speedState = capState(speedState, SensorGrade::OutOfRange);
    f.blowerSpeed = speed;
    f.blowerSpeedState = speedState;
    f.tachoIrregularity = fo.tachoIrregularity;
    if (!c.speedFilterStarted) {
        c.speedFiltered = speed;
        c.speedFilterStarted = 1;
    } else {
        // Smooths the speed before the lookup by closing about 39 % of the gap per run, starting
        // from the first reading.
        c.speedFiltered += 0.39346933f * (speed - c.speedFiltered);
    }
    // Reads the blower pressure from the characteristic and rescales it for gas temperature and
    // ambient pressure. At zero flow and 40000 rpm the table gives 60.896, and both corrections
    // are about 1 at 29.66 °C and 992.66 mbar.
    const float rawPressure = lookup2dHinted(f.outletFlow.referenceFlow, c.speedFiltered, CharFlows, CharSpeeds,
                                             CharTable, c.characteristicHint[0], c.characteristicHint[1], 13, 24, 14)
                              * (302.80588f / (t1.value + Kelvin)) * (ambient / 992.66235f * 1.1f - 0.1f);
    f.estimatedPressure = clampf(rawPressure, -20.0f, 120.0f);
    SensorState flowGrade = f.outletFlow.state;
    // The estimate's grade returns to the flow through the next run. Raising 4 and 5 to Marked and
    // 6 to Valid keeps such a flow from disabling the estimate, which would send the next run back
    // to factor 1 and ambient pressure. Other grades pass unchanged.
    if (flowGrade == 4 || flowGrade == 5)
        flowGrade = SensorGrade::Marked;
    else if (flowGrade == 6)
        flowGrade = SensorGrade::Valid;
    f.estimatedPressureState = lowestState(lowestState(speedState, ambientState), flowGrade);
    if (!(rawPressure >= -20.0f && rawPressure <= 120.0f))
        f.estimatedPressureState = capState(f.estimatedPressureState, SensorGrade::OutOfRange);
    // Stored last, because everything above in this run relies on the value of the run before.
    c.previousEstimatedPressure = f.estimatedPressure;
    c.previousEstimatedPressureState = f.estimatedPressureState;
}

void buildSimulatedFrame(VentilationModel &m, SensorFrame &f)
{
    const FastTaskSignals &fo = m.fastOut;
    const SettingInputs &in = m.control.inputs;
    // Fields without a simulated source, such as the raw differential pressures and motor signals,
    // stay at zero.
    std::memset(&f, 0, sizeof f);

    f.zeroState = SensorGrade::Valid;
    f.gasTemperature = f.temperature1 = f.temperature2 = f.temperature3 = f.barometerTemperature = 25.0f;
    f.gasTemperatureState = f.temperature1State = f.temperature2State = f.temperature3State =
        f.barometerTemperatureState = SensorGrade::Valid;
    // The filtered pressure rise can dip just below zero.
    f.blowerSpeed = 5400.0f * std::sqrt(std::max(fo.blowerPressureRise, 0.0f));
    f.blowerSpeedState = SensorGrade::Valid;
    f.diffPressure1State = f.diffPressure2State = SensorGrade::Valid;
    f.estimatedPressure = fo.circuitPressure;
    f.estimatedPressureState = SensorGrade::Valid;
    f.airwayPressure = fo.airwayPressure;
    // The setting inputs 7, 8 and 9 provide the states of airway pressure, outlet flow and oxygen
    // flow, so a signal can be degraded while its value stays as simulated.
    f.airwayPressureState = in.patientInput7;
    f.pressureDropState = SensorGrade::Valid;
    f.ambientPressure = 1013.0f;
    f.ambientPressureState = SensorGrade::Valid;
    const float pa = fo.circuitPressure + 1013.0f;
    f.absolutePressure = pa;
    f.absolutePressureState = SensorGrade::Valid;
    // The accessory is not simulated: the chart's real output is used here as well.
    f.triggerState = m.conversion.triggerOutput;

    const float pm = std::max(pa, 100.0f);
    const float q = pm / 298.15f;
    const float lb = q * 310.15f / (pm - VapourPressure);
    const float ls = q * 0.29040217f;
    // Converts litres per second to l/min and derives the other two flows at a fixed 25 °C. At pa
    // = 1013, 0.5 l/s becomes 30 reference, about 33.3 body and 29.6 sensor flow.
    auto group = [&](FlowGroup &g, float litresPerSecond, SensorState s) {
        const float F = 60.0f * litresPerSecond;
        fillGroup(g, F, lb * F, ls * F, 25.0f, s);
    };
    // The total is only as good as the worse of its two parts. Both inputs are compared as signed
    // 16-bit values.
    const SensorState totalState = std::min(int32_t(int16_t(in.patientInput8)), int32_t(int16_t(in.patientInput9)));
    group(f.outletFlow, fo.blowerFlow, in.patientInput8);
    group(f.totalFlow, fo.totalFlow, totalState);
    group(f.oxygenFlow, fo.oxygenFlow, in.patientInput9);
}

void selectSensorFrame(VentilationModel &m)
{
    ControlFrameState &c = m.control;
    // Real ventilation has priority: the simulated frame is used only while simulated ventilation
    // runs and real ventilation does not.
    c.simFrameInUse = (c.simVentilationActive && !c.ventilationActive) ? 1 : 0;
    if (c.simFrameInUse)
        buildSimulatedFrame(m, c.frame);
    else
        c.frame = m.conversion.measured;
    m.toFast.lungModelEnable = c.simFrameInUse;
    // On this one phase the supervision task gets the measured frame even when the controller
    // works on the simulated one, so it keeps seeing the real sensors.
    if (m.timing.counters[FastPhase] == 1) {
        m.toSupervision.frame = m.conversion.measured;
        m.toSupervision.triggerState = m.conversion.triggerOutput;
        m.toSupervision.flowFlagWord[0] = m.conversion.flagWord[0];
        m.toSupervision.flowFlagWord[1] = m.conversion.flagWord[1];
    }
}
