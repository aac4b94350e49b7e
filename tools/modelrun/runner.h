#pragma once

// One run of the headless model runner: the model, the simulated device's
// hardware behind its raw inputs (blower, sensors) and the runner's
// stand-in for the device side, stepped as the simulated layer steps them.

#include "model/model.h"
#include "simulator/simplant.h"
#include "tools/modelrun/deviceside.h"
#include "tools/modelrun/options.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class ModelRunner
{
public:
    // Called every output period with the base ticks run so far.
    using RowSink = void (*)(uint64_t ticks, const ModelOutputs &out, void *context);

    // `log` takes the runner's notes (may be null).
    ModelRunner(const RunOptions &options, std::FILE *log);
    ModelRunner(const ModelRunner &) = delete;
    ModelRunner &operator=(const ModelRunner &) = delete;

    // Runs the whole time of the options, handing each row to `sink`.
    void run(RowSink sink, void *context);

    // Commands the full queue refused.
    uint64_t dropped() const { return dropped_ + device_.dropped(); }
    const VentilationModel &model() const { return *model_; }
    const SimPlant &plant() const { return plant_; }

private:
    static void afterTask(VentilationModel &m, int taskId, void *self);

    RunOptions options_;
    std::unique_ptr<VentilationModel> model_;
    ModelTicker ticker_;
    SimPlant plant_;
    DeviceSide device_;
    std::vector<RunCommand> commands_;
    uint64_t dropped_ = 0;
};
