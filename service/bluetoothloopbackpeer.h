#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

class SimBTStack;

// A remote device of the simulated stack that talks raw bytes over its end
// of a link: for tests and for trying the device's Bluetooth side without a
// radio. Waiting calls run the caller's event loop, so the device side
// (living on the same thread) keeps working meanwhile.
class BTLoopbackPeer
{
public:
    enum : quint64 { DefaultAddress = 0x001122AABBCCull };

    explicit BTLoopbackPeer(SimBTStack& stack, quint64 address = DefaultAddress);
    ~BTLoopbackPeer();
    BTLoopbackPeer(const BTLoopbackPeer&) = delete;
    BTLoopbackPeer& operator=(const BTLoopbackPeer&) = delete;

    // Opens a link to the device's server of `serviceClass`; false and the
    // stack's error when refused.
    bool connectTo(const QUuid& serviceClass, const QByteArray& pin = QByteArray());
    // Takes the end of a link the device opened to this peer.
    bool acceptFromDevice();

    bool isConnected() const { return fd >= 0 && !peerClosed; }
    int error() const { return lastError; }
    quint64 address() const { return addr; }
    QString addressText() const;

    bool send(const QByteArray& bytes);
    // What has arrived so far, without waiting.
    QByteArray readAvailable();
    // Waits until `count` bytes have arrived or `msecs` passed; answers
    // what arrived (at most `count` bytes; the rest stays for later).
    QByteArray receive(int count, int msecs = 2000);
    // Waits until the device closed the link.
    bool waitForClosed(int msecs = 2000);
    void close();

private:
    void take(int end);
    void pull();

    SimBTStack& stack;
    const quint64 addr;
    int fd = -1;
    int lastError = 0;
    bool peerClosed = false;
    QByteArray inbox;
};
