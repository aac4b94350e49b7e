#pragma once

// End of the 2.5 ms run: the simulated patient's own breathing effort, the
// lung-model inputs of the 0.25 ms task, the slow outputs of the breath
// monitoring and the values the next run starts from.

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

struct ControlOutputsState
{
    PatientEffortGenerator effort;
};

void controlOutputsStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void controlOutputsInitialize(VentilationModel &m);
