/*
 * Imitates a Bluetooth stack with tables guarded by one mutex and with socket pairs as links. A
 * local server goes through openSocket(), bind(), listen() and accept(). connectFromRemote()
 * queues a link for it and writes one byte to the socket's control end, which makes the listening
 * descriptor readable. In the other direction connect() puts a link under the caller's existing
 * descriptor and keeps the far end until takeRemoteEnd() fetches it. Descriptors in the socket
 * table belong to the stack; accepted and connected ones belong to the caller.
 */
#include "service/bluetoothsimstack.h"

#include <QMutexLocker>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service/bluetoothsdp.h"

namespace {

// Kept per thread, like errno, so a failure in one thread does not replace the error another is
// about to read. Success does not reset it.
thread_local int lastStackError = 0;

// RFCOMM has channels 1 to 30.
constexpr int FirstChannel = 1;
constexpr int LastChannel = 30;

bool socketPair(int fds[2], bool nonBlocking)
{
    const int flags = SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0);
    return ::socketpair(AF_UNIX, flags, 0, fds) == 0;
}

} // namespace

SimBTStack::SimBTStack(quint64 localAddress) : local(localAddress) {}

SimBTStack::~SimBTStack()
{
    for (auto it = sockets.begin(); it != sockets.end(); ++it)
        closeEntry(it.value(), it.key());
    // Remote ends that takeRemoteEnd() never fetched are still owned here; descriptors already
    // handed out are left alone.
    for (const Remote& r : qAsConst(remotes))
        for (int fd : r.ends)
            ::close(fd);
}

// Returns -1 so that a caller can set the error and leave in one statement.
int SimBTStack::fail(int error) const
{
    lastStackError = error;
    return -1;
}

// Uses up the planted error, so the following call of the same operation runs normally. The caller
// must hold the mutex, since failures is shared between threads.
bool SimBTStack::injected(Operation op)
{
    if (!failures[op])
        return false;
    lastStackError = failures[op];
    failures[op] = 0;
    return true;
}

// Closing the queued links lets their remote ends see the end of the stream. The table entry
// stays, and erasing it is left to the caller.
void SimBTStack::closeEntry(SocketEntry& s, int fd)
{
    for (const Pending& p : qAsConst(s.pending))
        ::close(p.fd);
    s.pending.clear();
    if (s.control >= 0)
        ::close(s.control);
    ::close(fd);
}

int SimBTStack::startup()
{
    QMutexLocker lock(&mutex);
    // The error itself is the result here, not -1 as in the calls that end in fail().
    if (injected(Startup))
        return lastStackError;
    ++started;
    return 0;
}

void SimBTStack::cleanup()
{
    QMutexLocker lock(&mutex);
    if (started > 0)
        --started;
}

int SimBTStack::openSocket()
{
    QMutexLocker lock(&mutex);
    if (injected(Socket))
        return -1;
    int fds[2];
    // Non-blocking, so that accept() gets an error instead of hanging, with the mutex held, when
    // no link is waiting.
    if (!socketPair(fds, true))
        return fail(errno);
    SocketEntry s;
    s.control = fds[1];
    sockets.insert(fds[0], s);
    return fds[0];
}

int SimBTStack::protocolInfo(int fd)
{
    QMutexLocker lock(&mutex);
    if (injected(ProtocolInfo))
        return -1;
    return sockets.contains(fd) ? 0 : fail(ENOTSOCK);
}

int SimBTStack::bind(int fd, const BTSocketAddress& address)
{
    QMutexLocker lock(&mutex);
    if (injected(Bind))
        return -1;
    auto it = sockets.find(fd);
    if (it == sockets.end())
        return fail(ENOTSOCK);
    if (it->bound || (address.address != 0 && address.address != local))
        return fail(EINVAL);
    // Channels are shared by all bound sockets, whatever service class they carry.
    auto used = [this](quint32 channel) {
        for (const SocketEntry& s : qAsConst(sockets))
            if (s.bound && s.address.port == channel)
                return true;
        return false;
    };
    quint32 channel = address.port;
    if (channel == BTPortAny) {
        channel = 0;
        // Takes the lowest free channel: with 1 and 2 bound the result is 3. Since channels start
        // at 1, 0 can stand for none found.
        for (int c = FirstChannel; c <= LastChannel && !channel; ++c)
            if (!used(quint32(c)))
                channel = quint32(c);
        if (!channel)
            return fail(EADDRINUSE);
    } else if (channel < FirstChannel || channel > LastChannel) {
        return fail(EINVAL);
    } else if (used(channel)) {
        return fail(EADDRINUSE);
    }
    it->bound = true;
    it->address = address;
    // The caller may have passed address 0 and BTPortAny. Storing the resolved values lets
    // localName() report them and lets used() compare real channels.
    it->address.address = local;
    it->address.port = channel;
    return 0;
}

int SimBTStack::localName(int fd, BTSocketAddress& address)
{
    QMutexLocker lock(&mutex);
    if (injected(LocalName))
        return -1;
    const auto it = sockets.constFind(fd);
    if (it == sockets.constEnd())
        return fail(ENOTSOCK);
    if (!it->bound)
        return fail(EINVAL);
    address = it->address;
    return 0;
}

int SimBTStack::listen(int fd, int backlog)
{
    QMutexLocker lock(&mutex);
    if (injected(Listen))
        return -1;
    auto it = sockets.find(fd);
    if (it == sockets.end())
        return fail(ENOTSOCK);
    if (!it->bound)
        return fail(EINVAL);
    it->listening = true;
    // With a backlog of 0 connectFromRemote() would refuse every link, so at least one may wait.
    it->backlog = qMax(1, backlog);
    return 0;
}

int SimBTStack::setAuthentication(int fd, const QByteArray& pin)
{
    QMutexLocker lock(&mutex);
    auto it = sockets.find(fd);
    if (it == sockets.end())
        return fail(ENOTSOCK);
    // An empty pin lets remote devices in without pairing.
    it->pin = pin;
    return 0;
}

int SimBTStack::accept(int fd, BTSocketAddress& peer)
{
    QMutexLocker lock(&mutex);
    auto it = sockets.find(fd);
    if (it == sockets.end())
        return fail(ENOTSOCK);
    if (!it->listening)
        return fail(EINVAL);
    char bell;
    // Each queued link has one byte in the socket pair. Taking one of each keeps the two in step,
    // and the descriptor stays readable while more links wait.
    if (::read(fd, &bell, 1) != 1 || it->pending.isEmpty())
        return fail(EAGAIN);
    const Pending p = it->pending.takeFirst();
    if (injected(Accept)) {
        ::close(p.fd); // the link is lost, as a failed accept would lose it
        return -1;
    }
    peer = BTSocketAddress();
    peer.address = p.peer;
    peer.port = it->address.port;
    return p.fd;
}

int SimBTStack::connect(int fd, const BTSocketAddress& address)
{
    QMutexLocker lock(&mutex);
    if (injected(Connect))
        return -1;
    auto it = sockets.find(fd);
    if (it == sockets.end())
        return fail(ENOTSOCK);
    if (it->listening)
        return fail(EISCONN);
    const auto remote = remotes.find(address.address);
    if (remote == remotes.end())
        return fail(EHOSTUNREACH);
    // The port must match a channel given to addRemoteDevice(). Records from setServiceRecords()
    // have no influence on what can be reached.
    bool offered = false;
    for (const RemoteService& s : qAsConst(remote->services))
        offered = offered || quint32(s.channel) == address.port;
    if (!offered)
        return fail(ECONNREFUSED);
    // The link is a blocking pair, so the non-blocking mode of the descriptor from openSocket() is
    // gone after a successful connect. dup2() also clears close-on-exec, which is why it is set
    // again afterwards.
    int fds[2];
    if (!socketPair(fds, false))
        return fail(errno);
    // The socket handle stays the same; only its far end changes.
    if (::dup2(fds[0], fd) < 0) {
        // Saved first, because the close() calls may overwrite errno.
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return fail(err);
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::close(fds[0]);
    ::close(it->control);
    // Erasing the entry also frees a channel the socket was bound to. From here on closeSocket()
    // treats fd as a plain descriptor.
    sockets.erase(it); // handed over to the link
    remote->ends.append(fds[1]);
    return 0;
}

void SimBTStack::closeSocket(int fd)
{
    if (fd < 0)
        return;
    QMutexLocker lock(&mutex);
    auto it = sockets.find(fd);
    if (it == sockets.end()) {
        ::close(fd); // a connected socket that was not handed over
        return;
    }
    closeEntry(it.value(), fd);
    sockets.erase(it);
}

int SimBTStack::registerService(const BTServiceRegistration& registration)
{
    QMutexLocker lock(&mutex);
    if (injected(Register))
        return -1;
    registered.append(registration);
    return 0;
}

int SimBTStack::inquiry(QList<BTDeviceInfo>& found)
{
    QMutexLocker lock(&mutex);
    found.clear();
    if (injected(Inquiry))
        return -1;
    // Devices are reported in the order they were added, which the hash alone would not preserve.
    for (quint64 address : qAsConst(remoteOrder)) {
        const Remote& r = remotes[address];
        if (r.discoverable)
            found.append({r.name, address});
    }
    return 0;
}

int SimBTStack::serviceRecords(quint64 address, QList<QByteArray>& records)
{
    QMutexLocker lock(&mutex);
    records.clear();
    if (injected(Services))
        return -1;
    const auto it = remotes.constFind(address);
    if (it == remotes.constEnd())
        return fail(EHOSTUNREACH);
    // A flag instead of a test for an empty list lets a device be set up to answer with no records
    // at all.
    if (it->hasRecords) {
        records = it->records;
        return 0;
    }
    // Handles are numbered afresh on each call: the first service gets 0x10000, the second
    // 0x10001.
    quint32 handle = 0x10000;
    for (const RemoteService& s : it->services)
        records.append(BTSdp::rfcommRecord(handle++, s.serviceClass, s.channel, s.name));
    return 0;
}

int SimBTStack::lastError() const
{
    return lastStackError;
}

void SimBTStack::addRemoteDevice(quint64 address, const QString& name, const QList<RemoteService>& services,
                                 bool discoverable)
{
    QMutexLocker lock(&mutex);
    if (!remotes.contains(address))
        remoteOrder.append(address);
    // A device that is already known keeps its replaced records and its waiting link ends; just
    // these three fields change.
    Remote& r = remotes[address];
    r.name = name;
    r.services = services;
    r.discoverable = discoverable;
}

void SimBTStack::setServiceRecords(quint64 address, const QList<QByteArray>& records)
{
    QMutexLocker lock(&mutex);
    if (!remotes.contains(address))
        remoteOrder.append(address);
    // An unknown address creates a device without name or services, which is discoverable by
    // default and so turns up in inquiries.
    Remote& r = remotes[address];
    r.hasRecords = true;
    r.records = records;
}

int SimBTStack::connectFromRemote(quint64 remote, const QUuid& serviceClass, const QByteArray& pin)
{
    QMutexLocker lock(&mutex);
    for (auto it = sockets.begin(); it != sockets.end(); ++it) {
        SocketEntry& s = it.value();
        if (!s.listening || s.address.serviceClass != serviceClass)
            continue;
        // Pairing is remembered per device, not per server, so a paired device gets past this
        // check without a pin.
        if (!s.pin.isEmpty() && !paired.contains(remote)) {
            if (pin != s.pin)
                return fail(EACCES);
            paired.insert(remote);
        }
        // With a backlog of 1 a second link is refused until accept() has taken the first.
        if (s.pending.size() >= s.backlog)
            return fail(ECONNREFUSED);
        int fds[2];
        if (!socketPair(fds, false))
            return fail(errno);
        s.pending.append({remote, fds[0]});
        const char bell = 1;
        // If the byte cannot be written the queued link is withdrawn, since accept() relies on one
        // byte for each entry.
        if (::write(s.control, &bell, 1) != 1) {
            s.pending.removeLast();
            ::close(fds[0]);
            ::close(fds[1]);
            return fail(ECONNREFUSED);
        }
        return fds[1];
    }
    return fail(ECONNREFUSED);
}

// When there is no link to fetch, lastError() keeps its earlier value.
int SimBTStack::takeRemoteEnd(quint64 remote)
{
    QMutexLocker lock(&mutex);
    auto it = remotes.find(remote);
    if (it == remotes.end() || it->ends.isEmpty())
        return -1;
    return it->ends.takeFirst();
}

void SimBTStack::failNext(Operation op, int error)
{
    QMutexLocker lock(&mutex);
    // In this table 0 means that nothing is planted, so an error of 0 is stored as EIO. A second
    // call for the same operation replaces the first.
    failures[op] = error ? error : EIO;
}

int SimBTStack::startCount() const
{
    QMutexLocker lock(&mutex);
    return started;
}

QList<BTServiceRegistration> SimBTStack::registrations() const
{
    QMutexLocker lock(&mutex);
    // Returned by value, so the caller's list stays usable after the lock is released.
    return registered;
}

int SimBTStack::openSockets() const
{
    QMutexLocker lock(&mutex);
    return sockets.size();
}

bool SimBTStack::isPaired(quint64 remote) const
{
    QMutexLocker lock(&mutex);
    return paired.contains(remote);
}
