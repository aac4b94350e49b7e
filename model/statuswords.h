#pragma once

// Status words A, B and C of the 2.5 ms task: the ORs of the stages' flags,
// held over four runs and published to the 10 ms task at fastPhase 1.

#include "model/blocks_charts.h"
#include "model/blocks_debounce.h"

#include <cstdint>

struct VentilationModel;

struct StatusWordsState
{
    uint8_t entered;
    uint8_t busLevelEntered;
    uint8_t busLevelHigh; // bus voltage at 9 V or more, until 6 V or less
    uint8_t spare;
    DebounceIntegrator driveAgreement;
    uint32_t word[3]; // this run's words
    StatusHoldWindow<4> hold;
};

void statusWordsStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void statusWordsInitialize(VentilationModel &) {}
