#pragma once

// Runs one controller mode of the 2.5 ms task on its own: the measured
// sensor frame and the command of the run are set by the test, and only
// the mode's entry and during actions are called.

#include "model/model.h"

#include <memory>

struct ModeHarness
{
    using Action = void (*)(VentilationModel &);

    std::unique_ptr<VentilationModel> m = std::make_unique<VentilationModel>();
    Action during;
    int runs = 0;

    ModeHarness(Action enter, Action duringAction) : during(duringAction)
    {
        m->modelReset();
        m->modelInitialize();
        setDefaultInputs(m->inputs);
        frame() = validFrame();
        enter(*m);
    }

    // A frame whose every state is valid, blower at rest.
    static SensorFrame validFrame()
    {
        SensorFrame f{};
        f.blowerSpeedState = 7;
        f.zeroState = 2;
        f.gasTemperatureState = f.temperature1State = f.temperature2State = 7;
        f.temperature3State = f.barometerTemperatureState = 7;
        f.outletFlow.state = f.totalFlow.state = f.oxygenFlow.state = 7;
        f.diffPressure1State = f.diffPressure2State = 7;
        f.estimatedPressureState = f.airwayPressureState = f.pressureDropState = 7;
        f.ambientPressureState = f.absolutePressureState = 7;
        f.ambientPressure = f.absolutePressure = 1013.0f;
        return f;
    }

    SensorFrame &frame() { return m->conversion.measured; }
    const ActuatorRequest &request() const { return m->control.actuatorRequest; }
    int32_t valve(int i) const { return m->control.valveRequest[i]; }

    // The command as the 2.5 ms task sees it: a level until replaced.
    void command(uint32_t id, uint32_t argument = 0)
    {
        m->control.inputs.commandId = id;
        m->control.inputs.commandArgument = argument;
    }

    void run(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            during(*m);
            ++runs;
        }
    }

    // Runs until `done` holds (checked after each run) or `limit` runs;
    // returns the runs made.
    template<typename Pred>
    int runUntil(Pred done, int limit)
    {
        for (int i = 1; i <= limit; ++i) {
            run();
            if (done())
                return i;
        }
        return -1;
    }
};
