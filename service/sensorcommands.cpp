#include "service/commandgroups.h"

void addSensorCommands(ServiceCommandPool&)
{
}
