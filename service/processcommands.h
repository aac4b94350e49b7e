#pragma once

#include <QMap>
#include <QPointer>
#include <QString>

#include "device/icc.h"
#include "service/servicecommand.h"

class KaloProcess;
class QWidget;

// run <program> [arguments]: a process of the input/output layer
// (IoManager::newProcess) connected to the service connection both ways.
// The words go to the process object as a list; nothing builds a shell
// string, and no layer of this program runs a host program, so here every
// start fails.
class CmdRun : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    ~CmdRun() override;
    const ServiceCommand::Reply run() override;
    bool readInput() override;
    void connectionClosed() override;

    // The running process; null when none.
    KaloProcess* p = nullptr;

public slots:
    void activated(int);

private:
    void release();
};

// firmwareupdate <file>: opens the update screen on the file and reports
// its end. A file that exists under the name given is used where it is;
// otherwise the name is looked up on the SD card.
class CmdFirmwareUpdate : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
    // The update goes on; its end has nobody left to tell.
    void connectionClosed() override;

    // The screen running the last requested update; owned by Main.
    QPointer<QWidget> update;

public slots:
    void updateDone(bool ok);

private slots:
    void updateGone();
};

// One battery property or power-net value.
struct PowerNet
{
    bool available = false; // the record's battery-present flag
    float value = 0;
    QString description;
    bool batteryNet = false; // measured by the battery, not the device
};

// getpowerinfo <net>: the value from the next battery record.
class CmdGetPowerinfo : public DelayedServiceCommand
{
    Q_OBJECT
public:
    CmdGetPowerinfo(const char* name, int minArgs, int maxArgs, const char* shortHelp);
    const ServiceCommand::Reply run() override;
    void setUp() override;
    void tearDown() override;

    // Every net of a record, ordered by name.
    static QMap<QString, PowerNet> powerNets(const Icc::BatteryInfo& bi);
    // "%g"-like, as a text stream writes a float.
    static QString formatValue(float value);

    QString net;

public slots:
    void newBatteryInfo(Icc::BatteryInfo bi);
};

// getprofiling: the co-processor's five task loads, from its next report.
class CmdGetProfiling : public DelayedServiceCommand
{
    Q_OBJECT
public:
    using DelayedServiceCommand::DelayedServiceCommand;
    const ServiceCommand::Reply run() override;
    void setUp() override;
    void tearDown() override;

public slots:
    void profInfo(Icc::VentilatorStatus s);
};
