#pragma once

// Sensor conversion of the 2.5 ms task: the manual trigger accessory,
// temperatures, barometer, airway pressure, the two flow channels, the
// blower characteristic, and the measured and simulated sensor frames.

#include "model/records.h"

#include <cstdint>

struct VentilationModel;

enum class TriggerConnection : uint8_t { None = 0, NotConnected = 1, Connected = 2 };
enum class TriggerPress : uint8_t { None = 0, Released = 1, Pressing = 2, Pressed = 3, Releasing = 4 };
enum class FlowStatsPhase : uint8_t { Start = 0, Collect = 1, Done = 2, Reset = 3 };

struct SensorConversionState
{
    // Manual trigger accessory chart.
    uint8_t triggerEntered;
    TriggerConnection triggerConnection;
    TriggerPress triggerPress;
    uint8_t triggerCounter; // saturates at 63
    int32_t triggerOutput;

    // Flow channel 1.
    uint8_t table1ValidBefore;
    uint8_t factorHeld; // pressure went invalid, factor kept
    uint8_t table2ValidBefore;
    uint8_t limitEntered;
    uint8_t channelsEntered; // a table that starts invalid resets its channel once
    uint8_t spare3[3];
    float correctionFactor;
    uint32_t factorHint[2];
    float flow1;
    SensorState flow1State;

    // Flow channel 2 and its limit counter.
    uint32_t limitCounter;
    uint8_t limitFlag;
    uint8_t dropHysteresis;
    FlowStatsPhase statsPhase;
    uint8_t spare0;
    float flow2;

    // Flow-1 statistics.
    uint32_t statsCount;
    float statsMean;
    float statsSum; // sum of squared deviations
    float publishedMean;
    float publishedStdDev;

    // Filters and values kept for the next run.
    uint8_t pressureFilterStarted;
    uint8_t speedFilterStarted;
    uint8_t spare1[2];
    float pressureFiltered;
    float scaledPressure;
    float speedFiltered;
    uint32_t characteristicHint[2];
    float previousEstimatedPressure;
    SensorState previousEstimatedPressureState;
    int32_t gainIndex1; // effective gas type of the previous run

    uint32_t flagWord[2]; // per channel: bit 9 limit (channel 2), bit 16 first breakpoint
    SensorFrame measured;
};

// Trigger chart, temperatures, pressures and flows into the measured frame.
void sensorConversionStep(VentilationModel &m);
// Frame selection at the start of the ventilation chain.
void selectSensorFrame(VentilationModel &m);
// The frame built from the lung model of the 0.25 ms task.
void buildSimulatedFrame(VentilationModel &m, SensorFrame &out);
// Thermistor characteristic of channels 1 and 3, and of channel 2.
float thermistorA(float v);
float thermistorB(float v);
