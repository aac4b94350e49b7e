#pragma once

// Breath timing chart: brings the circuit up to the start pressure when
// ventilation begins, then alternates inspiration and expiration with the
// set times and lets a detected effort trigger an inspiration within the
// trigger window at the end of expiration. Counts in 2.5 ms runs.

#include <cstdint>

// Build-up of the start pressure: the ramp starts at 0.1 and falls by this
// much every run, so the circuit is held at max(5, start pressure) for 3 s,
// then at the start pressure for 1 s before the first breath. The ramp is
// still above 0 on run 1200, when the run timer passes 3 s and the done
// flag rises, and reaches 0 on the next run (half a step of margin against
// the rounding of 1200 float additions).
constexpr float BreathTimingRampStart = 0.1f;
constexpr float BreathTimingBuildUpIncrement = -BreathTimingRampStart / 1200.5f;
// The start pressure is the clamped PEEP.
inline float breathTimingStartPressure(float peep) { return peep; }

constexpr int BreathTimingParameterCount = 6;

struct BreathTimingInputs
{
    int32_t breathType;    // 1 spontaneous, 2 mandatory, 4 manual, else none
    uint8_t synchronised;
    uint8_t effortDetected;
    uint8_t earlyEnd;      // ends the inspiration at once
    uint8_t spare;
    float triggerWindow;   // fraction of the expiration
    float ti;              // s
    float te;              // s
    float parameters[BreathTimingParameterCount];
    float startPressure;   // mbar
    float buildUpIncrement;
    int32_t event;         // controller event, -1 none
};

struct BreathTimingChart
{
    enum State : uint8_t { NotEntered = 0, Off = 1, Manual = 2, Starting = 3, Running = 4 };
    enum StartSubstate : uint8_t { Hold = 1, BuildUp = 2 };
    enum RunningSubstate : uint8_t { Expiration = 1, Inspiration = 2 };

    // Phase kinds.
    static constexpr int32_t PhaseNone = 0;
    static constexpr int32_t PhaseExpiration = 1;
    static constexpr int32_t PhaseTriggered = 4;
    static constexpr int32_t PhaseMandatory = 5;

    uint8_t state;
    uint8_t startSubstate;
    uint8_t buildUpSubstate;
    uint8_t runningSubstate;
    int32_t inspirationCounter;
    int32_t expirationCounter;
    int32_t expirationLength;
    float ramp;
    uint16_t runTimer;
    uint8_t manualFlag;
    uint8_t buildUpDone;
    uint8_t offFlag;
    uint8_t spare[3];

    // Outputs.
    int32_t phaseKind;
    int32_t timingState; // 0 none, 1 spontaneous, 2 mandatory cycle, 4 manual
    float tiOut;
    float teOut;
    int32_t request;
    int32_t controlType; // 1 none, 2 hold, 3 build-up, 4 manual
    float pressureSet;
    float furtherSet;
    float extra[3];
    float parameters[BreathTimingParameterCount];

    // Entering ventilation.
    void enter(const BreathTimingInputs &in);
    // One run; enters on the first call.
    void step(const BreathTimingInputs &in);
    // Leaving ventilation.
    void exit();

private:
    void enterOff();
    void enterManual(const BreathTimingInputs &in);
    void enterStarting(const BreathTimingInputs &in);
    void startMandatoryInspiration(const BreathTimingInputs &in);
    void startSpontaneous(const BreathTimingInputs &in);
    void mandatoryCycle(const BreathTimingInputs &in);
    void copyParameters(const BreathTimingInputs &in);
    void clearRequest();
};

// Waits at control type 3 for two runs with the controller's event 0.
struct ControlTypeWatch
{
    uint8_t state;     // 1 watching, 2 elsewhere
    uint8_t substate;  // 2, then 1
    uint8_t settled;
    uint8_t spare;

    void step(int32_t controlType, int32_t event);
};

// Timing of the simulated patient's own breathing from the spontaneous rate.
struct SpontaneousEffortTiming
{
    float rate; // remembered, /min
    float period;  // P, runs
    float effort;  // E, runs
    float rise;    // R1, runs
    float fall;    // R2, runs
    float riseSlope;
    float fallSlope;
    uint8_t computed;
    uint8_t spare[3];

    // Recomputes on the first call and whenever the rate changes. amplitude
    // is the model input that follows the oxygen flow.
    void step(float spontaneousRate, float amplitude);
};
