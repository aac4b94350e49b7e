// The interpreter behind the real TCP listener, with clients on loopback.
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "service/commandtable.h"
#include "service/serviceinterpreter.h"
#include "service/tcpconnections.h"
#include "settings/setting.h"
#include "settings/settingmanager.h"
#include "testiomanager.h"
#include "timercheck.h"

namespace {

// Streams a line every few milliseconds until stopped.
class Ticker : public DelayedServiceCommand
{
public:
    Ticker() : DelayedServiceCommand("ticker", 0, 0, "stream ticks") {}
    const Reply run() override { return Reply(*this, 1, "#ticking"); }
    void setUp() override
    {
        ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, this, [this] { send(Reply(*this, 2, "%d", ++ticks)); });
        timer.start(5);
    }
    void tearDown() override
    {
        timer.stop();
        timer.disconnect();
    }
    QTimer timer;
    int ticks = 0;
};

// Counts its runs: how many lines of a connection were handled.
class Counter : public ServiceCommand
{
public:
    Counter() : ServiceCommand("count", 0, 0, "count runs") {}
    const Reply run() override
    {
        ++runs;
        return Reply(*this, 0);
    }
    int runs = 0;
};

class Client
{
public:
    explicit Client(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    QByteArray& received()
    {
        buffer += socket.readAll();
        return buffer;
    }
    void write(const QByteArray& bytes) { socket.write(bytes); }
    QByteArray take()
    {
        const QByteArray out = received();
        buffer.clear();
        return out;
    }

    QTcpSocket socket;
    QByteArray buffer;
};

// A plain socket, for what a QTcpSocket cannot do: close only its sending
// side, as `printf ... | nc -q 2` does.
class RawClient
{
public:
    // receiveBuffer: a small one makes a client that reads late.
    explicit RawClient(quint16 port, int receiveBuffer = 0)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    ~RawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool send(const QByteArray& bytes)
    {
        QByteArray rest = bytes;
        while (!rest.isEmpty()) {
            const ssize_t n = ::send(fd, rest.constData(), size_t(rest.size()), MSG_NOSIGNAL);
            if (n > 0) {
                rest.remove(0, int(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINPROGRESS)) {
                QTest::qWait(1);
                continue;
            }
            return false;
        }
        return true;
    }
    // Sends `bytes` and reads meanwhile, as a script piped into nc does,
    // until `done` holds for what came back.
    template <typename Done>
    bool converse(QByteArray bytes, Done done, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (!bytes.isEmpty()) {
                const ssize_t n = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
                if (n > 0)
                    bytes.remove(0, int(n));
                else if (n < 0 && errno != EAGAIN && errno != EINPROGRESS)
                    return false;
            }
            if (poll() || (bytes.isEmpty() && done(received)))
                return bytes.isEmpty() && done(received);
            QTest::qWait(1);
        }
        return false;
    }
    void endSending() { ::shutdown(fd, SHUT_WR); }
    // Closes with a reset, as a client whose kernel still holds unread
    // replies does.
    void reset()
    {
        const linger now = {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(fd);
        fd = -1;
    }
    quint16 localPort() const
    {
        sockaddr_in address = {};
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    // Reads what has come; true once the other side has closed, also with
    // a reset.
    bool poll() { return take(INT_MAX, false); }
    // Reads at most `bytes` of what comes within a second, as a client
    // behind a slow link does; true once the other side has closed.
    bool take(int bytes, bool waitForThem = true)
    {
        QElapsedTimer clock;
        clock.start();
        char buffer[4096];
        while (bytes > 0 && !closed) {
            const ssize_t n = ::recv(fd, buffer, size_t(qMin<int>(bytes, sizeof buffer)), 0);
            if (n > 0) {
                received.append(buffer, int(n));
                bytes -= int(n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                closed = true;
                break;
            }
            if (!waitForThem || clock.elapsed() > 1000)
                break;
            QTest::qWait(1);
        }
        return closed;
    }
    // Replies the system has taken in for us that we have not read yet.
    int unread() const
    {
        int n = 0;
        return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
    }

    int fd = -1;
    QByteArray received;
    bool closed = false;
};

} // namespace

class TestServicePort : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        io.reset(new TestIoManager);
        io->echo = false;
        server.reset(new TcpConnections);
        // Away from the program's own ports, so a running simulator does
        // not get in the way.
        server->setFirstPort(quint16(20000 + QRandomGenerator::global()->bounded(30000)));
        QVERIFY(server->listen());
        auto table = createServiceCommands(QStringLiteral("Secret1"));
        ticker = new Ticker;
        table.push_back(ticker);
        counter = new Counter;
        table.push_back(counter);
        interpreter.reset(new ServiceInterpreter(table));
        interpreter->setUnlockLimits({0, 0});
        QVERIFY(connect(server.get(), &TcpConnections::newServiceData, interpreter.get(),
                        &ServiceInterpreter::newServiceData));
        accepted.clear();
        connect(server.get(), &TcpConnections::newServiceData, this, [this](QIODevice& d) {
            if (!accepted.contains(&d))
                accepted << &d;
        });
    }
    void cleanup()
    {
        interpreter.reset();
        server.reset();
        io.reset();
    }

    void conversation()
    {
        Client c(server->serverPort());
        QTRY_VERIFY(c.connected());
        QVERIFY(ask(c, "help\r\n", "?:help:#interpreter is locked\r\n"));
        QVERIFY(ask(c, "unlock nope\r\n", "!:unlock nope:#wrong password\r\n"));
        QVERIFY(ask(c, "unlock Secret1\r\n", "a:unlock *:\r\n"));
        QVERIFY(ask(c, "test\n", "a:test:\r\n"));
        c.write("help\r\n");
        QTRY_VERIFY(c.received().endsWith("a:help:\r\n"));
        const QByteArray help = c.take();
        QVERIFY(help.startsWith("A:help:\r\n"));
        QVERIFY(help.contains("\r\nhelp ....................."));

        // Streaming, then aborted from a second client.
        c.write("ticker\n");
        QTRY_VERIFY(c.received().contains("c::3\r\n"));
        QVERIFY(c.take().startsWith("A:ticker:#ticking\r\nc::1\r\nc::2\r\n"));
        Client other(server->serverPort());
        QTRY_VERIFY(other.connected());
        QVERIFY(ask(other, "abort\n", "?:abort:#interpreter is locked\r\n"));
        // Getting in does not wait for the running command; stopping it
        // then works from here.
        QVERIFY(ask(other, "unlock Secret1\n", "a:unlock *:\r\n"));
        other.write("abort\n");
        QTRY_VERIFY(c.received().endsWith("a:abort:#aborted command 'ticker'\r\n"));
        QVERIFY(other.take().isEmpty());
    }

    void guessingIsRationedAcrossConnections()
    {
        // All clients come from 127.0.0.1: one guess per 60 ms for them, on
        // a clock that moves only when the test moves it.
        qint64 now = 0;
        interpreter->setClock([&now] { return now; });
        interpreter->setUnlockLimits({20, 60});
        QTimer& turn = interpreter->unlockTurnTimer();
        const QByteArray wrong = "service: wrong password from 127.0.0.1";
        const int guessers = 6;
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < guessers + 1; ++i)
            clients.push_back(std::make_unique<Client>(server->serverPort()));
        QTRY_VERIFY(std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->connected(); }));
        for (int i = 0; i < guessers; ++i)
            clients[size_t(i)]->write("unlock guess" + QByteArray::number(i) + "\n");
        // The first is tried at once, the others wait in line.
        QTRY_COMPARE(waitingGuesses(), guessers - 1);
        QCOMPARE(io->count(wrong, 3), 1);
        // The right password behind them waits its turn as well.
        Client& right = *clients.back();
        right.write("unlock Secret1\n");
        QTRY_COMPARE(waitingGuesses(), guessers);
        QIODevice* rightSide = serverSideOf(right);
        QVERIFY(rightSide);
        QCOMPARE(rightSide->property(TcpConnections::GuessProperty).toInt(), guessers);
        for (int k = 1; k <= guessers; ++k) {
            now = k * 60 - 1;
            QVERIFY(TimerCheck::end(turn));
            QCOMPARE(io->count(wrong, 3), k);
            QVERIFY(!interpreter->isUnlocked(rightSide));
            now = k * 60;
            QVERIFY(TimerCheck::end(turn));
            QCOMPARE(io->count(wrong, 3), qMin(k + 1, guessers));
        }
        QVERIFY(interpreter->isUnlocked(rightSide));
        QTRY_COMPARE(right.received(), QByteArray("a:unlock *:\r\n"));
        for (int i = 0; i < guessers; ++i)
            QTRY_COMPARE(clients[size_t(i)]->received(),
                         "!:unlock guess" + QByteArray::number(i) + ":#wrong password\r\n");
        for (const TestIoManager::Line& line : io->lines)
            QVERIFY2(!line.message.contains("guess"), line.message.constData());
    }

    // A script far longer than the input a connection may leave unread is
    // answered in full and in order: the socket stops reading while the
    // interpreter is behind, so TCP holds the client back. Also while the
    // script's unlock waits for its turn.
    void longScriptIsAnsweredInFull_data()
    {
        QTest::addColumn<bool>("unlockWaits");
        QTest::newRow("unlocked") << false;
        QTest::newRow("unlock waits for its turn") << true;
    }
    void longScriptIsAnsweredInFull()
    {
        QFETCH(bool, unlockWaits);
        qint64 now = 0;
        interpreter->setClock([&now] { return now; });
        interpreter->setUnlockLimits({0, 300});
        RawClient c(server->serverPort());
        QVERIFY(c.converse(unlockWaits ? "unlock nope\n" : "unlock Secret1\n",
                           [](const QByteArray& r) { return r.endsWith("\r\n"); }));
        c.received.clear();
        QByteArray script = unlockWaits ? "unlock Secret1\n" : "", expected = unlockWaits ? "a:unlock *:\r\n" : "";
        for (int i = 0; script.size() < 3 * ServiceInterpreter::MaxBufferedBytes; ++i) {
            script += "test " + QByteArray::number(i) + "\n";
            expected += "a:test " + QByteArray::number(i) + ":\r\n";
        }
        // The unlock's turn comes once the script has piled up behind it and
        // the socket has stopped reading.
        bool piledUp = false;
        QTimer turnComes;
        connect(&turnComes, &QTimer::timeout, this, [&] {
            QTimer& turn = interpreter->unlockTurnTimer();
            if (!turn.isActive() || accepted.isEmpty() || !accepted[0] ||
                accepted[0]->bytesAvailable() < ServiceSocket::ReadLimit)
                return;
            piledUp = true;
            turnComes.stop();
            now = 300;
            TimerCheck::end(turn);
        });
        if (unlockWaits)
            turnComes.start(1);
        QVERIFY(c.converse(script, [&](const QByteArray& r) { return r.size() >= expected.size(); }));
        QCOMPARE(piledUp, unlockWaits);
        QCOMPARE(c.received.size(), expected.size());
        QVERIFY(c.received == expected);
        QVERIFY(!c.closed);
        QCOMPARE(server->connectionCount(), 1);
        QVERIFY(!io->logged("dropped"));
    }

    // A client that reads late, with a small receive buffer, gets every
    // reply whole: while its unsent replies are above the bound its further
    // lines wait.
    void lateReaderGetsEveryReply()
    {
        // Small kernel buffers on both sides: what does not go out waits in
        // the connection.
        RawClient c(server->serverPort(), 4096);
        const QPointer<QIODevice> serverSide = unlockSlowReader(c);
        QVERIFY(serverSide);
        const int requests = 400;
        QVERIFY(c.send(QByteArray("help\n").repeated(requests)));
        // The replies pile up past the bound; nothing is read meanwhile.
        QTRY_VERIFY(serverSide && serverSide->bytesToWrite() > ServiceCommand::MaxPendingBytes);
        QTest::qWait(50);
        QVERIFY(serverSide->bytesToWrite() < ServiceCommand::MaxPendingBytes + 64 * 1024);
        QVERIFY(c.converse(QByteArray(), [&](const QByteArray& r) { return r.count("a:help:\r\n") == requests; }));
        const QByteArray one = c.received.left(c.received.indexOf("a:help:\r\n") + 9);
        QVERIFY(one.startsWith("A:help:\r\n") && one.count("\r\n") > 60);
        QVERIFY(c.received == one.repeated(requests));
    }

    // A script that sends its lines and closes without reading gets every
    // complete line handled, in order, answered into nothing: the replies
    // that reach its closed socket are answered with a reset, which ends
    // neither the lines already there nor the unlock waiting for its turn.
    // The failed write is logged once.
    void closedScriptIsHandledInFull_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("unlockWaits");
        QTest::newRow("3 lines") << 3 << false;
        QTest::newRow("200 lines") << 200 << false;
        QTest::newRow("up to the unread bound") << int(ServiceInterpreter::MaxBufferedBytes / 6) << false;
        QTest::newRow("unlock waits for its turn") << 3 << true;
    }
    void closedScriptIsHandledInFull()
    {
        QFETCH(int, lines);
        QFETCH(bool, unlockWaits);
        qint64 now = 0;
        interpreter->setClock([&now] { return now; });
        interpreter->setUnlockLimits({0, 200});
        if (unlockWaits)
            QVERIFY(guessWrong());
        RawClient c(server->serverPort());
        QVERIFY(c.send("unlock Secret1\n" + QByteArray("count\n").repeated(lines)));
        ::close(c.fd);
        c.fd = -1;
        if (unlockWaits) {
            QTRY_VERIFY(interpreter->unlockTurnTimer().isActive());
            QCOMPARE(counter->runs, 0);
            now = 200;
            QVERIFY(TimerCheck::end(interpreter->unlockTurnTimer()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(counter->runs, lines, 10000);
        QTRY_COMPARE(server->connectionCount() + server->closingCount(), 0);
        QVERIFY(io->count("write() failed", 3) <= 1);
    }

    // A client that goes while its replies pile up unread (its kernel then
    // resets the connection) waits for no output: every line it sent is
    // still handled, in order, answered into nothing, and then the
    // connection ends. The replies it never got are logged as dropped.
    void goneClientsLinesAreHandled()
    {
        RawClient c(server->serverPort(), 4096);
        const QPointer<ServiceSocket> socket = unlockSlowReader(c);
        QVERIFY(socket);
        const int counted = 500;
        QVERIFY(c.send(QByteArray("help\n").repeated(400) + QByteArray("count\n").repeated(counted)));
        QTRY_VERIFY(socket->bytesToWrite() > ServiceCommand::MaxPendingBytes);
        QCOMPARE(counter->runs, 0);
        ::close(c.fd);
        c.fd = -1;
        QTRY_COMPARE_WITH_TIMEOUT(counter->runs, counted, 10000);
        QTRY_COMPARE(server->connectionCount() + server->closingCount() + server->goneCount(), 0);
        QVERIFY(!socket);
        QVERIFY(io->logged("bytes of replies to 127.0.0.1:", 3));
        QVERIFY(io->logged("dropped: the client is gone", 3));
    }

    // A gone client gives up its place at once, also while its password
    // try waits for its turn: a newcomer gets in at the cap. The try is
    // still answered at its turn, and the lines after it handled.
    void goneClientGivesUpItsPlace()
    {
        qint64 now = 0;
        interpreter->setClock([&now] { return now; });
        interpreter->setUnlockLimits({0, 200});
        QVERIFY(guessWrong());
        QTRY_COMPARE(server->connectionCount(), 0);
        server->setMaxConnections(1);
        RawClient c(server->serverPort());
        QVERIFY(c.send("unlock Secret1\ncount\n"));
        QTRY_COMPARE(waitingGuesses(), 1);
        c.reset();
        QTRY_COMPARE(server->goneCount(), 1);
        QCOMPARE(server->connectionCount(), 0);
        Client next(server->serverPort());
        QTRY_COMPARE(server->connectionCount(), 1);
        QCOMPARE(server->waitingCount(), 0);
        QCOMPARE(counter->runs, 0);
        now = 200;
        QVERIFY(TimerCheck::end(interpreter->unlockTurnTimer()));
        QTRY_COMPARE(counter->runs, 1);
        QTRY_COMPARE(server->goneCount(), 0);
        QVERIFY(ask(next, "unlock Secret1\ncount\n", "a:unlock *:\r\na:count:\r\n"));
    }

    // Gone connections whose lines still wait are bounded like the places:
    // beyond the bound the oldest is cut off, and the log says how much of
    // its input was not handled.
    void goneConnectionsAreBounded()
    {
        qint64 now = 0;
        interpreter->setClock([&now] { return now; });
        interpreter->setUnlockLimits({0, 200});
        QVERIFY(guessWrong());
        server->setMaxConnections(1);
        RawClient older(server->serverPort()), newer(server->serverPort());
        QVERIFY(older.send("unlock Secret1\ncount\n"));
        QTRY_COMPARE(waitingGuesses(), 1);
        const quint16 olderPort = older.localPort();
        older.reset();
        QTRY_COMPARE(server->goneCount(), 1);
        QVERIFY(newer.send("unlock Secret1\ncount\ncount\n"));
        QTRY_COMPARE(waitingGuesses(), 2);
        newer.reset();
        const QByteArray line = "service: more than 1 connections gone, the one from 127.0.0.1:" +
                                QByteArray::number(olderPort) + " cut off, 6 bytes of its lines not handled";
        QTRY_VERIFY2(io->logged(line, 3), line.constData());
        QCOMPARE(server->goneCount(), 1);
        now = 200;
        QVERIFY(TimerCheck::end(interpreter->unlockTurnTimer()));
        QTRY_COMPARE(counter->runs, 2);
        QTRY_COMPARE(server->goneCount(), 0);
        QCOMPARE(io->count("service: more than 1 connections gone", 3), 1);
    }

    // A client that has closed its sending side and reads slowly gets every
    // reply: the closing connection waits as long as its client keeps
    // taking them, also when it takes them only from the system's queue, a
    // little at a time, so that ours does not move for minutes. One that
    // takes none is let go after the wait, and the log says how much was
    // dropped: everything its client did not get.
    void closingConnectionWaitsForItsReader_data()
    {
        QTest::addColumn<int>("sendBuffer");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("takeAtATime");
        QTest::newRow("reads slowly") << 4096 << 100 << INT_MAX;
        QTest::newRow("reads a little of a large system queue") << 200 * 1024 << 200 << 1024;
        QTest::newRow("reads nothing") << 4096 << 100 << 0;
    }
    void closingConnectionWaitsForItsReader()
    {
        QFETCH(int, sendBuffer);
        QFETCH(int, requests);
        QFETCH(int, takeAtATime);
        qint64 now = 0;
        server->setClock([&now] { return now; });
        RawClient c(server->serverPort(), 4096);
        const QPointer<ServiceSocket> socket = unlockSlowReader(c, sendBuffer);
        QVERIFY(socket);
        QVERIFY(c.send(QByteArray("help\n").repeated(requests) + "test\n"));
        c.endSending();
        const qint64 expected = qint64(help.size()) * requests + 9;
        // The last line handled, the connection closes with replies left.
        QTRY_VERIFY(socket && !socket->isOpen());
        QVERIFY(socket->isConnected());
        QVERIFY(socket->bytesToWrite() > 64 * 1024);
        QTimer& wait = socket->closeWaitTimer();
        if (takeAtATime == 0) {
            // What was on its way when the close began has arrived, and
            // the client's side has acknowledged it (it may wait 200 ms).
            QTRY_COMPARE(socket->bytesToWrite() + socket->queuedInSystem() + c.unread(), expected);
            QVERIFY(TimerCheck::end(wait));
            now = ServiceSocket::ReplyWaitMs - 1;
            QVERIFY(TimerCheck::end(wait));
            QVERIFY(socket && socket->isConnected());
            now = ServiceSocket::ReplyWaitMs;
            QVERIFY(TimerCheck::end(wait));
            QTRY_VERIFY(!socket);
            QVERIFY(c.poll());
            const QString line = QStringLiteral("service: %1 bytes of replies to 127.0.0.1:%2 dropped: the client took "
                                                "none of them for %3 ms")
                                     .arg(expected - c.received.size())
                                     .arg(c.localPort())
                                     .arg(60000);
            QVERIFY2(io->logged(line.toLatin1(), 3), qPrintable(line));
            return;
        }
        // Taking some every 10 s, as a reader that comes back later: far
        // longer than the wait in all, never as long without progress.
        int steps = 0;
        while (socket && socket->bytesToWrite() > 0) {
            ++steps;
            now += 10000;
            QVERIFY(TimerCheck::end(wait));
            QVERIFY2(socket && socket->isConnected(), qPrintable(QString::number(steps)));
            const qint64 before = socket->bytesToWrite(), queued = socket->queuedInSystem();
            // Until the server sees some of it taken: the client's system
            // tells the server only once enough room has come free.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    if (takeAtATime == INT_MAX)
                        c.poll();
                    else
                        c.take(takeAtATime, false);
                    return !socket || socket->bytesToWrite() < before || socket->queuedInSystem() < queued;
                },
                5000));
            // A little at a time leaves our queue where it was until the
            // client has gone on far beyond the wait.
            if (steps == 8)
                takeAtATime = INT_MAX;
        }
        QVERIFY(steps > 6);
        QTRY_VERIFY(c.poll());
        QCOMPARE(c.received.count("a:help:\r\n"), requests);
        QVERIFY(c.received.endsWith("a:help:\r\na:test:\r\n"));
        QCOMPARE(c.received.size(), expected);
        QVERIFY(!io->logged("dropped"));
    }

    // Beyond the bound on closing connections the one cut off is the one
    // whose loss costs least, never a client that is taking its replies
    // while another is not: first one whose client took every reply, then
    // one whose client took none since the close, the oldest first.
    void closingConnectionsCutWhatCostsLeast_data()
    {
        QTest::addColumn<bool>("othersTookAll");
        QTest::newRow("beside clients that took every reply") << true;
        QTest::newRow("beside clients that took none") << false;
    }
    void closingConnectionsCutWhatCostsLeast()
    {
        QFETCH(bool, othersTookAll);
        qint64 now = 0;
        server->setClock([&now] { return now; });
        server->setMaxConnections(2);
        RawClient reader(server->serverPort(), 4096);
        const QPointer<ServiceSocket> readerSide = unlockSlowReader(reader);
        QVERIFY(readerSide);
        const int requests = 100;
        QVERIFY(reader.send(QByteArray("help\n").repeated(requests) + "test\n"));
        reader.endSending();
        QTRY_VERIFY(readerSide && !readerSide->isOpen());
        // The reader takes some of its replies after the close.
        const qint64 before = readerSide->bytesToWrite(), queued = readerSide->queuedInSystem();
        reader.poll();
        QTRY_VERIFY(readerSide->bytesToWrite() < before || readerSide->queuedInSystem() < queued);

        // Two more close: locked clients closed after too many lines, whose
        // few replies their systems took at once, or slow readers that
        // read nothing.
        std::vector<std::unique_ptr<RawClient>> others;
        QList<QPointer<ServiceSocket>> sides;
        for (int i = 0; i < 2; ++i) {
            others.push_back(std::make_unique<RawClient>(server->serverPort(), 4096));
            RawClient& other = *others.back();
            if (othersTookAll) {
                QVERIFY(other.send(QByteArray("x\n").repeated(ServiceInterpreter::MaxLockedLines + 1)));
                QTRY_VERIFY(serverSideOf(other));
                sides << serverSideOf(other);
                QTRY_VERIFY(!sides.last()->isOpen() && sides.last()->allTaken());
            } else {
                sides << unlockSlowReader(other);
                QVERIFY(sides.last());
                QVERIFY(other.send(QByteArray("help\n").repeated(50)));
                QTRY_COMPARE(sides.last()->bytesToWrite() + sides.last()->queuedInSystem() + other.unread(),
                             qint64(help.size()) * 50);
                other.endSending();
                QTRY_VERIFY(!sides.last() || !sides.last()->isOpen());
            }
        }
        // Three closing: the first of the other two is cut off.
        QTRY_VERIFY(!sides[0]);
        QVERIFY(sides[1]);
        QVERIFY(readerSide && readerSide->isConnected());
        QCOMPARE(server->closingCount(), 2);
        const QByteArray cut = "service: more than 2 connections closing, the one from 127.0.0.1:" +
                               QByteArray::number(others[0]->localPort()) + " cut off: its client took " +
                               (othersTookAll ? "every reply" : "none since it closed");
        QVERIFY2(io->logged(cut, 1), cut.constData());
        QCOMPARE(io->logged("bytes of replies to 127.0.0.1:" + QByteArray::number(others[0]->localPort()) +
                                " dropped: more than 2 connections closing",
                            3),
                 !othersTookAll);

        // The reader gets every reply.
        QElapsedTimer clock;
        clock.start();
        while (!reader.poll() && clock.elapsed() < 10000) {
            now += 1000;
            if (readerSide)
                TimerCheck::end(readerSide->closeWaitTimer());
            QTest::qWait(5);
        }
        QCOMPARE(reader.received.count("a:help:\r\n"), requests);
        QVERIFY(reader.received.endsWith("a:help:\r\na:test:\r\n"));
        QVERIFY(!io->logged("bytes of replies to 127.0.0.1:" + QByteArray::number(reader.localPort())));
    }

    // Every way a closing or gone connection's replies are dropped is
    // logged with their size: all that its client did not get.
    void droppedRepliesAreLogged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("more closing than the bound") << "bound" << QByteArray("more than 1 connections closing");
        QTest::newRow("goes on sending while closing")
            << "sends" << QByteArray("the client went on sending while its connection closed");
        QTest::newRow("resets while served") << "reset" << QByteArray("the client is gone (");
        QTest::newRow("resets while closing") << "reset closing" << QByteArray("the client is gone (");
    }
    void droppedRepliesAreLogged()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, reason);
        qint64 now = 0;
        server->setClock([&now] { return now; });
        RawClient c(server->serverPort(), 4096);
        const quint16 port = c.localPort();
        QPointer<ServiceSocket> side;
        qint64 expected = 0;
        if (how == "sends") {
            // Locked: a line too many ends the connection, with the
            // answers to long lines still waiting to go out.
            QTRY_VERIFY(serverSideOf(c));
            side = serverSideOf(c);
            const int small = 4096;
            QCOMPARE(::setsockopt(int(side->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
            const QByteArray word(20000, 'x');
            const int locked = ServiceInterpreter::MaxLockedLines;
            expected = qint64(("?:" + word + ":#interpreter is locked\r\n").size()) * locked +
                       qint64(strlen("?::#too many requests while locked, connection closed\r\n"));
            QVERIFY(c.send((word + "\n").repeated(locked + 1)));
            QTRY_VERIFY(!side->isOpen());
            QVERIFY(side->bytesToWrite() > 0);
            // Then it goes on sending.
            c.send(QByteArray(ServiceSocket::ReadLimit + 64 * 1024, 'y'));
        } else {
            side = unlockSlowReader(c);
            QVERIFY(side);
            const int requests = 100;
            expected = qint64(help.size()) * requests;
            QVERIFY(c.send(QByteArray("help\n").repeated(requests)));
            QTRY_COMPARE(side->bytesToWrite() + side->queuedInSystem() + c.unread(), expected);
            if (how != "reset") {
                c.endSending();
                QTRY_VERIFY(!side->isOpen());
            }
            if (how == "bound") {
                server->setMaxConnections(1);
                RawClient next(server->serverPort(), 4096);
                QPointer<ServiceSocket> nextSide = unlockSlowReader(next);
                QVERIFY(nextSide);
                QVERIFY(next.send("help\n"));
                next.endSending();
                QTRY_VERIFY(!side);
            } else if (how.startsWith("reset")) {
                // What its system had taken in is lost with it.
                expected -= c.unread();
                c.reset();
            }
        }
        QTRY_VERIFY(!side);
        if (c.fd >= 0) {
            c.poll();
            expected -= c.received.size();
        }
        const QByteArray line = "service: " + QByteArray::number(expected) + " bytes of replies to 127.0.0.1:" +
                                QByteArray::number(port) + " dropped: " + reason;
        QVERIFY2(io->logged(line, 3), line.constData());
    }

    // A gone client's lines are handled in order: the last of three values
    // it sets stays.
    void goneClientsLinesKeepTheirOrder()
    {
        SettingManager settings(false);
        Setting* vt = settings.getSetting(BasicsPath("settings/vt"));
        QVERIFY(vt);
        RawClient c(server->serverPort(), 4096);
        const QPointer<ServiceSocket> socket = unlockSlowReader(c);
        QVERIFY(socket);
        QVERIFY(c.send(QByteArray("help\n").repeated(400) + "setconfig vt 300\nsetconfig vt 700\nsetconfig vt 450\n"));
        QTRY_VERIFY(socket->bytesToWrite() > ServiceCommand::MaxPendingBytes);
        c.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!socket, 10000);
        QCOMPARE(vt->get(), 450);
    }

    // Inside setallconfig a line longer than the bound is refused and ends
    // the transfer as inconsistent; the command after it is answered.
    void longLineInsideDocumentTransfer()
    {
        SettingManager settings(false);
        Client c(server->serverPort());
        QTRY_VERIFY(c.connected());
        QVERIFY(ask(c, "unlock Secret1\n", "a:unlock *:\r\n"));
        QVERIFY(ask(c, "setallconfig\n", "A:setallconfig:#ready to receive lines, end with empty line\r\n"));
        c.write(QByteArray(300000, 'x') + "\n\ntest\n");
        const QByteArray expected = "?::#line longer than 65536 bytes refused\r\n"
                                    "!:setallconfig:#received configuration is inconsistent\r\n"
                                    "a:test:\r\n";
        const bool arrived = QTest::qWaitFor([&] { return c.received().size() >= expected.size(); }, 5000);
        const QByteArray got = c.take();
        QVERIFY2(arrived && got == expected, got.left(300).constData());
        QVERIFY(!interpreter->getActiveCommand());
    }

    void documentWaitEndsOrIsAborted()
    {
        SettingManager settings(false);
        QTimer& idle = interpreter->clientIdleTimer();
        Client c(server->serverPort());
        Client other(server->serverPort());
        QTRY_VERIFY(c.connected() && other.connected());
        QVERIFY(ask(c, "unlock Secret1\n", "a:unlock *:\r\n"));
        QVERIFY(ask(c, "setallconfig\n", "A:setallconfig:#ready to receive lines, end with empty line\r\n"));
        // A half-sent line keeps nothing waiting for ever: once it has
        // arrived, the idle time still runs and ends the command.
        c.write("<?xml");
        QIODevice* serverSide = serverSideOf(c);
        QVERIFY(serverSide);
        QTRY_COMPARE(serverSide->bytesAvailable(), qint64(5));
        QVERIFY(TimerCheck::end(idle));
        QTRY_COMPARE(c.received(), QByteArray("!:setallconfig:#no input for 60000 ms, command ended\r\n"));
        c.take();
        QVERIFY(!interpreter->getActiveCommand());

        // Aborted from a connection that unlocks while it waits.
        QVERIFY(ask(c, "\nsetallconfig\n",
                    "?:<?xml:#unknown command, type 'help' for help.\r\nA:setallconfig:#ready to receive lines, end with empty line\r\n"));
        QVERIFY(ask(other, "unlock Secret1\n", "a:unlock *:\r\n"));
        other.write("abort\n");
        QTRY_COMPARE(c.received(), QByteArray("a:abort:#aborted command 'setallconfig'\r\n"));
        QVERIFY(other.take().isEmpty());
        QVERIFY(!interpreter->getActiveCommand());
    }

    void abortFromSecondClient()
    {
        Client c(server->serverPort());
        Client other(server->serverPort());
        QTRY_VERIFY(c.connected() && other.connected());
        QVERIFY(ask(c, "unlock Secret1\n", "a:unlock *:\r\n"));
        QVERIFY(ask(other, "unlock Secret1\n", "a:unlock *:\r\n"));
        c.write("ticker\n");
        QTRY_VERIFY(c.received().contains("c::2\r\n"));
        other.write("abort\n");
        QTRY_VERIFY(c.received().endsWith("a:abort:#aborted command 'ticker'\r\n"));
        c.take();
        QVERIFY(!ticker->timer.isActive());
        QVERIFY(other.take().isEmpty());
        QVERIFY(ask(c, "test\n", "a:test:\r\n"));
    }

    void garbageAndLongLines()
    {
        Client c(server->serverPort());
        QTRY_VERIFY(c.connected());
        QVERIFY(ask(c, "unlock Secret1\n", "a:unlock *:\r\n"));

        // Random bytes, line ends and NULs included: every line gets some
        // answer and the connection goes on.
        QRandomGenerator random(20261217);
        QByteArray garbage(16 * 1024, '\0');
        for (char& ch : garbage)
            ch = char(random.bounded(256));
        c.write(garbage + "\ntest\n");
        QTRY_VERIFY(c.received().endsWith("a:test:\r\n"));
        for (const QByteArray& line : c.take().split('\n'))
            QVERIFY2(line.isEmpty() || line.startsWith("?:") || line.startsWith("a:") || line.startsWith("!:"),
                     line.left(40).toHex().constData());

        // A megabyte without a line end.
        c.write(QByteArray(1024 * 1024, 'x'));
        c.write("\ntest\n");
        QTRY_COMPARE(c.received(), QByteArray("?::#line longer than 65536 bytes refused\r\na:test:\r\n"));
    }

    void clientLeavesDuringCommand()
    {
        Client c(server->serverPort());
        QTRY_VERIFY(c.connected());
        QVERIFY(ask(c, "unlock Secret1\n", "a:unlock *:\r\n"));
        c.write("ticker\n");
        QTRY_VERIFY(c.received().contains("c::2\r\n"));
        c.socket.disconnectFromHost();
        QTRY_VERIFY(!interpreter->getActiveCommand());
        QVERIFY(!ticker->timer.isActive());
        QTRY_VERIFY(io->logged("closed connection to 127.0.0.1:", 1));

        Client next(server->serverPort());
        QTRY_VERIFY(next.connected());
        QVERIFY(ask(next, "test\n", "?:test:#interpreter is locked\r\n"));
        QVERIFY(ask(next, "unlock Secret1\ntest\n", "a:unlock *:\r\na:test:\r\n"));
    }

    // What a script sends before it closes its sending side is answered,
    // also when the unlock has to wait for its turn and when there are more
    // lines than one turn takes; then the connection is closed.
    void halfClosedClientGetsEveryAnswer_data()
    {
        QTest::addColumn<bool>("guessFirst");
        QTest::addColumn<int>("lines");
        QTest::newRow("unlock and a request") << false << 1;
        QTest::newRow("unlock waits for its turn") << true << 1;
        QTest::newRow("more lines than a turn") << false << 200;
    }
    void halfClosedClientGetsEveryAnswer()
    {
        QFETCH(bool, guessFirst);
        QFETCH(int, lines);
        qint64 now = 0;
        interpreter->setClock([&now] { return now; });
        interpreter->setUnlockLimits({0, 200});
        if (guessFirst)
            QVERIFY(guessWrong());
        RawClient c(server->serverPort());
        QByteArray request = "unlock Secret1\n", expected = "a:unlock *:\r\n";
        for (int i = 0; i < lines; ++i) {
            request += "test " + QByteArray::number(i) + "\n";
            expected += "a:test " + QByteArray::number(i) + ":\r\n";
        }
        QVERIFY(c.send(request));
        c.endSending();
        if (guessFirst) {
            QTRY_VERIFY(interpreter->unlockTurnTimer().isActive());
            QVERIFY(!c.poll());
            QVERIFY(c.received.isEmpty());
            now = 200;
            QVERIFY(TimerCheck::end(interpreter->unlockTurnTimer()));
        }
        QTRY_VERIFY(c.poll());
        QCOMPARE(c.received, expected);
        QTRY_COMPARE(server->connectionCount(), 0);
    }

    // A script that has closed its sending side gets its turn while other
    // connections keep guessing, each again as soon as it is answered.
    void halfClosedScriptTakesItsTurnWhileOthersGuess()
    {
        interpreter->setUnlockLimits({0, 30});
        std::vector<std::unique_ptr<Client>> guessers(4);
        int answered = 0;
        auto pump = [&] {
            for (auto& g : guessers) {
                if (!g || g->socket.state() == QAbstractSocket::UnconnectedState) {
                    g.reset(new Client(server->serverPort()));
                    g->write("unlock nope\n");
                } else if (g->take().contains("#wrong password")) {
                    ++answered;
                    g->write("unlock nope\n");
                }
            }
        };
        QElapsedTimer clock;
        clock.start();
        while (answered < 4 && clock.elapsed() < 5000) {
            pump();
            QTest::qWait(1);
        }
        RawClient script(server->serverPort());
        QVERIFY(script.send("unlock Secret1\ntest\n"));
        script.endSending();
        const int before = answered;
        while (!script.poll() && clock.elapsed() < 10000) {
            pump();
            QTest::qWait(1);
        }
        QCOMPARE(script.received, QByteArray("a:unlock *:\r\na:test:\r\n"));
        QVERIFY2(answered > before, "the others kept guessing meanwhile");
    }

    // A locked client that floods lines is refused a few at a time and then
    // dropped; another client is served meanwhile.
    void lockedFloodIsDropped()
    {
        Client other(server->serverPort());
        QTRY_VERIFY(other.connected());
        QVERIFY(ask(other, "unlock Secret1\n", "a:unlock *:\r\n"));
        RawClient flood(server->serverPort());
        QByteArray lines;
        for (int i = 0; i < 100000; ++i)
            lines += "x\n";
        flood.send(lines);
        QVERIFY(ask(other, "test\n", "a:test:\r\n"));
        QTRY_VERIFY(flood.poll());
        QVERIFY(flood.received.endsWith("?::#too many requests while locked, connection closed\r\n"));
        QCOMPARE(flood.received.count("?:x:#interpreter is locked\r\n"), int(ServiceInterpreter::MaxLockedLines));
        QVERIFY(io->logged("service connection from 127.0.0.1 dropped: more than 32 requests while locked", 3));
        QVERIFY(ask(other, "test\n", "a:test:\r\n"));
    }

    // A client that connects and says nothing holds no place for long.
    void silentClientIsClosed()
    {
        interpreter->setLockedGraceTime(50);
        {
            RawClient silent(server->serverPort());
            QTRY_VERIFY(silent.poll());
            QCOMPARE(silent.received, QByteArray("?::#not unlocked within 50 ms, connection closed\r\n"));
        }
        QTRY_COMPARE(server->connectionCount(), 0);
    }

private:
    // Sends `request` and waits for exactly `reply`.
    bool ask(Client& c, const QByteArray& request, const QByteArray& reply)
    {
        c.write(request);
        if (!QTest::qWaitFor([&] { return c.received().size() >= reply.size(); }, 5000))
            qWarning("no reply to %s", request.constData());
        QTest::qWait(10); // nothing more may follow
        const QByteArray got = c.take();
        if (got != reply)
            qWarning("expected %s, got %s", reply.constData(), got.constData());
        return got == reply;
    }

    // A wrong password from another connection, so that the next try waits
    // for its turn.
    bool guessWrong()
    {
        Client guesser(server->serverPort());
        return QTest::qWaitFor([&] { return guesser.connected(); }, 5000) &&
               ask(guesser, "unlock nope\n", "!:unlock nope:#wrong password\r\n");
    }

    // Unlocks `c` and gives the server's side a send buffer of its own,
    // small by default: together with a small receive buffer of `c`,
    // replies soon wait in the connection. Keeps the reply to help in
    // `help`. Null when that failed.
    ServiceSocket* unlockSlowReader(RawClient& c, int sendBuffer = 4096)
    {
        const bool unlocked =
            c.converse("unlock Secret1\n", [](const QByteArray& r) { return r == "a:unlock *:\r\n"; });
        c.received.clear();
        const bool helped = c.converse("help\n", [](const QByteArray& r) { return r.endsWith("a:help:\r\n"); });
        help = c.received;
        c.received.clear();
        ServiceSocket* socket = serverSideOf(c);
        if (!unlocked || !helped || !help.startsWith("A:help:\r\n") || !socket ||
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) != 0)
            return nullptr;
        return socket;
    }
    ServiceSocket* serverSideOf(const RawClient& c) const
    {
        for (const QPointer<QIODevice>& d : accepted)
            if (d && d->property("peerPort").toInt() == c.localPort())
                return qobject_cast<ServiceSocket*>(d.data());
        return nullptr;
    }

    // The server's side of `client`'s connection.
    QIODevice* serverSideOf(const Client& client) const
    {
        for (const QPointer<QIODevice>& d : accepted)
            if (d && d->property("peerPort").toInt() == client.socket.localPort())
                return d;
        return nullptr;
    }
    // Connections whose password guess waits for its turn.
    int waitingGuesses() const
    {
        return int(std::count_if(accepted.begin(), accepted.end(), [](const QPointer<QIODevice>& d) {
            return d && d->property(TcpConnections::GuessProperty).toInt() != TcpConnections::NoGuess;
        }));
    }

    std::unique_ptr<TestIoManager> io;
    std::unique_ptr<TcpConnections> server;
    std::unique_ptr<ServiceInterpreter> interpreter;
    Ticker* ticker = nullptr;
    Counter* counter = nullptr;
    // The reply to help, as unlockSlowReader() got it.
    QByteArray help;
    // Every connection the listener handed on, in the order it came.
    QList<QPointer<QIODevice>> accepted;
};

QTEST_GUILESS_MAIN(TestServicePort)
#include "tst_serviceport.moc"
