#pragma once

#include <vector>

class ServiceCommand;

// Each group of service commands adds its newly allocated commands to
// `commands`; createServiceCommands puts them into registration order.
using ServiceCommandPool = std::vector<ServiceCommand*>;

void addConfigCommands(ServiceCommandPool& commands);      // configuration variables
void addIdentityCommands(ServiceCommandPool& commands);    // identity, clock, maintenance
void addProcessCommands(ServiceCommandPool& commands);     // processes, update, diagnostics
void addCoprocessorCommands(ServiceCommandPool& commands); // co-processor
void addSensorCommands(ServiceCommandPool& commands);      // sensors and calibration
void addBluetoothCommands(ServiceCommandPool& commands);   // Bluetooth
