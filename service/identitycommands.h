#pragma once

#include <QPointer>

#include "service/servicecommand.h"

class QLabel;

// Identity, clock, maintenance and hardware checks. Most forward to one
// operation of the input/output layer (IoManager::instance()).

class CmdGetDateTime : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

// setdatetime yyyyMMddhhmmss (local time)
class CmdSetDateTime : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

// The deadline of "settingPath" set to <days> from now; the settings file
// takes it with the next save. Days that put the deadline outside the 32-bit
// range of the setting are refused.
class CmdSetNextDeadline : public ServiceCommand
{
    Q_OBJECT
public:
    CmdSetNextDeadline(const char* name, int minArgs, int maxArgs, const char* shortHelp,
                       const char* settingPath, const char* what);
    const ServiceCommand::Reply run() override;

private:
    const char* const settingPath;
    const char* const what; // "maintenance" or "safety check"
};

class CmdSetNextMaintenance : public CmdSetNextDeadline
{
    Q_OBJECT
public:
    CmdSetNextMaintenance(const char* name, int minArgs, int maxArgs, const char* shortHelp);
};

class CmdSetNextSafetyCheck : public CmdSetNextDeadline
{
    Q_OBJECT
public:
    CmdSetNextSafetyCheck(const char* name, int minArgs, int maxArgs, const char* shortHelp);
};

class CmdGetDeviceId : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

class CmdSetDeviceId : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

class CmdGetDeviceType : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

class CmdGetSerialMainboard : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

class CmdSetSerialMainboard : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

class CmdGetVersions : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

class CmdGetUptime : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

class CmdReboot : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

class CmdClearStatusLog : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

class CmdGetStatusSDCard : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

// testkey: while it runs (until "abort") every key press is reported as a
// "c:" line and kept from the device's screens.
class CmdTestKey : public DelayedServiceCommand
{
    Q_OBJECT
public:
    using DelayedServiceCommand::DelayedServiceCommand;
    const ServiceCommand::Reply run() override;
    void setUp() override;
    void tearDown() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Number and name of a key code; 0 and null for a key not in the table.
    static int keyNumber(int key, const char** name = nullptr);
};

// testscreen <0|1>: a full-screen test picture over the device's screens.
class CmdTestScreen : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;

    // The label while it is shown; owned by Main, so it goes with it.
    QPointer<QLabel> testScreen;
};

class CmdSetServiceMode : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};
