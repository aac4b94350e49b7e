/*
 * Builds the start data of the ventilation model and drives its five periodic tasks from a base
 * tick. modelInitialize zeroes the whole object, input record included, so setDefaultInputs must
 * be applied to the model's inputs after it, not before. It also loads the task periods that
 * ModelTicker::tick compares its own counters with, so it has to run before the first tick. From
 * then on the 10 ms task passes settings to the 2.5 ms task through the hand-over buffers, which
 * hold the built-in initial set until that task's first run ends.
 */
#include "model/model.h"

#include "model/flushtozero.h"

#include <cstring>

namespace {

const float SimBreakpoints[FlowCalibrationTable::Points] = {
    0.0f,  0.2f,  0.7f,  1.7f,  3.0f,  4.7f,  6.7f,  9.2f,  12.0f, 15.3f,
    18.8f, 22.8f, 27.1f, 31.8f, 36.9f, 42.4f, 48.2f, 54.4f, 60.6f, 66.8f};
const float SimFlows[FlowCalibrationTable::Points] = {
    0.0f,    1.611f,   6.323f,   13.018f,  20.363f,  27.939f,  35.653f,
    43.598f, 52.236f,  60.94f,   70.441f,  80.442f,  91.615f,  102.707f,
    113.59f, 124.425f, 136.788f, 149.438f, 162.088f, 174.738f};

const float InitBreakpoints[FlowCalibrationTable::Points] = {
    0.0f,  0.1f,  0.4f,  0.9f,  1.7f,  2.8f,  4.4f,  6.5f,  9.3f,  12.9f,
    17.5f, 23.2f, 30.0f, 37.9f, 47.0f, 57.5f, 69.5f, 83.2f, 98.7f, 116.3f};
const float InitFlows[FlowCalibrationTable::Points] = {
    0.0f,  0.4f,  1.7f,  3.7f,  6.6f,  10.4f, 15.0f,  20.4f,  26.6f,  33.7f,
    41.6f, 50.3f, 59.8f, 70.2f, 81.4f, 93.5f, 106.4f, 120.1f, 134.6f, 150.0f};

FlowCalibrationTable makeTable(const float *bp, const float *flows)
{
    FlowCalibrationTable t;
    // Zeroing first gives every field that is not set below a defined value of 0.
    std::memset(&t, 0, sizeof t);
    t.valid = 0;
    t.referenceTemperature = 32.4f;
    // The length comes from the destination, so the source arrays must be at least as long as the
    // table's own.
    std::memcpy(t.breakpoints, bp, sizeof t.breakpoints);
    t.rangeValue = 1023.0f;
    std::memcpy(t.flows, flows, sizeof t.flows);
    return t;
}

SettingInputs makeInitialInputSet()
{
    SettingInputs in;
    std::memset(&in, 0, sizeof in);
    in.flowCalibration[0] = makeTable(InitBreakpoints, InitFlows);
    in.flowCalibration[1] = in.flowCalibration[0];
    in.ventilationMode = 2;
    in.freq = 1.0f;
    in.fHigh = 140.0f;
    in.vt = 20.0f;
    in.extraSetting2 = 5.0f;
    in.pMax = 5.0f;
    in.extraSetting3 = 2;
    in.lungResistance = 5.0f;
    in.lungCompliance = 50.0f;
    in.spontaneousRate = 12.0f;
    in.patientInput6 = 60.0f;
    in.patientInput7 = 7;
    in.patientInput8 = 7;
    in.patientInput9 = 7;
    return in;
}

} // namespace

FlowCalibrationTable defaultFlowCalibration()
{
    return makeTable(SimBreakpoints, SimFlows);
}

const SettingInputs &initialInputSet()
{
    // Built once, on the first call; the returned reference stays valid until the program ends.
    static const SettingInputs set = makeInitialInputSet();
    return set;
}

void setDefaultInputs(ModelInputs &in)
{
    // Drops whatever the record held before, so inputs not named below end up as 0.
    std::memset(static_cast<void *>(&in), 0, sizeof in);
    in.flowCalibration[0] = defaultFlowCalibration();
    in.flowCalibration[1] = in.flowCalibration[0];
    // The simulated device counts as calibrated: its flow tables and its
    // zero offsets (0) are valid, so that the calibration fault only rises
    // when an input takes that validity away.
    in.flowCalibration[0].valid = 1;
    // The copy above was taken while valid was still 0, so the second table needs its own flag.
    in.flowCalibration[1].valid = 1;
    in.airwayPressureOffsetValid = 1;
    in.ambientOffsetValid = 1;
    in.extraSetting2 = 20.0f;
    in.extraSetting3 = 2;
    in.lungResistance = 5.0f;
    in.lungCompliance = 60.0f;
    in.patientInput1 = 10.0f;
    in.patientInput6 = 60.0f;
    in.patientInput7 = 7;
    in.patientInput8 = 7;
    in.patientInput9 = 7;
    in.mainsSense = 2.0f;
    in.tachoRunning = 0xFFFFFFFFu;
    in.ambientPressureRaw = 101300u;
    in.triggerConnected = 1;
    in.batteryPresent = 1;
    BatteryRegisters &b = in.battery;
    b.mode = 1;
    b.serialNumber = 1234;
    b.cycleCount = 2;
    b.relativeStateOfCharge = 100;
    b.remainingCapacity = 2800;
    b.fullChargeCapacity = 4000;
    b.temperature = 3000;
    b.voltage = 10800;
    b.cellVoltage[0] = 3601;
    b.cellVoltage[1] = 3600;
    b.cellVoltage[2] = 3599;
    b.current = 0;
    b.maxError = 1;
    b.manufactureDate = batteryDate(2016, 1, 1);
    in.startOn = 1;
}

void VentilationModel::modelReset()
{
    // This clears the task periods too; modelInitialize has to load them again before the tasks
    // can run at their normal rates.
    std::memset(static_cast<void *>(&timing), 0, sizeof timing);
}

void VentilationModel::modelInitialize()
{
    // Everything to zero, padding included, so that two initialisations
    // give the same bytes.
    std::memset(static_cast<void *>(this), 0, sizeof *this);
    for (int k = 0; k < ModelTaskCount; ++k)
        timing.periods[k] = ModelTaskPeriods[k];

    // The 2.5 ms task works with the initial input set until the first
    // 10 ms run hands over real inputs.
    const SettingInputs &init = initialInputSet();
    handover.bufferA = init;
    control.inputs = init;
    // The cast selects just the CalibrationInputs part of the initial set.
    handover.bufferB = static_cast<const CalibrationInputs &>(init);
    control.calibration = handover.bufferB;

    // Fast task: filters start at their first input, and the drive loop
    // takes its entering path on its first closed-loop tick.
    fast.irregularityReset = 1;
    fast.commandFilterReset = 1;
    fast.loopKind = DriveLoopKind::Unset;
    toFast.resistance = 1.0f;
    toFast.blowerCeiling = 60.0f;

    sensorInput.pressureLag.restart = 1;
    sensorInput.lagA.restart = 1;
    sensorInput.lagB.restart = 1;

    // These calls must stay below the memset, which would wipe the values they set.
    supervisionInitialize(*this);
    slowTaskInitialize(*this);
    patientSignalsInitialize(*this);
    ventParametersInitialize(*this);
    breathMonitorInitialize(*this);
    ventControllerInitialize(*this);
    actuationInitialize(*this);
    blowerDriveInitialize(*this);
    statusWordsInitialize(*this);
    controlOutputsInitialize(*this);
    selfTestInitialize(*this);
    functionTestInitialize(*this);
    serviceModeInitialize(*this);
}

void VentilationModel::step0()
{
    fastTaskStep(*this);
}

void VentilationModel::step1()
{
    sensorInputStep(*this);
}

void VentilationModel::step2()
{
    controlTaskStep(*this);
}

void VentilationModel::step3()
{
    // The hand-over follows the supervision step, so the buffers receive the inputs as they stand
    // at the end of this run.
    supervisionStep(*this);
    // End of run: the inputs the 2.5 ms task sees for the next 10 ms.
    handover.bufferA = static_cast<const SettingInputs &>(inputs);
    handover.bufferB = static_cast<const CalibrationInputs &>(inputs);
    handover.gasType = inputs.gasType;
    handover.written = 1;
}

void VentilationModel::step4()
{
    slowTaskStep(*this);
}

void VentilationModel::modelStep(int taskId)
{
    switch (taskId) {
    case 0: step0(); break;
    case 1: step1(); break;
    case 2: step2(); break;
    case 3: step3(); break;
    case 4: step4(); break;
    default: break;
    }
}

// Assigning a fresh object also removes the task hook with its context and discards queued
// commands, so setTaskHook must be called again afterwards.
void ModelTicker::reset()
{
    *this = ModelTicker();
}

bool ModelTicker::queueCommand(uint32_t number, uint32_t argument)
{
    if (count_ >= QueueCapacity)
        return false;
    // Ring buffer write position: with head_ at 62 and three commands waiting, the new one goes to
    // slot 65 % 64 = 1.
    queue_[(head_ + count_) % QueueCapacity] = Command{number, argument};
    ++count_;
    return true;
}

void ModelTicker::tick(VentilationModel &m)
{
    // Tasks due on the same tick run in order of their id. With periods 1, 2, 10, 40 and 400, tick
    // 40 runs tasks 0 to 3 and tick 400 runs all five.
    for (int k = 0; k < ModelTaskCount; ++k) {
        ++counters_[k];
        if (counters_[k] != m.timing.periods[k])
            continue;
        counters_[k] = 0;
        // At most one command is taken per 10 ms run. With an empty queue the last commandId and
        // argument stay in the inputs, so the model sees a command as a level, not as a pulse.
        if (k == 3 && count_ > 0) {
            const Command c = queue_[head_];
            head_ = (head_ + 1) % QueueCapacity;
            --count_;
            // Queue numbers are offset by 100: number 106 becomes commandId 6, the on-state
            // command. The subtraction is unsigned and cut to 16 bits, so a number below 100 wraps
            // to a large id, for example 99 to 65535.
            m.inputs.commandId = (c.number - 100u) & 0xFFFFu;
            m.inputs.commandArgument = c.argument;
        }
        // The hook that follows sees the model before any later task due on this same tick has
        // run.
        m.modelStep(k);
        if (hook_)
            hook_(m, k, context_);
    }
}

void ModelTicker::run(VentilationModel &m, uint64_t ticks)
{
    // Lives for the whole loop; callers that use tick directly do not get this floating-point
    // setting.
    const FlushToZeroScope flush;
    for (uint64_t i = 0; i < ticks; ++i)
        tick(m);
}
