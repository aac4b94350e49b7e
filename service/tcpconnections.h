#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class QIODevice;

// Accepts the technicians' service connections and hands every connection
// that has data on as newServiceData; the interpreter reads the lines itself.
// Listens on the loopback address unless opened to every interface.
class TcpConnections : public QObject
{
    Q_OBJECT
public:
    enum : quint16 { FirstPort = 12345, PortCount = 10 };

    explicit TcpConnections(QObject* parent = nullptr);

    // The first free port of FirstPort .. FirstPort + 9; false when none.
    bool listen();

    // Before listen(): all interfaces instead of loopback only.
    void setAnyInterface(bool any) { anyInterface = any; }
    bool isAnyInterface() const { return anyInterface; }
    // Before listen(): another first port of the range (tests).
    void setFirstPort(quint16 port) { firstPort = port; }
    quint16 serverPort() const { return tcpServer.serverPort(); }
    QHostAddress serverAddress() const { return tcpServer.serverAddress(); }

signals:
    void newServiceData(QIODevice& io);

private slots:
    void newConnection();
    void readyRead();
    void socketDisconnected() const;

private:
    QTcpServer tcpServer;
    quint16 firstPort = FirstPort;
    bool anyInterface = false;
};
