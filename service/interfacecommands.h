#pragma once

#include <QByteArray>

#include "service/servicecommand.h"

// unlock <password>: opens the interpreter for this connection.
class CmdUnlock : public ServiceCommand
{
    Q_OBJECT
public:
    CmdUnlock(const char* name, int minArgs, int maxArgs, const char* shortHelp,
              const QString& password);

    const ServiceCommand::Reply run() override;
    // Replies never echo the right password.
    QString replyName(const CommandLine& line) const override;
    // Case-sensitive, in full; takes the same time wherever it differs.
    bool matches(const QString& candidate) const;

private:
    // Only a digest is kept.
    QByteArray passwordDigest;
};

// help [command]: the command list, or one command's description.
class CmdHelp : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};

// test [word]: answers, nothing more.
class CmdTest : public ServiceCommand
{
    Q_OBJECT
public:
    using ServiceCommand::ServiceCommand;
    const ServiceCommand::Reply run() override;
};
