#pragma once

// Temperature monitors, the mains-lost latch during a device error, the
// three error words and the alarm word of the 10 ms task.

#include "model/blocks_charts.h"
#include "model/blocks_debounce.h"

#include <cstdint>

struct SupervisionState;
struct SupervisionIo;

enum class LatchAlarmRegion : uint8_t { None = 0, AlarmOn = 1, AlarmOff = 2 };
enum class LatchMainsRegion : uint8_t { None = 0, OnBattery = 1, OnMains = 2 };

// Order of evaluation of the temperature monitors.
enum TemperatureMonitor : int {
    BatteryHot,
    T1Hot,
    T2Hot,
    BatteryWarm,
    T1Warm,
    T2Warm,
    BatteryCold,
    T2Cold,
    BatteryVeryCold,
    T2VeryCold,
    TemperatureMonitorCount
};

struct MonitorState
{
    uint8_t temperatureActive;
    DebounceIntegrator temperature[TemperatureMonitorCount];
    uint32_t temperatureWord[3];

    uint8_t latchActive;
    LatchAlarmRegion latchAlarmRegion;
    LatchMainsRegion latchMainsRegion;
    uint16_t latchTimer;
    uint8_t mainsLostAlarm;
    uint32_t latchWord;

    uint32_t errorWord[3];

    uint8_t alarmActive;
    uint8_t alarmFrozen;
    uint8_t alarmHistoryStale;
    StatusHoldWindow<10> alarmHistory;
    uint32_t alarmWords[3];
    uint32_t alarmWord;
};

// Alarm bits the 10 ms task raises itself.
constexpr uint32_t AlarmBitBatteryOperation = 1u << 5;
constexpr uint32_t AlarmBitDeviceTempHigh = 1u << 7;
constexpr uint32_t AlarmBitDeviceTempLow = 1u << 8;
constexpr uint32_t AlarmWordMask = 0x007FFFFFu; // bits 0..22

void monitorSection(SupervisionState &s, const SupervisionIo &io);
void alarmWordSection(SupervisionState &s, const SupervisionIo &io);
