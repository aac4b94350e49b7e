#pragma once

// The 2.5 ms task frame: phase counters, the hand-overs with the 10 ms and
// 100 ms tasks, the controller mode that follows the on-state, and the
// order of the stages within one run.

#include "model/records.h"
#include "model/signals.h"

#include <cstdint>

struct VentilationModel;

struct ControlFrameState
{
    ControllerMode controllerMode;
    uint8_t ventilationActive;
    uint8_t simVentilationActive;
    uint8_t simFrameInUse; // this run works on the simulated frame
    // The calibration block came from the 10 ms task, not from the initial
    // input set; only then is its validity judged.
    uint8_t calibrationReceived;
    uint8_t spare[3];

    SettingInputs inputs;           // copy of hand-over buffer A
    CalibrationInputs calibration;  // copy of hand-over buffer B
    int32_t gasTypeCopy;            // gain index of differential pressure 2
    SupervisionToControl supervision; // latched at fastPhase 1

    SensorFrame frame; // working frame of the ventilation chain

    ActuatorRequest actuatorRequest;
    int32_t valveRequest[2];
    ModeStatusWords rcpStatus;
    ModeStatusWords noModeStatus;
};

// Controller mode for a latched on-state.
ControllerMode controllerModeFor(int32_t onState);

// One run of the 2.5 ms task.
void controlTaskStep(VentilationModel &m);
