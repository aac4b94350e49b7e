#include "service/commandtable.h"

#include "service/interfacecommands.h"
#include "service/serviceconfig.h"

std::vector<ServiceCommand*> createServiceCommands()
{
    return createServiceCommands(ServiceConfig::password());
}

std::vector<ServiceCommand*> createServiceCommands(const QString& servicePassword)
{
    std::vector<ServiceCommand*> table;
    ServiceCommand* command = nullptr;

    // Registration order. The first entry is the one command a locked
    // connection may start; later command groups take their places in
    // this list as they are built.
    table.push_back(new CmdUnlock("unlock", 1, 1, "unlock the service interpreter", servicePassword));

    command = new CmdHelp("help", 0, 1, "get help or detailed help");
    command->returnHelp = QStringLiteral("#list with all commands or detailed command description");
    table.push_back(command);

    // getdatetime, setdatetime, setnextmaintenance, setnextsafetycheck

    table.push_back(new CmdTest("test", 0, 1, "do nothing"));

    // sendm4 ... setdeviceid

    return table;
}
