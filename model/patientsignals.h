#pragma once

// Patient signals and the oxygen supply model: the first stage of the
// ventilation chain of the 2.5 ms task. Runs in every controller mode.

#include "model/ventrecords.h"

#include <cstdint>

struct VentilationModel;

struct PatientSignalsState
{
    // Smoothed total flow and its slow baseline.
    float smoothedFlow;
    float baseline;
    uint8_t smoothedFlowStarted;
    uint8_t baselineStarted;
    uint8_t pressureFilterRestart; // ring and filter start from zero
    uint8_t smoothedPressureStarted;

    // Moving mean of the airway pressure (fixed point, 2^-20 mbar).
    int32_t ring[20];
    uint8_t ringIndex;
    uint8_t spare0[3];
    int32_t ringSum;
    // Second-order filter and its differences.
    float x1, x2, prevA, prevB;
    float derivative; // filter output
    float smoothedPressure;

    // Drop detector: 1 armed, 2 dropped.
    uint8_t dropEntered;
    uint8_t dropState;
    uint8_t dropFlag;
    // Plateau detector: 1 waiting, 2 expiring; sub-state 1 checking,
    // 2 settling, 3 confirmed.
    uint8_t plateauEntered;
    uint8_t plateauState;
    uint8_t plateauSubstate;
    uint8_t plateauFlag;
    uint8_t effortFlag;
    uint32_t plateauRuns;
    uint32_t plateauConfirm;

    float flowThreshold;
    float flowAboveBaseline;

    // Oxygen supply.
    float reservoir; // l, 0..0.55
    float reservoirCopy;
    float concentration;
    uint32_t totalHint;
    uint32_t oxygenHint;
    uint8_t oxygenActive;
    uint8_t recordActive;
    uint8_t oxygenStateLimit; // taken from the 100 ms task
    uint8_t spare1;
    OxygenSupplyOutputs oxygen;

    PatientSignals record;
};

// Flow threshold of the effort flag for a set tidal volume and scaling class.
float patientFlowThreshold(float vt, int32_t scalingClass);
// Oxygen concentration of the source for a gas type.
float oxygenSourceConcentration(int32_t gasType);

void patientSignalsStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void patientSignalsInitialize(VentilationModel &m);
