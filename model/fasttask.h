#pragma once

// The 0.25 ms task: motor and supply conditioning, motor-current zeroing,
// blower speed, the fast drive-voltage loop, the breathing-circuit and lung
// model of simulated ventilation, and the filter bank behind them.

#include "model/blocks_debounce.h"
#include "model/blocks_filters.h"

#include <cstdint>

struct VentilationModel;

// Discrete second-order low-pass of the filter bank; unit gain at rest.
struct SecondOrderFilter
{
    float x1;
    float x2;

    struct Coefficients
    {
        float y1, y2, yu;    // output from x1, x2, u
        float a11, a12, a1u; // next x1
        float a21, a22, a2u; // next x2
    };
    static const Coefficients Fast;
    static const Coefficients Slow;

    float step(float u, const Coefficients &c);
};

enum class ZeroingRequestState : uint8_t { None = 0, Waiting = 1, Seen = 2 };
enum class BlowerSpeedChart : uint8_t { None = 0, Stopped = 1, Running = 2 };
enum class DriveLoopKind : uint8_t { ClosedLoop = 0, OpenLoop = 1, Off = 2, Unset = 255 };

struct FastTaskState
{
    // Motor-current zeroing.
    uint8_t zeroingActive;
    ZeroingRequestState zeroingRequestState;
    uint8_t zeroingRequestSample; // sampled in the 2.5 ms section
    uint8_t spare0;
    MeanOffsetCheck zeroCheck;
    float currentOffset;
    int32_t zeroState; // 2 never zeroed, 3 zeroing, 7 valid, 1 invalid
    int32_t zeroStateReported;

    // Blower speed.
    uint8_t speedActive;
    BlowerSpeedChart speedChart;
    uint8_t irregularityReset;
    uint8_t speedLimited;
    float blowerSpeed;
    uint32_t lastTimestamp;
    float irregularity;
    int32_t speedState;

    // Drive loop.
    DriveLoopKind loopKind;
    uint8_t firstClosedLoopTick;
    uint8_t commandFilterReset;
    uint8_t driveStall;
    uint8_t enableSample;
    uint8_t enableBefore;
    uint8_t spare1[2];
    float commandDelay[3];
    float commandFiltered;
    float previousError;
    float integrator;
    float integratorBefore;
    float ratio;
    float driveVoltage;
    DebounceIntegrator stallWatch;

    // Breathing circuit and lung model.
    uint8_t lungEntered;
    uint8_t blowerFilterReset;
    uint8_t m1WasOne;
    uint8_t spare2;
    float circuitPressure; // I
    float limitedCommand;  // q
    float blowerPressure;  // s
    float lungPressure;    // V
    float mouthPressure;   // P
    float pilotPressure;   // Lb
    float sensedPressure;  // H
    // Unfiltered lung-model outputs of the last enabled tick.
    float lungOut[6];

    // Filter bank.
    SecondOrderFilter fCurrent, fVoltage, fBus, fVoltage2, fBus2, fDrive;
    SecondOrderFilter fLung[6];
    SecondOrderFilter fMains, fSupply, fAux, fPower, fSpeed;
};

void fastTaskStep(VentilationModel &m);
