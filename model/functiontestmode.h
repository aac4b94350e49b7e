#pragma once

// Function-test controller mode (on-state `FcnTest`): the test sequence
// steps the actuators, this mode filters the measured values, checks each
// step against its limits and packs the verdicts into the result word.

#include "model/blocks_charts.h"
#include "model/blocks_filters.h"
#include "model/servicecharts.h"

#include <cstdint>

struct VentilationModel;

enum class PressureDecayState : uint8_t { Ready = 0, Waiting = 1, Counting = 2, Passed = 3, Failed = 4 };

struct FunctionTestModeState
{
    // The thirteen checks, in result-word order (two bits each).
    enum Check {
        BlowerAtRest = 0,
        BlowerRunning = 1,
        OutletFlowZero = 2,
        OxygenFlow = 3,
        PressureZero = 4,
        PressureAgreement = 5,
        OutletFlowLeak = 6,
        OxygenBackflow = 7,
        PressureHold = 8,
        DeliveredVolume = 9,
        ReturnedVolume = 10,
        OxygenBalance = 11,
        AirwaySensor = 12,
        CheckCount = 13,
    };
    enum Filter { OutletFlow = 0, TotalFlow = 1, OxygenFlowFilter = 2, EstimatedPressure = 3,
                  AirwayPressure = 4, FilterCount = 5 };
    static constexpr float FilterCoefficient = 0.024690092f;

    FunctionTestSequence sequence;
    uint8_t outputA; // command identifier 53
    uint8_t outputB; // command identifier 52
    uint8_t fault[CheckCount];
    uint8_t spare[3];
    FaultLatchChart check[CheckCount];
    FirstOrderLag filter[FilterCount];
    uint32_t resultWord;
    uint32_t previousResultWord;
    int32_t previousStep; // test step of the previous run

    // Accumulators, litres (and mbar s for the pressure sum).
    float oxygenVolume4;
    float pressureSum4;
    float totalVolume4;
    float totalVolume7;
    float airwayAtStep5;

    PressureDecayState decayState;
    uint8_t spare2;
    uint16_t decayCount;
    uint16_t decayLimit; // runs
    uint16_t spare3;
    float decayFraction;
    float decayAirway;    // filtered airway pressure at the start of step 7
    float decayEstimated; // unfiltered estimated pressure at the start of step 7

    // Verdict of one check (0 none, 1 pending, 2 failed, 3 passed).
    uint32_t verdict(int checkIndex) const { return (resultWord >> (2 * checkIndex)) & 3u; }
};

void functionTestEnter(VentilationModel &m);
void functionTestExit(VentilationModel &m);
void functionTestDuring(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void functionTestInitialize(VentilationModel &) {}
