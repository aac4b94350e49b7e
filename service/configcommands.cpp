#include "service/commandgroups.h"

void addConfigCommands(ServiceCommandPool&)
{
}
