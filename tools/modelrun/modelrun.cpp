// modelrun: steps the ventilation model on the simulated device's hardware,
// as the simulator does but without its windows, and prints the outputs as
// CSV.

#include "model/model.h"
#include "tools/modelrun/options.h"
#include "tools/modelrun/runner.h"

#include <cstdio>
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

// The names are tied to printRow's values by position only: five leading columns, then one per
// slow sensor. A change to either side needs the same change in the other.
void printHeader(std::FILE *out)
{
    std::fputs("t,pAw,phase,onState,alarmWord", out);
    for (const char *name : slowSensorNames)
        std::fprintf(out, ",%s", name);
    std::fputc('\n', out);
}

void printRow(std::FILE *out, uint64_t ticks, const ModelOutputs &o)
{
    // 4000 base ticks make one second, so a row at 40 ticks prints t as 0.0100.
    std::fprintf(out, "%.4f,%.6g,%d,%d,%u", double(ticks) / 4000.0, double(o.pAwSample),
                 int(o.ventilationPhase), int(o.onState), unsigned(o.alarmWord));
    for (const SlowSensorValue &s : o.slowSensors)
        std::fprintf(out, ",%.6g", double(s.value));
    std::fputc('\n', out);
}

void printRowTo(uint64_t ticks, const ModelOutputs &out, void *file)
{
    // The context must be the FILE pointer that run() hands over with this sink.
    printRow(static_cast<std::FILE *>(file), ticks, out);
}

int run(const RunOptions &o)
{
    // The runner's notes go to stderr so that stdout holds nothing but CSV.
    ModelRunner runner(o, stderr);
    printHeader(stdout);
    runner.run(&printRowTo, stdout);
    // Output is buffered, so a full disk may show up only at the flush; ferror also catches a row
    // that failed earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("modelrun: could not write the output\n", stderr);
        return 1;
    }
    // Refused commands earn a warning only; the rows are written, so the exit code stays 0.
    if (const uint64_t dropped = runner.dropped())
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
    // Errors come before help: one bad option makes the program exit with 2 even if --help is also
    // given.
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
