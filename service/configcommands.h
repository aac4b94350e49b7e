#pragma once

#include <QString>

#include "service/servicecommand.h"

class Setting;

// Settings are named on the service connection by their local name ("vt"
// for "settings/vt"); "deviceId" and "serialMainboard" stand for the
// identity held by the input/output layer. Access codes travel like any
// other persistent setting; no log line carries them.
namespace ConfigCommands {

// The setting a local name stands for; null when there is none.
Setting* settingOf(const QString& localName);
// Each setting's local name, in path order, each behind one blank, then
// " deviceId serialMainboard".
QString configList();
// The last component of the path of the current value's entry; empty for a
// range setting.
QString valueName(const Setting& setting);

} // namespace ConfigCommands

// getconfig <name>
class CmdGetConfig : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

// setconfig <name> <value>: an integer, a value name or "default"; saved at
// once.
class CmdSetConfig : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;

private:
    const ServiceCommand::Reply setSerialMainboard();
};

// getallconfig: the persistent settings as a checksummed XML document, one
// "c:" line per line of the document.
class CmdGetAllConfig : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

// setallconfig: reads the lines of such a document up to an empty line and
// applies it when its checksum holds.
class CmdSetAllConfig : public ServiceCommand
{
    Q_OBJECT
public:
    // A transfer that grows beyond this is refused.
    enum : int { MaxReceived = 4 * 1024 * 1024 };

    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
    bool readInput() override;
    // Drops what was received; nothing is applied.
    bool abort() override;
    bool waitsForClient() const override { return true; }

    // The lines so far, each followed by a line feed.
    QString received;

private:
    void finish();
};

// getconfiglist
class CmdGetConfigList : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

// setfactorydefaults: every setting and emergency preset back to its
// built-in default; the settings file keeps the old values until the next
// save.
class CmdSetFactoryDefaults : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};
