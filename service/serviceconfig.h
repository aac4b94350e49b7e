#pragma once

#include <QString>

// Configuration of the service interface. The service password lives in
// "service.conf" (INI, key servicePassword) in the data directory, where a
// technician may change it; without a valid entry the shipped default
// applies. Neither value is ever logged.
namespace ServiceConfig {

// The file that may override the defaults; empty without a data directory.
QString configFile();
// Letters and digits only, not empty.
bool isValidPassword(const QString& password);
// The configured password, or the shipped default.
QString password();

} // namespace ServiceConfig
