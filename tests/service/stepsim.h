#pragma once

#include "simulator/simiomanager.h"

// The simulated layer on a test clock: each step advances the model by
// exactly the milliseconds given. Log lines are dropped, fatal calls counted.
class StepSim : public SimIoManager
{
public:
    StepSim() { setStepClock([this] { return nowMs; }); }
    void log(unsigned, const char*, const char*) override {}
    void fatal() override { ++fatalCalls; }
    void step(qint64 ms = StepIntervalMs)
    {
        nowMs += ms;
        timeSteps();
    }
    qint64 nowMs = 1000;
    int fatalCalls = 0;
};
