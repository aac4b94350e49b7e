#pragma once

// Test fixture for the model: a freshly initialised model with the
// simulator's default inputs, advanced by base ticks under the caller's
// tick rule, with commands queued as the simulator queues them.

#include "model/model.h"

#include <cstdint>
#include <functional>
#include <memory>

class ModelFixture
{
public:
    ModelFixture() : m(std::make_unique<VentilationModel>()) { reset(); }

    // modelReset, modelInitialize, then the simulator's default inputs.
    void reset(bool defaultInputs = true)
    {
        ticker.reset();
        if (observer)
            ticker.setTaskHook(&ModelFixture::taskHook, this);
        m->modelReset();
        m->modelInitialize();
        if (defaultInputs)
            setDefaultInputs(m->inputs);
        ticks = 0;
    }

    // Runs n base ticks of 0.25 ms.
    void runTicks(uint64_t n)
    {
        ticker.run(*m, n);
        ticks += n;
    }
    void runMs(uint64_t ms) { runTicks(ms * BaseTicksPerMillisecond); }
    // Runs whole 10 ms periods (40 base ticks each).
    void run10msRuns(uint64_t runs) { runTicks(runs * 40); }

    // Queues a device command; it reaches the model before the next 10 ms run.
    bool queueCommand(uint32_t number, uint32_t argument = 0)
    {
        return ticker.queueCommand(number, argument);
    }

    // Observer called after every task run with the task id (0..4).
    void onTask(std::function<void(VentilationModel &, int)> f)
    {
        observer = std::move(f);
        ticker.setTaskHook(observer ? &ModelFixture::taskHook : nullptr, this);
    }

    VentilationModel &model() { return *m; }
    ModelInputs &in() { return m->inputs; }
    const ModelOutputs &out() const { return m->outputs; }
    uint64_t elapsedTicks() const { return ticks; }

    static void taskHook(VentilationModel &vm, int task, void *self)
    {
        static_cast<ModelFixture *>(self)->observer(vm, task);
    }

    std::unique_ptr<VentilationModel> m;
    std::function<void(VentilationModel &, int)> observer;
    ModelTicker ticker;
    uint64_t ticks = 0;
};
