#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>

#include "service/bluetoothstack.h"

// An in-process Bluetooth stack: a local radio and a neighbourhood of
// simulated remote devices. Links are local socket pairs, so the device side
// gets real descriptors for its sockets; nothing leaves the process and no
// host radio is touched. Safe to call from any thread.
class SimBTStack : public BTStack
{
public:
    enum : quint64 { DefaultLocalAddress = 0x0002A5B7E1C4ull };

    struct RemoteService
    {
        int channel = 0;
        QUuid serviceClass;
        QString name;
    };

    enum Operation {
        Startup, Socket, ProtocolInfo, Bind, LocalName, Listen, Accept, Connect, Register, Inquiry,
        Services, OperationCount
    };

    explicit SimBTStack(quint64 localAddress = DefaultLocalAddress);
    ~SimBTStack() override;

    int startup() override;
    void cleanup() override;
    int openSocket() override;
    int protocolInfo(int fd) override;
    int bind(int fd, const BTSocketAddress& address) override;
    int localName(int fd, BTSocketAddress& address) override;
    int listen(int fd, int backlog) override;
    int setAuthentication(int fd, const QByteArray& pin) override;
    int accept(int fd, BTSocketAddress& peer) override;
    int connect(int fd, const BTSocketAddress& address) override;
    void closeSocket(int fd) override;
    int registerService(const BTServiceRegistration& registration) override;
    int inquiry(QList<BTDeviceInfo>& found) override;
    int serviceRecords(quint64 address, QList<QByteArray>& records) override;
    int lastError() const override;

    // The neighbourhood. A device that is not discoverable still accepts
    // links but does not answer inquiries.
    void addRemoteDevice(quint64 address, const QString& name, const QList<RemoteService>& services = {},
                         bool discoverable = true);
    // Replaces the records that the device's services would give (for
    // records a well-behaved device would not send).
    void setServiceRecords(quint64 address, const QList<QByteArray>& records);

    // A remote device opens a link to the local server of `serviceClass`,
    // offering `pin` if the server wants pairing and the device is not
    // paired yet. Returns the remote end (the caller owns it) or -1:
    // ECONNREFUSED no such server or its queue is full, EACCES pairing
    // refused.
    int connectFromRemote(quint64 remote, const QUuid& serviceClass, const QByteArray& pin);
    // The remote end of the oldest link the local side opened to `remote`
    // (the caller owns it); -1 when none.
    int takeRemoteEnd(quint64 remote);

    // The next call of `op` fails with `error` (tests).
    void failNext(Operation op, int error);

    quint64 localAddress() const { return local; }
    int startCount() const;
    QList<BTServiceRegistration> registrations() const;
    // Sockets the stack still holds (not handed over to a link).
    int openSockets() const;
    bool isPaired(quint64 remote) const;

private:
    struct Pending
    {
        quint64 peer = 0;
        int fd = -1;
    };
    struct SocketEntry
    {
        int control = -1; // the other end of the socket's own pair
        bool bound = false;
        bool listening = false;
        int backlog = 0;
        BTSocketAddress address;
        QByteArray pin;
        QList<Pending> pending;
    };
    struct Remote
    {
        QString name;
        bool discoverable = true;
        QList<RemoteService> services;
        bool hasRecords = false;
        QList<QByteArray> records;
        QList<int> ends; // remote ends of links the local side opened
    };

    int fail(int error) const;
    bool injected(Operation op);
    void closeEntry(SocketEntry& s, int fd);

    const quint64 local;
    mutable QMutex mutex;
    QHash<int, SocketEntry> sockets;
    QHash<quint64, Remote> remotes;
    QList<quint64> remoteOrder;
    QSet<quint64> paired;
    QList<BTServiceRegistration> registered;
    int started = 0;
    int failures[OperationCount] = {};
};
