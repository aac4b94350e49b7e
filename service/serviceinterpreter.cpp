#include "service/serviceinterpreter.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QIODevice>
#include <QPointer>
#include <QTimer>
#include <cstring>

#include "basics/log.h"

namespace {

// The address a connection comes from, for rationing guesses and for the
// log; the listener records it while the peer is still there.
QString peerOf(const QIODevice& io)
{
    const QVariant recorded = io.property("peer");
    if (recorded.isValid())
        return recorded.toString();
    if (const QAbstractSocket* socket = qobject_cast<const QAbstractSocket*>(&io))
        return socket->peerAddress().toString();
    return QStringLiteral("local");
}

} // namespace

ServiceInterpreter::ServiceInterpreter(const std::vector<ServiceCommand*>& table)
    : commands(table)
{
    ASSERT(!commands.empty());
    lockCommand = commands.empty() ? nullptr : commands.front();
    monotonic.start();
    clientIdle.setSingleShot(true);
    clientIdle.setInterval(DefaultClientIdleMs);
    connect(&clientIdle, &QTimer::timeout, this, &ServiceInterpreter::clientIdleTimeout);
}

ServiceInterpreter::~ServiceInterpreter()
{
    activeCommand = nullptr;
    for (ServiceCommand* command : commands)
        delete command;
}

ServiceCommand* ServiceInterpreter::findCommand(const char* word) const
{
    if (!word)
        return nullptr;
    for (ServiceCommand* command : commands)
        if (std::strcmp(command->name, word) == 0)
            return command;
    return nullptr;
}

bool ServiceInterpreter::isUnlocked(const QIODevice* io) const
{
    const auto it = connections.constFind(io);
    return it != connections.constEnd() && it->unlocked;
}

void ServiceInterpreter::commandDone(const ServiceCommand::Reply& reply)
{
    if (!activeCommand) {
        CHECK_CALL(!activeCommand);
        return;
    }
    ServiceCommand* done = activeCommand;
    activeCommand = nullptr;
    activeConnection = nullptr;
    clientIdle.stop();
    done->send(reply);
}

void ServiceInterpreter::commandDone(const ServiceCommand& command, const ServiceCommand::Reply& reply)
{
    if (activeCommand != &command) {
        CHECK_CALL(activeCommand != &command);
        return;
    }
    commandDone(reply);
}

ServiceInterpreter::Connection& ServiceInterpreter::connectionOf(QIODevice& io)
{
    auto it = connections.find(&io);
    if (it != connections.end())
        return *it;
    // Whatever ends the connection ends its unlock and its command; the
    // pointer is only a key from then on.
    QIODevice* key = &io;
    connect(&io, &QObject::destroyed, this, [this, key] { connectionClosed(key, true); });
    connect(&io, &QIODevice::aboutToClose, this, [this, key] { connectionClosed(key, false); });
    if (QAbstractSocket* socket = qobject_cast<QAbstractSocket*>(&io))
        connect(socket, &QAbstractSocket::disconnected, this, [this, key] { connectionClosed(key, false); });
    return *connections.insert(&io, Connection());
}

void ServiceInterpreter::connectionClosed(QIODevice* io, bool destroyed)
{
    if (connections.remove(io) == 0)
        return;
    // A device in its destructor is left alone; Qt drops its connections.
    if (!destroyed)
        disconnect(io, nullptr, this, nullptr);
    if (activeCommand && activeConnection == io) {
        ServiceCommand* command = activeCommand;
        activeCommand = nullptr;
        activeConnection = nullptr;
        clientIdle.stop();
        command->device = nullptr;
        LOG(1, "connection closed, command '%s' ended", command->name);
        command->connectionClosed();
    }
}

void ServiceInterpreter::newServiceData(QIODevice& io)
{
    connectionOf(io);
    if (activeCommand && activeConnection == &io && clientIdle.isActive())
        clientIdle.start();
    const QPointer<QIODevice> guarded(&io);
    if (!(activeCommand && activeCommand->readInput()))
        handleLines(io);
    if (guarded)
        dropIfFlooding(*guarded);
}

void ServiceInterpreter::dropIfFlooding(QIODevice& io)
{
    if (!connections.contains(&io) || io.bytesAvailable() <= MaxBufferedBytes)
        return;
    LOG(3, "service connection from %s dropped: more than %lld bytes unread", qPrintable(peerOf(io)),
        static_cast<long long>(MaxBufferedBytes));
    if (QAbstractSocket* socket = qobject_cast<QAbstractSocket*>(&io))
        socket->abort();
    else
        io.close();
    // Whatever did not announce the close is forgotten all the same.
    connectionClosed(&io, false);
}

void ServiceInterpreter::clientIdleTimeout()
{
    ServiceCommand* command = activeCommand;
    if (!command || !command->waitsForClient())
        return;
    command->abort();
    if (activeCommand == command)
        commandDone(ServiceCommand::Reply(*command, 3, "#no input for %d ms, command ended", clientIdle.interval()));
}

void ServiceInterpreter::handleLines(QIODevice& io)
{
    for (;;) {
        // Looked up again each time: a command may close the connection.
        const auto it = connections.find(&io);
        if (it == connections.end() || it->held)
            return;
        if (it->discarding) {
            if (!skipRestOfLine(io))
                return;
            it->discarding = false;
            continue;
        }
        bool tooLong = false;
        QByteArray raw;
        if (io.canReadLine()) {
            // At most MaxLineLength bytes; a line that does not end within
            // them is too long.
            raw = io.readLine(MaxLineLength + 1);
            tooLong = !raw.endsWith('\n');
        } else if (io.bytesAvailable() >= MaxLineLength) {
            tooLong = true;
        } else {
            return;
        }
        if (tooLong) {
            it->discarding = true;
            ServiceCommand::answer(io, ServiceCommand::Reply(QString(), 5, "#line longer than %d bytes refused",
                                                             int(MaxLineLength)));
            continue;
        }
        handleLine(io, raw);
    }
}

bool ServiceInterpreter::skipRestOfLine(QIODevice& io)
{
    while (io.bytesAvailable() > 0) {
        const QByteArray chunk = io.peek(qMin<qint64>(io.bytesAvailable(), MaxLineLength));
        if (chunk.isEmpty())
            return false;
        const int end = chunk.indexOf('\n');
        if (end >= 0) {
            io.skip(end + 1);
            return true;
        }
        io.skip(chunk.size());
    }
    return false;
}

QString ServiceInterpreter::replyName(const CommandLine& line) const
{
    const ServiceCommand* command = findCommand(line.commandName().toLatin1().constData());
    return command ? command->replyName(line) : line.simplifiedLine();
}

void ServiceInterpreter::handleLine(QIODevice& io, QByteArray raw)
{
    const int nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    args.setLine(QString::fromUtf8(raw));
    const QString word = args.commandName();
    const QString name = replyName(args);

    if (word == QLatin1String("abort")) {
        handleAbort(io, name);
        return;
    }
    // Unlocking never waits for a running command: another connection must
    // be able to get in and abort it.
    if (lockCommand && word == QLatin1String(lockCommand->name)) {
        handleUnlock(io, name);
        return;
    }
    if (activeCommand) {
        ServiceCommand::answer(io, ServiceCommand::Reply(name, 5, "#command '%s' still running, type '%s' to abort it.",
                                                         activeCommand->name, "abort"));
        return;
    }
    if (args.isEmpty()) {
        ServiceCommand::answer(io, ServiceCommand::Reply(QString(), 0, "#empty line"));
        return;
    }
    ServiceCommand* command = findCommand(word.toLatin1().constData());
    if (command != lockCommand && !isUnlocked(&io)) {
        ServiceCommand::answer(io, ServiceCommand::Reply(name, 5, "#interpreter is locked"));
        return;
    }
    if (!command) {
        ServiceCommand::answer(io, ServiceCommand::Reply(name, 5, "#unknown command, type 'help' for help."));
        return;
    }

    activeCommand = command;
    activeConnection = &io;
    const ServiceCommand::Reply reply = command->start(io, *this);
    if (activeCommand != command)
        return; // it delivered its final reply while it ran
    if (reply.type == 0) {
        commandDone(reply);
    } else if (reply.type == 1) {
        ServiceCommand::answer(io, reply);
        if (command->waitsForClient())
            clientIdle.start();
    } else {
        commandDone(reply);
    }
}

void ServiceInterpreter::handleAbort(QIODevice& io, const QString& name)
{
    ServiceCommand* command = activeCommand;
    if (!command) {
        ServiceCommand::answer(io, ServiceCommand::Reply(QStringLiteral("abort"), 0, "#nothing to abort"));
    } else if (!isUnlocked(&io)) {
        // Stopping a command is for connections that may start one.
        ServiceCommand::answer(io, ServiceCommand::Reply(name, 5, "#interpreter is locked"));
    } else if (command->abort()) {
        if (activeCommand == command)
            commandDone(ServiceCommand::Reply(name, 0, "#aborted command '%s'", command->name));
    } else {
        ServiceCommand::answer(io, ServiceCommand::Reply(QStringLiteral("abort"), 0, "#cannot abort command '%s'",
                                                         command->name));
    }
}

void ServiceInterpreter::handleUnlock(QIODevice& io, const QString& name)
{
    const ServiceCommand::Reply reply = lockCommand->start(io, *this);
    if (reply.type != 0 && reply.type != 3) {
        ServiceCommand::answer(io, reply); // no password was tried
        return;
    }
    // Every guess is answered at its turn, right or wrong alike, so neither
    // the time of an answer nor its absence tells anything early.
    const QString peer = peerOf(io);
    const qint64 now = monotonic.elapsed();
    Guesses* guesses = guessesOf(peer, now);
    const qint64 turn = guesses ? qMax(now, qMax(nextGuess, guesses->next)) : now;
    if (!guesses || turn - now > unlockLimits.maxWaitMs) {
        ServiceCommand::answer(io, ServiceCommand::Reply(name, 5, "#too many unlock attempts, try again later"));
        return;
    }
    if (reply.type == 3) {
        nextGuess = turn + unlockLimits.globalIntervalMs;
        guesses->next = turn + unlockLimits.peerIntervalMs;
        LOG(3, "service: wrong password from %s", qPrintable(peer));
    }
    if (turn <= now) {
        answerUnlock(io, reply);
        return;
    }
    connectionOf(io).held = true;
    const QPointer<QIODevice> guarded(&io);
    QTimer::singleShot(int(turn - now), this, [this, guarded, reply] {
        if (!guarded)
            return;
        const auto it = connections.find(guarded.data());
        if (it == connections.end())
            return;
        it->held = false;
        answerUnlock(*guarded, reply);
        handleLines(*guarded);
        if (guarded)
            dropIfFlooding(*guarded);
    });
}

void ServiceInterpreter::answerUnlock(QIODevice& io, const ServiceCommand::Reply& reply)
{
    if (reply.type == 0)
        connectionOf(io).unlocked = true;
    ServiceCommand::answer(io, reply);
}

ServiceInterpreter::Guesses* ServiceInterpreter::guessesOf(const QString& peer, qint64 now)
{
    auto it = guessingPeers.find(peer);
    if (it != guessingPeers.end())
        return &*it;
    if (guessingPeers.size() >= MaxGuessingPeers) {
        // Addresses whose turn has come are as good as new.
        for (auto old = guessingPeers.begin(); old != guessingPeers.end();) {
            if (old->next <= now)
                old = guessingPeers.erase(old);
            else
                ++old;
        }
        if (guessingPeers.size() >= MaxGuessingPeers)
            return nullptr;
    }
    return &*guessingPeers.insert(peer, Guesses());
}
