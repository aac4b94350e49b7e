#pragma once

// Mains detection, battery source and decoding, charge detection, the
// battery LED, the supply-voltage monitor and the battery status words of
// the 10 ms task.

#include "model/blocks_debounce.h"
#include "model/records.h"

#include <cstdint>

struct SupervisionState;
struct SupervisionIo;

enum class MainsChart : uint8_t { None = 0, Present = 1, Absent = 2 };
enum class BatterySource : uint8_t { None = 0, Grace = 1, Present = 2, Absent = 3 };
enum class ChargeState : uint8_t { None = 0, Idle = 1, Charging = 2 };
enum class ChargeCurrentState : uint8_t { None = 0, Flowing = 1, Missing = 2 };
enum class LedStartup : uint8_t { None = 0, Waiting = 1, Running = 2 };
enum class SupplyChart : uint8_t { None = 0, Above = 1, Below = 2 };
enum class BatteryVoltagePhase : uint8_t { None = 0, Resting = 1, Waiting = 2, Tracking = 3 };

// Values of `batteryLed`.
namespace BatteryLedState {
constexpr int32_t None = 0;
constexpr int32_t OnBattery = 1;
constexpr int32_t MainsNotCharging = 2;
constexpr int32_t BatteryError = 3;
constexpr int32_t Charging = 4;
constexpr int32_t Special = 5;
constexpr int32_t CurrentMissing = 6;
} // namespace BatteryLedState

// Record used while no battery is fitted: zero, dated 2000-01-01.
BatteryRecord noBatteryRecord();
BatteryRecord decodeBattery(const BatteryRegisters &r);

// Lowest supply voltage over two staggered windows, judged for a low battery.
struct BatteryVoltageChart
{
    uint8_t enabled;
    BatteryVoltagePhase phase;
    uint16_t waitRuns;
    float tracker1;
    float tracker2;
    float value;
    uint16_t window1;
    uint16_t window2;
    uint32_t runs;
    uint16_t lowRuns;
    uint16_t highRuns;
    uint8_t recovering;
    uint8_t batteryLow;
};

struct SupplyState
{
    // Mains.
    MainsChart mainsChart;
    uint8_t mainsPresent;

    // Battery source.
    BatterySource source;
    uint16_t graceTimer;
    uint8_t batteryMissing;
    BatteryRecord lastDecoded;
    BatteryRecord record;

    // Charge detection.
    ChargeState chargeState;
    ChargeCurrentState currentState;
    uint8_t chargeTimer;
    uint8_t chargeFlag;
    uint8_t chargeCurrentMissing;

    // Battery LED.
    LedStartup ledStartup;
    int32_t ledState;
    int32_t ledLevel;
    uint8_t chargingPhase;
    uint8_t specialPhase;
    uint8_t missingPhase;
    uint16_t ledTimer;
    uint16_t ledPhaseLength;

    // Supply monitor.
    uint8_t supplyActive;
    SupplyChart supplyChart;
    uint8_t supplyOk;
    DebounceIntegrator supplyLowDebounce;
    uint8_t supplyLow;
    uint8_t previousStateOutput4;

    BatteryVoltageChart batteryVoltage;

    // Status words for the 2.5 ms task.
    uint32_t statusA;
    uint32_t statusB;
    uint32_t statusC;
};

void supplyInitialize(SupplyState &s);

void mainsSection(SupervisionState &s, const SupervisionIo &io);
void batterySourceSection(SupervisionState &s, const SupervisionIo &io);
void chargeSection(SupervisionState &s, const SupervisionIo &io);
void batteryLedSection(SupervisionState &s, const SupervisionIo &io);
void supplyMonitorSection(SupervisionState &s, const SupervisionIo &io);
