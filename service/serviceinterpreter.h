#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

#include "service/commandline.h"
#include "service/lograte.h"
#include "service/servicecommand.h"

class QIODevice;

// Reads request lines from every service connection, runs one command at a
// time for all of them and writes the replies. Each connection starts
// locked: until the first command of the table (unlock) succeeds on that
// connection, it may start nothing else. Unlocking never waits for a running
// command, and password guesses are rationed across all connections.
//
// No connection may hold up the device: each gets a few lines per turn of
// the event loop, the others theirs before it goes on; a connection whose
// command waits for room in the co-processor queue reads no further line
// until there is room.
//
// Nothing a client sent or was answered is thrown away: a connection whose
// replies pile up unread gets no further lines handled until they have gone
// out, and its socket stops reading, so TCP holds the client back.
class ServiceInterpreter : public QObject
{
    Q_OBJECT
public:
    // Longest request line, line end included; longer lines are refused and
    // skipped up to their end.
    enum : int { MaxLineLength = 64 * 1024 };
    // Input a connection may leave unread; the socket reads no further
    // while this much waits.
    enum : qint64 { MaxBufferedBytes = 4 * MaxLineLength };
    // Lines of one connection handled in one turn of the event loop.
    enum : int { LinesPerTurn = 16 };
    // Lines, unlock lines included, that a locked connection may send; the
    // next one closes it.
    enum : int { MaxLockedLines = 32 };
    // Wrong passwords a locked connection may try; the last one closes it.
    enum : int { MaxWrongGuesses = 3 };

    // How fast passwords may be tried. Each connection has at most one
    // guess waiting; the guesses are tried in the order they came, no
    // sooner than globalIntervalMs after the last wrong one from anywhere
    // and peerIntervalMs after the last wrong one from the same address. A
    // guess is tried and answered at its turn, right or wrong alike; a
    // connection that closes gives up its turn.
    struct UnlockLimits
    {
        int globalIntervalMs = 250;
        int peerIntervalMs = 1000;
    };
    // At most this many addresses are remembered at once; past it, guesses
    // from new addresses are refused until older turns have passed.
    enum : int { MaxGuessingPeers = 4096 };
    // A command that waits for its client's input ends after this long
    // without any.
    enum : int { DefaultClientIdleMs = 60000 };
    // A connection not unlocked this long after it connected is closed,
    // whatever it sends meanwhile; one whose guess waits in line is closed
    // when its guess has been answered wrong.
    enum : int { DefaultLockedGraceMs = 60000 };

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
    void setLockedGraceTime(int msecs) { lockedGraceMs = msecs; }
    QTimer& clientIdleTimer() { return clientIdle; }
    QTimer& graceTimer() { return grace; }
    QTimer& unlockTurnTimer() { return unlockTurn; }
    // How often floods of closed or dropped locked connections and of
    // failed writes are told as a count.
    void setLogInterval(int msecs);
    // The interval of the failed-write lines now running.
    QTimer& failedWriteLogTimer() { return failedWriteLog.timer(); }
    // Milliseconds of a steady clock; tests install their own.
    using MonotonicClock = std::function<qint64()>;
    void setClock(MonotonicClock source) { clock = std::move(source); }

    // From a command's send(): its client has not read more than
    // ServiceCommand::MaxPendingBytes. A command that streams on its own
    // is ended, soon after, with a final reply that says why; while it
    // starts its output is bounded and it goes on.
    void outputOverflow(const ServiceCommand& command);

    // The line being handled; commands copy it when they start.
    CommandLine args;

public slots:
    void newServiceData(QIODevice& io);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Connection
    {
        QPointer<QIODevice> io;
        bool unlocked = false;
        // Skipping the rest of an overlong line.
        bool discarding = false;
        // Its unlock waits for its turn; its further lines wait too.
        bool held = false;
        // The client sends nothing more.
        bool inputEnded = false;
        // Its replies wait to go out; its lines wait for them.
        bool waitsForOutput = false;
        // Lines sent while locked.
        int lockedLines = 0;
        int wrongGuesses = 0;
        qint64 connectedAt = 0;
        // A request read but waiting for room in the co-processor queue.
        bool hasWaitingLine = false;
        QByteArray waitingLine;
    };
    struct Guesses
    {
        // When this address may have its next guess tried.
        qint64 next = 0;
    };
    struct Guess
    {
        QPointer<QIODevice> io;
        const QIODevice* key = nullptr;
        QString peer;
        CommandLine line;
    };
    enum class LineResult { Done, Waits };

    Connection& connectionOf(QIODevice& io);
    Connection* find(const QIODevice* io);
    void connectionClosed(QIODevice* io, bool destroyed);
    void inputEnded(QIODevice* io);
    // Offers the active command its connection's input; true when it took
    // it.
    bool offerInput();
    void serve(QIODevice& io);
    void nextTurn();
    void serveTurn(QIODevice& io);
    bool handleLines(QIODevice& io, int budget);
    LineResult handleLine(QIODevice& io, QByteArray raw);
    void handleAbort(QIODevice& io, const QString& name);
    bool skipRestOfLine(QIODevice& io);
    bool roomFor(const QIODevice& io) const;
    void queueTurn(QIODevice& io);
    void finishIfDone(QIODevice& io);
    // The connection was marked lost: it takes no more replies, and
    // nothing waits for them to go out.
    void connectionLost(QIODevice& io);
    void outputDrained(const QIODevice* io);
    void closeConnection(QIODevice& io);
    void endOverflowing(ServiceCommand* command);
    void handleUnlock(QIODevice& io, const QString& name);
    void serveGuesses();
    // Tells the listener where the guesses of locked connections wait.
    void markGuesses();
    void tryGuess(const Guess& guess, qint64 now);
    Guesses* guessesOf(const QString& peer, qint64 now);
    // Counts a line from a locked connection; false when that was one too
    // many and the connection is closed.
    bool lockedRequest(QIODevice& io);
    void clientIdleTimeout();
    void graceTimeout();
    // Answers a locked connection past its grace time and closes it.
    void closeUnlockedTooLate(QIODevice& io);
    QString replyName(const CommandLine& line) const;

    std::vector<ServiceCommand*> commands;
    ServiceCommand* activeCommand = nullptr;
    // The connection of the active command, only compared, never used: it
    // may already be gone.
    const QIODevice* activeConnection = nullptr;
    ServiceCommand* lockCommand = nullptr;
    QHash<const QIODevice*, Connection> connections;
    // Connections with lines left for a later turn, in turn order.
    QList<QPointer<QIODevice>> ready;
    // Connections whose next request waits for room in the co-processor
    // queue, in the order they came.
    QList<QPointer<QIODevice>> roomWaiters;
    // Fires at the next turn of the event loop while there is work left.
    QTimer turn;
    UnlockLimits unlockLimits;
    QElapsedTimer monotonic;
    MonotonicClock clock;
    qint64 now() const { return clock(); }
    // When the next guess from anywhere may be tried.
    qint64 nextGuess = 0;
    QHash<QString, Guesses> guessingPeers;
    // Waiting guesses, oldest first; at most one per connection.
    QList<Guess> guesses;
    // The connection whose unlock line is being handled: an answer at once
    // lets it go on with its lines without waiting for a turn.
    const QIODevice* unlocking = nullptr;
    QTimer unlockTurn;
    // Runs while the active command waits for its client's input.
    QTimer clientIdle;
    QTimer grace;
    int lockedGraceMs = DefaultLockedGraceMs;
    // Inside the start of a command: what it writes there is bounded.
    bool starting = false;
    ServiceCommand* overflowing = nullptr;
    LogRate closedLog{1, "locked connections closed"};
    LogRate droppedLog{3, "locked connections dropped"};
    LogRate failedWriteLog{3, "connections with a failed write"};
};
