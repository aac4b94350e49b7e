#include "service/commandgroups.h"

void addCoprocessorCommands(ServiceCommandPool&)
{
}
