#pragma once

// Status words A, B and C of the 2.5 ms task: the ORs of the stages' flags,
// held over four runs and published to the 10 ms task at fastPhase 1.

#include "model/blocks_charts.h"
#include "model/blocks_debounce.h"
#include "model/conditioncharts.h"
#include "model/records.h"

#include <cstdint>

struct VentilationModel;

struct StatusWordsState
{
    uint8_t entered;
    uint8_t busLevelEntered;
    uint8_t busLevelHigh; // bus voltage at 9 V or more, until 6 V or less
    uint8_t spare;
    DebounceIntegrator driveAgreement;

    // Device monitors of ventilation (on-states 4 and 5).
    DebounceIntegrator blowerPressure;
    uint8_t hoseRing[20];  // hose-consistency flags of the last 20 runs
    uint8_t validRing[40]; // pressure-states-valid flags of the last 40 runs
    uint8_t hoseIndex;
    uint8_t validIndex;
    uint8_t hoseFlag;
    uint8_t frameEvent; // latched: the first frame flag rose three times in 180 s
    uint16_t hoseClearRuns;
    uint8_t frameFlagHigh;
    uint8_t spare2;
    DebounceIntegrator hoseDebounce;
    DebounceIntegrator frameFlag[2];
    EventTripleWindow frameWindow;
    // Oxygen overdose: the measured oxygen flow against the set flow.
    uint8_t overdoseEntered;
    uint8_t overdoseFlag;
    uint8_t spare3[2];
    // Oxygen inlet open and hose resistance (on-state 4).
    CountingConfirmChart inlet;
    uint32_t inletQuietRuns; // runs without pressure at the inlet
    CountingConfirmChart hoseResistance;
    uint32_t word[3]; // this run's words
    StatusHoldWindow<4> hold;
    // Rising edges of the 10 ms task's two pair-watched flags.
    EdgePairDetector flagPair[2];
};

// The airway pressure does not fit the estimated pressure less the drop.
bool hoseInconsistent(float estimated, float drop, float airway);

// Bit 25 of word A: a flow table or a pressure offset is not valid.
bool calibrationIncomplete(const CalibrationInputs &c);
// The pressure drop expected over the hose at a total flow (l/min).
float expectedHoseDrop(float totalFlow);
// The flow the blower drives through an open hose at its pressure (mbar).
float expectedBlowerFlow(float estimatedPressure);

void statusWordsStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void statusWordsInitialize(VentilationModel &) {}
