#include "service/tcpconnections.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "basics/log.h"

namespace {

void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

QHostAddress peerAddressOf(int fd, quint16* port = nullptr)
{
    QHostAddress peer;
    sockaddr_storage address;
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return peer;
    peer.setAddress(reinterpret_cast<const sockaddr*>(&address));
    if (port && address.ss_family == AF_INET)
        *port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    else if (port && address.ss_family == AF_INET6)
        *port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    // A client on a dual-stack socket: shown as the address it has.
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4 && peer.protocol() == QAbstractSocket::IPv6Protocol)
        peer.setAddress(v4);
    return peer;
}

QString goneReason(int error)
{
    const QString text = QString::fromLocal8Bit(std::strerror(error));
    return QStringLiteral("the client is gone (%1)").arg(text);
}

} // namespace

// ---- ServiceSocket -------------------------------------------------------

ServiceSocket::ServiceSocket(qintptr descriptor, QObject* parent) : QIODevice(parent), fd(int(descriptor))
{
    setNonBlocking(fd);
    peer = peerAddressOf(fd, &port);
    readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    writeNotifier->setEnabled(false);
    connect(readNotifier, &QSocketNotifier::activated, this, &ServiceSocket::readFromSocket);
    connect(writeNotifier, &QSocketNotifier::activated, this, &ServiceSocket::writeToSocket);
    closeTimer.setSingleShot(true);
    closeTimer.setInterval(CloseTimeoutMs);
    connect(&closeTimer, &QTimer::timeout, this, &ServiceSocket::closeWaitEnded);
    clock = [] {
        static QElapsedTimer steady;
        if (!steady.isValid())
            steady.start();
        return steady.elapsed();
    };
    QIODevice::open(QIODevice::ReadWrite);
}

ServiceSocket::~ServiceSocket()
{
    if (fd >= 0)
        ::close(fd);
}

qint64 ServiceSocket::bytesAvailable() const
{
    return in.size() + QIODevice::bytesAvailable();
}

qint64 ServiceSocket::bytesToWrite() const
{
    return out.size();
}

qint64 ServiceSocket::queuedInSystem() const
{
    int queued = 0;
    if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &queued) != 0)
        return 0;
    if (shutDown && queued > 0)
        --queued;
    return qMax(0, queued);
}

bool ServiceSocket::checkProgress()
{
    // What the client's side acknowledged: it has taken that much, and the
    // system's queue moves even while ours waits for room.
    const qint64 now = handed - queuedInSystem();
    if (now <= taken)
        return false;
    taken = now;
    lastProgress = clock();
    if (closing)
        takenSinceClose = true;
    return true;
}

qint64 ServiceSocket::unreadInput() const
{
    int queued = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &queued) != 0)
        queued = 0;
    return bytesAvailable() + queued;
}

bool ServiceSocket::canReadLine() const
{
    return QIODevice::canReadLine() || in.contains('\n');
}

qint64 ServiceSocket::readData(char* data, qint64 maxSize)
{
    const int n = int(qMin<qint64>(maxSize, in.size()));
    if (n <= 0)
        return 0;
    std::memcpy(data, in.constData(), size_t(n));
    in.remove(0, n);
    // Reading paused at the limit goes on once there is room again.
    updateReading();
    return n;
}

qint64 ServiceSocket::writeData(const char* data, qint64 size)
{
    if (fd < 0 || writingEnded) {
        errno = sendError ? sendError : EPIPE;
        return -1;
    }
    out.append(data, int(size));
    if (!sendPending()) {
        errno = sendError;
        return -1;
    }
    return size;
}

bool ServiceSocket::sendPending()
{
    const qint64 before = out.size();
    while (!out.isEmpty()) {
        const ssize_t n = ::send(fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
        if (n > 0) {
            out.remove(0, int(n));
            handed += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The client is gone; whoever wrote is told once, the rest is
        // dropped quietly.
        lose(n < 0 ? errno : EPIPE);
        return false;
    }
    writeNotifier->setEnabled(!out.isEmpty());
    if (closing) {
        // The wait counts from the last reply the client took.
        checkProgress();
        if (out.isEmpty())
            endWriting();
        return true;
    }
    updateReading();
    // Whichever write sent them, not only the notifier's: lines held back
    // for unsent replies go on as soon as there is room again.
    if (out.size() < before)
        emit bytesWritten(before - out.size());
    return true;
}

void ServiceSocket::updateReading()
{
    if (fd < 0)
        return;
    // While closing the client's input is only drained, until it closes.
    if (closing)
        readNotifier->setEnabled(!eof);
    else
        readNotifier->setEnabled(!eof && in.size() < ReadLimit && out.size() <= WriteLimit);
}

void ServiceSocket::readFromSocket()
{
    bool got = false;
    const bool wasEof = eof;
    while (fd >= 0 && !eof) {
        const int chunk = closing ? 64 * 1024 : int(qMin<qint64>(64 * 1024, ReadLimit - in.size()));
        if (chunk <= 0 || (!closing && out.size() > WriteLimit))
            break;
        char buffer[64 * 1024];
        const ssize_t n = ::recv(fd, buffer, size_t(chunk), 0);
        if (n > 0) {
            if (!closing) {
                in.append(buffer, int(n));
                got = true;
            } else if ((drained += n) > ReadLimit) {
                // A client that goes on sending is not waited for.
                dropOutput(QStringLiteral("the client went on sending while its connection closed"));
                release();
                return;
            }
            continue;
        }
        if (n == 0) {
            eof = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        // Reset by the client: nothing more arrives, but what did arrive
        // is still handled.
        if (closing) {
            dropOutput(goneReason(errno));
            release();
            return;
        }
        if (!writingEnded)
            lose(errno);
        eof = true;
        break;
    }
    if (fd < 0)
        return;
    updateReading();
    if (closing) {
        // A client that closed may still be taking what the system holds.
        if (eof && !wasEof && !releaseIfDone())
            closeTimer.start(DrainCheckMs);
        return;
    }
    const QPointer<ServiceSocket> guard(this);
    if (got)
        emit readyRead();
    if (guard && eof && !wasEof && !closing)
        emit readChannelFinished();
}

void ServiceSocket::readPending()
{
    if (fd >= 0 && readNotifier->isEnabled())
        readFromSocket();
}

void ServiceSocket::writeToSocket()
{
    if (fd >= 0)
        sendPending();
}

void ServiceSocket::lose(int error)
{
    sendError = error;
    dropOutput(goneReason(error));
    writingEnded = true;
    writeNotifier->setEnabled(false);
    setProperty(ServiceCommand::ConnectionLostProperty, true);
    if (closing) {
        // Not from within a write: the writer may still hold on to us.
        QTimer::singleShot(0, this, &ServiceSocket::abort);
        return;
    }
    // Its lines are still read and handled, in order; their answers go
    // nowhere, and nothing waits for them to go out.
    updateReading();
    emit lost();
}

void ServiceSocket::dropOutput(const QString& reason)
{
    if (out.isEmpty() && queuedInSystem() == 0)
        return;
    // The first reason is the cause; what follows only ends the connection.
    if (dropWhy.isEmpty())
        dropWhy = reason;
    dropped += out.size();
    out.clear();
}

void ServiceSocket::cutOff(const QString& reason)
{
    dropOutput(reason);
    abort();
}

void ServiceSocket::close()
{
    if (closing || fd < 0) {
        QIODevice::close();
        return;
    }
    closing = true;
    // The wait counts from here: what the client took before is no
    // progress of the close.
    checkProgress();
    takenSinceClose = false;
    lastProgress = clock();
    // Whoever watches the close may cut this connection off at once.
    QIODevice::close();
    in.clear();
    // A lost connection has nobody left to tell or to wait for.
    if (writingEnded) {
        release();
        return;
    }
    closeTimer.start(CloseTimeoutMs);
    // Whatever still arrives is drained, so closing does not reset the
    // connection before the client has read our last words.
    readNotifier->setEnabled(!eof);
    if (out.isEmpty())
        endWriting();
}

void ServiceSocket::closeWaitEnded()
{
    if (fd < 0 || releaseIfDone())
        return;
    // A client that reset the connection meanwhile takes nothing more.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
        dropOutput(goneReason(error));
        release();
        return;
    }
    // A client that keeps taking replies is waited for, wherever they
    // wait for it.
    checkProgress();
    const bool untaken = !out.isEmpty() || queuedInSystem() > 0;
    const qint64 waited = clock() - lastProgress;
    const int limit = untaken ? ReplyWaitMs : CloseTimeoutMs;
    if (waited < limit) {
        // Once the client has closed, only the system's queue is left to
        // empty: looked at often, so the connection ends soon after.
        const int next = eof && writingEnded ? DrainCheckMs : CloseTimeoutMs;
        closeTimer.start(int(qMin<qint64>(limit - waited, next)));
        return;
    }
    dropOutput(QStringLiteral("the client took none of them for %1 ms").arg(waited));
    release();
}

bool ServiceSocket::releaseIfDone()
{
    if (fd < 0 || !closing || !eof || !writingEnded || queuedInSystem() > 0)
        return false;
    release();
    return true;
}

void ServiceSocket::endWriting()
{
    if (writingEnded)
        return;
    writingEnded = true;
    ::shutdown(fd, SHUT_WR);
    shutDown = true;
    if (eof && !releaseIfDone())
        closeTimer.start(DrainCheckMs);
}

void ServiceSocket::abort()
{
    if (fd < 0)
        return;
    dropOutput(QStringLiteral("the connection was aborted"));
    in.clear();
    closing = true;
    writingEnded = true;
    if (isOpen())
        QIODevice::close();
    release();
}

void ServiceSocket::release()
{
    if (fd < 0)
        return;
    closeTimer.stop();
    dropOutput(QStringLiteral("the connection closed"));
    // What the system still holds for the client goes as well: with a
    // reset, so that none of it arrives after all and the count is true.
    const qint64 queued = queuedInSystem();
    if (queued > 0) {
        dropped += queued;
        const linger now = {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    readNotifier->setEnabled(false);
    writeNotifier->setEnabled(false);
    ::close(fd);
    fd = -1;
    if (isOpen())
        QIODevice::close();
    emit disconnected();
}

// ---- TcpConnections ------------------------------------------------------

TcpConnections::TcpConnections(QObject* parent) : QObject(parent)
{
    acceptRetry.setSingleShot(true);
    acceptRetry.setInterval(AcceptRetryMs);
    connect(&acceptRetry, &QTimer::timeout, this, [this] {
        if (acceptNotifier)
            acceptNotifier->setEnabled(true);
        acceptConnections();
    });
    giveTimer.setSingleShot(true);
    giveTimer.setInterval(0);
    connect(&giveTimer, &QTimer::timeout, this, &TcpConnections::givePlaces);
    replacePause.setSingleShot(true);
    replacePause.setInterval(ReplaceIntervalMs);
    connect(&replacePause, &QTimer::timeout, this, &TcpConnections::givePlaces);
}

TcpConnections::~TcpConnections()
{
    for (const Newcomer& n : qAsConst(waiting))
        ::close(n.fd);
    if (listenFd >= 0)
        ::close(listenFd);
}

bool TcpConnections::listen()
{
    const QHostAddress address(anyInterface ? QHostAddress::Any : QHostAddress::LocalHost);
    for (int i = 0; i < PortCount; ++i) {
        const quint16 port = quint16(firstPort + i);
        if (!listenOn(address, port))
            continue;
        if (port != firstPort)
            LOG(1, "service: listening to port %d", int(port));
        return true;
    }
    return false;
}

bool TcpConnections::listenOn(const QHostAddress& address, quint16 port)
{
    if (listenFd >= 0)
        return false;
    sockaddr_storage storage = {};
    socklen_t length = 0;
    int fd = -1;
    if (address == QHostAddress(QHostAddress::Any)) {
        // Both families on one socket, as far as the host has IPv6.
        fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd >= 0) {
            const int off = 0;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
            sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_any;
            in6->sin6_port = htons(port);
            length = sizeof *in6;
        }
    }
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        storage = {};
        sockaddr_in* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_addr.s_addr = htonl(address == QHostAddress(QHostAddress::Any) ? INADDR_ANY : address.toIPv4Address());
        in4->sin_port = htons(port);
        length = sizeof *in4;
    }
    // As Qt's server does: a port in TIME_WAIT from an earlier run is free.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return false;
    }
    listenFd = fd;
    listenAddress = address;
    listenPort = port;
    acceptNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(acceptNotifier, &QSocketNotifier::activated, this, &TcpConnections::acceptConnections);
    return true;
}

void TcpConnections::acceptConnections()
{
    if (listenFd < 0 || acceptRetry.isActive())
        return;
    for (int taken = 0; taken < AcceptsPerTurn;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            acceptFailing = false;
            newConnection(fd);
            ++taken;
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // Out of descriptors, most likely: the connection stays in the
        // backlog and is tried again a little later, instead of at once and
        // for ever.
        ++acceptFailures;
        if (!acceptFailing)
            LOG(3, "service: cannot accept a connection (%s), trying again every %d ms", std::strerror(errno),
                acceptRetry.interval());
        acceptFailing = true;
        acceptNotifier->setEnabled(false);
        acceptRetry.start();
        return;
    }
}

void TcpConnections::setLogInterval(int msecs)
{
    closedLog.setInterval(msecs);
    refusedLog.setInterval(msecs);
    replacedLog.setInterval(msecs);
    droppedLog.setInterval(msecs);
    cutLog.setInterval(msecs);
    closingCutLog.setInterval(msecs);
}

void TcpConnections::newConnection(int descriptor)
{
    if (connectionCount() < maxConnections && waiting.isEmpty()) {
        serve(descriptor);
        return;
    }
    if (connectionCount() >= maxConnections && !anyLocked()) {
        refuse(descriptor);
        return;
    }
    waiting.append({descriptor, peerAddressOf(descriptor).toString()});
    if (waiting.size() > maxConnections) {
        dropGoneNewcomers();
        // Still too many: the address with most newcomers waiting gives up
        // its latest, the newcomer itself when no address has more.
        if (waiting.size() > maxConnections) {
            QHash<QString, int> perPeer;
            for (const Newcomer& n : qAsConst(waiting))
                ++perPeer[n.peer];
            int drop = waiting.size() - 1;
            for (int i = drop - 1; i >= 0; --i)
                if (perPeer.value(waiting.at(i).peer) > perPeer.value(waiting.at(drop).peer))
                    drop = i;
            refuse(waiting.takeAt(drop).fd);
        }
    }
    givePlaces();
}

void TcpConnections::serve(int descriptor)
{
    ServiceSocket* s = new ServiceSocket(descriptor, this);
    s->serial = ++accepted;
    if (clock)
        s->setClock(clock);
    served.append(s);
    // The peer is gone by the time the socket reports the close.
    s->setProperty("peer", s->peerAddress().toString());
    s->setProperty("peerPort", int(s->peerPort()));
    ASSERT(connect(s, SIGNAL(readyRead()), this, SLOT(readyRead())));
    ASSERT(connect(s, SIGNAL(disconnected()), this, SLOT(socketDisconnected())));
    connect(s, &QIODevice::aboutToClose, this, [this, s] { socketClosing(s); });
    connect(s, &ServiceSocket::lost, this, [this, s] { socketLost(s); });
    // A try answered may free a place for a waiting newcomer.
    s->installEventFilter(this);
    emit newServiceData(*s);
}

void TcpConnections::refuse(int descriptor)
{
    if (refusedLog.allow())
        LOG(3, "service: %d connections open, none to give up, a new one refused", connectionCount());
    static const char refusal[] = "?::#too many service connections, try again later\r\n";
    const ssize_t sent = ::send(descriptor, refusal, sizeof refusal - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    Q_UNUSED(sent);
    ::shutdown(descriptor, SHUT_WR);
    ::close(descriptor);
}

bool TcpConnections::anyLocked() const
{
    return std::any_of(served.begin(), served.end(), [](const QPointer<ServiceSocket>& s) {
        return s && !s->property(UnlockedProperty).toBool();
    });
}

bool TcpConnections::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DynamicPropertyChange && !waiting.isEmpty())
        giveTimer.start();
    return QObject::eventFilter(watched, event);
}

void TcpConnections::dropGoneNewcomers()
{
    // One that closed before it sent anything has nothing to be served.
    for (int i = waiting.size() - 1; i >= 0; --i) {
        char byte;
        const ssize_t n = ::recv(waiting.at(i).fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            ::close(waiting.takeAt(i).fd);
    }
}

void TcpConnections::givePlaces()
{
    if (waiting.isEmpty())
        return;
    dropGoneNewcomers();
    while (!waiting.isEmpty()) {
        if (connectionCount() >= maxConnections) {
            if (!anyLocked()) {
                // Every place is unlocked: none comes free soon.
                for (const Newcomer& n : qAsConst(waiting))
                    refuse(n.fd);
                waiting.clear();
                return;
            }
            if (replacePause.isActive() || !makeRoom())
                return;
        }
        // The one whose address holds fewest places, then the one that came
        // first.
        QHash<QString, int> places;
        for (const QPointer<ServiceSocket>& s : qAsConst(served))
            if (s)
                ++places[s->property("peer").toString()];
        int next = 0;
        for (int i = 1; i < waiting.size(); ++i)
            if (places.value(waiting.at(i).peer) < places.value(waiting.at(next).peer))
                next = i;
        serve(waiting.takeAt(next).fd);
    }
}

bool TcpConnections::makeRoom()
{
    // What the connections have sent is taken first: a client that has
    // just sent its password counts as one whose try waits.
    const QList<QPointer<ServiceSocket>> current = served;
    for (const QPointer<ServiceSocket>& s : current)
        if (s && !s->property(UnlockedProperty).toBool())
            s->readPending();
    QHash<QString, int> lockedPerPeer;
    for (const QPointer<ServiceSocket>& s : qAsConst(served))
        if (s && !s->property(UnlockedProperty).toBool())
            ++lockedPerPeer[s->property("peer").toString()];
    // Of the locked places without a try waiting, one of the address that
    // holds most, the oldest first: a client that fills the places loses
    // its own.
    auto rank = [&](const ServiceSocket* s) {
        return std::make_pair(-lockedPerPeer.value(s->property("peer").toString()), s->serial);
    };
    ServiceSocket* victim = nullptr;
    for (const QPointer<ServiceSocket>& s : qAsConst(served))
        if (s && !s->property(UnlockedProperty).toBool() && s->property(GuessProperty).toInt() == NoGuess &&
            (!victim || rank(s) < rank(victim)))
            victim = s;
    if (!victim)
        return false;
    if (replacedLog.allow())
        LOG(1, "service: locked connection from %s closed for a new one", qPrintable(victim->property("peer").toString()));
    replacePause.start();
    victim->write("?::#too many service connections, this locked one closed for a new one\r\n");
    // Its close takes it out of the count at once.
    victim->close();
    return connectionCount() < maxConnections;
}

void TcpConnections::socketClosing(ServiceSocket* s)
{
    const int at = served.indexOf(s);
    if (at < 0)
        return;
    served.removeAt(at);
    closing.append(s);
    if (!waiting.isEmpty())
        giveTimer.start();
    // Closing connections wait for their clients a while; they must not
    // pile up without bound.
    closing.removeAll(nullptr);
    if (closing.size() > maxConnections)
        cutClosing();
}

void TcpConnections::cutClosing()
{
    // The one whose loss costs least: one whose client took every reply
    // (it only waits for the close), then one whose client took none since
    // the close began, the oldest first. A client that is taking its
    // replies loses them only when every one is; then the one that has
    // waited longest since it last took any.
    enum { AllTaken, NoneTaken, Taking };
    auto costOf = [](ServiceSocket* s) {
        s->checkProgress();
        return s->allTaken() ? AllTaken : s->tookSinceClose() ? Taking : NoneTaken;
    };
    ServiceSocket* victim = nullptr;
    int victimCost = Taking;
    for (const QPointer<ServiceSocket>& s : qAsConst(closing)) {
        const int cost = costOf(s);
        if (!victim || cost < victimCost ||
            (cost == Taking && victimCost == Taking && s->lastProgressAt() < victim->lastProgressAt())) {
            victim = s;
            victimCost = cost;
        }
    }
    closing.removeAll(victim);
    if (closingCutLog.allow()) {
        static const char* const why[] = {"its client took every reply", "its client took none since it closed",
                                          "its client is taking its replies"};
        LOG(1, "service: more than %d connections closing, the one from %s:%d cut off: %s", maxConnections,
            qPrintable(victim->property("peer").toString()), victim->property("peerPort").toInt(), why[victimCost]);
    }
    victim->cutOff(QStringLiteral("more than %1 connections closing").arg(maxConnections));
}

void TcpConnections::socketLost(ServiceSocket* s)
{
    if (served.removeAll(s) == 0)
        return;
    gone.append(s);
    if (!waiting.isEmpty())
        giveTimer.start();
    // Not from within the write that found it gone.
    if (gone.size() > maxConnections)
        QTimer::singleShot(0, this, &TcpConnections::trimGone);
}

void TcpConnections::trimGone()
{
    while (gone.size() > maxConnections) {
        const QPointer<ServiceSocket> oldest = gone.takeFirst();
        if (!oldest)
            continue;
        if (cutLog.allow())
            LOG(3, "service: more than %d connections gone, the one from %s:%d cut off, %lld bytes of its lines not "
                   "handled",
                maxConnections, qPrintable(oldest->property("peer").toString()), oldest->property("peerPort").toInt(),
                oldest->unreadInput());
        oldest->abort();
    }
}

void TcpConnections::readyRead()
{
    QIODevice* s = qobject_cast<QIODevice*>(sender());
    ASSERT(s);
    if (s)
        emit newServiceData(*s);
}

void TcpConnections::socketDisconnected()
{
    ServiceSocket* s = qobject_cast<ServiceSocket*>(sender());
    ASSERT(s);
    if (!s)
        return;
    if (served.removeAll(s) > 0 && !waiting.isEmpty())
        giveTimer.start();
    closing.removeAll(s);
    gone.removeAll(s);
    if (s->droppedReplies() > 0 && droppedLog.allow())
        LOG(3, "service: %lld bytes of replies to %s:%d dropped: %s", s->droppedReplies(),
            qPrintable(s->property("peer").toString()), s->property("peerPort").toInt(), qPrintable(s->dropReason()));
    if (closedLog.allow())
        LOG(1, "closed connection to %s:%d", s->property("peer").toString().toLatin1().constData(),
            s->property("peerPort").toInt());
    s->deleteLater();
}
