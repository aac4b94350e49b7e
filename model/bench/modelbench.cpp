// Stepping cost of the ventilation model: one 20 ms call of the simulator
// (80 base ticks) and its parts. `sim_s_per_s` is simulated seconds per
// wall second (target: 1000 or more); `worst_call_us` is the longest 20 ms
// call seen (budget: 1000 us).

#include "model/flushtozero.h"
#include "model/model.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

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

constexpr double CallSeconds = 0.020;

void BM_TwentyMsCall(benchmark::State &state)
{
    Bench b(state.range(0) != 0);
    for (auto _ : state) {
        b.ticker.run(*b.m, 80);
        benchmark::DoNotOptimize(b.m->outputs.onState);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 80);
    state.counters["sim_s_per_s"] =
        benchmark::Counter(double(state.iterations()) * CallSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TwentyMsCall)->Arg(0)->Arg(1)->ArgName("simulated");

// A minute of simulated time from power-on (self test, then simulated
// ventilation after 20 s), timed call by call as the simulator's 20 ms
// timer would make them.
void BM_SimulatedMinute(benchmark::State &state)
{
    constexpr int Calls = 3000;
    double worst = 0.0;
    double total = 0.0;
    std::vector<double> took;
    took.reserve(size_t(Calls) * 64);
    for (auto _ : state) {
        state.PauseTiming();
        Bench b(false);
        state.ResumeTiming();
        for (int call = 0; call < Calls; ++call) {
            if (call == 1000) {
                b.ticker.queueCommand(106, ModelOnState::SimStandby);
                b.ticker.queueCommand(106, ModelOnState::SimVentilation);
            }
            const auto start = std::chrono::steady_clock::now();
            b.ticker.run(*b.m, 80);
            const std::chrono::duration<double, std::micro> us =
                std::chrono::steady_clock::now() - start;
            worst = std::max(worst, us.count());
            total += us.count();
            took.push_back(us.count());
        }
        benchmark::DoNotOptimize(b.m->outputs.onState);
    }
    const double calls = double(state.iterations()) * Calls;
    state.counters["sim_s_per_s"] =
        benchmark::Counter(calls * CallSeconds, benchmark::Counter::kIsRate);
    // The worst call also catches the host's preemptions; the 99.9th
    // percentile shows the model's own worst cases.
    state.counters["worst_call_us"] = worst;
    if (!took.empty()) {
        const size_t k = std::min(took.size() - 1, took.size() * 999 / 1000);
        std::nth_element(took.begin(), took.begin() + long(k), took.end());
        state.counters["p999_call_us"] = took[k];
    }
    state.counters["mean_call_us"] = calls > 0 ? total / calls : 0.0;
}
BENCHMARK(BM_SimulatedMinute)->Unit(benchmark::kMillisecond);

void BM_Task(benchmark::State &state)
{
    Bench b(true);
    const int task = int(state.range(0));
    // As the ticker runs them.
    const FlushToZeroScope flush;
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
