#pragma once

// The ventilation model: one object holding the input record, the output
// record, the signals and states of its five periodic tasks and a timing
// block. It owns no memory and no clock; only the caller's ticks advance it.
//
// Adding a stage: give it a state record in its own header, add one member
// below, and call its step function from the task that runs it.

#include "model/records.h"
#include "model/signals.h"

#include "model/actuation.h"
#include "model/blowerdrive.h"
#include "model/breathmonitor.h"
#include "model/controlframe.h"
#include "model/controloutputs.h"
#include "model/fasttask.h"
#include "model/functiontestmode.h"
#include "model/patientsignals.h"
#include "model/selftestmode.h"
#include "model/sensorconversion.h"
#include "model/sensorinput.h"
#include "model/servicemode.h"
#include "model/slowtask.h"
#include "model/statuswords.h"
#include "model/supervision.h"
#include "model/ventcontroller.h"
#include "model/ventparameters.h"

#include <cstdint>
#include <type_traits>

constexpr int ModelTaskCount = 5;
// Base tick 0.25 ms; task periods in base ticks.
constexpr uint16_t ModelTaskPeriods[ModelTaskCount] = {1, 2, 10, 40, 400};
constexpr int BaseTicksPerMillisecond = 4;

// Sub-rate counters kept in the timing block.
enum ModelSubCounter : int {
    FastTick10 = 0, // 0.25 ms task, 0..9
    FastTick40 = 1, // 0.25 ms task, 0..39
    InputSubStep = 2, // 0.5 ms task, 0..4
    FastPhase = 3,  // 2.5 ms task, 0..3
    SlowPhase = 4,  // 2.5 ms task, 0..39
};

struct ModelTiming
{
    const void *errorStatus;
    uint16_t periods[ModelTaskCount];
    uint16_t counters[ModelTaskCount];
};

// Input hand-over from the 10 ms task to the 2.5 ms task.
struct InputHandover
{
    SettingInputs bufferA;
    CalibrationInputs bufferB;
    int32_t gasType;
    uint8_t written; // the 10 ms task has filled the buffers at least once
    uint8_t spare[3];
};

struct VentilationModel
{
    ModelInputs inputs;
    ModelOutputs outputs;

    InputHandover handover;

    // Signals between the tasks.
    FastTaskSignals fastOut;
    ControlToFast toFast;
    SensorInputSignals sensorIn;
    SensorStateHold sensorHold;
    ControlToSupervision toSupervision;
    SupervisionToControl fromSupervision;

    // Task and stage states.
    FastTaskState fast;
    SensorInputState sensorInput;
    ControlFrameState control;
    SensorConversionState conversion;
    PatientSignalsState patientSignals;
    VentParametersState ventParameters;
    BreathMonitorState breathMonitor;
    VentControllerState ventController;
    ActuationState actuation;
    BlowerDriveState blowerDrive;
    StatusWordsState statusWords;
    ControlOutputsState controlOutputs;
    SelfTestModeState selfTestMode;
    FunctionTestModeState functionTestMode;
    ServiceModeState serviceMode;
    SupervisionState supervision;
    SlowTaskState slow;

    ModelTiming timing;

    // Zeroes the timing block.
    void modelReset();
    // Brings every state, output and parameter to its start value.
    void modelInitialize();
    void modelTerminate() {}

    void step0(); // 0.25 ms
    void step1(); // 0.5 ms
    void step2(); // 2.5 ms
    void step3(); // 10 ms
    void step4(); // 100 ms
    // Runs task 0..4; any other id is ignored.
    void modelStep(int taskId);
};

static_assert(std::is_trivially_copyable<VentilationModel>::value,
              "the model is plain data: it can be copied and compared byte for byte");

// Fields of the input record that the 2.5 ms task works with before the
// first 10 ms run.
const SettingInputs &initialInputSet();

// Caller side of the tick rule: visits the tasks in order once per base tick
// and hands one queued command to the model before each 10 ms run. Fixed
// capacity; a full queue drops the newest command.
class ModelTicker
{
public:
    static constexpr int QueueCapacity = 64;

    struct Command
    {
        uint32_t number;
        uint32_t argument;
    };

    // Called right after each task run with its id (the simulator reads
    // on-state and samples right after the 10 ms run).
    using TaskHook = void (*)(VentilationModel &, int taskId, void *context);

    void reset();
    bool queueCommand(uint32_t number, uint32_t argument);
    int pendingCommands() const { return count_; }
    void setTaskHook(TaskHook hook, void *context)
    {
        hook_ = hook;
        context_ = context;
    }
    void tick(VentilationModel &m);
    // Runs `ticks` base ticks with subnormal floats flushed to zero
    // (flushtozero.h).
    void run(VentilationModel &m, uint64_t ticks);

private:
    uint16_t counters_[ModelTaskCount] = {};
    Command queue_[QueueCapacity] = {};
    int head_ = 0;
    int count_ = 0;
    TaskHook hook_ = nullptr;
    void *context_ = nullptr;
};
