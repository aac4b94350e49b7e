#pragma once

// Output stage of the 10 ms task: smoothing of the slow-sensor values, the
// sample values of the streams, the battery block, the status flags and the
// blower running-time pulse.

#include "model/records.h"

#include <cstdint>

struct SupervisionState;
struct SupervisionIo;

constexpr float OutputFilterCoefficient = 0.0327838659f; // about 300 ms at 10 ms

// Signals of the 2.5 ms task behind the slow sensors 14..30, its ambient
// pressure signal and the status word that the 10 ms task echoes. Written by
// the 2.5 ms task; zero until that stage fills them.
struct SupervisionFeed
{
    SlowSensorValue slow[17]; // index: sensor id - 14; pAmb_slow uses ambientPressure
    float ambientPressure;    // deviation from 1013.0 hPa
    uint32_t statusWord;

    SlowSensorValue &at(SlowSensorId id) { return slow[int(id) - FirstSlowSensorId]; }
    const SlowSensorValue &at(SlowSensorId id) const { return slow[int(id) - FirstSlowSensorId]; }
};

// First-order output filter; starts at its first input.
struct OutputFilter
{
    float state;
    float y;
    uint8_t reset;

    float step(float u)
    {
        if (reset)
            state = u;
        y = state + OutputFilterCoefficient * (u - state);
        return y;
    }
    void endOfRun()
    {
        state = y;
        reset = 0;
    }
};

// Filtered outputs, in the order they are evaluated.
enum OutputFilterSlot : int {
    FilterVBlower,
    FilterIBlower,
    FilterTempGasOut,
    FilterTempMotor,
    FilterTempGasIn,
    FilterTempDevice,
    FilterNBlow,
    FilterFlowOutATPD,
    FilterFlowOutSTPD,
    FilterFlowO2STPD,
    FilterPDiffOut,
    FilterPDiffO2,
    FilterPBlow,
    FilterPAw,
    FilterSupplyVoltage,
    FilterAuxSupply,
    FilterAux0,
    FilterAux1,
    OutputFilterCount
};

struct OutputStage
{
    OutputFilter filter[OutputFilterCount];
    uint8_t blowerSecondCounter;
    uint8_t blowerCount; // c of this run
    uint8_t blowerRunningPulse;
    uint32_t statusWordCopy;
};

void outputStageInitialize(OutputStage &o);

void blowerRunningSection(SupervisionState &s, const SupervisionIo &io);
void powerOutputSection(SupervisionState &s, const SupervisionIo &io);
void outputFilterSection(SupervisionState &s, const SupervisionIo &io);
void outputEndOfRun(SupervisionState &s);
