#pragma once

// Command line of modelrun: parsed into plain values, every error a
// message, never an exception or an exit from inside the parser.

#include <cstdint>
#include <string>
#include <vector>

struct RunCommand
{
    uint32_t number = 0;
    uint32_t argument = 0;
    double atSeconds = 0.0;
};

struct RunOptions
{
    int32_t mode = 1; // IPPV
    double vt = 500.0;
    double freq = 10.0;
    double fHigh = 20.0;
    double peep = 0.0;
    double pMax = 30.0;
    int32_t gasType = 0;
    double resistance = 5.0;
    double compliance = 60.0;
    double o2Flow = 0.0;
    double spontaneousRate = 0.0;
    double seconds = 10.0;
    uint32_t everyMs = 10;
    bool ventilate = true; // 106 with 9, then 10, at the start
    // Stand in for the device side: switch the co-processor's watchdog off
    // (104) whenever the system state becomes 6, as the simulator does.
    bool watchdogOff = true;
    std::vector<RunCommand> commands;
    bool help = false;
};

// Longest run accepted, simulated seconds (one day).
constexpr double MaxRunSeconds = 86400.0;

// Parses argv[1..]; on failure returns false with a message in `error`.
bool parseRunOptions(const std::vector<std::string> &args, RunOptions &out, std::string &error);

// Ventilation-mode number of a mode name the runner accepts, or -1.
int32_t runModeFromName(const std::string &name);

const char *runUsage();
