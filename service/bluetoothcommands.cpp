#include "service/commandgroups.h"

void addBluetoothCommands(ServiceCommandPool&)
{
}
