#pragma once

// The 10 ms supervision task: watchdog, supply and battery, system and
// on-state charts, monitors, alarm word and the output stage. One run is
// `supervisionStep`; the sections run in a fixed order and later sections
// read what earlier ones wrote in the same run.

#include "model/monitors.h"
#include "model/onstate.h"
#include "model/outputstage.h"
#include "model/records.h"
#include "model/signals.h"
#include "model/supply.h"

#include <cstdint>

struct VentilationModel;

enum class WatchdogRegion : uint8_t { None = 0, Waiting = 1, Enabled = 2, Disabled = 3, Expired = 4 };
enum class HeartbeatState : uint8_t { None = 0, Stopped = 1, Running = 2 };
enum class HeartbeatPhase : uint8_t { None = 0, High = 1, Low = 2 };

// Supervision of the main processor: 103 arms it, 105 feeds it, 104 parks
// it; a heartbeat pulse every 500 ms until 108.
struct WatchdogChart
{
    uint8_t enable; // systemState was 6 at the end of the previous run
    uint8_t enabledBefore;
    uint8_t active;
    WatchdogRegion state;
    HeartbeatState pulseState;
    HeartbeatPhase pulsePhase;
    uint16_t timer;
    uint8_t pulseTimer;
    uint8_t expired;
    uint8_t pulse;
    uint8_t watchdogFault;
    uint8_t heartbeatPulse;

    void step(uint32_t commandId);

private:
    void enter();
};

struct SupervisionState
{
    WatchdogChart watchdog;
    SupplyState supply;
    SystemCharts system;
    MonitorState monitors;
    OutputStage output;
    SupervisionFeed feed;
};

// What one run reads and writes outside its own state.
struct SupervisionIo
{
    const ModelInputs &in;
    const FastTaskSignals &fast;
    const ControlToSupervision &control;
    ModelOutputs &out;
    SupervisionToControl &toControl;
};

// Non-zero start values; the state is zero before.
void supervisionInitializeState(SupervisionState &s);
// One 10 ms run.
void supervisionRun(SupervisionState &s, const SupervisionIo &io);

// Entry points used by the model object.
void supervisionInitialize(VentilationModel &m);
void supervisionStep(VentilationModel &m);
