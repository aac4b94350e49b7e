#pragma once

// Self-test controller mode (on-state `Selftest`): waits for usable sensors,
// runs the start-up check and the blower test, and reports the outcome to
// the 10 ms task.

#include "model/blocks_charts.h"
#include "model/records.h"
#include "model/servicecharts.h"

#include <cstdint>

struct VentilationModel;

enum class SelfTestChartState : uint8_t { None = 0, WaitingForSensors = 1, BlowerTest = 2, Initial = 3 };
// How the chart reached the blower test.
enum class SelfTestPath : uint8_t { None = 0, ThroughWaiting = 1, ThroughTimeout = 2 };

namespace SelfTestResult {
constexpr int32_t None = 0;
constexpr int32_t Failed = 1;
constexpr int32_t Running = 2;
constexpr int32_t Passed = 3;
} // namespace SelfTestResult

struct SelfTestModeState
{
    static constexpr uint16_t SensorTimeoutRuns = 6000; // 15 s
    static constexpr uint16_t SensorSettleRuns = 4;

    uint16_t testTimer; // saturates at 8191
    uint8_t entered;
    SelfTestChartState state;
    SelfTestPath path;
    uint8_t timeout;
    uint8_t checkEntered; // start-up check
    uint8_t checkReady;
    uint8_t checkDone;
    uint8_t statusByte; // the blower test's result, published
    uint8_t spare[2];
    int32_t result;
    PulsePairChart startupCheck;
    BlowerTestChart blowerTest;
    ModeStatusWords status; // joined into status words A, B and C
};

void selfTestEnter(VentilationModel &m);
void selfTestExit(VentilationModel &m);
void selfTestDuring(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
inline void selfTestInitialize(VentilationModel &) {}
