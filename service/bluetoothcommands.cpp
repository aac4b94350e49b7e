/*
 * Implements a service command that switches the Bluetooth radio on or off and reports its local
 * address. Switching on is asynchronous: run() restarts the adapter and returns at once, and the
 * adapter's ready() signal leads to btReady(), which sends the address and ends the command. The
 * connection made in setUp() must exist before run() starts the adapter, or an early ready() would
 * be missed.
 */
#include "service/bluetoothcommands.h"

#include "basics/log.h"
#include "device/iomanager.h"
#include "service/bluetoothadapter.h"
#include "service/commandgroups.h"

namespace {

BTAdapter* adapter()
{
    IoManager* io = IoManager::instance();
    return io ? io->getBTAdapter() : nullptr;
}

} // namespace

CmdTestBluetooth::CmdTestBluetooth(const char* name, int minArgs, int maxArgs, const char* shortHelp,
                                   bool abortable)
    : DelayedServiceCommand(name, minArgs, maxArgs, shortHelp, abortable)
{
}

const ServiceCommand::Reply CmdTestBluetooth::run()
{
    if (!args.isInt(0))
        return Reply(*this, 3, "#Failed to parse argument. Use '1' for 'on', '0' for 'off'.");
    BTAdapter* bt = adapter();
    if (!bt)
        return Reply(*this, 6, "#no bluetooth adapter");
    if (args.getInt(0) != 0) {
        // Stopping first lets the test begin from a stopped adapter even when the radio was
        // already in use.
        bt->stop();
        bt->start();
        return Reply(*this, 1, "#test has been started");
    }
    bt->setDiscoverable(false);
    bt->stop();
    return Reply(*this, 0, "#test has been stopped, device is no longer discoverable");
}

void CmdTestBluetooth::setUp()
{
    ASSERT(connect(adapter(), SIGNAL(ready()), this, SLOT(btReady())));
}

void CmdTestBluetooth::tearDown()
{
    // The null signal and slot drop every connection from the adapter to this command, so a late
    // ready() no longer reaches btReady().
    if (BTAdapter* bt = adapter())
        disconnect(bt, nullptr, this, nullptr);
}

void CmdTestBluetooth::btReady()
{
    BTAdapter* bt = adapter();
    if (!bt)
        return;
    bt->setDiscoverable(true);
    const QString address = bt->localAddress();
    // Sent even when the address is empty; the final reply below then carries 6 instead of 0.
    send(Reply(*this, 2, "%s#mac address", address.toLatin1().constData()));
    if (!address.isEmpty())
        commandDone(Reply(*this, 0, "#device is now discoverable"));
    else
        commandDone(Reply(*this, 6, "#bluetooth device did not answer"));
}

void addBluetoothCommands(ServiceCommandPool& commands)
{
    ServiceCommand* command = new CmdTestBluetooth("testbluetooth", 1, 1,
                                                   "get bluetooth mac and make module discoverable or hide it");
    command->longHelp = QStringLiteral("Get bluetooth mac and make module discoverable or hide it.\r\n"
                                       "The device remains discoverable until the test will be stopped.");
    command->returnHelp = QStringLiteral("mac #text[xx:xx:xx:xx:xx:xx]");
    commands.push_back(command);
}
