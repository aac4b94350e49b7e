/*
 * Runs the model, its simulated hardware and the device side in step. The constructor prepares the
 * model and plant and queues the start commands; run() then cuts the time into steps that end at
 * the next row, the next command or the end. Plant and device side advance inside ticker_.run(),
 * through the afterTask hook, not between steps.
 */
#include "tools/modelrun/runner.h"

#include <algorithm>

namespace {

void applySettings(ModelInputs &in, const RunOptions &o)
{
    in.ventilationMode = o.mode;
    in.vt = float(o.vt);
    in.freq = float(o.freq);
    in.fHigh = float(o.fHigh);
    in.peep = float(o.peep);
    in.pMax = float(o.pMax);
    in.gasType = o.gasType;
    in.lungResistance = float(o.resistance);
    in.lungCompliance = float(o.compliance);
    in.o2Flow = float(o.o2Flow);
    in.spontaneousRate = float(o.spontaneousRate);
}

uint64_t ticksAt(double seconds)
{
    // Adding a half rounds to the nearest tick; a bare cast would lose one when the product falls
    // just below a whole number. 0.01 s gives 40.
    return uint64_t(seconds * 4000.0 + 0.5);
}

} // namespace

ModelRunner::ModelRunner(const RunOptions &options, std::FILE *log)
    : options_(options), model_(std::make_unique<VentilationModel>()), device_(options.watchdogOff, log),
      commands_(options.commands)
{
    VentilationModel &m = *model_;
    m.modelReset();
    m.modelInitialize();
    setDefaultInputs(m.inputs);
    // The same hardware as the simulated layer's.
    plant_.reset(m.inputs);
    applySettings(m.inputs, options_);
    // The hook keeps a plain pointer to this object, which holds because the runner cannot be
    // copied or moved.
    ticker_.setTaskHook(&ModelRunner::afterTask, this);

    // run() looks only at the next command, so times must ascend; the stable sort keeps equal
    // times in command-line order.
    std::stable_sort(commands_.begin(), commands_.end(),
                     [](const RunCommand &a, const RunCommand &b) { return a.atSeconds < b.atSeconds; });
    if (options_.ventilate) {
        // Queued here, these two go ahead of user commands, even those due at 0 s.
        ticker_.queueCommand(106, ModelOnState::SimStandby);
        ticker_.queueCommand(106, ModelOnState::SimVentilation);
    }
}

void ModelRunner::afterTask(VentilationModel &m, int taskId, void *self)
{
    ModelRunner &r = *static_cast<ModelRunner *>(self);
    if (taskId == 0)
        r.plant_.tick(m);
    else if (taskId == 3)
        r.device_.afterSupervision(r.ticker_, m.outputs);
}

void ModelRunner::run(RowSink sink, void *context)
{
    VentilationModel &m = *model_;
    const uint64_t totalTicks = ticksAt(options_.seconds);
    const uint64_t periodTicks = uint64_t(options_.everyMs) * BaseTicksPerMillisecond;
    size_t nextCommand = 0;
    for (uint64_t done = 0; done < totalTicks;) {
        // Due commands are queued before the step. One timed at or after the end of the run is
        // never sent.
        while (nextCommand < commands_.size() && ticksAt(commands_[nextCommand].atSeconds) <= done) {
            if (!ticker_.queueCommand(commands_[nextCommand].number, commands_[nextCommand].argument))
                ++dropped_;
            ++nextCommand;
        }
        // With a period of 40 ticks and 30 done, the step is 10. It is never 0, since the commands
        // left are due later than `done`.
        uint64_t step = std::min(periodTicks - done % periodTicks, totalTicks - done);
        if (nextCommand < commands_.size())
            step = std::min(step, ticksAt(commands_[nextCommand].atSeconds) - done);
        ticker_.run(m, step);
        done += step;
        // There is no row for time 0, nor for an end that falls between two periods.
        if (done % periodTicks == 0 && sink)
            sink(done, m.outputs, context);
    }
}
