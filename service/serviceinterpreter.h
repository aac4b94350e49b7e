#pragma once

#include <QHash>
#include <QObject>
#include <vector>

#include "service/commandline.h"
#include "service/servicecommand.h"

class QIODevice;

// Reads request lines from every service connection, runs one command at a
// time for all of them and writes the replies. Each connection starts
// locked: until the first command of the table (unlock) succeeds on that
// connection, it may start nothing else.
class ServiceInterpreter : public QObject
{
    Q_OBJECT
public:
    // Longest request line, line end included; longer lines are refused and
    // skipped up to their end.
    enum : int { MaxLineLength = 64 * 1024 };

    // Takes ownership of the commands; the first one unlocks. Not empty.
    explicit ServiceInterpreter(const std::vector<ServiceCommand*>& commands);
    ~ServiceInterpreter() override;

    ServiceCommand* findCommand(const char* word) const;
    const std::vector<ServiceCommand*>& getCommands() const { return commands; }
    ServiceCommand* getActiveCommand() const { return activeCommand; }
    bool isUnlocked(const QIODevice* io) const;

    // Ends the active command with its final reply, written to the active
    // command's own connection.
    void commandDone(const ServiceCommand::Reply& reply);
    // The same from `command` itself; ignored unless it is the active one,
    // so a late reply of a stopped command cannot end another.
    void commandDone(const ServiceCommand& command, const ServiceCommand::Reply& reply);

    // How long a connection waits for the answer to a wrong password; its
    // further lines wait too.
    void setUnlockFailureDelay(int msecs) { unlockFailureDelay = msecs; }
    int getUnlockFailureDelay() const { return unlockFailureDelay; }

    // The line being handled; commands copy it when they start.
    CommandLine args;

public slots:
    void newServiceData(QIODevice& io);

private:
    struct Connection
    {
        bool unlocked = false;
        // Skipping the rest of an overlong line.
        bool discarding = false;
        // Waiting out a wrong password.
        bool held = false;
    };

    Connection& connectionOf(QIODevice& io);
    void connectionClosed(QIODevice* io, bool destroyed);
    void handleLines(QIODevice& io);
    void handleLine(QIODevice& io, QByteArray raw);
    void handleAbort(QIODevice& io, const QString& name);
    bool skipRestOfLine(QIODevice& io);
    void delayUnlockFailure(QIODevice& io, const ServiceCommand::Reply& reply);
    QString replyName(const CommandLine& line) const;

    std::vector<ServiceCommand*> commands;
    ServiceCommand* activeCommand = nullptr;
    // The connection of the active command, only compared, never used: it
    // may already be gone.
    const QIODevice* activeConnection = nullptr;
    ServiceCommand* lockCommand = nullptr;
    QHash<const QIODevice*, Connection> connections;
    int unlockFailureDelay = 1000;
};
