#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "service/lograte.h"
#include "service/servicecommand.h"
#include "service/serviceinterpreter.h"

class QSocketNotifier;

// One accepted service connection on its own descriptor. Unlike a
// QTcpSocket it outlives the client's half-close: input ends
// (readChannelFinished) while replies still go out, so a script that sends
// its lines and then closes its sending side gets every answer.
class ServiceSocket : public QIODevice
{
    Q_OBJECT
public:
    // Reading pauses while this much input waits unread, or while more
    // replies than the interpreter lets pile up wait to go out: the client's
    // TCP then holds its sender back until we catch up.
    enum : qint64 { ReadLimit = ServiceInterpreter::MaxBufferedBytes, WriteLimit = ServiceCommand::MaxPendingBytes };
    // How long a closing connection waits without progress: for its
    // client to take any of the replies it has not taken, ours or those the
    // system holds for it (as long as a command waits for its client's
    // input), then, once it took all, for the client to close its side. A
    // client that keeps reading is waited for however long its replies
    // take; one that takes nothing is let go, logged. While only the
    // system's queue is left it is looked at every DrainCheckMs.
    enum : int { ReplyWaitMs = ServiceInterpreter::DefaultClientIdleMs, CloseTimeoutMs = 5000, DrainCheckMs = 250 };

    // Takes over a connected descriptor.
    explicit ServiceSocket(qintptr descriptor, QObject* parent = nullptr);
    ~ServiceSocket() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool canReadLine() const override;

    // Takes what has arrived now, as far as reading is not paused.
    void readPending();
    // Stops reading; what was written still goes out, then the connection
    // closes and disconnected() follows.
    void close() override;
    // Closes at once; what was not sent yet is lost.
    void abort();

    // The client closed its sending side; nothing more will arrive.
    bool inputEnded() const { return eof; }
    // Until disconnected().
    bool isConnected() const { return fd >= 0; }
    qintptr socketDescriptor() const { return fd; }
    QHostAddress peerAddress() const { return peer; }
    quint16 peerPort() const { return port; }
    // The order of acceptance; lower is older.
    quint64 serial = 0;
    // Replies that never went out, and why; told by whoever logs the close.
    qint64 droppedReplies() const { return dropped; }
    QString dropReason() const { return dropWhy; }
    // Input that was never read by anyone: what waits here and in the
    // kernel.
    qint64 unreadInput() const;
    // Closes at once like abort(), for the reason given.
    void cutOff(const QString& reason);
    // Replies handed to the system that the client has not taken yet: the
    // system keeps them until the client's side acknowledges them.
    qint64 queuedInSystem() const;
    // Looks whether the client took replies since the last look, from our
    // queue or the system's; true when it did.
    bool checkProgress();
    // Every reply went out and the client took all of them: a closing
    // connection then only waits for its client's close.
    bool allTaken() const { return out.isEmpty() && queuedInSystem() == 0; }
    // While closing: the client took replies since the close began.
    bool tookSinceClose() const { return takenSinceClose; }
    // When the closing client last took a reply, on the clock below.
    qint64 lastProgressAt() const { return lastProgress; }
    // Milliseconds of a steady clock, for the wait of a closing
    // connection; tests install their own.
    using MonotonicClock = std::function<qint64()>;
    void setClock(MonotonicClock source) { clock = std::move(source); }
    // Runs while a closing connection waits for its client.
    QTimer& closeWaitTimer() { return closeTimer; }

signals:
    // Whatever the reason, once. bytesWritten() reports every reply that
    // goes out, also from within write(). A connection whose client reset
    // it is marked lost (ServiceCommand::ConnectionLostProperty) but goes on
    // reading what had arrived, up to readChannelFinished().
    void disconnected();
    // The client reset the connection or a write to it failed: no reply
    // reaches it any more. Once, before the lines that arrived are handled.
    void lost();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void readFromSocket();
    void writeToSocket();
    bool sendPending();
    // The client reset the connection or a write failed.
    void lose(int error);
    void endWriting();
    void release();
    void updateReading();
    void dropOutput(const QString& reason);
    void closeWaitEnded();
    // Releases a closing connection whose client closed its side and took
    // every reply; true when it did.
    bool releaseIfDone();

    int fd = -1;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    QByteArray in;
    QByteArray out;
    bool eof = false;
    bool closing = false;
    bool writingEnded = false;
    int sendError = 0;
    // Input thrown away while closing.
    qint64 drained = 0;
    qint64 dropped = 0;
    QString dropWhy;
    QTimer closeTimer;
    MonotonicClock clock;
    // When the closing client last took a reply.
    qint64 lastProgress = 0;
    // Bytes handed to the system, and how many of them the client had
    // taken at the last look.
    qint64 handed = 0;
    qint64 taken = 0;
    bool takenSinceClose = false;
    // Our end of the stream, which the system queues as one more byte.
    bool shutDown = false;
    QHostAddress peer;
    quint16 port = 0;
};

// Accepts the technicians' service connections and hands every connection
// that has data on as newServiceData; the interpreter reads the lines itself.
// Listens on the loopback address unless opened to every interface. A new
// connection is announced the same way, so the interpreter's clocks start
// at once.
//
// At the cap a newcomer is not refused while any connection is still locked
// (the interpreter marks unlocked ones with UnlockedProperty). It takes the
// place of a locked connection without a password try waiting, of the
// address that holds most places, the oldest first; a connection whose try
// waits keeps its place. Such a place is given up at most once per
// ReplaceIntervalMs, so clients that reconnect the moment they are closed
// cannot push each other out without end. Meanwhile, and while every locked
// connection's try waits, the newcomer waits, accepted but unread, for a
// place that comes free or may be given up: first the one whose address
// holds fewest places, then the one that came first. A client that
// reconnects at once is then no quicker than one that waits: neither is
// refused, and a freed place goes to whoever waited longest.
//
// A connection whose client is gone (it reset the connection, or a write
// failed) gives up its place at once: nobody can use it. The lines that had
// arrived are still handled, answered into nothing, then it ends.
class TcpConnections : public QObject
{
    Q_OBJECT
public:
    enum : quint16 { FirstPort = 12345, PortCount = 10 };
    // Connections served at once. A technician's terminal and a few scripts
    // need a handful. The cap keeps descriptors (a desktop's usual limit is
    // 1024) and memory (each connection may hold about 1.3 MB of unread
    // input and unsent replies) bounded, and with it the wait for an unlock
    // turn. As many again may be closing (their last replies going out);
    // beyond that the one whose loss costs least is cut off, a client still
    // taking replies last. As many again may wait for a place, and as many
    // again may be gone, their lines still being handled; beyond that the
    // oldest of them is cut off, logged.
    enum : int { MaxConnections = 64 };
    // Set to true on a connection by whoever unlocked it.
    static constexpr const char* UnlockedProperty = "serviceUnlocked";
    // Set on a locked connection by whoever rations its password guesses:
    // the place of its waiting guess in the line of its address, 1 for the
    // next one, or NoGuess.
    static constexpr const char* GuessProperty = "serviceGuess";
    enum : int { NoGuess = 0 };
    // Connections taken per turn of the event loop; more wait for the next.
    enum : int { AcceptsPerTurn = 16 };
    // Out of descriptors: accepting pauses this long before it tries again.
    enum : int { AcceptRetryMs = 500 };
    // How often at most a locked connection gives up its place to a
    // newcomer.
    enum : int { ReplaceIntervalMs = 1000 };

    explicit TcpConnections(QObject* parent = nullptr);
    ~TcpConnections() override;

    // The first free port of FirstPort .. FirstPort + 9; false when none.
    bool listen();

    // Before listen(): all interfaces instead of loopback only.
    void setAnyInterface(bool any) { anyInterface = any; }
    bool isAnyInterface() const { return anyInterface; }
    // Before listen(): another first port of the range (tests).
    void setFirstPort(quint16 port) { firstPort = port; }
    quint16 serverPort() const { return listenPort; }
    QHostAddress serverAddress() const { return listenAddress; }
    // Connections served, not counting those that are closing.
    int connectionCount() const { return int(served.size()); }
    int closingCount() const { return int(closing.size()); }
    // Connections whose client is gone, their lines still being handled.
    int goneCount() const { return int(gone.size()); }
    // Attempts to accept that failed for want of descriptors or memory.
    int failedAccepts() const { return acceptFailures; }
    void setMaxConnections(int max) { maxConnections = max; }
    void setAcceptRetryInterval(int msecs) { acceptRetry.setInterval(msecs); }
    void setReplaceInterval(int msecs) { replacePause.setInterval(msecs); }
    // Newcomers waiting for a place; as many as there are places at most.
    int waitingCount() const { return int(waiting.size()); }
    // For the sockets accepted from now on (tests).
    void setClock(ServiceSocket::MonotonicClock source) { clock = std::move(source); }
    // How often floods of closed, refused or replaced connections are told
    // as a count.
    void setLogInterval(int msecs);
    // The interval of the closed-connection lines now running.
    QTimer& closedLogTimer() { return closedLog.timer(); }

signals:
    void newServiceData(QIODevice& io);

private slots:
    void acceptConnections();
    void readyRead();
    void socketDisconnected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Newcomer
    {
        int fd = -1;
        QString peer;
    };

    bool listenOn(const QHostAddress& address, quint16 port);
    void newConnection(int descriptor);
    void serve(int descriptor);
    void refuse(int descriptor);
    bool anyLocked() const;
    bool makeRoom();
    void givePlaces();
    void dropGoneNewcomers();
    void socketClosing(ServiceSocket* s);
    void socketLost(ServiceSocket* s);
    void cutClosing();
    void trimGone();

    // The listening descriptor; Qt's server would retry a connection it
    // cannot take for want of descriptors without end.
    int listenFd = -1;
    QSocketNotifier* acceptNotifier = nullptr;
    QHostAddress listenAddress;
    quint16 listenPort = 0;
    QTimer acceptRetry;
    quint16 firstPort = FirstPort;
    bool anyInterface = false;
    int maxConnections = MaxConnections;
    quint64 accepted = 0;
    QList<QPointer<ServiceSocket>> served;
    // Closing, oldest first.
    QList<QPointer<ServiceSocket>> closing;
    // Gone, oldest first.
    QList<QPointer<ServiceSocket>> gone;
    // Accepted, unread, waiting for a place, in the order they came.
    QList<Newcomer> waiting;
    // Gives places to waiting newcomers at the next turn of the event loop.
    QTimer giveTimer;
    // Runs after a locked connection gave up its place.
    QTimer replacePause;
    ServiceSocket::MonotonicClock clock;
    int acceptFailures = 0;
    // Set while connections cannot be taken, so the log says it once.
    bool acceptFailing = false;
    LogRate closedLog{1, "connections closed"};
    LogRate refusedLog{3, "connections refused"};
    LogRate replacedLog{1, "locked connections replaced"};
    LogRate droppedLog{3, "connections with replies dropped"};
    LogRate cutLog{3, "gone connections cut off"};
    LogRate closingCutLog{1, "closing connections cut off"};
};
