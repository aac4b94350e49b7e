#pragma once

// Values that cross between the model's tasks. Each record has one writer
// task; the reader takes it at the fixed phase its task states. Fields are
// added by the stage that writes them.

#include "model/records.h"

#include <cstdint>

// Written by the 0.25 ms task. `filtered` every tick, `control` in its
// 2.5 ms section, `supervision` in its 10 ms section.
struct FastTaskSignals
{
    // Filter-bank outputs, every tick.
    float motorCurrent;
    float motorVoltage;
    float busVoltage;
    float motorVoltage2;
    float busVoltage2;
    float driveVoltage;
    // Lung and circuit model outputs after the filter bank.
    float blowerPressureRise; // s
    float circuitPressure;    // I, before this tick's update
    float blowerFlow;         // F, l/s
    float totalFlow;          // A, l/s
    float oxygenFlow;         // a / 60, l/s
    float airwayPressure;     // H
    // Slow filter outputs.
    float mainsSenseFiltered;
    float supplyVoltage;
    float auxSupply;
    float motorPower;
    float blowerSpeedFiltered;

    // Handed to the 2.5 ms task in the 2.5 ms section.
    float blowerSpeed;
    float tachoIrregularity;
    SensorState blowerSpeedState;
    int32_t zeroState; // reported, 4 while the current is limited
    uint32_t speedErrorWord1; // bit 23: irregular tachometer (device error)
    uint32_t speedErrorWord2; // bit 14: tachometer irregularity noticed
    uint32_t driveErrorWord;  // bit 18: drive stall

    // Handed to the 10 ms task in the 10 ms section.
    SensorState blowerSpeedStateSlow;
};

// Written by the 2.5 ms task for the 0.25 ms task.
struct ControlToFast
{
    int32_t driveMode; // 1 open loop, 2..5 closed loop, else off
    float openLoopRatio;
    float driveVoltageCommand;
    uint8_t zeroingRequest;
    uint8_t driveOutputEnable;
    uint8_t lungModelEnable; // simulated frame in use
    uint8_t spare;

    // Lung and circuit model inputs.
    float blowerCommand;  // u
    float oxygenFlow;     // a, l/min
    float resistance;     // r
    float elastance;      // c
    float musclePressure; // p0
    float leakConductance; // k0
    float blowerCeiling;  // umax
    // Condition words m1, m2, m3, each in two slots; the selector names the
    // slot written last.
    uint32_t conditionSlots[3][2];
    uint8_t conditionSelector[3];
    uint8_t spare2;

    uint32_t condition(int i) const { return conditionSlots[i][conditionSelector[i] & 1]; }
    void writeCondition(int i, uint32_t value)
    {
        const uint8_t other = uint8_t((conditionSelector[i] & 1) ^ 1);
        conditionSlots[i][other] = value;
        conditionSelector[i] = other;
    }
};

// Written by the 0.5 ms task for the 2.5 ms task.
struct SensorInputSignals
{
    float ambientPressure;    // Pa
    float ambientTemperature; // degC
    float pressure;           // 0..100 over the sensor span
    float diffPressureA;      // Pa
    float diffPressureB;      // Pa
    uint8_t pressureStatusBit;
    uint8_t validA;
    uint8_t validB;
    uint8_t spare;
    SensorState barometerState;
    SensorState pressureState;
    SensorState stateA;
    SensorState stateB;
    uint16_t triggerSample; // low byte connected, high byte pressed
    uint8_t spare2[2];
};

// Set by the 2.5 ms task while it reads a state of the 0.5 ms task.
struct SensorStateHold
{
    uint8_t barometer;
    uint8_t pressure;
    uint8_t diffA;
    uint8_t diffB;
};

// Written by the 2.5 ms task for the 10 ms task.
struct ControlToSupervision
{
    SensorFrame frame;            // measured frame, published at fastPhase 1
    int32_t triggerState;
    uint32_t statusWord[3];       // published status words A, B, C
    ModeStatusWords rcpStatus;    // resuscitation mode
    ModeStatusWords noModeStatus; // no mode
    int32_t selfTestResult;       // 1 failed, 3 passed
    uint8_t keySignalA;
    uint8_t startOn;
    uint8_t rcpStart;
    uint8_t onOffKey;
    uint8_t chargeInhibit;
    uint8_t ledSpecial;
    uint8_t ledInhibit;
    uint8_t batteryErrorFlag;
    uint8_t statusLedForce[2];
    uint8_t triggerLed;
    uint8_t spare;
    float monitoredTemperature1;
    SensorState monitoredTemperature1State;
    float monitoredTemperature2;
    SensorState monitoredTemperature2State;
    uint32_t deviceErrorWord;     // device-error bits of the published words A and B
    uint32_t flowFlagWord[2]; // bit 9 oxygen channel limit, bit 16 first breakpoint not 0
    uint8_t invalidParameters;    // the ventilation parameter set is not plausible
    uint8_t spare3[3];
};

// Written by the 10 ms task for the 2.5 ms task, taken at fastPhase 1.
struct SupervisionToControl
{
    int32_t onState;
    uint8_t normalMode;
    uint8_t simMode;
    uint8_t rcpMode;
    uint8_t spare;
    uint32_t errorWord[3];
    uint32_t batteryStatus[3];
    uint32_t statusWordCopy;
    // Flags the controller passes into status word A (bits 11, 13, 17).
    uint8_t triggerDisconnected;
    uint8_t patientDisconnected;
    uint8_t volumeControlFrozen;
    uint8_t spare2;
    // Flags whose repeated rise within 60 s the 2.5 ms task reports:
    // 0 supply low, 1 watchdog expired.
    uint8_t pairFlag[2];
    uint8_t spare3[2];
};
