// modelrun: steps the ventilation model alone, as the simulator does but
// without its windows, and prints the outputs as CSV.

#include "model/model.h"
#include "tools/modelrun/deviceside.h"
#include "tools/modelrun/options.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Slow sensors in id order 14..40, named as the device names them.
constexpr const char *slowSensorNames[SlowSensorCount] = {
    "pAw_slow",       "pAmb_slow",       "nBlow_slow",       "pBlow_slow",
    "pDiffOut_slow",  "pDiffO2_slow",    "flowOutSTPD_slow", "flowOutATPD_slow",
    "flowO2STPD_slow", "aux0_slow",      "aux1_slow",        "tempGasOut_slow",
    "tempGasIn_slow", "tempMotor_slow",  "tempDevice_slow",  "vBlower_slow",
    "iBlower_slow",   "vtiMand_slow",    "fiO2_slow",        "flowO2Set_slow",
    "PMBlow_slow",    "PLossBlow_slow",  "keDev_slow",       "mvi_slow",
    "pInsp_slow",     "fTotal_slow",     "fSpont_slow",
};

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

void printHeader(std::FILE *out)
{
    std::fputs("t,pAw,phase,onState,alarmWord", out);
    for (const char *name : slowSensorNames)
        std::fprintf(out, ",%s", name);
    std::fputc('\n', out);
}

void printRow(std::FILE *out, uint64_t ticks, const ModelOutputs &o)
{
    std::fprintf(out, "%.4f,%.6g,%d,%d,%u", double(ticks) / 4000.0, double(o.pAwSample),
                 int(o.ventilationPhase), int(o.onState), unsigned(o.alarmWord));
    for (const SlowSensorValue &s : o.slowSensors)
        std::fprintf(out, ",%.6g", double(s.value));
    std::fputc('\n', out);
}

int run(const RunOptions &o)
{
    auto model = std::make_unique<VentilationModel>();
    VentilationModel &m = *model;
    ModelTicker ticker;
    DeviceSide device(ticker, o.watchdogOff, stderr);
    m.modelReset();
    m.modelInitialize();
    setDefaultInputs(m.inputs);
    applySettings(m.inputs, o);

    std::vector<RunCommand> commands = o.commands;
    std::stable_sort(commands.begin(), commands.end(),
                     [](const RunCommand &a, const RunCommand &b) { return a.atSeconds < b.atSeconds; });
    if (o.ventilate) {
        ticker.queueCommand(106, ModelOnState::SimStandby);
        ticker.queueCommand(106, ModelOnState::SimVentilation);
    }

    const uint64_t totalTicks = uint64_t(o.seconds * 4000.0 + 0.5);
    const uint64_t periodTicks = uint64_t(o.everyMs) * BaseTicksPerMillisecond;
    size_t nextCommand = 0;
    uint64_t dropped = 0;

    printHeader(stdout);
    for (uint64_t done = 0; done < totalTicks;) {
        while (nextCommand < commands.size()
               && uint64_t(commands[nextCommand].atSeconds * 4000.0 + 0.5) <= done) {
            if (!ticker.queueCommand(commands[nextCommand].number, commands[nextCommand].argument))
                ++dropped;
            ++nextCommand;
        }
        uint64_t step = std::min(periodTicks - done % periodTicks, totalTicks - done);
        if (nextCommand < commands.size()) {
            const uint64_t at = uint64_t(commands[nextCommand].atSeconds * 4000.0 + 0.5);
            step = std::min(step, at - done);
        }
        ticker.run(m, step);
        done += step;
        if (done % periodTicks == 0)
            printRow(stdout, done, m.outputs);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("modelrun: could not write the output\n", stderr);
        return 1;
    }
    dropped += device.dropped();
    if (dropped)
        std::fprintf(stderr, "modelrun: %llu commands dropped, the command queue was full\n",
                     static_cast<unsigned long long>(dropped));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    RunOptions options;
    std::string error;
    if (!parseRunOptions(args, options, error)) {
        std::fprintf(stderr, "modelrun: %s\nTry 'modelrun --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(runUsage(), stdout);
        return 0;
    }
    return run(options);
}
