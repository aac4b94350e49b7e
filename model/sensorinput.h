#pragma once

// The 0.5 ms task: decoding and filtering of the barometer, the pressure
// sensor and the two differential-pressure sensors, with a validity grade
// for each.

#include "model/blocks_charts.h"
#include "model/blocks_filters.h"

#include <cstdint>

struct VentilationModel;

// The barometer's validity chart waits 20000 steps (10 s) for data, with a
// counter that saturates at 32767.
constexpr uint16_t BarometerInvalidSteps = 20000;
constexpr uint16_t BarometerCounterLimit = 32767;

struct SensorInputState
{
    SignalValidityChart barometerValidity;
    SignalValidityChart pressureValidity;
    SignalValidityChart validityA;
    SignalValidityChart validityB;
    FirstOrderLag pressureLag;
    FirstOrderLag lagA;
    FirstOrderLag lagB;
    float s1;
    float s2;
    uint16_t lastWordA;
    uint16_t lastWordB;
    float heldAmbientPressure;
    float heldAmbientTemperature;
    int32_t heldBridgeCount;
};

void sensorInputStep(VentilationModel &m);
