// Stepping cost of the ventilation model: one 20 ms call of the simulator
// (80 base ticks) and its parts.

#include "model/model.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Bench
{
    std::unique_ptr<VentilationModel> m = std::make_unique<VentilationModel>();
    ModelTicker ticker;

    explicit Bench(bool simulatedVentilation)
    {
        m->modelReset();
        m->modelInitialize();
        setDefaultInputs(m->inputs);
        if (simulatedVentilation) {
            ticker.queueCommand(106, ModelOnState::SimStandby);
            ticker.queueCommand(106, ModelOnState::SimVentilation);
        }
        ticker.run(*m, 4000);
    }
};

void BM_TwentyMsCall(benchmark::State &state)
{
    Bench b(state.range(0) != 0);
    for (auto _ : state) {
        b.ticker.run(*b.m, 80);
        benchmark::DoNotOptimize(b.m->outputs.onState);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 80);
}
BENCHMARK(BM_TwentyMsCall)->Arg(0)->Arg(1)->ArgName("simulated");

void BM_Task(benchmark::State &state)
{
    Bench b(true);
    const int task = int(state.range(0));
    for (auto _ : state) {
        b.m->modelStep(task);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Task)->DenseRange(0, 4)->ArgName("task");

void BM_Initialize(benchmark::State &state)
{
    auto m = std::make_unique<VentilationModel>();
    for (auto _ : state) {
        m->modelInitialize();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Initialize);

} // namespace

BENCHMARK_MAIN();
