#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

// The Bluetooth stack below the adapter: RFCOMM stream sockets with the
// usual socket calls, service registration, device inquiry and the lookup
// of a remote device's service records. Socket handles are file
// descriptors that a QAbstractSocket can take over once connected.
//
// Results follow the socket convention: 0 (or a handle) on success, -1 on
// failure with the reason in lastError() of the calling thread.

// 48-bit radio addresses as text: six two-digit hexadecimal groups
// separated by colons ("00:1A:7D:DA:71:13").
namespace BTAddress {

QString toString(quint64 address);
// Strict: exactly the 17-character form (either case); false otherwise.
bool fromString(const QString& text, quint64& address);

} // namespace BTAddress

struct BTSocketAddress
{
    quint64 address = 0; // 0: the local radio
    QUuid serviceClass;
    quint32 port = 0;    // the RFCOMM channel
};

// Bind to this port and the stack picks a free channel.
constexpr quint32 BTPortAny = 0xFFFFFFFFu;

// What a server publishes so that peers find its channel.
struct BTServiceRegistration
{
    QString instanceName;
    QUuid serviceClass;
    QString comment;
    BTSocketAddress address; // the bound server address
};

struct BTDeviceInfo
{
    QString name;
    quint64 address = 0;
};

class BTStack
{
public:
    virtual ~BTStack();

    // Counted: every startup() wants one cleanup().
    virtual int startup() = 0;
    virtual void cleanup() = 0;

    virtual int openSocket() = 0;
    // 0 when the socket is a usable RFCOMM socket.
    virtual int protocolInfo(int fd) = 0;
    virtual int bind(int fd, const BTSocketAddress& address) = 0;
    // The bound address: the local radio's address and the channel.
    virtual int localName(int fd, BTSocketAddress& address) = 0;
    virtual int listen(int fd, int backlog) = 0;
    // Incoming links must come from a peer paired with `pin`; an empty pin
    // lets any peer in.
    virtual int setAuthentication(int fd, const QByteArray& pin) = 0;
    // Returns the connected socket and the peer's address; -1 when no
    // connection could be taken.
    virtual int accept(int fd, BTSocketAddress& peer) = 0;
    virtual int connect(int fd, const BTSocketAddress& address) = 0;
    virtual void closeSocket(int fd) = 0;

    virtual int registerService(const BTServiceRegistration& registration) = 0;

    // Devices in range that answer an inquiry. 0 when the inquiry ran to
    // its end, -1 when it could not start (nothing found), else the error
    // that ended it (the devices found before it are kept).
    virtual int inquiry(QList<BTDeviceInfo>& found) = 0;
    // The raw service records (SDP attribute lists) of a remote device;
    // 0 or -1 when the lookup could not be made.
    virtual int serviceRecords(quint64 address, QList<QByteArray>& records) = 0;

    // The error of the last failed call on this thread.
    virtual int lastError() const = 0;
};
