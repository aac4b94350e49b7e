#pragma once

// System-state chart with its on/off key and shutdown-request charts, the
// on-state chart and the status-LED blink patterns of the 10 ms task.

#include <cstdint>

struct SupervisionState;
struct SupervisionIo;

// Values of `systemState`.
namespace SystemStateValue {
constexpr int32_t None = 0;
constexpr int32_t Off = 1;
constexpr int32_t Fault = 2;        // watchdog or external fault, shutting down
constexpr int32_t FaultHalted = 3;  // fault, shutdown answered or timed out
constexpr int32_t SwitchingOff = 4; // waiting for the main processor's 101
constexpr int32_t Halted = 5;       // command 107, for good
constexpr int32_t On = 6;
constexpr int32_t OffTimedOut = 7;
} // namespace SystemStateValue

enum class SysSubState : uint8_t { None = 0, Settled = 1, Settling = 2 };
enum class OnOffKeyState : uint8_t { None = 0, OffKey = 1, Released = 2, Pressed = 3, OnKey = 4, WaitRelease = 5 };
enum class ShutdownState : uint8_t { None = 0, Idle = 1, Confirmed = 2, TimedOut = 3, Waiting = 4 };
enum class OnStateTop : uint8_t { None = 0, Normal = 1, Resuscitation = 2, Simulation = 3 };
enum class OnStateNormal : uint8_t { None = 0, DeviceError = 1, Operational = 2, SelfTest = 3, Service = 4 };
enum class OnStateOperational : uint8_t { None = 0, FunctionTest = 1, Standby = 2, Ventilation = 3 };
enum class OnStateSim : uint8_t { None = 0, Standby = 1, Ventilation = 2 };
enum class LedPatternState : uint8_t { None = 0, Done = 1, OffPhase = 2, OnPhase = 3 };

struct StatusLedPattern
{
    LedPatternState state;
    uint8_t timer;
    int16_t count;
    int16_t limit; // -1: unlimited
    uint8_t output;

    void enter();
    // onAfter/offAfter: the phase ends once the timer is above them.
    void step(uint8_t timerMax, uint8_t onAfter, uint8_t offAfter);
};

struct SystemCharts
{
    // System state.
    uint8_t active;
    SysSubState subState;
    uint8_t settleTimer;
    int32_t systemState;
    uint8_t stateOutput[5]; // stateOutput1 .. stateOutput5

    // On/off key.
    uint8_t keyActive;
    OnOffKeyState keyState;
    uint8_t keyTimer;

    // Shutdown request.
    uint8_t shutdownActive;
    ShutdownState shutdownState;
    uint16_t shutdownTimer;
    uint8_t shutdownRequest;

    // On-state.
    uint8_t onActive;
    OnStateTop top;
    OnStateNormal normal;
    OnStateOperational operational;
    OnStateSim sim;
    int32_t onState;
    int32_t pendingRequest;
    uint8_t normalMode;
    uint8_t simMode;
    uint8_t rcpMode;

    // Status-LED patterns of the fault states.
    uint8_t patternsActive;
    StatusLedPattern patternA;
    StatusLedPattern patternB;
    uint8_t statusLedA;
    uint8_t statusLedB;
};

// Device errors: bits 23..31 of error word 1 and bits 0..11 of error word 2.
constexpr uint32_t DeviceErrorMask1 = 0xFF800000u;
constexpr uint32_t DeviceErrorMask2 = 0x00000FFFu;

void systemStateSection(SupervisionState &s, const SupervisionIo &io);
void onStateSection(SupervisionState &s, const SupervisionIo &io);
void statusLedSection(SupervisionState &s, const SupervisionIo &io);
