#include "service/commandgroups.h"

void addIdentityCommands(ServiceCommandPool&)
{
}
