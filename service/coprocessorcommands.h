#pragma once

#include <cstdint>

#include "device/icc.h"
#include "service/commandgroups.h"
#include "service/onstatemap.h"
#include "service/servicecommand.h"

// Service commands that drive the ventilation co-processor and the device's
// own output hardware. They reach the hardware only through the
// IoManager; none waits for a co-processor reply.

// Base of the commands below: without an input/output layer there is
// nothing to drive, so they answer with an execution error.
class CoprocessorCommand : public ServiceCommand
{
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply execute() override;
};

// sendm4 <name> [int]: one of the co-processor's test commands (1000..1008).
class CmdSendToM4 : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdSendToM4();
    const ServiceCommand::Reply run() override;
};

// forceallm4{device,service,debug}bits: sets every known bit of one word.
class CmdForceM4Bits : public CoprocessorCommand
{
public:
    CmdForceM4Bits(const char* name, const char* shortHelp, uint16_t number, uint32_t mask);
    const ServiceCommand::Reply run() override;

    const uint16_t number;
    const uint32_t mask;
};

class CmdForceM4DevErrs : public CmdForceM4Bits
{
    Q_OBJECT
public:
    CmdForceM4DevErrs();
};

class CmdForceM4SerErrs : public CmdForceM4Bits
{
    Q_OBJECT
public:
    CmdForceM4SerErrs();
};

class CmdForceM4DebErrs : public CmdForceM4Bits
{
    Q_OBJECT
public:
    CmdForceM4DebErrs();
};

class CmdForceSPI_COMMError : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdForceSPI_COMMError();
    const ServiceCommand::Reply run() override;
};

class CmdEnableBatteryCharge : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdEnableBatteryCharge();
    const ServiceCommand::Reply run() override;
};

class CmdEnableBatteryLED : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdEnableBatteryLED();
    const ServiceCommand::Reply run() override;
};

class CmdSetAlarmEpc : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdSetAlarmEpc();
    const ServiceCommand::Reply run() override;
};

class CmdSetAlarmVol : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdSetAlarmVol();
    const ServiceCommand::Reply run() override;
};

class CmdSetAlarmM4 : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdSetAlarmM4();
    const ServiceCommand::Reply run() override;
};

// A set point sent as float bits after a range check [0, upperLimit] and,
// in the on-state Service only, either before or after that check.
class CmdSetPoint : public CoprocessorCommand
{
public:
    struct Limits
    {
        const char* quantity; // "flow", "pressure", ...
        float upperLimit;
        bool onStateFirst;
        uint16_t number;
    };

    CmdSetPoint(const char* name, const char* shortHelp, const Limits& limits);
    const ServiceCommand::Reply run() override;

    const Limits limits;

protected:
    // The value that goes to the co-processor.
    virtual float sentValue(float value) const { return value; }
};

class CmdSetFlowInsp : public CmdSetPoint
{
    Q_OBJECT
public:
    CmdSetFlowInsp();
};

class CmdSetBlowerPressure : public CmdSetPoint
{
    Q_OBJECT
public:
    CmdSetBlowerPressure();
};

class CmdSetBlowerVoltage : public CmdSetPoint
{
    Q_OBJECT
public:
    CmdSetBlowerVoltage();
};

class CmdSetBlowerRatio : public CmdSetPoint
{
    Q_OBJECT
public:
    CmdSetBlowerRatio();
};

// Speeds below MinSpeed stop the blower.
class CmdSetBlowerSpeed : public CmdSetPoint
{
    Q_OBJECT
public:
    static constexpr float MinSpeed = 500.0f;
    CmdSetBlowerSpeed();

protected:
    float sentValue(float value) const override { return value < MinSpeed ? 0.0f : value; }
};

class CmdGetBlowerVoltage : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdGetBlowerVoltage();
    const ServiceCommand::Reply run() override;
};

class CmdSetPowerElectronic : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdSetPowerElectronic();
    const ServiceCommand::Reply run() override;
};

class CmdSetStairSetpoint : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdSetStairSetpoint();
    const ServiceCommand::Reply run() override;
};

// getinfobitvector [cont]: the bits of the alarm, device-error, service and
// debug words that are set now as one "c:" line; with "cont" one more line
// for every later change until aborted.
class CmdGetInfoBitVector : public DelayedServiceCommand
{
    Q_OBJECT
public:
    CmdGetInfoBitVector();
    const ServiceCommand::Reply run() override;
    void setUp() override;
    void tearDown() override;

    // The name of bit `bit` of the alarm word; "?" beyond the table.
    static const char* alarmBitName(unsigned bit);

    uint32_t lastAlarms = 0;
    uint32_t lastDeviceErrors = 0;
    uint32_t lastServiceBits = 0;
    uint32_t lastDebugBits = 0;

public slots:
    void vectorChanged(Icc::VentilatorStatus s);
};

class CmdGetOnState : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdGetOnState();
    const ServiceCommand::Reply run() override;
};

class CmdSetOnState : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdSetOnState();
    const ServiceCommand::Reply run() override;

    const OnStateMap onStates;
};

class CmdSuppressWDHeartbeatM4 : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdSuppressWDHeartbeatM4();
    const ServiceCommand::Reply run() override;
};

class CmdSuppressWDHeartbeatEPC : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdSuppressWDHeartbeatEPC();
    const ServiceCommand::Reply run() override;
};

class CmdVisualizeWatchdog : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdVisualizeWatchdog();
    const ServiceCommand::Reply run() override;
};

class CmdGetStatusKalotrigger : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdGetStatusKalotrigger();
    const ServiceCommand::Reply run() override;
};

class CmdSetKALOtriggerLED : public CoprocessorCommand
{
    Q_OBJECT
public:
    CmdSetKALOtriggerLED();
    const ServiceCommand::Reply run() override;
};
