#pragma once

#include <QString>
#include <vector>

class ServiceCommand;

// All service commands, newly allocated, in registration order; the first
// one is the unlock command. The caller hands them to the interpreter.
// Reads the service password from the configuration.
std::vector<ServiceCommand*> createServiceCommands();
// The same with a given password (tests, or a caller that has its own).
std::vector<ServiceCommand*> createServiceCommands(const QString& servicePassword);
