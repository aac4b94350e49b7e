#pragma once

// Breath monitoring: detects spontaneous efforts between mandatory breaths,
// records each breath through the breath-record blocks (minute volume and
// oxygen fraction), drives the inspired-volume chart and captures the
// end-expiratory pressure. Reads the controller's phase of the previous run.

#include "model/breathrecord.h"
#include "model/ventrecords.h"
#include "model/volumecharts.h"

#include <cstdint>

struct VentilationModel;

// Breath state codes.
namespace BreathState {
constexpr int32_t NotMonitoring = 0;
constexpr int32_t Waiting = 1;
constexpr int32_t Decaying = 2;
constexpr int32_t Rising = 3;
constexpr int32_t Detected = 4;
constexpr int32_t Mandatory = 5;
} // namespace BreathState

// Effort detection on the flow above baseline.
struct EffortChart
{
    enum State : uint8_t { Idle = 1, Monitoring = 2 };
    enum Sub : uint8_t { Waiting = 1, Rising = 2, Decaying = 3, Settling = 4, Mandatory = 5 };

    uint8_t entered;
    uint8_t state;
    uint8_t sub;
    uint8_t runCounter; // saturates at 255
    uint8_t breathInProgress;
    uint8_t spare[3];
    float effortVolume; // l
    int32_t breathState;

    // referenceVolume in ml: an effort must move 20 % of it.
    int32_t step(int32_t previousPhase, float flowAboveBaseline, float referenceVolume);
    void reset();
};

struct BreathMonitorState
{
    float smoothedFlow;
    float baseline;
    float flowAboveBaseline;
    uint8_t smoothedFlowStarted;
    uint8_t baselineStarted;
    uint8_t active; // the active branch ran last run
    uint8_t phaseChart; // 1, 2, 3

    EffortChart effort;
    uint32_t monitoringCounter;

    BreathRunIncrement increment; // of this run
    BreathRecordBlocks blocks;

    InspiredVolumeChart inspired;

    float smoothedPressure;
    uint16_t eepCounter;
    uint8_t eepWaiting;
    uint8_t spare;
    int32_t lastPhase;

    BreathRecord record;
};

void breathMonitorStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void breathMonitorInitialize(VentilationModel &m);
