// The service port: port choice, loopback default, data hand-over and close.
// Ports are taken from the loopback range that the system hands out, so runs
// in parallel do not collide.

#include <QtTest>

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "service/servicecommand.h"
#include "service/tcpconnections.h"
#include "testiomanager.h"
#include "timercheck.h"

namespace {

// A port that was free a moment ago and has PortCount free successors as far
// as we can tell.
quint16 freePortRange()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 first = probe.serverPort();
        if (first > 65535 - TcpConnections::PortCount)
            continue;
        bool allFree = true;
        std::vector<std::unique_ptr<QTcpServer>> others;
        for (int i = 1; i < TcpConnections::PortCount && allFree; ++i) {
            others.emplace_back(new QTcpServer);
            allFree = others.back()->listen(QHostAddress::Any, quint16(first + i));
        }
        if (allFree)
            return first;
    }
    return 0;
}

// A plain blocking client from `from`; -1 when it could not connect.
int rawClient(quint16 port, const char* from = "127.0.0.1", int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(from);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What has arrived on `fd` by now, without waiting; `closed` tells whether
// the other side has closed.
QByteArray received(int fd, bool* closed = nullptr)
{
    QByteArray all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            all.append(buffer, int(n));
            continue;
        }
        if (closed)
            *closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        return all;
    }
}

// Closes the descriptors it holds when it goes.
struct Descriptors
{
    std::vector<int> fds;
    ~Descriptors()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    int add(int fd)
    {
        fds.push_back(fd);
        return fd;
    }
};

// Occupies `count` ports from `first` on.
std::vector<std::unique_ptr<QTcpServer>> occupy(quint16 first, int count)
{
    std::vector<std::unique_ptr<QTcpServer>> servers;
    for (int i = 0; i < count; ++i) {
        servers.emplace_back(new QTcpServer);
        servers.back()->listen(QHostAddress::Any, quint16(first + i));
    }
    return servers;
}

} // namespace

class TestTcpConnections : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstFreePort_data();
    void firstFreePort();
    void noFreePort();
    void standardPort();
    void loopbackUnlessOpened();
    void dataReachesTheLayer();
    void closedClientIsLogged();
    void settingsReadyNeedsAPort();
    void connectionsAreCapped();
    void newcomerTakesWhichPlace_data();
    void newcomerTakesWhichPlace();
    void newcomersWaitForAPlace();
    void reconnectingClientsArePaced_data();
    void reconnectingClientsArePaced();
    void justSentGuessCounts();
    void resetClientsInputIsStillRead();
    void everySendIsReported();
    void closingConnectionsAreBounded();
    void closedFloodIsCounted();
    void descriptorsRunOut();

private:
    void collectAccepted(TcpConnections& tcp, QList<QPointer<QIODevice>>& accepted);
    void collectGuesses(TcpConnections& tcp, QList<QPointer<QIODevice>>& accepted);

    TestIoManager* io = nullptr;
};

void TestTcpConnections::init()
{
    io = new TestIoManager(QString());
    io->echo = false;
}

void TestTcpConnections::cleanup()
{
    delete io;
}

void TestTcpConnections::firstFreePort_data()
{
    QTest::addColumn<int>("busy");
    QTest::newRow("first free") << 0;
    QTest::newRow("first busy") << 1;
    QTest::newRow("nine busy") << 9;
}

void TestTcpConnections::firstFreePort()
{
    QFETCH(int, busy);
    // Tests running beside this one take ports too: the busy ones must be
    // ours.
    quint16 first = 0;
    std::vector<std::unique_ptr<QTcpServer>> servers;
    for (int attempt = 0; attempt < 20 && !first; ++attempt) {
        first = freePortRange();
        servers = occupy(first, busy);
        for (const auto& server : servers)
            if (!server->isListening())
                first = 0;
    }
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    QVERIFY(tcp.listen());
    QCOMPARE(int(tcp.serverPort()), first + busy);
    const QByteArray line = "\"service: listening to port " + QByteArray::number(first + busy) + "\"";
    QCOMPARE(io->count(line, 1), busy ? 1 : 0);
    QCOMPARE(io->count("listening"), busy ? 1 : 0);
}

void TestTcpConnections::noFreePort()
{
    // Tests running beside this one take ports too: all ten must be ours.
    quint16 first = 0;
    std::vector<std::unique_ptr<QTcpServer>> servers;
    for (int attempt = 0; attempt < 20 && !first; ++attempt) {
        first = freePortRange();
        servers = occupy(first, TcpConnections::PortCount);
        for (const auto& server : servers)
            if (!server->isListening())
                first = 0;
    }
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    QVERIFY(!tcp.listen());
    QVERIFY(io->lines.isEmpty());
}

void TestTcpConnections::standardPort()
{
    TcpConnections tcp;
    QVERIFY(tcp.listen());
    const int port = tcp.serverPort();
    QVERIFY(port >= 12345 && port <= 12354);
    // Another test run may hold 12345; then the port is logged.
    QCOMPARE(io->count("service: listening to port", 1), port == 12345 ? 0 : 1);
}

void TestTcpConnections::loopbackUnlessOpened()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections local;
    QVERIFY(!local.isAnyInterface());
    local.setFirstPort(first);
    QVERIFY(local.listen());
    QCOMPARE(local.serverAddress(), QHostAddress(QHostAddress::LocalHost));

    TcpConnections any;
    any.setAnyInterface(true);
    any.setFirstPort(first);
    QVERIFY(any.listen());
    QCOMPARE(any.serverAddress(), QHostAddress(QHostAddress::Any));
    QCOMPARE(int(any.serverPort()), first + 1);
}

void TestTcpConnections::dataReachesTheLayer()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    io->tcpConnections.setFirstPort(first);
    io->settingsReady();
    QCOMPARE(io->fatalCalls, 0);

    QList<QIODevice*> devices;
    QByteArray received;
    connect(io, &IoManager::newServiceData, this, [&](QIODevice& d) {
        if (!devices.contains(&d))
            devices << &d;
        received += d.readAll();
    });

    QTcpSocket a, b;
    a.connectToHost(QHostAddress::LocalHost, first);
    QVERIFY(a.waitForConnected(5000));
    // A new connection is announced before it sends anything.
    QTRY_COMPARE(devices.size(), 1);
    QVERIFY(received.isEmpty());
    b.connectToHost(QHostAddress::LocalHost, first);
    QVERIFY(b.waitForConnected(5000));
    QTRY_COMPARE(devices.size(), 2);
    a.write("help\n");
    QVERIFY(a.waitForBytesWritten(5000));
    QTRY_COMPARE(received, QByteArray("help\n"));
    b.write("unlock\n");
    QVERIFY(b.waitForBytesWritten(5000));
    QTRY_COMPARE(received, QByteArray("help\nunlock\n"));
    QCOMPARE(devices.size(), 2);
    QVERIFY(devices[0] != devices[1]);

    // The interpreter answers on the device it was handed.
    devices[0]->write("ok\n");
    QTRY_COMPARE(a.bytesAvailable() > 0, true);
    QCOMPARE(a.readAll(), QByteArray("ok\n"));
    QVERIFY(io->lines.isEmpty()); // opening a connection is not logged
}

void TestTcpConnections::closedClientIsLogged()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    QVERIFY(tcp.listen());
    QPointer<QIODevice> accepted;
    connect(&tcp, &TcpConnections::newServiceData, this, [&](QIODevice& d) {
        if (accepted)
            return;
        accepted = &d;
        // As the interpreter does once the client has sent all it will.
        connect(&d, &QIODevice::readChannelFinished, &d, [&d] { d.close(); });
    });

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, first);
    QVERIFY(client.waitForConnected(5000));
    client.write("x");
    QTRY_VERIFY(accepted);
    const QByteArray line =
        "\"closed connection to 127.0.0.1:" + QByteArray::number(client.localPort()) + "\"";
    client.disconnectFromHost();
    QTRY_COMPARE(io->count(line, 1), 1);
    QTRY_VERIFY(!accepted); // released with deleteLater
}

void TestTcpConnections::settingsReadyNeedsAPort()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    auto servers = occupy(first, TcpConnections::PortCount);
    io->tcpConnections.setFirstPort(first);
    io->settingsReady();
    QCOMPARE(io->fatalCalls, 1);
    QVERIFY(io->logged("Assertion \"tcpConnections.listen()\" failed.", 4));
}

// Records each connection the listener hands on, once; a connection whose
// client has closed is closed too.
void TestTcpConnections::collectAccepted(TcpConnections& tcp, QList<QPointer<QIODevice>>& accepted)
{
    connect(&tcp, &TcpConnections::newServiceData, this, [&accepted](QIODevice& d) {
        if (accepted.contains(&d))
            return;
        accepted << &d;
        connect(&d, &QIODevice::readChannelFinished, &d, [&d] { d.close(); });
    });
}

// Records each connection the listener hands on, once, and marks one that
// sent an unlock as the interpreter marks a connection whose password try
// waits.
void TestTcpConnections::collectGuesses(TcpConnections& tcp, QList<QPointer<QIODevice>>& accepted)
{
    connect(&tcp, &TcpConnections::newServiceData, this, [&accepted](QIODevice& d) {
        if (!accepted.contains(&d))
            accepted << &d;
        if (d.readAll().startsWith("unlock"))
            d.setProperty(TcpConnections::GuessProperty, 1);
    });
}

// At the cap a newcomer takes the place of the oldest locked connection;
// only when every place is unlocked is it told so and closed. A freed place
// is taken again.
void TestTcpConnections::connectionsAreCapped()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    tcp.setMaxConnections(3);
    QVERIFY(tcp.listen());
    QList<QPointer<QIODevice>> accepted;
    collectAccepted(tcp, accepted);

    std::vector<std::unique_ptr<QTcpSocket>> clients;
    auto connectClient = [&] {
        clients.emplace_back(new QTcpSocket);
        clients.back()->connectToHost(QHostAddress::LocalHost, first);
        return clients.back()->waitForConnected(5000);
    };
    for (int i = 0; i < 3; ++i) {
        QVERIFY(connectClient());
        QTRY_COMPARE(accepted.size(), i + 1);
    }
    QVERIFY(connectClient());
    QTRY_COMPARE(accepted.size(), 4);
    QTRY_COMPARE(clients[0]->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(clients[0]->readAll(), QByteArray("?::#too many service connections, this locked one closed for a new one\r\n"));
    QVERIFY(io->logged("\"service: locked connection from 127.0.0.1 closed for a new one\"", 1));
    QCOMPARE(tcp.connectionCount(), 3);
    for (int i = 1; i < 4; ++i)
        QCOMPARE(clients[size_t(i)]->state(), QAbstractSocket::ConnectedState);

    // Unlocked ones keep their places.
    for (int i = 1; i < 4; ++i)
        accepted[i]->setProperty(TcpConnections::UnlockedProperty, true);
    QVERIFY(connectClient());
    QTRY_COMPARE(clients[4]->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(clients[4]->readAll(), QByteArray("?::#too many service connections, try again later\r\n"));
    QCOMPARE(accepted.size(), 4);
    QVERIFY(io->logged("service: 3 connections open, none to give up, a new one refused", 3));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(clients[size_t(i)]->state(), QAbstractSocket::ConnectedState);

    clients[1]->disconnectFromHost();
    QTRY_COMPARE(tcp.connectionCount(), 2);
    QVERIFY(connectClient());
    QTRY_COMPARE(tcp.connectionCount(), 3);
    QCOMPARE(accepted.size(), 5);
}

// The place a newcomer takes: a locked one without a password try waiting,
// of the address that holds most places, the oldest first, whatever the
// newcomer's address. A connection whose try waits keeps its place: the
// newcomer waits (-1), and takes the first place that has no try any more.
void TestTcpConnections::newcomerTakesWhichPlace_data()
{
    QTest::addColumn<QStringList>("from");
    QTest::addColumn<QList<int>>("guess");
    QTest::addColumn<QString>("newcomer");
    QTest::addColumn<int>("taken");
    const QString one = QStringLiteral("127.0.0.1"), two = QStringLiteral("127.0.0.2"),
                  three = QStringLiteral("127.0.0.3"), four = QStringLiteral("127.0.0.4");
    const int none = TcpConnections::NoGuess;
    QTest::newRow("oldest") << QStringList{one, one, one} << QList<int>{none, none, none} << one << 0;
    QTest::newRow("busiest address first") << QStringList{two, one, one} << QList<int>{none, none, none} << one
                                           << 1;
    QTest::newRow("busiest address, for another one too")
        << QStringList{two, two, one} << QList<int>{none, none, none} << three << 0;
    QTest::newRow("one place per address") << QStringList{two, three, four} << QList<int>{none, none, none} << one
                                           << 0;
    QTest::newRow("no try first") << QStringList{one, one, one} << QList<int>{1, 2, none} << one << 2;
    QTest::newRow("a quieter address without a try")
        << QStringList{two, one, one} << QList<int>{none, 1, 2} << one << 0;
    QTest::newRow("every try keeps its place") << QStringList{one, one, one} << QList<int>{2, 3, 1} << one << -1;
    QTest::newRow("also against another address")
        << QStringList{one, one, one} << QList<int>{2, 3, 1} << two << -1;
}

void TestTcpConnections::newcomerTakesWhichPlace()
{
    QFETCH(QStringList, from);
    QFETCH(QList<int>, guess);
    QFETCH(QString, newcomer);
    QFETCH(int, taken);
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    tcp.setMaxConnections(3);
    QVERIFY(tcp.listen());
    QList<QPointer<QIODevice>> accepted;
    collectAccepted(tcp, accepted);

    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < from.size() + 1; ++i) {
        clients.emplace_back(new QTcpSocket);
        QVERIFY(clients.back()->bind(QHostAddress(i < from.size() ? from[i] : newcomer)));
        clients.back()->connectToHost(QHostAddress::LocalHost, first);
        QVERIFY(clients.back()->waitForConnected(5000));
        if (i == from.size())
            break;
        QTRY_COMPARE(accepted.size(), i + 1);
        accepted[i]->setProperty(TcpConnections::GuessProperty, guess[i]);
    }
    QTcpSocket& late = *clients.back();
    if (taken < 0) {
        QTRY_COMPARE(tcp.waitingCount(), 1);
        QTest::qWait(20);
        QCOMPARE(accepted.size(), from.size());
        QCOMPARE(late.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(late.bytesAvailable(), qint64(0));
        // The next one whose try is answered gives its place.
        taken = 1;
        accepted[taken]->setProperty(TcpConnections::GuessProperty, TcpConnections::NoGuess);
    }
    QTRY_COMPARE(accepted.size(), from.size() + 1);
    QTRY_COMPARE(clients[size_t(taken)]->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(late.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(tcp.waitingCount(), 0);
    for (int i = 0; i < from.size(); ++i)
        if (i != taken)
            QCOMPARE(clients[size_t(i)]->state(), QAbstractSocket::ConnectedState);
}

// At the cap with every try waiting, newcomers wait instead of being
// refused: a place that comes free goes to whoever waited longest, not to
// a client that reconnects the moment it is closed; a newcomer of an
// address with fewer places goes first. As many wait as there are places;
// beyond that the address with most waiting gives up its latest. Once
// every place is unlocked, they are refused.
void TestTcpConnections::newcomersWaitForAPlace()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    tcp.setMaxConnections(2);
    QVERIFY(tcp.listen());
    QList<QPointer<QIODevice>> accepted;
    collectGuesses(tcp, accepted);
    Descriptors fds;
    auto unlockFrom = [&](const char* from) {
        const int fd = fds.add(rawClient(first, from));
        return fd >= 0 && ::send(fd, "unlock x\n", 9, 0) == 9 ? fd : -1;
    };
    auto peerPortOf = [](const QIODevice* d) { return d->property("peerPort").toInt(); };
    auto localPortOf = [](int fd) {
        sockaddr_in address = {};
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return int(ntohs(address.sin_port));
    };
    for (int i = 0; i < 2; ++i) {
        QVERIFY(unlockFrom("127.0.0.1") >= 0);
        QTRY_COMPARE(accepted.size(), i + 1);
        QTRY_COMPARE(accepted[i]->property(TcpConnections::GuessProperty).toInt(), 1);
    }
    const QByteArray refusal = "?::#too many service connections, try again later\r\n";
    // All that a refused client gets until it is closed.
    auto refused = [](int fd) {
        QByteArray got;
        bool closed = false;
        if (!QTest::qWaitFor([&] { return got += received(fd, &closed), closed; }, 5000))
            got += "(not closed)";
        return got;
    };

    // The user waits; nothing refuses it.
    const int user = unlockFrom("127.0.0.1");
    QVERIFY(user >= 0);
    QTRY_COMPARE(tcp.waitingCount(), 1);
    QCOMPARE(accepted.size(), 2);
    // A holder closed at its grace time reconnects at once: the place goes
    // to the user.
    accepted[0]->close();
    const int holder = unlockFrom("127.0.0.1");
    QVERIFY(holder >= 0);
    QTRY_COMPARE(accepted.size(), 3);
    QCOMPARE(peerPortOf(accepted[2]), localPortOf(user));
    QTRY_COMPARE(tcp.waitingCount(), 1);
    QTest::qWait(20);
    QCOMPARE(accepted.size(), 3);

    // Another address with no place goes before the holder that came
    // first.
    const int other = unlockFrom("127.0.0.2");
    QVERIFY(other >= 0);
    QTRY_COMPARE(tcp.waitingCount(), 2);
    accepted[1]->setProperty(TcpConnections::GuessProperty, TcpConnections::NoGuess);
    QTRY_COMPARE(accepted.size(), 4);
    QCOMPARE(peerPortOf(accepted[3]), localPortOf(other));
    QCOMPARE(tcp.waitingCount(), 1);

    // Two more from the holders' address: the latest of that address is
    // refused.
    const int second = unlockFrom("127.0.0.1");
    QTRY_COMPARE(tcp.waitingCount(), 2);
    const int third = unlockFrom("127.0.0.1");
    QCOMPARE(refused(third), refusal);
    QCOMPARE(tcp.waitingCount(), 2);

    // Every place unlocked: none will come free soon.
    for (const QPointer<QIODevice>& d : qAsConst(accepted))
        if (d && d->isOpen())
            d->setProperty(TcpConnections::UnlockedProperty, true);
    QTRY_COMPARE(tcp.waitingCount(), 0);
    QCOMPARE(refused(holder), refusal);
    QCOMPARE(refused(second), refusal);
    QCOMPARE(accepted.size(), 4);
}

// Clients that reconnect the moment they are closed, without a try, push
// each other out once per interval, not without pause: a second by
// default.
void TestTcpConnections::reconnectingClientsArePaced_data()
{
    QTest::addColumn<int>("injected");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("wanted");
    QTest::newRow("injected 100 ms") << 100 << 100 << 4;
    QTest::newRow("the default second") << 0 << 1000 << 2;
}

void TestTcpConnections::reconnectingClientsArePaced()
{
    QFETCH(int, injected);
    QFETCH(int, interval);
    QFETCH(int, wanted);
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    tcp.setMaxConnections(2);
    if (injected)
        tcp.setReplaceInterval(injected);
    QVERIFY(tcp.listen());
    QList<QPointer<QIODevice>> accepted;
    collectAccepted(tcp, accepted);
    // The first replacement comes at once, each later one an interval
    // after the one before: a slow machine only makes them later.
    QElapsedTimer clock;
    clock.start();
    Descriptors fds;
    for (int i = 0; i < 3; ++i)
        QVERIFY(fds.add(rawClient(first)) >= 0);
    while (int(accepted.size()) - 2 < wanted && clock.elapsed() < 20000) {
        for (int& fd : fds.fds) {
            bool closed = false;
            received(fd, &closed);
            if (closed) {
                ::close(fd);
                fd = rawClient(first);
            }
        }
        QTest::qWait(1);
    }
    QVERIFY(accepted.size() - 2 >= wanted);
    // A coarse timer may end up to 5 % early.
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= (wanted - 1) * interval * 95 / 100, qPrintable(QString::number(took)));
}

// A guess that has arrived but was not read yet counts: the listener reads
// what has come before it chooses the place to give up.
void TestTcpConnections::justSentGuessCounts()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    tcp.setMaxConnections(2);
    QVERIFY(tcp.listen());
    QList<QPointer<QIODevice>> accepted;
    collectGuesses(tcp, accepted);
    const int user = rawClient(first);
    QTRY_COMPARE(accepted.size(), 1);
    const int idle = rawClient(first);
    QTRY_COMPARE(accepted.size(), 2);
    // The older one sends its password and a newcomer arrives, before the
    // event loop has seen either.
    QCOMPARE(::send(user, "unlock x\n", 9, 0), ssize_t(9));
    const int newcomer = rawClient(first);
    QTRY_COMPARE(accepted.size(), 3);
    QTRY_VERIFY(!accepted[1] || !accepted[1]->isOpen());
    QVERIFY(accepted[0] && accepted[0]->isOpen());
    for (int fd : {user, idle, newcomer})
        ::close(fd);
}

// A client that resets the connection (it closed with replies unread):
// what it sent before is still read and handed on, then its input ends;
// writing to it fails and marks it lost.
void TestTcpConnections::resetClientsInputIsStillRead()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    QVERIFY(tcp.listen());
    QPointer<QIODevice> accepted;
    QByteArray got;
    bool ended = false;
    connect(&tcp, &TcpConnections::newServiceData, this, [&](QIODevice& d) {
        if (!accepted) {
            accepted = &d;
            connect(&d, &QIODevice::readChannelFinished, this, [&] { ended = true; });
        }
        got += d.readAll();
    });
    const int fd = rawClient(first);
    QVERIFY(fd >= 0);
    QTRY_VERIFY(accepted);
    const QByteArray lines = QByteArray("count\n").repeated(1000);
    QCOMPARE(::send(fd, lines.constData(), size_t(lines.size()), 0), ssize_t(lines.size()));
    // Closed at once, with a reset, before the listener has read anything.
    const linger reset = {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    QTRY_VERIFY(ended);
    QCOMPARE(got, lines);
    QVERIFY(accepted);
    QCOMPARE(accepted->write("a:count:\r\n"), qint64(-1));
    QVERIFY(ServiceCommand::isLost(*accepted));
    accepted->close();
    QTRY_VERIFY(!accepted);
}

// Unsent bytes that a later write sends along are reported as written,
// like those the socket sends by itself: whoever waits for room to write
// hears of it, whichever write made it.
void TestTcpConnections::everySendIsReported()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    QVERIFY(tcp.listen());
    QPointer<QIODevice> accepted;
    connect(&tcp, &TcpConnections::newServiceData, this, [&](QIODevice& d) { accepted = &d; });
    Descriptors fds;
    const int client = fds.add(rawClient(first, "127.0.0.1", 4096));
    QVERIFY(client >= 0);
    QTRY_VERIFY(accepted);
    ServiceSocket* socket = qobject_cast<ServiceSocket*>(accepted.data());
    QVERIFY(socket);
    const int small = 4096;
    QCOMPARE(::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    // Written until the kernel takes no more and the socket keeps some.
    const QByteArray chunk(1024, 'x');
    qint64 written = 0;
    while (socket->bytesToWrite() == 0 && written < 16 * 1024 * 1024) {
        QCOMPARE(socket->write(chunk), qint64(chunk.size()));
        written += chunk.size();
    }
    const qint64 kept = socket->bytesToWrite();
    QVERIFY(kept > 0);
    // The client reads all that left the socket, the event loop standing
    // still meanwhile.
    qint64 read = 0;
    QElapsedTimer clock;
    clock.start();
    while (read < written - kept && clock.elapsed() < 5000) {
        const qint64 n = received(client).size();
        read += n;
        if (n == 0)
            ::usleep(1000);
    }
    QCOMPARE(read, written - kept);
    QSignalSpy spy(socket, &QIODevice::bytesWritten);
    QCOMPARE(socket->write("y"), qint64(1));
    QCOMPARE(socket->bytesToWrite(), qint64(0));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toLongLong(), kept + 1);
}

// Replaced connections whose clients neither read nor close wait in the
// background, as many as are served at most: beyond that the oldest is cut
// off.
void TestTcpConnections::closingConnectionsAreBounded()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    tcp.setMaxConnections(2);
    tcp.setReplaceInterval(0);
    QVERIFY(tcp.listen());
    QList<QPointer<QIODevice>> accepted;
    collectAccepted(tcp, accepted);
    std::vector<int> clients;
    struct Close
    {
        std::vector<int>& fds;
        ~Close()
        {
            for (int fd : fds)
                ::close(fd);
        }
    } closeAll{clients};
    for (int i = 0; i < 6; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        clients.push_back(fd);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(first);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QTRY_COMPARE(accepted.size(), i + 1);
        QCOMPARE(tcp.connectionCount(), qMin(i + 1, 2));
        QCOMPARE(tcp.closingCount(), qBound(0, i - 1, 2));
    }
}

// A client that connects and closes without pause logs a few lines and
// then a count when the interval ends, and every closed connection is in
// one or the other.
void TestTcpConnections::closedFloodIsCounted()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    tcp.setLogInterval(60000);
    QVERIFY(tcp.listen());
    QList<QPointer<QIODevice>> accepted;
    collectAccepted(tcp, accepted);
    const int flood = 40;
    for (int i = 0; i < flood; ++i) {
        QTcpSocket c;
        c.connectToHost(QHostAddress::LocalHost, first);
        QVERIFY(c.waitForConnected(5000));
        c.write("x");
        QVERIFY(c.waitForBytesWritten(5000));
        c.disconnectFromHost();
    }
    // Every one closed and released, within the interval the first began.
    QTRY_VERIFY(accepted.size() == flood && std::all_of(accepted.begin(), accepted.end(),
                                                        [](const QPointer<QIODevice>& d) { return d.isNull(); }));
    QCOMPARE(io->count("closed connection to 127.0.0.1:", 1), int(LogRate::DefaultLines));
    QVERIFY(!io->logged("more connections closed"));
    QVERIFY(TimerCheck::end(tcp.closedLogTimer()));
    QCOMPARE(io->count("more connections closed", 1), 1);
    QVERIFY(io->logged("service: 35 more connections closed in 60000 ms", 1));
}

// Out of descriptors: the listener waits and tries again instead of
// spinning or giving up, and takes the waiting client once one is free.
void TestTcpConnections::descriptorsRunOut()
{
    const quint16 first = freePortRange();
    QVERIFY(first);
    TcpConnections tcp;
    tcp.setFirstPort(first);
    tcp.setAcceptRetryInterval(20);
    QVERIFY(tcp.listen());
    QList<QPointer<QIODevice>> accepted;
    collectAccepted(tcp, accepted);

    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 2; ++i) {
        clients.emplace_back(new QTcpSocket);
        clients.back()->connectToHost(QHostAddress::LocalHost, first);
        QVERIFY(clients.back()->waitForConnected(5000));
        QTRY_COMPARE(accepted.size(), i + 1);
    }
    // The third client connects (the kernel completes it) before the event
    // loop lets the listener see it; then no descriptor is left for accept.
    clients.emplace_back(new QTcpSocket);
    clients.back()->connectToHost(QHostAddress::LocalHost, first);
    QVERIFY(clients.back()->waitForConnected(5000));

    rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct Restore
    {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    // A new descriptor takes the lowest free number; a limit at that number
    // leaves none, whatever holes or inherited descriptors there are.
    const int lowestFree = ::open("/dev/null", O_RDONLY);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowestFree);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);

    QTRY_VERIFY(io->logged("service: cannot accept a connection", 3));
    // Several tries later it still says so once, and it has tried about
    // once per interval, not without pause.
    QTest::qWait(100);
    QCOMPARE(io->count("service: cannot accept a connection", 3), 1);
    QVERIFY2(tcp.failedAccepts() >= 1 && tcp.failedAccepts() <= 20, qPrintable(QString::number(tcp.failedAccepts())));
    QCOMPARE(accepted.size(), 2);

    clients[0]->disconnectFromHost();
    QTRY_COMPARE(accepted.size(), 3);
    QTRY_COMPARE(tcp.connectionCount(), 2);
}

QTEST_GUILESS_MAIN(TestTcpConnections)
#include "tst_tcpconnections.moc"
