#pragma once

// The 0.5 ms task: decoding and filtering of the barometer, the pressure
// sensor and the two differential-pressure sensors, with a validity grade
// for each.

#include "model/blocks_charts.h"
#include "model/blocks_filters.h"

#include <cstdint>

struct VentilationModel;

// Validity chart of the barometer: like SignalValidityChart, but it waits
// 20000 steps (10 s) for data and its counter saturates at 32767.
struct BarometerValidityChart
{
    static constexpr uint16_t InvalidSteps = 20000;
    static constexpr uint16_t CounterLimit = 32767;

    uint16_t counter;
    uint8_t active;
    uint8_t substate;
    int32_t state;

    int32_t step(bool valid);
};

struct SensorInputState
{
    BarometerValidityChart barometerValidity;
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
