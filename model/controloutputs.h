#pragma once

// End of the 2.5 ms run: the simulated patient's own breathing effort, the
// lung-model inputs of the 0.25 ms task, the slow outputs of the breath
// monitoring and the values the next run starts from.

#include "model/records.h"

#include <cstdint>

struct VentilationModel;

// Effort of the simulated patient: rises, holds and falls within the first
// 40 % of each breath cycle.
struct PatientEffortGenerator
{
    enum Sub : uint8_t { Waiting = 0, Rising = 1, Holding = 2, Falling = 3 };
    uint8_t cycling;
    uint8_t sub;
    uint8_t spare[2];
    float counter;
    float cycle;      // L, runs
    float inspiration; // Li
    float rise;       // Lr
    float riseStep;
    float fall;       // Lf
    float fallStep;
    float lastRate;
    float effort;

    float step(float rate, float amplitude);

private:
    void compute(float rate, float amplitude);
};

// Breath starts for the 100 ms task's rate estimate.
struct BreathEventLog
{
    uint8_t entered;
    uint8_t index;
    uint8_t lastPhaseState;
    uint8_t spare;
    uint32_t counter; // 2.5 ms steps, from 10000
    uint32_t times[16];
    int32_t kinds[16]; // phase chart state entered: 2 or 3

    void step(int32_t phaseState);
};

// Second-order low-pass of unit gain for the slow-sensor values.
struct SlowValueFilter
{
    float x1;
    float x2;
    float y;
    float step(float u);
};

constexpr int SlowValueChannels = 14;
// Channels of the slow-value filter bank, in output order.
enum SlowValueChannel : int {
    SlowEstimatedPressure = 0,
    SlowBlowerSpeed,
    SlowTotalBodyFlow,
    SlowOxygenSensorFlow,
    SlowOutletSensorFlow,
    SlowOutletReferenceFlow,
    SlowAirwayPressure,
    SlowAmbientDeviation,
    SlowDiffPressure2,
    SlowPressureDrop,
    SlowBusVoltage,
    SlowMotorVoltage,
    SlowMotorCurrent,
    SlowDiffPressure1,
};

// Oxygen the patient needs and the inspired fraction the supply gives.
struct OxygenEstimates
{
    uint8_t active;
    uint8_t pressureStarted;
    uint8_t spare[2];
    float setFlow; // l/min
    SensorState setFlowState;
    float pressureFiltered;
    float pressurePrevious;
    float measuredFiltered;
    float measured; // after the dead band
    uint32_t deadBandHint;
    float estimate; // oxygen fraction
    float fraction; // reported
    SensorState fractionState;
};

struct ControlOutputsState
{
    OxygenEstimates oxygen;
    PatientEffortGenerator effort;
    BreathEventLog log;
    SlowValueFilter filters[SlowValueChannels];
    float emfSum;
    uint32_t emfRuns;
    float emfAverage;
    uint8_t emfValid;
    uint8_t spare[3];
};

// Hands the filter bank's outputs and the frame's states to the 10 ms task
// for its slow sensors.
void feedSlowSensors(VentilationModel &m);

void controlOutputsStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void controlOutputsInitialize(VentilationModel &m);
