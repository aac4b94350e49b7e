#pragma once

// Service controller mode (on-state `Service`): the co-processor's side of
// the service commands that act on the blower and the power hardware.

#include "model/blocks_charts.h"
#include "model/blocks_filters.h"
#include "model/servicecharts.h"

#include <cstdint>

struct VentilationModel;

// Blower function of the service mode, derived from the blower mode.
namespace ServiceBlowerKind {
constexpr uint8_t PressureStaircase = 0; // control type 4, word 3
constexpr uint8_t OpenLoop = 1;          // control type 1, word 4
constexpr uint8_t DirectDrive = 2;       // control type 2, word 1
constexpr uint8_t Speed = 3;             // control type 3, word 2
constexpr uint8_t DiffPressure = 4;      // closed loop on differential pressure 1
constexpr uint8_t Flow = 5;              // control type 5, word 5
constexpr uint8_t Off = 6;
constexpr uint8_t Left = 255; // service mode left
} // namespace ServiceBlowerKind

uint8_t serviceBlowerKindFor(int32_t blowerMode);

// Three-level staircase 0, 1, 2, 1, 0, .. one level every 800 runs (2 s).
struct SlowStaircase
{
    static constexpr uint16_t DwellRuns = 800;
    static constexpr int16_t TopLevel = 2;

    uint8_t running;
    uint8_t up;
    uint16_t dwell;
    int16_t level;

    int16_t step(bool enable);
};

// Closed loop from the differential pressure 1 to the blower speed.
struct DiffPressureController
{
    static constexpr float ErrorCoefficient = 0.048770547f;
    static constexpr uint16_t SettleRuns = 200;
    static constexpr float IntegratorMax = 1.6e9f;

    float integrator;
    float integratorAtRunStart;  // of this run
    float integratorPreviousRun; // at the start of the previous run
    uint8_t integratorActive;
    uint8_t settled;        // controller settled (counter at 200)
    uint8_t settledFlag;    // valve chart: set in the run that settles
    uint8_t notSettledPrev; // previous run was not settled
    float unsaturatedOutput;
    FirstOrderLag error1;
    FirstOrderLag error2;
    uint16_t settleCount;     // 0..200
    uint16_t publishedCount;  // settle count at the end of the last run
    float speedRequest; // rpm
    int32_t valveRequest[2];

    // Releases the controller when its kind is left.
    void release();
    // One run; `first` on the first run of the kind.
    void run(float setValue, float measured, int32_t state, bool hold, bool first);
};

struct ServiceModeState
{
    uint8_t entered;
    uint8_t checkRequested; // command 127
    uint8_t checkWasRequested;
    uint8_t checkReady;
    uint8_t checkDone;
    uint8_t outputFlag[3]; // commands 129, 130 and 132
    uint8_t staircaseOn;   // command 131
    uint8_t kind;          // ServiceBlowerKind
    uint8_t spare[2];
    ServiceBlowerModeChart blowerMode;
    PulsePairChart startupCheck;
    StaircaseChart staircasePressure; // kind 0, top level 10
    StaircaseChart staircaseDrive;    // kind 2
    StaircaseChart staircaseSpeed;    // kind 3
    SlowStaircase staircaseFlow;      // kind 5
    DiffPressureController diffPressure;
    float setValue; // of the run, for inspection
};

void serviceModeEnter(VentilationModel &m);
void serviceModeExit(VentilationModel &m);
void serviceModeDuring(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void serviceModeInitialize(VentilationModel &m);
