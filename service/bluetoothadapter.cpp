/*
 * Provides a do-nothing base adapter and one that runs a Bluetooth stack for incoming and outgoing
 * serial links. Incoming: startServer opens a listening socket, listenReady accepts a peer, parks
 * the link in acceptedDevice and emits ring, and requestConnection with that address hands it
 * over. Outgoing: requestConnection returns a device that is not open yet, doConnect works on a
 * pool thread, and evaluateWatcher later opens or closes the device. There is one slot for each
 * direction, so an unclaimed incoming link gives way to the next, while a second outgoing request
 * is refused.
 */
#include "service/bluetoothadapter.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>

#include "basics/log.h"
#include "service/bluetoothiodevice.h"
#include "service/bluetoothsdp.h"
#include "service/bluetoothsimstack.h"

// ---- BTAdapter -----------------------------------------------------------

BTAdapter::BTAdapter(QObject* parent) : QObject(parent) {}

BTAdapter::~BTAdapter() = default;

void BTAdapter::stop() {}

// The base class cannot serve, scan or connect; its methods answer with failure, empty or neutral
// values that a subclass replaces.
bool BTAdapter::startServer(QString, QString, int)
{
    return false;
}

void BTAdapter::stopServer() {}

QList<BTAdapter::ServiceEntry> BTAdapter::getServices(const QString&)
{
    return {};
}

void BTAdapter::setName(const QString& name)
{
    nameText = name;
}

void BTAdapter::setFlag(bool value)
{
    flag = value;
}

bool BTAdapter::startScan()
{
    return false;
}

qint64 BTAdapter::bytesToWrite()
{
    return 0;
}

// Returns the list stored by the last successful scan. The base class does not fill it itself.
QList<BTAdapter::ScanResult> BTAdapter::scanResults()
{
    return lastScan;
}

int BTAdapter::signalStrength()
{
    return -1;
}

bool BTAdapter::reserved2(int)
{
    return false;
}

void BTAdapter::setDiscoverable(bool) {}

qint64 BTAdapter::write(const char*, qint64, BTIODevice*)
{
    return -1;
}

void BTAdapter::closeConnection(BTIODevice*) {}

// ---- BTAdapter_Windows ---------------------------------------------------

const char* const BTAdapter_Windows::instanceName = "Qirocomm";
const char* const BTAdapter_Windows::comment = "Service port of a medical device";

// Without a stack the adapter runs on the simulated one, so btStack is not null in the methods
// below.
BTAdapter_Windows::BTAdapter_Windows(QObject* parent, std::shared_ptr<BTStack> stack)
    : BTAdapter(parent), btStack(stack ? std::move(stack) : std::make_shared<SimBTStack>())
{
    ASSERT(connect(&watcher, SIGNAL(finished()), this, SLOT(finished())));
}

BTAdapter_Windows::~BTAdapter_Windows()
{
    btStack->cleanup();
    // A connection still being made must not outlive the link it was for.
    if (watcher.isRunning()) {
        // A QtConcurrent::run job cannot be cancelled, so this blocks until doConnect returns.
        // evaluateWatcher will not run any more, which is why the resulting socket is closed here.
        watcher.waitForFinished();
        const int fd = watcher.result();
        if (fd >= 0)
            btStack->closeSocket(fd);
    }
    if (pendingDevice)
        pendingDevice->close();
    // Unclaimed links are dropped with the adapter.
    if (acceptedDevice)
        acceptedDevice->close();
    delete serverNotifier;
}

bool BTAdapter_Windows::start()
{
    if (btStack->startup() != 0) {
        LOG(3, "\"startup error\"");
        return false;
    }
    return true;
}

// Looks at the connect job alone. Between the job's end and evaluateWatcher this is already true,
// while requestConnection still refuses because pendingDevice is set.
bool BTAdapter_Windows::isIdle()
{
    return !watcher.isRunning();
}

void BTAdapter_Windows::stop()
{
    btStack->cleanup();
}

// Opens, binds and publishes the server in a fixed order and starts watching the socket last. Each
// failure after the socket is opened goes through giveUp, so no socket is left behind. The pin
// matters in mode 1 only.
bool BTAdapter_Windows::startServer(QString serviceID, QString pin, int mode)
{
    // The notifier doubles as the mark of a running server; stopServer clears it.
    if (serverNotifier) {
        LOG(3, "\"already started\"");
        return false;
    }
    BTStack& stack = *btStack;
    const int fd = stack.openSocket();
    if (fd < 0) {
        LOG(3, "\"Failed to get bluetooth socket! %d\n\"", stack.lastError());
        return false;
    }
    // Returns false so that a failed step can close the socket and leave in one statement. Errors
    // are logged before the call, since closing may change lastError.
    auto giveUp = [&stack, fd] {
        stack.closeSocket(fd);
        return false;
    };
    if (stack.protocolInfo(fd) != 0) {
        LOG(3, "\"can't get protocol info\"");
        return giveUp();
    }
    const QUuid guid(serviceID.toLatin1());
    // An unreadable class is logged; the server then runs under the nil class.
    CHECK_CALL(guid.isNull());

    BTSocketAddress address;
    address.address = 0;
    address.serviceClass = guid;
    // The stack picks the channel, so the real one is known only after localName has read it back.
    address.port = BTPortAny;
    if (stack.bind(fd, address) != 0) {
        LOG(3, "\"bind error %d\n\"", stack.lastError());
        return giveUp();
    }
    BTSocketAddress bound;
    if (stack.localName(fd, bound) != 0) {
        LOG(3, "\"getsockname error %d\n\"", stack.lastError());
        return giveUp();
    }
    // The address has 48 bits and is printed in two parts: 0x001122334455 gives 0011 from the
    // upper 16 bits and 22334455 from the lower 32.
    LOG(1, "\"Local Bluetooth device is %04x%08x \nServer channel = %d\n\"", unsigned(bound.address >> 32) & 0xFFFFu,
        unsigned(bound.address & 0xFFFFFFFFu), int(bound.port));
    // 17 characters hold six two-digit groups with five separators. listenReady cuts peer
    // addresses the same way.
    setLocalAddress(BTAddress::toString(bound.address).left(17));

    // Mode 1: only peers paired with the code get a link. The code itself
    // stays with the stack.
    if (mode == 1 && stack.setAuthentication(fd, pin.toLatin1()) != 0) {
        LOG(3, "\"cannot require pairing, error %d\"", stack.lastError());
        return giveUp();
    }
    // Listening starts after the pairing rule is set, so no peer can connect before it applies.
    if (stack.listen(fd, 10) != 0) {
        LOG(3, "\"listen error %d\n\"", stack.lastError());
        return giveUp();
    }
    BTServiceRegistration registration;
    registration.instanceName = QString::fromLatin1(instanceName);
    registration.serviceClass = guid;
    registration.comment = QString::fromLatin1(comment);
    // Uses the address read back, not the one asked for, because peers need the channel that was
    // really assigned.
    registration.address = bound;
    if (stack.registerService(registration) == -1) {
        std::fprintf(stdout, "=CRITICAL= | WSASetService() call failed. WSAGetLastError=[%d]\n", stack.lastError());
        std::fflush(stdout);
        return giveUp();
    }
    // A listening socket becomes readable when a peer is waiting, so listenReady can accept
    // without blocking the event loop.
    QSocketNotifier* sn = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    serverNotifier = sn;
    ASSERT(connect(sn, SIGNAL(activated(int)), this, SLOT(listenReady(int))));
    return true;
}

// Ends listening only; accepted links and a running connect job carry on. Does nothing if no
// server runs.
void BTAdapter_Windows::stopServer()
{
    if (!serverNotifier)
        return;
    // Switched off before the socket is closed, so that the notifier does not watch a dead
    // descriptor. The descriptor itself is kept nowhere but in the notifier.
    serverNotifier->setEnabled(false);
    btStack->closeSocket(int(serverNotifier->socket()));
    serverNotifier = nullptr; // stays a child of the adapter
}

void BTAdapter_Windows::listenReady(int fd)
{
    BTSocketAddress peer;
    const int link = btStack->accept(fd, peer);
    if (link < 0) {
        LOG(3, "\"accept error %d\"", btStack->lastError());
        return;
    }
    const QString address = BTAddress::toString(peer.address).left(17);
    // A link nobody claimed is not left open behind the peer's back.
    if (acceptedDevice)
        acceptedDevice->close();
    acceptedDevice = new BTIODevice(this, address);
    // The device is stored and opened before ring, so a slot that calls requestConnection at once
    // receives a working link.
    acceptedDevice->open(link);
    emit ring(address);
}

// Returns an accepted link at once, a new device that opens later, or null if another request is
// in the way. For an accepted link the service and channel are ignored, and the address must match
// as an exact string.
BTIODevice* BTAdapter_Windows::requestConnection(const QString& address, QString, QString serviceID, int channel)
{
    if (acceptedDevice && acceptedDevice->remoteAddress() == address) {
        BTIODevice* device = acceptedDevice;
        // Once handed over, the link is no longer closed by the next incoming peer or by the
        // destructor's cleanup of unclaimed links.
        acceptedDevice = nullptr;
        return device;
    }
    if (pendingDevice) {
        LOG(3, "\"already pending request to %s\"", qPrintable(pendingDevice->remoteAddress()));
        return nullptr;
    }
    // Reached when the pending device is gone but its job still runs. A new future would replace
    // the old one, and nobody would close the socket the old job delivers.
    if (watcher.isRunning()) {
        LOG(3, "\"busy\"");
        return nullptr;
    }
    LOG(1, "\"request connection to %s\"", qPrintable(address));
    pendingDevice = new BTIODevice(this, address);
    operation = 2;
    // The job gets its own shared pointer, which keeps the stack alive while it runs. doConnect is
    // static and receives copies, so it touches no member of the adapter.
    watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &BTAdapter_Windows::doConnect, btStack,
                                        address, serviceID, channel));
    return pendingDevice;
}

// Blocks on a pool thread and returns an open socket, which the receiver has to close, or -1. A
// socket whose connect failed is closed here.
int BTAdapter_Windows::doConnect(std::shared_ptr<BTStack> stack, QString address, QString serviceID, int channel)
{
    BTSocketAddress peer;
    if (!BTAddress::fromString(address, peer.address)) {
        LOG(3, "\"bad address '%s'\"", qPrintable(address));
        return -1;
    }
    peer.port = quint32(channel);
    // Only a null string skips the lookup; an empty string that is not null still goes through it.
    if (!serviceID.isNull()) {
        // The caller's channel is used either way; the lookup only tells
        // whether the peer offers the class there.
        bool offered = false;
        for (const ServiceEntry& s : servicesOf(*stack, address))
            offered = offered || (s.first == channel && QUuid(s.second) == QUuid(serviceID));
        if (!offered)
            LOG(1, "\"%s offers no %s on channel %d\"", qPrintable(address), qPrintable(serviceID), channel);
    }
    const int fd = stack->openSocket();
    if (fd < 0) {
        LOG(3, "\"socket() failed\"");
        return -1;
    }
    if (stack->connect(fd, peer) != 0) {
        // Read before closeSocket, which may overwrite it.
        const int error = stack->lastError();
        stack->closeSocket(fd);
        LOG(3, "\"connect() failed %d\"", error);
        return -1;
    }
    return fd;
}

// Defers the evaluation to the next pass of the event loop, so devices are opened and closed
// outside the watcher's own signal.
void BTAdapter_Windows::finished()
{
    QTimer::singleShot(0, this, SLOT(evaluateWatcher()));
}

void BTAdapter_Windows::evaluateWatcher()
{
    const int fd = watcher.result();
    operation = 0;
    // The slot is emptied before the device is touched, so code run by open, close or
    // operationDone can already request the next connection.
    BTIODevice* device = pendingDevice;
    pendingDevice = nullptr;
    if (!device) {
        // The holder closed the link before it was made.
        if (fd >= 0)
            btStack->closeSocket(fd);
    } else if (fd < 0) {
        device->close();
    } else {
        device->open(fd);
    }
    // Sent after success, failure and an abandoned request alike; it says the job is over, not
    // that a link exists.
    emit operationDone();
}

bool BTAdapter_Windows::reserved1(int)
{
    return false;
}

// Runs the inquiry in the calling thread and blocks until it ends. A result of -1 keeps the
// previous list and emits nothing. Other nonzero results are logged, but the devices found so far
// still count as a scan. scanDone arrives before the call returns.
bool BTAdapter_Windows::startScan()
{
    QList<BTDeviceInfo> found;
    const int result = btStack->inquiry(found);
    if (result == -1) {
        LOG(3, "\"lockup error\"");
        return false;
    }
    QList<ScanResult> list;
    for (const BTDeviceInfo& d : qAsConst(found)) {
        const QString address = BTAddress::toString(d.address);
        list.append({d.name, address});
        LOG(1, "\"got %s addr %s\"", qPrintable(d.name), qPrintable(address));
    }
    if (result != 0)
        LOG(3, "\"scan error\"");
    lastScan = list;
    emit scanDone();
    return true;
}

QList<BTAdapter::ServiceEntry> BTAdapter_Windows::getServices(const QString& address)
{
    return servicesOf(*btStack, address);
}

// Yields at most one entry per record, the channel with the first service class. It is static
// because doConnect also uses it from the pool thread. A failed query gives an empty list, just
// like a peer without services.
QList<BTAdapter::ServiceEntry> BTAdapter_Windows::servicesOf(BTStack& stack, const QString& address)
{
    QList<ServiceEntry> services;
    quint64 remote = 0;
    BTAddress::fromString(address, remote); // stays 0 when unreadable
    QList<QByteArray> records;
    if (stack.serviceRecords(remote, records) != 0) {
        qDebug() << "ERROR" << stack.lastError();
        return services;
    }
    for (const QByteArray& record : qAsConst(records)) {
        BTSdp::Element protocols;
        bool malformed = false;
        // A record that simply lacks the protocol list is skipped silently; only a malformed one
        // is logged.
        if (!BTSdp::attribute(record, BTSdp::ProtocolDescriptorList, protocols, &malformed)) {
            if (malformed)
                LOG(3, "\"malformed service record of %s skipped\"", qPrintable(address));
            continue;
        }
        QList<BTSdp::Element> descriptors;
        if (!BTSdp::children(protocols, descriptors)) {
            LOG(3, "\"malformed protocol list of %s skipped\"", qPrintable(address));
            continue;
        }
        int channel = -1;
        // Each protocol is normally a sequence with its UUID first and its parameter last. For
        // L2CAP (0x0100) followed by RFCOMM (0x0003) with parameter 5, the first is skipped and
        // the second sets channel 5. If several qualify, the last one wins; an unreadable sequence
        // ends the search but keeps a channel already found.
        for (const BTSdp::Element& d : qAsConst(descriptors)) {
            QList<BTSdp::Element> parts;
            if (d.type == BTSdp::Sequence) {
                if (!BTSdp::children(d, parts))
                    break;
            } else {
                // A bare element is treated as a sequence of one, so first and last are the same
                // element.
                parts.append(d);
            }
            if (parts.isEmpty())
                continue;
            const BTSdp::Element& first = parts.first();
            if (first.isUuid(2) && first.uuid16() != BTSdp::RfcommUuid)
                continue;
            // The cast keeps the byte unsigned: 0xFF becomes 255, where a signed char would give
            // -1 and look like no channel.
            if (!parts.last().data.isEmpty())
                channel = quint8(parts.last().data[0]);
        }
        if (channel == -1)
            continue;
        BTSdp::Element classes;
        QList<BTSdp::Element> classList;
        // The order matters, as attribute fills classes before children reads it. Only a full
        // 16-byte UUID in first place is accepted; records that start with a short class are left
        // out.
        if (!BTSdp::attribute(record, BTSdp::ServiceClassIdList, classes) || !BTSdp::children(classes, classList) ||
            classList.isEmpty() || !classList.first().isUuid(16))
            continue;
        const QUuid uuid = classList.first().uuid128();
        // Written without braces; doConnect compares through QUuid, so the notation does not
        // matter there.
        services.append({channel, uuid.toString(QUuid::WithoutBraces)});
    }
    return services;
}
