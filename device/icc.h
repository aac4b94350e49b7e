#pragma once

// Records exchanged with the ventilation co-processor. They are plain value
// types with the co-processor's byte layout (little-endian, 32-bit words), so
// the layouts are pinned below with static_asserts.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <QMetaType>

namespace Icc {

// One command; `argument` holds an integer or the bits of a float.
struct Cmd
{
    uint16_t number = 0;
    uint32_t argument = 0;

    Cmd() = default;
    Cmd(uint16_t number, uint32_t argument = 0) : number(number), argument(argument) {}

    static Cmd withFloat(uint16_t number, float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Cmd(number, bits);
    }
    float floatArgument() const
    {
        float value;
        std::memcpy(&value, &argument, sizeof value);
        return value;
    }
};

// The reply id is the command number minus 100, computed in 16 bits.
struct CmdReply
{
    int id = 0;
    uint32_t value = 0;

    static int idFor(uint16_t commandNumber) { return int(uint16_t(commandNumber - 100)); }
};

struct PowerLEDs
{
    uint32_t mains = 0;   // 0 off, 1 red, 2 green
    uint32_t battery = 0; // 0 none, 1 off, 2 green, 3 red, 4 blink green, 5 test, 6 blink red green
};

struct TaskLoad
{
    float mean = 0;
    float max = 0;
};

struct VentilatorStatus
{
    uint32_t alarms = 0; // bit n: ML::AlarmId n active
    uint32_t remainingSecondsToPowerDown = 0;
    uint32_t serviceBits = 0;
    uint32_t devErrBits = 0;
    uint32_t debugBits = 0;
    int32_t devState = 0;
    int32_t onState = 0; // ML::OnState
    int32_t shutdown = 0;
    int32_t ventPhase = 0; // 1 expiration, 5 inspiration, 0 before the first breath
    TaskLoad taskLoad[5];
    int32_t triggerState = 0;    // 3 pressed, 2 released
    int32_t accessoryDevice = 0; // 1 trigger cable, 2 loopback, 3 flow-check cable
    uint32_t reserved1 = 0;
    PowerLEDs powerLeds;
    uint32_t reserved2 = 0;

    bool isAlarmActive(unsigned alarmId) const { return alarmId < 32 && (alarms & (1u << alarmId)); }
};

struct SlowSensorValue
{
    float value = 0;
    uint32_t calState = 0; // ML::CalState

    // States below 2 mark the value as not available.
    bool isValid() const { return calState >= 2; }
};

// Entry i belongs to the sensor id 14 + i (pAw_slow .. fSpont_slow).
struct SlowSensors
{
    enum : int { FirstId = 14, Count = 27 };
    SlowSensorValue entries[Count];
};

struct BatteryInfo
{
    float cellTemp = 0;
    float voltage = 0;
    float current = 0;
    uint16_t serialNumber = 0;
    uint16_t cycleCount = 0;
    uint8_t rsoc = 0;
    // Nonzero while a battery is present and its data are valid; some screens
    // know the flag as batteryPresent.
    union {
        uint8_t valid = 0;
        uint8_t batteryPresent;
    };
    uint8_t charging = 0;
    uint8_t stateFlag = 0;
    uint16_t fcc = 0;
    uint16_t remainingCapacity = 0;
    uint16_t maxError = 0;
    uint16_t status = 0;
    uint16_t cellVoltage1 = 0;
    uint16_t cellVoltage2 = 0;
    uint16_t cellVoltage3 = 0;
    uint16_t manufactureDate = 0; // bits 15..9 year - 1980, 8..5 month, 4..0 day
    float mainsVoltage = 0;
    float measVoltage = 0;
};

static_assert(sizeof(Cmd) == 8, "Cmd");
static_assert(sizeof(PowerLEDs) == 8, "PowerLEDs");
static_assert(sizeof(VentilatorStatus) == 100, "VentilatorStatus is 100 bytes");
static_assert(offsetof(VentilatorStatus, devState) == 20, "devState");
static_assert(offsetof(VentilatorStatus, onState) == 24, "onState");
static_assert(offsetof(VentilatorStatus, shutdown) == 28, "shutdown");
static_assert(offsetof(VentilatorStatus, ventPhase) == 32, "ventPhase");
static_assert(offsetof(VentilatorStatus, taskLoad) == 36, "taskLoad");
static_assert(offsetof(VentilatorStatus, triggerState) == 76, "triggerState");
static_assert(offsetof(VentilatorStatus, accessoryDevice) == 80, "accessoryDevice");
static_assert(offsetof(VentilatorStatus, powerLeds) == 88, "powerLeds");
static_assert(offsetof(VentilatorStatus, reserved2) == 96, "reserved2");
static_assert(sizeof(SlowSensorValue) == 8, "slow sensor entry");
static_assert(sizeof(SlowSensors) == 27 * 8, "SlowSensors");
static_assert(sizeof(BatteryInfo) == 44, "BatteryInfo is 44 bytes");
static_assert(offsetof(BatteryInfo, serialNumber) == 12, "serialNumber");
static_assert(offsetof(BatteryInfo, rsoc) == 16, "rsoc");
static_assert(offsetof(BatteryInfo, valid) == 17, "valid");
static_assert(offsetof(BatteryInfo, charging) == 18, "charging");
static_assert(offsetof(BatteryInfo, fcc) == 20, "fcc");
static_assert(offsetof(BatteryInfo, status) == 26, "status");
static_assert(offsetof(BatteryInfo, manufactureDate) == 34, "manufactureDate");
static_assert(offsetof(BatteryInfo, mainsVoltage) == 36, "mainsVoltage");
static_assert(offsetof(BatteryInfo, measVoltage) == 40, "measVoltage");

} // namespace Icc

// One delivery of samples of a fast sensor stream.
struct SensorSampleBlock
{
    enum : uint32_t { BlockIdBase = 1995, HeaderSize = 28, MaxSamples = 125, MaxLength = 4 + 4 * MaxSamples };

    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
    uint32_t blockId = 0; // 1995 + sensor id
    uint32_t tag = 1;
    uint32_t length = 4; // 4 + sample bytes carried
    uint32_t reserved2 = 0;
    uint16_t byteCount = 0; // sample bytes the producer collected
    uint16_t position = 0;
    float samples[MaxSamples] = {};

    // min(byteCount, length - 4) / 4, never more than the block can carry
    // (a bad length must not make a reader run past the samples).
    int sampleCount() const
    {
        const uint32_t carried = length < 4 ? 0 : length - 4;
        const uint32_t bytes = byteCount < carried ? byteCount : carried;
        const uint32_t count = bytes / 4;
        return int(count < MaxSamples ? count : MaxSamples);
    }
};

static_assert(offsetof(SensorSampleBlock, blockId) == 8, "blockId");
static_assert(offsetof(SensorSampleBlock, length) == 16, "length");
static_assert(offsetof(SensorSampleBlock, byteCount) == 24, "byteCount");
static_assert(offsetof(SensorSampleBlock, position) == 26, "position");
static_assert(offsetof(SensorSampleBlock, samples) == SensorSampleBlock::HeaderSize, "header");
static_assert(sizeof(SensorSampleBlock) == 28 + 4 * 125, "at most 125 samples");

// The argument of newSensorData: points to a block owned by the sender and
// valid only during the emission; receivers copy what they keep.
struct InputDataHdr
{
    enum : int { SampleBlock = 1 };

    int kind = SampleBlock;
    const SensorSampleBlock* data = nullptr;

    // The samples for the stream of `sensorId`: 0 for another kind, another
    // stream or no block.
    int sampleCount(int sensorId) const
    {
        if (kind != SampleBlock || !data || data->blockId != uint32_t(SensorSampleBlock::BlockIdBase + sensorId))
            return 0;
        return data->sampleCount();
    }
};

// Power-net measurements of a hardware layer; nothing here reads them.
struct PowerInfo
{
    float values[8] = {};
};

Q_DECLARE_METATYPE(Icc::Cmd)
Q_DECLARE_METATYPE(Icc::CmdReply)
Q_DECLARE_METATYPE(Icc::VentilatorStatus)
Q_DECLARE_METATYPE(Icc::SlowSensors)
Q_DECLARE_METATYPE(Icc::BatteryInfo)
Q_DECLARE_METATYPE(PowerInfo)
Q_DECLARE_METATYPE(InputDataHdr)
