#pragma once

// Charts of the 2.5 ms task behind the service commands and the two device
// tests: the service blower-mode chart (service mode), the blower test
// (self test) and the function-test sequence (function test).

#include "model/records.h"

#include <cstdint>

// Turns the service blower commands (identifiers 20..28) into a blower mode
// and a set value.
struct ServiceBlowerModeChart
{
    enum SubState : uint8_t { Other = 0, Waiting = 1, SetPoint = 2 };
    // Blower modes; 6 is the set-point mode of identifier 21.
    static constexpr int32_t ModeOff = 1;
    static constexpr int32_t ModeSetPoint = 6;

    int32_t mode;
    float setValue;
    uint8_t setPointFlag; // holds the differential-pressure controller
    uint8_t subState;
    uint8_t spare[2];

    // One run with the command identifier of the run and its argument.
    void step(uint32_t id, float argument);
};

// Power-on blower test: blower at rest, start through the current zeroing,
// then 5000 rpm held within 4750..5250 rpm for 3 s.
struct BlowerTestChart
{
    enum Step : uint8_t { NotEntered = 0, WaitMonitors = 1, Start = 2, SpeedCheck = 3, Ended = 4 };
    enum StartSub : uint8_t { WaitDriveBusy = 1, WaitDriveDone = 2 };
    enum CheckSub : uint8_t { Settling = 1, Checking = 2 };
    enum Result : uint8_t {
        NoResult = 0,
        NotStarted = 1,
        SpeedInvalid = 2,
        SpeedOutOfRange = 3,
        Passed = 4,
        MonitorFailed = 5,
    };
    enum Monitor { AtRest = 0, DriveIdle = 1, FrameFlag = 2, MonitorCount = 3 };
    // Failure flags in the order the self test reports them.
    enum Failure {
        AtRestFailed = 0,
        DriveIdleFailed = 1,
        FrameFlagFailed = 2,
        StartFailed = 3,
        SpeedInvalidFailed = 4,
        SpeedRangeFailed = 5,
        FailureCount = 6,
    };

    static constexpr uint16_t PassRuns = 1200;
    static constexpr uint16_t TimeoutRuns = 4000;
    static constexpr uint16_t StartRuns = 400;
    static constexpr uint16_t SettleRuns = 400;
    static constexpr uint16_t CheckRuns = 1200;
    static constexpr float TestSpeed = 5000.0f;
    static constexpr float SpeedLow = 4750.0f;
    static constexpr float SpeedHigh = 5250.0f;

    uint8_t monitorState[MonitorCount];
    uint8_t step;
    uint8_t startSub;
    uint8_t checkSub;
    uint8_t result;
    uint8_t failure[FailureCount];
    uint8_t startFlag; // current-zeroing request of the 0.25 ms task
    uint8_t spare[2];
    float testSpeed; // rpm
    uint16_t stepTimer;
    uint16_t passTimer[MonitorCount];
    uint16_t timeoutTimer[MonitorCount];

    // Counted up by the self test once per run, before step().
    void countTimers();
    // Monitors running, step `WaitMonitors`, no result.
    void enter();
    void run(const SensorFrame &frame);
    bool ended() const { return step == Ended; }
    bool monitorRunning(int monitor) const;
    bool monitorFailed(int monitor) const;

private:
    void finish(uint8_t withResult, int failureFlag);
};

// Function-test sequence: three charts that wake each other through an
// event variable. Commands 150 and 151 (identifiers 50 and 51) start the
// first and the optional second actuator run.
struct FunctionTestSequence
{
    enum ActuatorState : uint8_t { ActuatorIdle = 1, ActuatorRunning = 2 };
    enum ValveState : uint8_t { ValveIdle = 1, ValveRelease = 2, ValveOpenLoop = 3 };
    static constexpr int32_t NoEvent = -1;
    static constexpr int32_t EventRunDone = 0;  // to the sequence chart
    static constexpr int32_t EventValveDone = 1; // to the actuator chart
    static constexpr int32_t EventStart = 2;     // to the actuator chart
    static constexpr int32_t EventValve = 3;     // to the valve chart

    int32_t state; // 0..6, 6 finished
    uint8_t entered;
    uint8_t actuatorState;
    uint8_t valveState;
    uint8_t firstRunBusy;  // first actuator run in progress (flow check)
    uint8_t secondRunBusy; // second actuator run in progress (oxygen check)
    uint8_t done;          // end of test, one run
    uint8_t testActive;    // an actuator run is active
    uint8_t spare;
    int32_t testStep; // 1..7
    int32_t controlType;
    float setValue[5];
    int32_t valveRequest[2];
    int32_t event;
    uint16_t runTimer;
    uint8_t valveTimer;
    uint8_t spare2;

    // First run of the function test: step 1, valve requests 6 and 5.
    void enter();
    // Counted up by the function test once per run, before run().
    void countTimers();
    // One run with the command of the run and the previous run's result word.
    void run(uint32_t id, uint32_t argument, uint32_t previousResult);

private:
    struct Command
    {
        uint32_t id;
        uint32_t argument;
        uint32_t previousResult;
    };
    void runSequence(const Command &c);
    void runActuator(const Command &c);
    void runValve(const Command &c);
    using ChartRun = void (FunctionTestSequence::*)(const Command &);
    // Wakes one chart with an event and restores the event afterwards.
    void send(int32_t e, ChartRun chart, const Command &c);
    void enterStep7(const Command &c);
    void setFlowRequest(float pressureLimit);
};
