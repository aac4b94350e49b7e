#pragma once

#include "service/servicecommand.h"

// testbluetooth <0|1>: switches the Bluetooth radio off (and hides the
// device) or on; once the adapter reports ready it makes the device
// discoverable and reports the local address.
class CmdTestBluetooth : public DelayedServiceCommand
{
    Q_OBJECT
public:
    CmdTestBluetooth(const char* name, int minArgs, int maxArgs, const char* shortHelp, bool abortable = true);

    const ServiceCommand::Reply run() override;
    void setUp() override;
    void tearDown() override;

private slots:
    void btReady();
};
