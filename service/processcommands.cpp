#include "service/commandgroups.h"

void addProcessCommands(ServiceCommandPool&)
{
}
