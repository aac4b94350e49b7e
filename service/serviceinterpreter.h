#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <vector>

#include "service/commandline.h"
#include "service/servicecommand.h"

class QIODevice;

// Reads request lines from every service connection, runs one command at a
// time for all of them and writes the replies. Each connection starts
// locked: until the first command of the table (unlock) succeeds on that
// connection, it may start nothing else. Unlocking never waits for a running
// command, and password guesses are rationed across all connections.
class ServiceInterpreter : public QObject
{
    Q_OBJECT
public:
    // Longest request line, line end included; longer lines are refused and
    // skipped up to their end.
    enum : int { MaxLineLength = 64 * 1024 };
    // Input a connection may leave unread (while it waits for the answer to
    // an unlock, for example); beyond it the connection is dropped.
    enum : qint64 { MaxBufferedBytes = 4 * MaxLineLength };

    // How fast passwords may be tried. A guess is answered no earlier than
    // globalIntervalMs after the last wrong one from anywhere and
    // peerIntervalMs after the last wrong one from the same address, right
    // or wrong alike; a guess that would wait longer than maxWaitMs is
    // refused untried.
    struct UnlockLimits
    {
        int globalIntervalMs = 250;
        int peerIntervalMs = 1000;
        int maxWaitMs = 30000;
    };
    // At most this many addresses are remembered at once; past it, guesses
    // from new addresses are refused until older turns have passed.
    enum : int { MaxGuessingPeers = 4096 };
    // A command that waits for its client's input ends after this long
    // without any.
    enum : int { DefaultClientIdleMs = 60000 };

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

    void setUnlockLimits(const UnlockLimits& limits) { unlockLimits = limits; }
    const UnlockLimits& getUnlockLimits() const { return unlockLimits; }
    void setClientIdleTimeout(int msecs) { clientIdle.setInterval(msecs); }
    QTimer& clientIdleTimer() { return clientIdle; }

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
        // Waiting for the answer to an unlock; its further lines wait too.
        bool held = false;
    };
    struct Guesses
    {
        // When this address may have its next guess answered.
        qint64 next = 0;
    };

    Connection& connectionOf(QIODevice& io);
    void connectionClosed(QIODevice* io, bool destroyed);
    void handleLines(QIODevice& io);
    void handleLine(QIODevice& io, QByteArray raw);
    void handleAbort(QIODevice& io, const QString& name);
    bool skipRestOfLine(QIODevice& io);
    void handleUnlock(QIODevice& io, const QString& name);
    void answerUnlock(QIODevice& io, const ServiceCommand::Reply& reply);
    Guesses* guessesOf(const QString& peer, qint64 now);
    void dropIfFlooding(QIODevice& io);
    void clientIdleTimeout();
    QString replyName(const CommandLine& line) const;

    std::vector<ServiceCommand*> commands;
    ServiceCommand* activeCommand = nullptr;
    // The connection of the active command, only compared, never used: it
    // may already be gone.
    const QIODevice* activeConnection = nullptr;
    ServiceCommand* lockCommand = nullptr;
    QHash<const QIODevice*, Connection> connections;
    UnlockLimits unlockLimits;
    QElapsedTimer monotonic;
    // When the next guess from anywhere may be answered.
    qint64 nextGuess = 0;
    QHash<QString, Guesses> guessingPeers;
    // Runs while the active command waits for its client's input.
    QTimer clientIdle;
};
