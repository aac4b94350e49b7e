/*
 * Turns the argument strings into a RunOptions and reports the first problem as a message.
 * parseRunOptions walks the list once: it splits "--name=value", handles the plain flags, then
 * fetches a value and checks it before use. The number helpers accept a text only when all of it
 * is a number, and they write their result only on success. A repeated option overwrites the
 * earlier value, except --command, which adds to a list. After a failure `out` still holds
 * whatever was parsed before it.
 */
#include "tools/modelrun/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct ModeName
{
    const char *name;
    int32_t mode;
};

// Names are compared exactly, case included, so "ippv" is not found.
constexpr ModeName modeNames[] = {
    {"IPPV", 1}, {"CPAP_PS", 3}, {"PRVC", 4}, {"SIMV", 5}, {"SIPPV", 6}, {"CprManu", 8},
};

bool toNumber(const std::string &text, double &value)
{
    // For an empty text strtod stops where it started, which is also the end of the text, so the
    // check below would accept it as 0.
    if (text.empty())
        return false;
    // strtod sets errno on a range error but never clears it; a leftover value would refuse a good
    // number.
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // "10x" fails because strtod stops before the x. strtod also reads "inf" and "nan", and a NaN
    // would slip through the caller's range check, where both comparisons are false.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool toUnsigned(const std::string &text, uint32_t &value)
{
    // strtoull accepts a minus sign and wraps the result to a large unsigned value, so a leading
    // sign is refused here.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // The value is compared while still in the wide type: 4294967296 is refused instead of
    // becoming 0 in the cast.
    if (errno != 0 || end != text.c_str() + text.size() || v > 0xFFFFFFFFull)
        return false;
    value = uint32_t(v);
    return true;
}

// NUMBER[:ARGUMENT][@SECONDS]
bool toCommand(const std::string &text, RunCommand &c)
{
    // Parts are cut off from the right: "106:7@20" gives 20 seconds, then argument 7, then number
    // 106. An absent part keeps its default of 0, while an empty one, as in "106:", is an error.
    // On failure `c` may be half filled.
    std::string rest = text;
    const size_t at = rest.find('@');
    if (at != std::string::npos) {
        // A negative time is refused because the runner converts times to unsigned ticks.
        if (!toNumber(rest.substr(at + 1), c.atSeconds) || c.atSeconds < 0.0)
            return false;
        rest.resize(at);
    }
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        if (!toUnsigned(rest.substr(colon + 1), c.argument))
            return false;
        rest.resize(colon);
    }
    return toUnsigned(rest, c.number);
}

std::string text(double v)
{
    // %g drops trailing zeros, so a limit of 5000.0 reads "5000" in a message.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

int32_t runModeFromName(const std::string &name)
{
    for (const ModeName &m : modeNames) {
        if (name == m.name)
            return m.mode;
    }
    // The modes in the table are all positive, so -1 cannot be mistaken for one.
    return -1;
}

const char *runUsage()
{
    return "Usage: modelrun [options]\n"
           "Runs the ventilation model on the simulated device's hardware (blower,\n"
           "sensors) for a number of simulated seconds and prints CSV on standard\n"
           "output: t (s), pAw, phase, onState, alarmWord and the slow\n"
           "sensors pAw_slow .. fSpont_slow.\n"
           "\n"
           "  --mode NAME        IPPV, CPAP_PS, PRVC, SIMV, SIPPV or CprManu (IPPV)\n"
           "  --vt ML            tidal volume (500)\n"
           "  --freq N           ventilation rate, 1/min (10)\n"
           "  --fhigh N          upper rate limit, 1/min (20)\n"
           "  --peep MBAR        (0)\n"
           "  --pmax MBAR        (30)\n"
           "  --gastype N        oxygen source type (0)\n"
           "  --r R              lung resistance, mbar/(l/s) (5)\n"
           "  --c C              lung compliance, ml/mbar (60)\n"
           "  --o2 L             oxygen flow, l/min (0)\n"
           "  --spont N          spontaneous breathing rate, 1/min (0)\n"
           "  --seconds S        simulated seconds to run (10, at most 86400)\n"
           "  --every MS         output period in ms (10)\n"
           "  --command N[:A][@S]\n"
           "                     queue device command N with argument A at S seconds;\n"
           "                     may be repeated (106:7@20 requests the service state)\n"
           "  --no-ventilation   do not request simulated ventilation (106 with 9,\n"
           "                     then 10) at the start\n"
           "  --keep-watchdog    leave the co-processor's watchdog running: by default\n"
           "                     the runner switches it off (104) whenever the system\n"
           "                     is switched on, as the simulator's device side does;\n"
           "                     unfed, it expires 20 s later and ventilation stops\n"
           "  --help             this text\n";
}

bool parseRunOptions(const std::vector<std::string> &args, RunOptions &out, std::string &error)
{
    struct NumberOption
    {
        const char *name;
        double *target;
        double low;
        double high;
    };
    // Each row ties an option to its field in `out` and to the limits it may take, both included.
    // A new numeric option needs only a row here and its line in the usage text.
    const NumberOption numbers[] = {
        {"--vt", &out.vt, 0.0, 5000.0},
        {"--freq", &out.freq, 0.0, 200.0},
        {"--fhigh", &out.fHigh, 0.0, 200.0},
        {"--peep", &out.peep, 0.0, 100.0},
        {"--pmax", &out.pMax, 0.0, 150.0},
        {"--r", &out.resistance, 0.0, 1000.0},
        {"--c", &out.compliance, 0.0, 1000.0},
        {"--o2", &out.o2Flow, 0.0, 100.0},
        {"--spont", &out.spontaneousRate, 0.0, 200.0},
        {"--seconds", &out.seconds, 0.0, MaxRunSeconds},
    };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        const size_t eq = name.find('=');
        // Only the first '=' splits, and only in arguments that start with "--"; rfind with
        // position 0 is a prefix test.
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }

        if (name == "--help" || name == "-h") {
            // Parsing goes on after --help, so later arguments are still checked.
            out.help = true;
            continue;
        }
        if (name == "--no-ventilation") {
            out.ventilate = false;
            continue;
        }
        if (name == "--keep-watchdog") {
            out.watchdogOff = false;
            continue;
        }

        const NumberOption *number = nullptr;
        for (const NumberOption &n : numbers) {
            if (name == n.name)
                number = &n;
        }
        // Keep this list in step with the branches below. A missing name is reported as unknown,
        // and a listed name without its own branch would be parsed as a command.
        const bool takesValue = number || name == "--mode" || name == "--gastype"
                                || name == "--every" || name == "--command";
        // Stray words without dashes end here too, as there are no positional arguments.
        if (!takesValue) {
            error = "unknown option '" + name + "'";
            return false;
        }
        // The flag, not an empty value, tells whether "=" was given: "--vt=" does not take the
        // next argument but fails as a bad number.
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "--peep -5" fails on the
            // range, not as an unknown option. Advancing i keeps it from being read as an option.
            value = args[++i];
        }

        if (number) {
            double v = 0.0;
            if (!toNumber(value, v) || v < number->low || v > number->high) {
                error = name + " needs a number from " + text(number->low) + " to "
                        + text(number->high) + ", got '" + value + "'";
                return false;
            }
            *number->target = v;
        } else if (name == "--mode") {
            out.mode = runModeFromName(value);
            if (out.mode < 0) {
                error = "--mode: unknown ventilation mode '" + value + "'";
                return false;
            }
        } else if (name == "--gastype") {
            uint32_t v = 0;
            if (!toUnsigned(value, v) || v > 255) {
                error = "--gastype needs a whole number from 0 to 255, got '" + value + "'";
                return false;
            }
            out.gasType = int32_t(v);
        } else if (name == "--every") {
            uint32_t v = 0;
            // The runner divides by this period, so 0 must not get through.
            if (!toUnsigned(value, v) || v < 1 || v > 3600000) {
                error = "--every needs a whole number of milliseconds from 1 to 3600000, got '"
                        + value + "'";
                return false;
            }
            out.everyMs = v;
        } else {
            // A fresh command for each option, so the defaults do not carry over from the previous
            // one. The order given here matters only for equal times, as the runner sorts by time.
            RunCommand c;
            if (!toCommand(value, c)) {
                error = "--command needs NUMBER[:ARGUMENT][@SECONDS], got '" + value + "'";
                return false;
            }
            out.commands.push_back(c);
        }
    }
    return true;
}
