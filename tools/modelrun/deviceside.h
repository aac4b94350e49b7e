#pragma once

// The runner's stand-in for the device side of the simulator: after each
// 10 ms run it switches the co-processor's watchdog off whenever the system
// is switched on (the simulator's device never feeds it), and it notes on
// `log` when the on-state leaves simulated ventilation.

#include "model/model.h"

#include <cstdint>
#include <cstdio>

class DeviceSide
{
public:
    DeviceSide(bool watchdogOff, std::FILE *log) : watchdogOff_(watchdogOff), log_(log) {}
    DeviceSide(const DeviceSide &) = delete;
    DeviceSide &operator=(const DeviceSide &) = delete;

    // Commands the full queue refused.
    uint64_t dropped() const { return dropped_; }

    // Right after each 10 ms run; commands go to `ticker`.
    void afterSupervision(ModelTicker &ticker, const ModelOutputs &out)
    {
        ++runs_;
        if (out.systemState != systemState_) {
            systemState_ = out.systemState;
            if (watchdogOff_ && systemState_ == 6 && !ticker.queueCommand(104, 0))
                ++dropped_;
        }
        if (out.onState != onState_) {
            if (onState_ == ModelOnState::SimVentilation && log_)
                std::fprintf(log_, "modelrun: at %.2f s the on-state left simulated ventilation (now %d)\n",
                             double(runs_) * 0.01, int(out.onState));
            onState_ = out.onState;
        }
    }

private:
    bool watchdogOff_;
    std::FILE *log_;
    int32_t systemState_ = 0;
    int32_t onState_ = 0;
    uint64_t runs_ = 0; // 10 ms runs so far
    uint64_t dropped_ = 0;
};
