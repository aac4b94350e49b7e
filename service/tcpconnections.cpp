#include "service/tcpconnections.h"

#include <QTcpSocket>

#include "basics/log.h"

TcpConnections::TcpConnections(QObject* parent) : QObject(parent), tcpServer(this)
{
    ASSERT(connect(&tcpServer, SIGNAL(newConnection()), this, SLOT(newConnection())));
}

bool TcpConnections::listen()
{
    const QHostAddress address(anyInterface ? QHostAddress::Any : QHostAddress::LocalHost);
    for (int i = 0; i < PortCount; ++i) {
        const quint16 port = quint16(firstPort + i);
        if (!tcpServer.listen(address, port))
            continue;
        if (port != firstPort)
            LOG(1, "service: listening to port %d", int(port));
        return true;
    }
    return false;
}

void TcpConnections::newConnection()
{
    QTcpSocket* s = tcpServer.nextPendingConnection();
    ASSERT(s);
    if (!s)
        return;
    // The peer is gone by the time the socket reports the close.
    s->setProperty("peer", s->peerAddress().toString());
    s->setProperty("peerPort", int(s->peerPort()));
    ASSERT(connect(s, SIGNAL(readyRead()), this, SLOT(readyRead())));
    ASSERT(connect(s, SIGNAL(disconnected()), this, SLOT(socketDisconnected())));
}

void TcpConnections::readyRead()
{
    QIODevice* s = qobject_cast<QIODevice*>(sender());
    ASSERT(s);
    if (s)
        emit newServiceData(*s);
}

void TcpConnections::socketDisconnected() const
{
    QAbstractSocket* s = qobject_cast<QAbstractSocket*>(sender());
    ASSERT(s);
    if (!s)
        return;
    LOG(1, "closed connection to %s:%d", s->property("peer").toString().toLatin1().constData(),
        s->property("peerPort").toInt());
    s->deleteLater();
}
