#pragma once

// Blower drive: turns the active mode's actuator request into the drive
// voltage of the 0.25 ms task through the speed, pressure and flow
// controllers, with a motor model and the control-failure monitors.

#include "model/blocks_debounce.h"

#include <cstdint>

struct VentilationModel;
struct SensorFrame;
struct ActuatorRequest;

// Drive voltage that delivers the requested power P (W) against the back
// EMF E (V) through the winding resistance R: the root of P = V (V - E) / R,
// bounded by E + 5.4 R, by 50 V and below by minimumVoltage. Finite for
// every input.
float driveVoltageFor(float power, float backEmf, float resistance, float minimumVoltage);

struct BlowerDriveState
{
    int32_t lastType;
    // Speed controller.
    float setSpeedFiltered;
    float speedFiltered;
    float speedErrorPrevious;
    float speedIntegrator;
    DebounceIntegrator speedFailure;
    // Pressure controller.
    float pressureSet;
    float pressureErrorPrevious;
    float pressureIntegrator;
    DebounceIntegrator pressureFailure;
    // Flow controller.
    float flowPressureFiltered;
    float flowSet;
    float flowErrorFiltered;
    float flowErrorPrevious;
    float flowIntegrator;
    float flowPressureSet;
    uint8_t flowStarted;
    uint8_t speedStarted;
    uint8_t spare[2];
    // Motor model.
    float emfFactor;
    float emfFactorValid;
    float currentPrevious;
    float currentChangeFiltered;
    float electricalPower;
    float electricalPowerFiltered;
    float loadFiltered;
    float drivePower; // fed back to the controllers in the next run
    float emfDeviation; // per cent
    // Outputs.
    float controllerOutput;
    float driveVoltage;
    uint32_t flagWord[3]; // status words A, B, C
};

void blowerDriveStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void blowerDriveInitialize(VentilationModel &m);
