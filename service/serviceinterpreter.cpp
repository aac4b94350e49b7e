#include "service/serviceinterpreter.h"

#include <QAbstractSocket>
#include <QEvent>
#include <QHostAddress>
#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <limits>

#include "basics/log.h"
#include "device/iomanager.h"
#include "service/tcpconnections.h"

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

using DeviceList = QList<QPointer<QIODevice>>;

// Position of `io` in `list`, counting only devices that still exist; -1
// when it is not there.
int positionOf(const DeviceList& list, const QIODevice* io)
{
    int position = 0;
    for (const QPointer<QIODevice>& p : list) {
        if (!p)
            continue;
        if (p.data() == io)
            return position;
        ++position;
    }
    return -1;
}

int countOf(const DeviceList& list)
{
    return int(std::count_if(list.begin(), list.end(), [](const QPointer<QIODevice>& p) { return !p.isNull(); }));
}

// Removes `io` and every device that is gone.
void removeFrom(DeviceList& list, const QIODevice* io)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [io](const QPointer<QIODevice>& p) { return p.isNull() || p.data() == io; }),
               list.end());
}

} // namespace

ServiceInterpreter::ServiceInterpreter(const std::vector<ServiceCommand*>& table)
    : commands(table)
{
    ASSERT(!commands.empty());
    lockCommand = commands.empty() ? nullptr : commands.front();
    monotonic.start();
    clock = [this] { return monotonic.elapsed(); };
    ServiceCommand::setFailedWriteLog(&failedWriteLog);
    clientIdle.setSingleShot(true);
    clientIdle.setInterval(DefaultClientIdleMs);
    connect(&clientIdle, &QTimer::timeout, this, &ServiceInterpreter::clientIdleTimeout);
    turn.setSingleShot(true);
    turn.setInterval(0);
    connect(&turn, &QTimer::timeout, this, &ServiceInterpreter::nextTurn);
    unlockTurn.setSingleShot(true);
    connect(&unlockTurn, &QTimer::timeout, this, &ServiceInterpreter::serveGuesses);
    grace.setSingleShot(true);
    connect(&grace, &QTimer::timeout, this, &ServiceInterpreter::graceTimeout);
    if (IoManager* layer = IoManager::instance())
        connect(layer, &IoManager::event_serviceCommandTaken, this, [this] {
            if (!roomWaiters.isEmpty())
                turn.start();
        });
}

ServiceInterpreter::~ServiceInterpreter()
{
    ServiceCommand::setFailedWriteLog(nullptr);
    activeCommand = nullptr;
    for (ServiceCommand* command : commands)
        delete command;
}

void ServiceInterpreter::setLogInterval(int msecs)
{
    closedLog.setInterval(msecs);
    droppedLog.setInterval(msecs);
    failedWriteLog.setInterval(msecs);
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
    // A client that has sent all it will send may be waiting for this
    // answer only.
    if (QIODevice* io = done->device.data()) {
        const Connection* c = find(io);
        if (c && c->inputEnded)
            queueTurn(*io);
    }
}

void ServiceInterpreter::commandDone(const ServiceCommand& command, const ServiceCommand::Reply& reply)
{
    if (activeCommand != &command) {
        CHECK_CALL(activeCommand != &command);
        return;
    }
    commandDone(reply);
}

ServiceInterpreter::Connection* ServiceInterpreter::find(const QIODevice* io)
{
    const auto it = connections.find(io);
    return it == connections.end() ? nullptr : &*it;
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
    connect(&io, &QIODevice::readChannelFinished, this, [this, key] { inputEnded(key); });
    connect(&io, &QIODevice::bytesWritten, this, [this, key] { outputDrained(key); });
    if (QAbstractSocket* socket = qobject_cast<QAbstractSocket*>(&io))
        connect(socket, &QAbstractSocket::disconnected, this, [this, key] { connectionClosed(key, false); });
    // Marked lost, by whichever write or read found the client gone.
    io.installEventFilter(this);
    Connection c;
    c.io = &io;
    c.connectedAt = now();
    if (!grace.isActive())
        grace.start(lockedGraceMs);
    return *connections.insert(&io, c);
}

void ServiceInterpreter::connectionClosed(QIODevice* io, bool destroyed)
{
    if (connections.remove(io) == 0)
        return;
    // A device in its destructor is left alone; Qt drops its connections.
    if (!destroyed)
        disconnect(io, nullptr, this, nullptr);
    removeFrom(ready, io);
    removeFrom(roomWaiters, io);
    // Its waiting guess gives up its turn.
    const int before = guesses.size();
    guesses.erase(std::remove_if(guesses.begin(), guesses.end(),
                                 [io](const Guess& g) { return g.key == io || g.io.isNull(); }),
                  guesses.end());
    if (guesses.size() != before) {
        unlockTurn.start(0);
        markGuesses();
    }
    if (!roomWaiters.isEmpty())
        turn.start();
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

void ServiceInterpreter::inputEnded(QIODevice* io)
{
    Connection* c = find(io);
    if (!c || c->inputEnded)
        return;
    c->inputEnded = true;
    // Its last lines are answered, then it is closed.
    if (c->io)
        queueTurn(*c->io);
}

void ServiceInterpreter::newServiceData(QIODevice& io)
{
    connectionOf(io);
    if (activeCommand && activeConnection == &io && clientIdle.isActive())
        clientIdle.start();
    const QPointer<QIODevice> guarded(&io);
    if (!offerInput() && guarded)
        serve(*guarded);
}

bool ServiceInterpreter::offerInput()
{
    ServiceCommand* command = activeCommand;
    if (!command)
        return false;
    const QPointer<QIODevice> device(command->device.data());
    // The rest of a line refused as too long is no input for the command.
    Connection* c = find(device.data());
    if (c && c->discarding) {
        if (!skipRestOfLine(*device))
            return false;
        c->discarding = false;
    }
    if (!command->readInput())
        return false;
    // The lines after the command's input are handled in a turn, also when
    // no more data comes.
    if (device && (device->canReadLine() || device->bytesAvailable() >= MaxLineLength))
        queueTurn(*device);
    return true;
}

void ServiceInterpreter::serve(QIODevice& io)
{
    // A connection with lines left waits for its turn, behind the others.
    if (positionOf(ready, &io) >= 0 || positionOf(roomWaiters, &io) >= 0)
        return;
    const QPointer<QIODevice> guarded(&io);
    const bool more = handleLines(io, LinesPerTurn);
    if (!guarded)
        return;
    if (more)
        queueTurn(io);
    finishIfDone(io);
}

void ServiceInterpreter::queueTurn(QIODevice& io)
{
    if (positionOf(ready, &io) < 0)
        ready.append(&io);
    turn.start();
}

void ServiceInterpreter::nextTurn()
{
    const DeviceList batch = ready;
    ready.clear();
    // Those that wait for room in the co-processor queue first, in the
    // order they came, as far as there is room.
    const DeviceList waiting = roomWaiters;
    for (const QPointer<QIODevice>& io : waiting) {
        if (!io || positionOf(roomWaiters, io) < 0)
            continue;
        if (!roomFor(*io))
            break;
        serveTurn(*io);
    }
    for (const QPointer<QIODevice>& io : batch)
        if (io)
            serveTurn(*io);
    if (!ready.isEmpty())
        turn.start();
}

void ServiceInterpreter::serveTurn(QIODevice& io)
{
    const QPointer<QIODevice> guarded(&io);
    if (activeCommand && activeConnection == &io && offerInput()) {
        // The command took its input; what is left waits for a turn.
    } else if (guarded) {
        const bool more = handleLines(io, LinesPerTurn);
        if (guarded && more)
            queueTurn(io);
        if (guarded)
            finishIfDone(io);
    }
}

void ServiceInterpreter::finishIfDone(QIODevice& io)
{
    Connection* c = find(&io);
    if (!c || !c->inputEnded || c->held || c->hasWaitingLine || c->waitsForOutput || positionOf(ready, &io) >= 0)
        return;
    // A lost connection's command ends as with any close: nobody is left
    // to read its answer.
    if (activeCommand && activeConnection == &io && !ServiceCommand::isLost(io)) {
        // A command that goes on by itself answers when it is done.
        if (!activeCommand->waitsForClient())
            return;
        ServiceCommand* command = activeCommand;
        command->abort();
        if (activeCommand == command)
            commandDone(ServiceCommand::Reply(*command, 3, "#input ended, command ended"));
        if (!find(&io))
            return;
        removeFrom(ready, &io);
    }
    if (io.canReadLine()) {
        queueTurn(io);
        return;
    }
    // An unfinished last line is never answered: it did not end.
    io.close();
    connectionClosed(&io, false);
}

void ServiceInterpreter::outputDrained(const QIODevice* io)
{
    Connection* c = find(io);
    if (!c || !c->waitsForOutput || !c->io || c->io->bytesToWrite() > ServiceCommand::MaxPendingBytes)
        return;
    c->waitsForOutput = false;
    queueTurn(*c->io);
}

void ServiceInterpreter::closeConnection(QIODevice& io)
{
    io.close();
    // Whatever did not announce the close is forgotten all the same.
    connectionClosed(&io, false);
}

void ServiceInterpreter::connectionLost(QIODevice& io)
{
    // Its lines are still handled, answered into nothing, without waiting
    // for replies that will never go out; once they are and its input has
    // ended, it is closed, and a command that goes on by itself with it.
    Connection* c = find(&io);
    if (!c || (!c->waitsForOutput && !c->inputEnded))
        return;
    c->waitsForOutput = false;
    queueTurn(io);
}

bool ServiceInterpreter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == ServiceCommand::ConnectionLostProperty) {
        QIODevice* io = qobject_cast<QIODevice*>(watched);
        if (io && ServiceCommand::isLost(*io))
            connectionLost(*io);
    }
    return QObject::eventFilter(watched, event);
}

void ServiceInterpreter::outputOverflow(const ServiceCommand& command)
{
    if (activeCommand != &command || starting || overflowing)
        return;
    overflowing = activeCommand;
    // Ended at the next turn: the command is inside its own work now.
    QTimer::singleShot(0, this, [this] { endOverflowing(overflowing); });
}

void ServiceInterpreter::endOverflowing(ServiceCommand* command)
{
    overflowing = nullptr;
    if (!command || activeCommand != command)
        return;
    // One that cannot be stopped (none of them streams) writes on.
    if (!command->abort())
        return;
    LOG(3, "service: client of '%s' does not read its replies, command ended", command->name);
    if (activeCommand == command)
        commandDone(ServiceCommand::Reply(*command, 3, "#client does not read, command ended"));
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

void ServiceInterpreter::graceTimeout()
{
    const qint64 now = this->now();
    qint64 next = -1;
    DeviceList expired;
    for (const Connection& c : qAsConst(connections)) {
        // Counted from the connect: lines change nothing. A guess already
        // in line is answered first (the line is at most one turn per
        // place long), else a long line would close the rightful user's
        // connection before its turn came.
        if (c.unlocked || !c.io)
            continue;
        const qint64 left = c.connectedAt + lockedGraceMs - now;
        if (left <= 0 && c.held)
            continue;
        if (left <= 0)
            expired << c.io;
        else
            next = next < 0 ? left : qMin(next, left);
    }
    for (const QPointer<QIODevice>& io : qAsConst(expired))
        if (io)
            closeUnlockedTooLate(*io);
    if (next >= 0)
        grace.start(int(next));
}

void ServiceInterpreter::closeUnlockedTooLate(QIODevice& io)
{
    QPointer<QIODevice> guard(&io);
    if (closedLog.allow())
        LOG(1, "service connection from %s closed: not unlocked within %d ms", qPrintable(peerOf(io)), lockedGraceMs);
    ServiceCommand::answer(io, ServiceCommand::Reply(QString(), 5, "#not unlocked within %d ms, connection closed",
                                                     lockedGraceMs));
    if (guard)
        closeConnection(io);
}

bool ServiceInterpreter::handleLines(QIODevice& io, int budget)
{
    int handled = 0;
    for (;;) {
        // Looked up again each time: a command may close the connection.
        Connection* c = find(&io);
        if (!c)
            return false;
        if (c->held)
            return false;
        if (io.bytesToWrite() > ServiceCommand::MaxPendingBytes && !ServiceCommand::isLost(io)) {
            c->waitsForOutput = true;
            return false;
        }
        if (c->hasWaitingLine) {
            const QByteArray raw = c->waitingLine;
            c->hasWaitingLine = false;
            c->waitingLine.clear();
            ++handled;
            if (handleLine(io, raw) == LineResult::Waits)
                return false;
            continue;
        }
        if (c->discarding) {
            if (!skipRestOfLine(io))
                return false;
            c->discarding = false;
            continue;
        }
        if (handled >= budget)
            return io.canReadLine() || io.bytesAvailable() >= MaxLineLength;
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
            return false;
        }
        ++handled;
        if (tooLong) {
            c->discarding = true;
            if (lockedRequest(io))
                ServiceCommand::answer(io, ServiceCommand::Reply(QString(), 5, "#line longer than %d bytes refused",
                                                                 int(MaxLineLength)));
            continue;
        }
        if (handleLine(io, raw) == LineResult::Waits)
            return false;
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

bool ServiceInterpreter::roomFor(const QIODevice& io) const
{
    const IoManager* layer = IoManager::instance();
    if (!layer)
        return true;
    // Those that waited longer go first.
    int ahead = positionOf(roomWaiters, &io);
    if (ahead < 0)
        ahead = countOf(roomWaiters);
    return layer->serviceCommandRoom() > ahead;
}

ServiceInterpreter::LineResult ServiceInterpreter::handleLine(QIODevice& io, QByteArray raw)
{
    Connection* c = find(&io);
    if (!c)
        return LineResult::Done;
    const int nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    // A locked connection that goes on sending is dropped, whatever it
    // sends.
    if (!lockedRequest(io))
        return LineResult::Done;
    args.setLine(QString::fromUtf8(raw));
    const QString word = args.commandName();
    const QString name = replyName(args);

    // Unlocking never waits for a running command: another connection must
    // be able to get in and abort it.
    if (lockCommand && word == QLatin1String(lockCommand->name)) {
        handleUnlock(io, name);
        return LineResult::Done;
    }
    if (word == QLatin1String("abort")) {
        handleAbort(io, name);
        return LineResult::Done;
    }
    if (activeCommand) {
        ServiceCommand::answer(io, ServiceCommand::Reply(name, 5, "#command '%s' still running, type '%s' to abort it.",
                                                         activeCommand->name, "abort"));
        return LineResult::Done;
    }
    if (args.isEmpty()) {
        ServiceCommand::answer(io, ServiceCommand::Reply(QString(), 0, "#empty line"));
        return LineResult::Done;
    }
    if (!c->unlocked) {
        ServiceCommand::answer(io, ServiceCommand::Reply(name, 5, "#interpreter is locked"));
        return LineResult::Done;
    }
    ServiceCommand* command = findCommand(word.toLatin1().constData());
    if (!command) {
        ServiceCommand::answer(io, ServiceCommand::Reply(name, 5, "#unknown command, type 'help' for help."));
        return LineResult::Done;
    }
    // A full co-processor queue holds the request, and the connection's
    // further lines, until the model has taken one.
    if (!roomFor(io)) {
        c->waitingLine = raw;
        c->hasWaitingLine = true;
        if (positionOf(roomWaiters, &io) < 0)
            roomWaiters.append(&io);
        return LineResult::Waits;
    }
    removeFrom(roomWaiters, &io);

    activeCommand = command;
    activeConnection = &io;
    starting = true;
    const ServiceCommand::Reply reply = command->start(io, *this);
    starting = false;
    if (activeCommand != command)
        return LineResult::Done; // it delivered its final reply while it ran
    if (reply.type == 0) {
        commandDone(reply);
    } else if (reply.type == 1) {
        ServiceCommand::answer(io, reply);
        if (command->waitsForClient())
            clientIdle.start();
    } else {
        commandDone(reply);
    }
    return LineResult::Done;
}

bool ServiceInterpreter::lockedRequest(QIODevice& io)
{
    Connection* c = find(&io);
    if (!c || c->unlocked)
        return true;
    if (++c->lockedLines <= MaxLockedLines)
        return true;
    if (droppedLog.allow())
        LOG(3, "service connection from %s dropped: more than %d requests while locked", qPrintable(peerOf(io)),
            int(MaxLockedLines));
    ServiceCommand::answer(io, ServiceCommand::Reply(QString(), 5, "#too many requests while locked, connection closed"));
    closeConnection(io);
    return false;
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
    const int n = args.argCount();
    if (n < lockCommand->minArgs || n > lockCommand->maxArgs) {
        // No password to try: answered at once.
        ServiceCommand::answer(io, lockCommand->start(io, *this));
        return;
    }
    const QString peer = peerOf(io);
    if (!guessesOf(peer, now())) {
        ServiceCommand::answer(io, ServiceCommand::Reply(name, 5, "#too many unlock attempts, try again later"));
        return;
    }
    // The connection reads nothing more until its guess has been answered.
    connectionOf(io).held = true;
    Guess guess;
    guess.io = &io;
    guess.key = &io;
    guess.peer = peer;
    guess.line = args;
    guesses.append(guess);
    markGuesses();
    unlocking = &io;
    serveGuesses();
    unlocking = nullptr;
}

void ServiceInterpreter::serveGuesses()
{
    const qint64 now = this->now();
    while (!guesses.isEmpty()) {
        if (nextGuess > now) {
            unlockTurn.start(int(nextGuess - now));
            return;
        }
        // The oldest guess whose address may guess now; one from a client
        // that has sent all it will send takes its turn like any other.
        int pick = -1;
        qint64 soonest = std::numeric_limits<qint64>::max();
        for (int i = 0; i < guesses.size(); ++i) {
            const qint64 at = guessingPeers.value(guesses.at(i).peer).next;
            if (at <= now) {
                pick = i;
                break;
            }
            soonest = qMin(soonest, at);
        }
        if (pick < 0) {
            unlockTurn.start(int(soonest - now));
            return;
        }
        const Guess guess = guesses.takeAt(pick);
        markGuesses();
        if (guess.io && connections.contains(guess.key))
            tryGuess(guess, now);
    }
    unlockTurn.stop();
}

void ServiceInterpreter::tryGuess(const Guess& guess, qint64 now)
{
    QIODevice& io = *guess.io;
    args = guess.line;
    const ServiceCommand::Reply reply = lockCommand->start(io, *this);
    if (reply.type == 3) {
        nextGuess = now + unlockLimits.globalIntervalMs;
        if (Guesses* g = guessesOf(guess.peer, now))
            g->next = now + unlockLimits.peerIntervalMs;
        LOG(3, "service: wrong password from %s", qPrintable(guess.peer));
    }
    Connection* c = find(&io);
    if (!c)
        return;
    c->held = false;
    if (reply.type == 0) {
        c->unlocked = true;
        c->lockedLines = 0;
        // The listener may give the places of locked connections to
        // newcomers, never this one's.
        io.setProperty(TcpConnections::UnlockedProperty, true);
    }
    ServiceCommand::answer(io, reply);
    if (reply.type == 3 && !c->unlocked && ++c->wrongGuesses >= MaxWrongGuesses) {
        if (droppedLog.allow())
            LOG(3, "service connection from %s dropped: %d wrong passwords", qPrintable(guess.peer), c->wrongGuesses);
        ServiceCommand::answer(io, ServiceCommand::Reply(QString(), 5, "#too many wrong passwords, connection closed"));
        closeConnection(io);
        return;
    }
    if (!c->unlocked && now >= c->connectedAt + lockedGraceMs) {
        closeUnlockedTooLate(io);
        return;
    }
    // Its further lines, at once when it is being handled now.
    if (&io != unlocking)
        queueTurn(io);
}

void ServiceInterpreter::markGuesses()
{
    QHash<QString, int> waiting;
    QHash<const QIODevice*, int> places;
    for (const Guess& g : qAsConst(guesses))
        places.insert(g.key, ++waiting[g.peer]);
    for (const Connection& c : qAsConst(connections)) {
        if (!c.io || c.unlocked)
            continue;
        const int place = places.value(c.io.data(), TcpConnections::NoGuess);
        if (c.io->property(TcpConnections::GuessProperty).toInt() != place)
            c.io->setProperty(TcpConnections::GuessProperty, place);
    }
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
