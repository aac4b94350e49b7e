/*
 * Plays the remote end of a link over one non-blocking descriptor. Links opened from either side
 * get that descriptor from the stack and pass it to take(), which starts with an empty inbox.
 * Received bytes go through pull() into the inbox, and the reading calls are served from there.
 * The waiting loops alternate pulling with one spin(), because the device side needs this thread's
 * event loop to make progress.
 */
#include "service/bluetoothloopbackpeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service/bluetoothsimstack.h"

namespace {

// One turn of the caller's event loop, deferred deletions included.
void spin()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Deferred deletions wait for control to return to an event loop, which need not happen while
    // a caller waits here, so they are flushed explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
}

} // namespace

BTLoopbackPeer::BTLoopbackPeer(SimBTStack& stack, quint64 address) : stack(stack), addr(address) {}

BTLoopbackPeer::~BTLoopbackPeer()
{
    close();
}

QString BTLoopbackPeer::addressText() const
{
    return BTAddress::toString(addr);
}

// Replaces any earlier link. Non-blocking mode lets pull() and send() come back to spin() instead
// of stalling the thread the device runs on.
void BTLoopbackPeer::take(int end)
{
    close();
    fd = end;
    peerClosed = false;
    inbox.clear();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool BTLoopbackPeer::connectTo(const QUuid& serviceClass, const QByteArray& pin)
{
    const int end = stack.connectFromRemote(addr, serviceClass, pin);
    if (end < 0) {
        lastError = stack.lastError();
        return false;
    }
    take(end);
    return true;
}

bool BTLoopbackPeer::acceptFromDevice()
{
    const int end = stack.takeRemoteEnd(addr);
    if (end < 0)
        return false;
    take(end);
    return true;
}

bool BTLoopbackPeer::send(const QByteArray& bytes)
{
    qint64 done = 0;
    QElapsedTimer timer;
    timer.start();
    while (fd >= 0 && done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a link the device has closed would raise SIGPIPE
        // instead of returning an error.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            // A partial send continues at the first unsent byte: of 10 bytes with 4 taken, the
            // next round offers 6.
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && timer.elapsed() < 5000) {
            spin(); // the device has to read first
        } else {
            lastError = errno;
            return false;
        }
    }
    return fd >= 0;
}

void BTLoopbackPeer::pull()
{
    if (fd < 0)
        return;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            inbox.append(chunk, int(n));
        } else {
            if (n == 0)
                peerClosed = true;
            return;
        }
    }
}

QByteArray BTLoopbackPeer::readAvailable()
{
    pull();
    const QByteArray out = inbox;
    inbox.clear();
    return out;
}

QByteArray BTLoopbackPeer::receive(int count, int msecs)
{
    QElapsedTimer timer;
    timer.start();
    // Pulling before the first time check returns bytes that are already there even when msecs is
    // 0.
    pull();
    while (inbox.size() < count && !peerClosed && timer.elapsed() < msecs) {
        spin();
        pull();
    }
    const QByteArray out = inbox.left(count);
    inbox.remove(0, out.size());
    return out;
}

bool BTLoopbackPeer::waitForClosed(int msecs)
{
    QElapsedTimer timer;
    timer.start();
    pull();
    while (fd >= 0 && !peerClosed && timer.elapsed() < msecs) {
        spin();
        pull();
    }
    return fd < 0 || peerClosed;
}

void BTLoopbackPeer::close()
{
    if (fd >= 0)
        ::close(fd);
    // The inbox keeps its bytes, so they can still be read after closing.
    fd = -1;
}
