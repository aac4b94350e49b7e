/*
 * Builds the list of service commands in two passes. The unlock, help and test commands and those
 * of the six groups are first collected in a pool; then the names in registrationOrder pull them
 * out one by one into the table, and whatever is left goes to the end. The table holds plain
 * pointers, so whoever receives it takes over the commands.
 */
#include "service/commandtable.h"

#include <cstring>

#include "basics/log.h"
#include "service/commandgroups.h"
#include "service/interfacecommands.h"
#include "service/serviceconfig.h"

namespace {

// Registration order. The first entry is the one command a locked
// connection may start.
const char* const registrationOrder[] = {
    "unlock", "help", "getdatetime", "setdatetime", "setnextmaintenance", "setnextsafetycheck",
    "test", "sendm4", "forceallm4devicebits", "forceallm4servicebits", "forceallm4debugbits",
    "getdevicetype", "getsensor", "getsensoroffset", "getsensors", "setdiffpressure", "setoffset",
    "getflowcalibration", "getconfiglist", "getconfig", "setconfig", "getallconfig",
    "setallconfig", "setfactorydefaults", "run", "firmwareupdate", "getversions", "getuptime",
    "getpowerinfo", "forcespicommerror", "getprofiling", "enablebatcharge", "enablebatled",
    "setalarmepc", "setalarmvol", "testkey", "testscreen", "setservicemode", "getstatussdcard",
    "clearstatuslog", "testbluetooth", "setalarmm4", "setblowerspeed", "getblowervoltage",
    "setblowerpressure", "setblowervoltage", "setblowerratio", "setflowcalibration",
    "setpowerelectronic", "setflowinsp", "setzeroadjust", "getpneudata", "getpno2data",
    "setstairsetpoint", "getinfobitvector", "getonstate", "setonstate", "suppresswdheartbeatm4",
    "suppresswdheartbeatepc", "visualizewatchdogepc", "getstatuskalotrigger",
    "setkalotriggerleds", "reboot", "getserialmainboard", "setserialmainboard", "getdeviceid",
    "setdeviceid",
};

} // namespace

std::vector<ServiceCommand*> createServiceCommands()
{
    return createServiceCommands(ServiceConfig::password());
}

std::vector<ServiceCommand*> createServiceCommands(const QString& servicePassword)
{
    ServiceCommandPool pool;
    pool.push_back(new CmdUnlock("unlock", 1, 1, "unlock the service interpreter", servicePassword));

    ServiceCommand* command = new CmdHelp("help", 0, 1, "get help or detailed help");
    command->returnHelp = QStringLiteral("#list with all commands or detailed command description");
    pool.push_back(command);

    pool.push_back(new CmdTest("test", 0, 1, "do nothing"));

    addIdentityCommands(pool);
    addCoprocessorCommands(pool);
    addSensorCommands(pool);
    addConfigCommands(pool);
    addProcessCommands(pool);
    addBluetoothCommands(pool);

    std::vector<ServiceCommand*> table;
    // Each command moves over once, so the pool's size is also the final size.
    table.reserve(pool.size());
    for (const char* name : registrationOrder) {
        for (ServiceCommand*& candidate : pool) {
            // Names are compared by content, and entries already taken are null. A listed name
            // that no command carries is passed over without a message.
            if (candidate && std::strcmp(candidate->name, name) == 0) {
                table.push_back(candidate);
                // Marks the command as placed, so that the loop after this one does not add it a
                // second time. Of two commands with one name, the first takes the listed place and
                // the second ends up behind all listed ones.
                candidate = nullptr;
                break;
            }
        }
    }
    // A command missing from the order list still works; it goes last.
    for (ServiceCommand* rest : pool) {
        if (rest) {
            LOG(2, "service command %s has no place in the registration order", rest->name);
            table.push_back(rest);
        }
    }
    return table;
}
