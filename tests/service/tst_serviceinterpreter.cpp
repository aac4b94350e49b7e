#include <QtTest>
#include <memory>

#include "fakeconnection.h"
#include "service/commandtable.h"
#include "service/servicecommand.h"
#include "service/serviceinterpreter.h"
#include "service/tcpconnections.h"
#include "testbasiciomanager.h"
#include "timercheck.h"

namespace {

const char* const password = "Secret1";

// What a delayed test command sees, in order. A tear-down records the
// output its connection had by then.
QStringList events;

class Streamer : public DelayedServiceCommand
{
public:
    // finishAtOnce: delivers the final reply from within setUp().
    Streamer(const char* name, bool abortable, bool finishAtOnce = false)
        : DelayedServiceCommand(name, 0, 1, "stream test data", abortable), finishAtOnce(finishAtOnce)
    {
    }
    const Reply run() override { return Reply(*this, 1, "#waiting"); }
    void setUp() override
    {
        events << QStringLiteral("setUp %1").arg(name);
        if (finishAtOnce)
            commandDone(Reply(*this, 0, "#done at once"));
    }
    void tearDown() override
    {
        const FakeConnection* conn = static_cast<const FakeConnection*>(device.data());
        events << QStringLiteral("tearDown %1 after '%2'")
                      .arg(name, conn ? QString::fromLatin1(conn->output) : QStringLiteral("-"));
    }
    bool finishAtOnce;
};

// Waits for its client: reads a line, answers when it is "end".
class Reader : public ServiceCommand
{
public:
    Reader() : ServiceCommand("reader", 0, 0, "read lines") {}
    const Reply run() override { return Reply(*this, 1, "#send lines"); }
    bool readInput() override
    {
        while (device && device->canReadLine()) {
            if (device->readLine().trimmed() == "end") {
                commandDone(Reply(*this, 0, "#read"));
                return true;
            }
        }
        return false;
    }
    bool abort() override
    {
        events << QStringLiteral("abort reader");
        return true;
    }
    bool waitsForClient() const override { return true; }
};

// Notes its name in `order` each time something is written to it.
class Recorded : public FakeConnection
{
public:
    Recorded(const QString& name, QStringList& order) : name(name), order(order) {}

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        order << name;
        return FakeConnection::writeData(data, size);
    }

private:
    QString name;
    QStringList& order;
};

class Probe : public ServiceCommand
{
public:
    using ServiceCommand::ServiceCommand;
    const Reply run() override { return Reply(*this, 0); }
};

} // namespace

class TestServiceInterpreter : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        io.reset(new TestBasicIoManager(QString()));
        io->echo = false;
        events.clear();
        auto table = createServiceCommands(QString::fromLatin1(password));
        stream = new Streamer("stream", true);
        hold = new Streamer("hold", false);
        table.push_back(stream);
        table.push_back(hold);
        table.push_back(new Streamer("quick", true, true));
        table.push_back(new Reader);
        interpreter.reset(new ServiceInterpreter(table));
        // Guesses rationed on a short scale; each test that looks at the
        // rationing sets its own.
        interpreter->setUnlockLimits({0, 0});
        a.reset(new FakeConnection);
        b.reset(new FakeConnection);
    }
    void cleanup()
    {
        interpreter.reset();
        a.reset();
        b.reset();
        io.reset();
    }

    void lockedConnection_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("help") << QByteArray("help\r\n") << QByteArray("?:help:#interpreter is locked\r\n");
        QTest::newRow("unknown word") << QByteArray("nosuch 1\r\n") << QByteArray("?:nosuch 1:#interpreter is locked\r\n");
        QTest::newRow("other case") << QByteArray("HELP\n") << QByteArray("?:HELP:#interpreter is locked\r\n");
        QTest::newRow("empty") << QByteArray("\r\n") << QByteArray("a::#empty line\r\n");
        QTest::newRow("blanks") << QByteArray(" \t \n") << QByteArray("a::#empty line\r\n");
        QTest::newRow("abort") << QByteArray("abort\n") << QByteArray("a:abort:#nothing to abort\r\n");
        QTest::newRow("unlock, no argument")
            << QByteArray("unlock\r\n") << QByteArray("!:unlock:#wrong number of arguments min: 1 max: 1\r\n");
        QTest::newRow("unlock, two arguments")
            << QByteArray("unlock Secret1 x\r\n") << QByteArray("!:unlock * x:#wrong number of arguments min: 1 max: 1\r\n");
    }
    void lockedConnection()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        QCOMPARE(send(*a, line), reply);
        QVERIFY(!interpreter->isUnlocked(a.get()));
        QVERIFY(!interpreter->getActiveCommand());
    }

    void unlockHoldsPerConnection()
    {
        QCOMPARE(send(*a, "unlock Secret1\r\n"), QByteArray("a:unlock *:\r\n"));
        QCOMPARE(send(*a, "test\r\n"), QByteArray("a:test:\r\n"));
        QCOMPARE(send(*b, "test\r\n"), QByteArray("?:test:#interpreter is locked\r\n"));
        // Unlocking again answers the same way.
        QCOMPARE(send(*a, "unlock  Secret1\n"), QByteArray("a:unlock *:\r\n"));
        // A connection that closes and comes back under the same object is
        // locked again.
        a->close();
        a->open(QIODevice::ReadWrite);
        QCOMPARE(send(*a, "test\r\n"), QByteArray("?:test:#interpreter is locked\r\n"));
    }

    void guessesAreRationed_data()
    {
        QTest::addColumn<QByteArray>("guess");
        QTest::newRow("other word") << QByteArray("x");
        QTest::newRow("other case") << QByteArray("secret1");
        QTest::newRow("prefix") << QByteArray("Secret");
        QTest::newRow("longer") << QByteArray("Secret12");
    }
    void guessesAreRationed()
    {
        QFETCH(QByteArray, guess);
        qint64 now = 0;
        interpreter->setClock([&now] { return now; });
        interpreter->setUnlockLimits({60, 200});
        QTimer& turn = interpreter->unlockTurnTimer();
        a->setProperty("peer", "10.0.0.1");
        b->setProperty("peer", "10.0.0.2");
        FakeConnection c;
        c.setProperty("peer", "10.0.0.1");
        // Nothing tried before: answered at once.
        QCOMPARE(send(*a, "unlock " + guess + "\r\n"), QByteArray("!:unlock " + guess + ":#wrong password\r\n"));
        // The right password from elsewhere waits for the next turn of all
        // connections, like a wrong one would.
        QCOMPARE(send(*b, "unlock Secret1\ntest\n"), QByteArray());
        // From the same address, on another connection: its own turn.
        QCOMPARE(send(c, "unlock Secret1\ntest\n"), QByteArray());
        now = 59;
        QVERIFY(TimerCheck::end(turn));
        QCOMPARE(b->output, QByteArray());
        now = 60;
        QVERIFY(TimerCheck::end(turn));
        QTRY_COMPARE(b->output, QByteArray("a:unlock *:\r\na:test:\r\n"));
        now = 199;
        QVERIFY(TimerCheck::end(turn));
        QCOMPARE(c.output, QByteArray());
        now = 200;
        QVERIFY(TimerCheck::end(turn));
        QTRY_COMPARE(c.output, QByteArray("a:unlock *:\r\na:test:\r\n"));
        QVERIFY(!turn.isActive());
        QCOMPARE(io->count("service: wrong password from 10.0.0.1", 3), 1);
        for (const TestBasicIoManager::Line& line : io->lines)
            QVERIFY2(!line.message.contains(guess) && !line.message.contains(password), line.message.constData());
        // A wrong guess on an unlocked connection locks nothing.
        b->take();
        QCOMPARE(send(*b, "unlock " + guess + "\ntest\n"),
                 QByteArray("!:unlock " + guess + ":#wrong password\r\na:test:\r\n"));
        QCOMPARE(io->count("service: wrong password from 10.0.0.2", 3), 1);
    }

    void unlockTurnsGoRoundTheConnections()
    {
        // All from one address: one guess per 20 ms for all of them, on a
        // clock that moves only when the test moves it.
        qint64 now = 0;
        interpreter->setClock([&now] { return now; });
        interpreter->setUnlockLimits({0, 20});
        QTimer& turn = interpreter->unlockTurnTimer();
        const int n = 5;
        QStringList order;
        std::vector<std::unique_ptr<Recorded>> guessers;
        for (int i = 0; i < n; ++i) {
            guessers.emplace_back(new Recorded(QStringLiteral("g%1").arg(i), order));
            guessers.back()->feed("unlock wrong\n");
            interpreter->newServiceData(*guessers.back());
        }
        Recorded right(QStringLiteral("right"), order);
        QCOMPARE(send(right, "unlock Secret1\ntest\n"), QByteArray());
        // The listener learns where the guesses wait in line.
        auto place = [](const QIODevice& d) { return d.property(TcpConnections::GuessProperty).toInt(); };
        QCOMPARE(place(*guessers[0]), int(TcpConnections::NoGuess));
        QCOMPARE(place(*guessers[1]), 1);
        QCOMPARE(place(*guessers[2]), 2);
        QCOMPARE(place(right), 5);
        // Each guesser guesses again as soon as it is answered; the right
        // password gets its turn once every guesser ahead of it had one,
        // and is never refused.
        // Two rounds: a third wrong password would close a guesser.
        int answered = 0;
        for (int step = 0; step < 4 * n; ++step) {
            for (auto& g : guessers) {
                if (g->output.isEmpty())
                    continue;
                QCOMPARE(g->take(), QByteArray("!:unlock wrong:#wrong password\r\n"));
                ++answered;
                g->feed("unlock wrong\n");
                interpreter->newServiceData(*g);
                // In line again, at once or at its connection's next turn.
                QTRY_VERIFY(place(*g) != TcpConnections::NoGuess);
            }
            if (answered == 2 * n)
                break;
            now += 20;
            QVERIFY(TimerCheck::end(turn));
        }
        QCOMPARE(answered, 2 * n);
        QCOMPARE(order.mid(0, n + 1), (QStringList{"g0", "g1", "g2", "g3", "g4", "right"}));
        QTRY_COMPARE(right.output, QByteArray("a:unlock *:\r\na:test:\r\n"));
        // Then round again, the same way.
        order.removeAll(QStringLiteral("right"));
        QCOMPARE(order.mid(n, n), (QStringList{"g0", "g1", "g2", "g3", "g4"}));

        // Clients that have closed their side take their turns like the
        // others: their third guesses came first, a listening client's
        // after them. A third wrong password closes the connection.
        order.clear();
        for (auto& g : guessers)
            emit g->readChannelFinished();
        Recorded listening(QStringLiteral("listening"), order);
        listening.feed("unlock Secret1\ntest\n");
        interpreter->newServiceData(listening);
        for (int i = 0; i < n + 1 && listening.output.isEmpty(); ++i) {
            now += 20;
            QVERIFY(TimerCheck::end(turn));
        }
        QTRY_COMPARE(listening.output, QByteArray("a:unlock *:\r\na:test:\r\n"));
        order.removeDuplicates();
        QCOMPARE(order, (QStringList{"g0", "g1", "g2", "g3", "g4", "listening"}));
        for (auto& g : guessers) {
            QTRY_VERIFY(!g->isOpen());
            QCOMPARE(g->output, QByteArray("!:unlock wrong:#wrong password\r\n"
                                           "?::#too many wrong passwords, connection closed\r\n"));
        }

        // Connections that go away give up their turns: their guesses are
        // never tried, and once the address's interval has passed, the next
        // unlock is answered at once.
        std::vector<std::unique_ptr<FakeConnection>> gone;
        for (int i = 0; i < n; ++i) {
            gone.emplace_back(new FakeConnection);
            gone.back()->feed("unlock wrong\n");
            interpreter->newServiceData(*gone.back());
        }
        const int tried = io->count("service: wrong password from local", 3);
        gone.clear();
        now += 20;
        QVERIFY(TimerCheck::end(turn));
        QCOMPARE(io->count("service: wrong password from local", 3), tried);
        FakeConnection next;
        QCOMPARE(send(next, "unlock Secret1\ntest\n"), QByteArray("a:unlock *:\r\na:test:\r\n"));
        // A wrong argument count tries nothing and waits for nothing.
        QCOMPARE(send(next, "unlock\n"), QByteArray("!:unlock:#wrong number of arguments min: 1 max: 1\r\n"));
    }

    // Replies the client has not read hold its further lines, which are
    // answered, in order, once the replies have gone out; nothing is thrown
    // away. A connection whose guess waits is held back, not dropped,
    // however much it sends.
    void unreadRepliesHoldFurtherLines()
    {
        unlock(*a);
        a->pending = ServiceCommand::MaxPendingBytes + 1;
        QCOMPARE(send(*a, "test 1\ntest 2\n"), QByteArray());
        QCOMPARE(send(*b, "test\n"), QByteArray("?:test:#interpreter is locked\r\n"));
        a->pending = ServiceCommand::MaxPendingBytes;
        emit a->bytesWritten(1);
        QTRY_COMPARE(a->output, QByteArray("a:test 1:\r\na:test 2:\r\n"));

        interpreter->setUnlockLimits({0, 100000});
        QCOMPARE(send(*b, "unlock x\n"), QByteArray("!:unlock x:#wrong password\r\n"));
        QCOMPARE(send(*b, "unlock y\n"), QByteArray());
        QCOMPARE(send(*b, QByteArray(4 * ServiceInterpreter::MaxBufferedBytes, 'z')), QByteArray());
        QVERIFY(b->isOpen());
        QVERIFY(!io->logged("dropped"));
    }

    // A command that streams to a client that does not read is ended, with
    // a final reply that says so, after every line it wrote; one that cannot
    // be stopped writes on.
    void streamToClientThatDoesNotReadEnds()
    {
        unlock(*a);
        QCOMPARE(send(*a, "stream\n"), QByteArray("A:stream:#waiting\r\n"));
        a->pending = ServiceCommand::MaxPendingBytes + 1;
        stream->send(ServiceCommand::Reply(*stream, 2, "1"));
        stream->send(ServiceCommand::Reply(*stream, 2, "2"));
        QCOMPARE(a->take(), QByteArray("c::1\r\nc::2\r\n"));
        QTRY_VERIFY(!interpreter->getActiveCommand());
        QCOMPARE(a->take(), QByteArray("!:stream:#client does not read, command ended\r\n"));
        QCOMPARE(events, (QStringList{"setUp stream", "tearDown stream after ''"}));
        QVERIFY(io->logged("service: client of 'stream' does not read its replies, command ended", 3));

        a->pending = 0;
        QCOMPARE(send(*a, "hold\n"), QByteArray("A:hold:#waiting\r\n"));
        a->pending = ServiceCommand::MaxPendingBytes + 1;
        hold->send(ServiceCommand::Reply(*hold, 2, "3"));
        QCoreApplication::processEvents();
        QCOMPARE(interpreter->getActiveCommand(), hold);
        QCOMPARE(a->take(), QByteArray("c::3\r\n"));
    }

    // A connection whose writes fail is written to no further, its failed
    // write logged once, but the rest of its lines are handled, answered
    // into nothing; it is closed once its input has ended.
    void failedWriteEndsTheConnection()
    {
        interpreter->setLogInterval(60000);
        unlock(*a);
        a->writes = 0;
        a->failWrites = true;
        QCOMPARE(send(*a, "test 1\nquick\ntest 3\n"), QByteArray());
        QCOMPARE(events, (QStringList{"setUp quick", "tearDown quick after ''"}));
        QVERIFY(a->isOpen());
        QCOMPARE(send(*a, "quick\n"), QByteArray());
        QCOMPARE(events.size(), 4);
        QCOMPARE(a->writes, 1);
        QCOMPARE(io->count("write() failed errno=32,", 3), 1);
        emit a->readChannelFinished();
        QTRY_VERIFY(!a->isOpen());
        QCOMPARE(send(*b, "test\n"), QByteArray("?:test:#interpreter is locked\r\n"));

        // Many such connections: a few lines, then a count when the interval
        // ends. The interval began with the first failed write.
        for (int i = 0; i < 8; ++i) {
            FakeConnection gone;
            gone.failWrites = true;
            QCOMPARE(send(gone, "test\n"), QByteArray());
        }
        QCOMPARE(io->count("write() failed errno=32,", 3), int(LogRate::DefaultLines));
        QVERIFY(!io->logged("more connections with a failed write"));
        QVERIFY(TimerCheck::end(interpreter->failedWriteLogTimer()));
        QVERIFY(io->logged("service: 4 more connections with a failed write in 60000 ms", 3));
    }

    // A locked connection gets a few wrong passwords and a few lines, unlock
    // lines included; the next closes it.
    void lockedConnectionIsClosed_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("answered");
        QTest::addColumn<QByteArray>("closing");
        const QByteArray tooMany = "?::#too many requests while locked, connection closed\r\n";
        const int lines = ServiceInterpreter::MaxLockedLines;
        QTest::newRow("wrong passwords") << QByteArray("unlock x\n") << 3 << QByteArray("!:unlock x:#wrong password\r\n")
                                         << 3 << QByteArray("?::#too many wrong passwords, connection closed\r\n");
        QTest::newRow("bare unlocks") << QByteArray("unlock\n") << lines + 1
                                      << QByteArray("!:unlock:#wrong number of arguments min: 1 max: 1\r\n") << lines
                                      << tooMany;
        QTest::newRow("other lines") << QByteArray("help\n") << lines + 1
                                     << QByteArray("?:help:#interpreter is locked\r\n") << lines << tooMany;
        QTest::newRow("empty lines") << QByteArray("\n") << lines + 1 << QByteArray("a::#empty line\r\n") << lines
                                     << tooMany;
    }
    void lockedConnectionIsClosed()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, sent);
        QFETCH(QByteArray, reply);
        QFETCH(int, answered);
        QFETCH(QByteArray, closing);
        QByteArray out;
        for (int i = 0; i < sent; ++i) {
            QVERIFY(a->isOpen());
            out += send(*a, line);
        }
        QCOMPARE(out, reply.repeated(answered) + closing);
        QVERIFY(!a->isOpen());
    }

    // A connection not unlocked within its grace time is closed, counted
    // from its connect: lines it sends, or a guess waiting for its turn,
    // do not keep it.
    void lockedConnectionHasAGraceTime()
    {
        qint64 now = 0;
        interpreter->setClock([&now] { return now; });
        interpreter->setLockedGraceTime(60000);
        interpreter->setUnlockLimits({0, 100000});
        FakeConnection talker, waiting, rightful;
        unlock(*b);
        QCOMPARE(send(talker, "help\n"), QByteArray("?:help:#interpreter is locked\r\n"));
        QCOMPARE(send(waiting, "unlock x\n"), QByteArray("!:unlock x:#wrong password\r\n"));
        now = 30000;
        QCOMPARE(send(waiting, "unlock y\n"), QByteArray());
        QCOMPARE(send(rightful, "unlock Secret1\n"), QByteArray());
        QCOMPARE(send(talker, "help\n"), QByteArray("?:help:#interpreter is locked\r\n"));
        now = 59999;
        QCOMPARE(send(talker, "help\n"), QByteArray("?:help:#interpreter is locked\r\n"));
        TimerCheck::end(interpreter->graceTimer());
        QVERIFY(talker.isOpen() && waiting.isOpen() && rightful.isOpen());
        now = 60000;
        TimerCheck::end(interpreter->graceTimer());
        QTRY_VERIFY(!talker.isOpen());
        const QByteArray closed = "?::#not unlocked within 60000 ms, connection closed\r\n";
        QCOMPARE(talker.take(), closed);
        QVERIFY(io->logged("service connection from local closed: not unlocked within 60000 ms", 1));
        // Guesses already in line keep their turns past the time: a wrong
        // one is answered, then its connection closed; a right one unlocks.
        QVERIFY(waiting.isOpen() && rightful.isOpen());
        now = 100000;
        TimerCheck::end(interpreter->unlockTurnTimer());
        QCOMPARE(waiting.take(), "!:unlock y:#wrong password\r\n" + closed);
        QVERIFY(!waiting.isOpen());
        QVERIFY(rightful.isOpen());
        now = 200000;
        TimerCheck::end(interpreter->unlockTurnTimer());
        QCOMPARE(rightful.take(), QByteArray("a:unlock *:\r\n"));
        rightful.feed("test\n");
        interpreter->newServiceData(rightful);
        QTRY_COMPARE(rightful.output, QByteArray("a:test:\r\n"));
        // Unlocked connections have no such time.
        QVERIFY(b->isOpen());
        QCOMPARE(send(*b, "test\n"), QByteArray("a:test:\r\n"));
    }

    // A client that floods lines gets a few handled per turn of the event
    // loop, the others theirs in between; a locked one is dropped soon.
    void floodsAreHandledInTurns()
    {
        const int perTurn = ServiceInterpreter::LinesPerTurn;
        unlock(*b);
        QByteArray flood;
        for (int i = 0; i < 1000; ++i)
            flood += "x\n";
        const QByteArray locked = "?:x:#interpreter is locked\r\n";
        QCOMPARE(send(*a, flood), locked.repeated(perTurn));
        QCOMPARE(send(*b, "test\n"), QByteArray("a:test:\r\n"));
        QTRY_VERIFY(!a->isOpen());
        QCOMPARE(a->take(), locked.repeated(ServiceInterpreter::MaxLockedLines - perTurn) +
                                "?::#too many requests while locked, connection closed\r\n");
        QVERIFY(io->logged("service connection from local dropped: more than 32 requests while locked", 3));
        QCOMPARE(send(*b, "test\n"), QByteArray("a:test:\r\n"));

        // Unlocked, all lines are answered, in order, a share at a time.
        FakeConnection c;
        unlock(c);
        QByteArray lines, replies;
        for (int i = 0; i < 100; ++i) {
            lines += "test " + QByteArray::number(i) + "\n";
            replies += "a:test " + QByteArray::number(i) + ":\r\n";
        }
        const QByteArray first = send(c, lines);
        QCOMPARE(first.count("\r\n"), perTurn);
        QCOMPARE(send(*b, "test b\n"), QByteArray("a:test b:\r\n"));
        QTRY_COMPARE(first + c.output, replies);
        // Locked lines up to the bound, the unlock line among them, are only
        // refused.
        FakeConnection d;
        for (int i = 0; i < ServiceInterpreter::MaxLockedLines - 1; ++i)
            QCOMPARE(send(d, "help\n"), QByteArray("?:help:#interpreter is locked\r\n"));
        QVERIFY(d.isOpen());
        QCOMPARE(send(d, "unlock Secret1\nhelp x\n"), QByteArray("a:unlock *:\r\n!:help x:x unknown command\r\n"));
    }

    // The client closed its sending side: what it sent is answered, then
    // the connection is closed, also when an answer had to wait.
    void inputEndedIsAnsweredThenClosed()
    {
        qint64 now = 0;
        interpreter->setClock([&now] { return now; });
        interpreter->setUnlockLimits({0, 100});
        a->feed("unlock Secret1\ntest\n");
        interpreter->newServiceData(*a);
        emit a->readChannelFinished();
        QCOMPARE(a->output, QByteArray("a:unlock *:\r\na:test:\r\n"));
        QTRY_VERIFY(!a->isOpen());
        // A wrong guess first: the right one waits for its turn.
        FakeConnection c;
        QCOMPARE(send(c, "unlock x\n"), QByteArray("!:unlock x:#wrong password\r\n"));
        b->feed("unlock Secret1\ntest\nte");
        interpreter->newServiceData(*b);
        emit b->readChannelFinished();
        QCoreApplication::processEvents();
        QVERIFY(b->isOpen());
        QCOMPARE(b->output, QByteArray());
        now = 100;
        QVERIFY(TimerCheck::end(interpreter->unlockTurnTimer()));
        QTRY_VERIFY(!b->isOpen());
        QCOMPARE(b->take(), QByteArray("a:unlock *:\r\na:test:\r\n"));
        // A command that waits for its client ends at once.
        FakeConnection d;
        unlock(d);
        QCOMPARE(send(d, "reader\n"), QByteArray("A:reader:#send lines\r\n"));
        d.feed("line\n");
        interpreter->newServiceData(d);
        emit d.readChannelFinished();
        QTRY_VERIFY(!d.isOpen());
        QCOMPARE(d.take(), QByteArray("!:reader:#input ended, command ended\r\n"));
        QVERIFY(!interpreter->getActiveCommand());
    }

    void clientThatStaysSilentEndsItsCommand()
    {
        QTimer& idle = interpreter->clientIdleTimer();
        QCOMPARE(idle.interval(), int(ServiceInterpreter::DefaultClientIdleMs));
        unlock(*a);
        unlock(*b);
        QCOMPARE(send(*a, "reader\n"), QByteArray("A:reader:#send lines\r\n"));
        QVERIFY(idle.isActive());
        QCOMPARE(send(*a, "more\n"), QByteArray());
        QCOMPARE(send(*b, "test\n"),
                 QByteArray("?:test:#command 'reader' still running, type 'abort' to abort it.\r\n"));
        // Another client's line is no sign of this one.
        QVERIFY(!TimerCheck::restartedBy(idle, [this] { send(*b, "test\n"); }));
        b->take();
        QVERIFY(TimerCheck::end(idle));
        QCOMPARE(a->take(), QByteArray("!:reader:#no input for 60000 ms, command ended\r\n"));
        QCOMPARE(events, QStringList{"abort reader"});
        QVERIFY(!interpreter->getActiveCommand());
        QVERIFY(!idle.isActive());
        QCOMPARE(send(*a, "test\n"), QByteArray("a:test:\r\n"));
        // A client that goes on sending keeps it: each line starts the
        // interval anew; it ends as it should.
        a->take();
        events.clear();
        QCOMPARE(send(*a, "reader\n"), QByteArray("A:reader:#send lines\r\n"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(TimerCheck::restartedBy(idle, [this] { QCOMPARE(send(*a, "more\n"), QByteArray()); }));
        QCOMPARE(send(*a, "end\n"), QByteArray("a:reader:#read\r\n"));
        QVERIFY(!idle.isActive());
        QVERIFY(events.isEmpty());
        // A command that does not wait for its client has no such limit.
        QCOMPARE(send(*a, "stream\n"), QByteArray("A:stream:#waiting\r\n"));
        QVERIFY(!idle.isActive());
        QVERIFY(QMetaObject::invokeMethod(&idle, "timeout"));
        QCOMPARE(interpreter->getActiveCommand(), stream);
        QCOMPARE(a->take(), QByteArray());
    }

    void unlockedLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("other case") << QByteArray("HELP\r\n")
                                    << QByteArray("?:HELP:#unknown command, type 'help' for help.\r\n");
        QTest::newRow("test") << QByteArray("test\n") << QByteArray("a:test:\r\n");
        QTest::newRow("test arg") << QByteArray("  test \t x \r\n") << QByteArray("a:test x:\r\n");
        QTest::newRow("test two args") << QByteArray("test a b\r\n")
                                       << QByteArray("!:test a b:#wrong number of arguments min: 0 max: 1\r\n");
        QTest::newRow("NUL ends the line") << QByteArray("test\0junk\n", 10) << QByteArray("a:test:\r\n");
        QTest::newRow("not UTF-8") << QByteArray("\xff test\n")
                                   << QByteArray("?:? test:#unknown command, type 'help' for help.\r\n");
        QTest::newRow("empty") << QByteArray("\n") << QByteArray("a::#empty line\r\n");
        QTest::newRow("help Help") << QByteArray("help Help\r\n") << QByteArray("!:help Help:Help unknown command\r\n");
        QTest::newRow("help unlock")
            << QByteArray("help unlock\r\n")
            << QByteArray("A:help unlock:unlock [1-1]\r\nunlock the service interpreter\r\n"
                          "command has no return value\r\na:help unlock:\r\n");
        QTest::newRow("help help")
            << QByteArray("help help\r\n")
            << QByteArray("A:help help:help [0-1]\r\nget help or detailed help\r\nreturn value:\r\n"
                          "#list with all commands or detailed command description\r\na:help help:\r\n");
        QTest::newRow("help two args")
            << QByteArray("help a b\n") << QByteArray("!:help a b:#wrong number of arguments min: 0 max: 1\r\n");
        QTest::newRow("delayed, too many args")
            << QByteArray("stream a b\n") << QByteArray("!:stream a b:#wrong number of arguments min: 0 max: 1\r\n");
    }
    void unlockedLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        unlock(*a);
        QCOMPARE(send(*a, line), reply);
        QVERIFY(!interpreter->getActiveCommand());
        QVERIFY(events.isEmpty());
    }

    void helpList()
    {
        auto table = createServiceCommands(QString::fromLatin1(password));
        QCOMPARE(table.front()->name, "unlock");
        // The interface's own commands only; each command group checks its
        // entries in its own tests.
        table.erase(std::remove_if(table.begin(), table.end(),
                                   [](ServiceCommand* c) {
                                       const QByteArray name(c->name);
                                       const bool other = name != "unlock" && name != "help" && name != "test";
                                       if (other)
                                           delete c;
                                       return other;
                                   }),
                    table.end());
        table.push_back(new Probe("averyverylongcommandnamenotcut", 2, 11, "long"));
        table.push_back(new Probe("Zeta", 0, 0, "capital"));
        interpreter.reset(new ServiceInterpreter(table));
        unlock(*a);
        QCOMPARE(send(*a, "help\r\n"),
                 QByteArray("A:help:\r\n"
                            "Zeta .........................[0-0] capital\r\n"
                            "averyverylongcommandnamenotcut [2-11] long\r\n"
                            "help .........................[0-1] get help or detailed help\r\n"
                            "test .........................[0-1] do nothing\r\n"
                            "unlock .......................[1-1] unlock the service interpreter\r\n"
                            "a:help:\r\n"));
    }

    void lineEnds()
    {
        unlock(*a);
        QCOMPARE(send(*a, "test\r"), QByteArray());
        QCOMPARE(send(*a, "\n"), QByteArray("a:test:\r\n"));
        QCOMPARE(send(*a, "test 1\ntest 2\r\nte"), QByteArray("a:test 1:\r\na:test 2:\r\n"));
        QCOMPARE(send(*a, "st 3\n"), QByteArray("a:test 3:\r\n"));
    }

    void busyAndAbort()
    {
        unlock(*a);
        unlock(*b);
        QCOMPARE(send(*a, "stream\n"), QByteArray("A:stream:#waiting\r\n"));
        QCOMPARE(events, QStringList{"setUp stream"});
        const QByteArray busy = ":#command 'stream' still running, type 'abort' to abort it.\r\n";
        QCOMPARE(send(*a, "test\n\n"), "?:test" + busy + "?:" + busy);
        // A connection that may not start commands may not stop them, but
        // it may unlock while the command runs.
        FakeConnection late;
        QCOMPARE(send(late, "abort\n"), QByteArray("?:abort:#interpreter is locked\r\n"));
        QCOMPARE(send(late, "unlock Secret1\n"), QByteArray("a:unlock *:\r\n"));
        QCOMPARE(send(late, "test\n"), "?:test" + busy);
        QCOMPARE(interpreter->getActiveCommand(), stream);
        // Aborted from b, answered on a.
        QCOMPARE(send(*b, "abort now\n"), QByteArray());
        QCOMPARE(a->take(), QByteArray("a:abort now:#aborted command 'stream'\r\n"));
        QCOMPARE(events, (QStringList{"setUp stream", "tearDown stream after ''"}));
        QVERIFY(!interpreter->getActiveCommand());
        QCOMPARE(send(*a, "test\n"), QByteArray("a:test:\r\n"));
    }

    void notAbortable()
    {
        unlock(*a);
        QCOMPARE(send(*a, "hold 1\n"), QByteArray("A:hold 1:#waiting\r\n"));
        QCOMPARE(send(*a, "abort\n"), QByteArray("a:abort:#cannot abort command 'hold'\r\n"));
        QCOMPARE(interpreter->getActiveCommand(), hold);
        // Its final reply goes out before its tear-down.
        hold->commandDone(ServiceCommand::Reply(*hold, 0, "#done"));
        QCOMPARE(events, (QStringList{"setUp hold", "tearDown hold after 'a:hold 1:#done\r\n'"}));
        QVERIFY(!interpreter->getActiveCommand());
    }

    void finishesInsideStart()
    {
        unlock(*a);
        QCOMPARE(send(*a, "quick\ntest\n"), QByteArray("a:quick:#done at once\r\na:test:\r\n"));
        QCOMPARE(events, (QStringList{"setUp quick", "tearDown quick after 'a:quick:#done at once\r\n'"}));
        QVERIFY(!interpreter->getActiveCommand());
    }

    void lateReplyEndsNothing()
    {
        unlock(*a);
        send(*a, "stream\n");
        send(*a, "abort\n");
        QCOMPARE(send(*a, "hold\n"), QByteArray("A:hold:#waiting\r\n"));
        io->clearLog();
        stream->commandDone(ServiceCommand::Reply(*stream, 0, "#late"));
        QCOMPARE(a->take(), QByteArray());
        QCOMPARE(interpreter->getActiveCommand(), hold);
        QCOMPARE(io->count("call \"", 3), 1);
        // The public form with nothing active: the tested-call message.
        hold->commandDone(ServiceCommand::Reply(*hold, 0));
        io->clearLog();
        interpreter->commandDone(ServiceCommand::Reply(QStringLiteral("x"), 0));
        QVERIFY(io->logged("call \"!activeCommand\" returned 1.", 3));
    }

    void closedConnectionEndsCommand_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("destroy");
        QTest::newRow("abortable, closed") << QByteArray("stream") << false;
        QTest::newRow("abortable, destroyed") << QByteArray("stream") << true;
        QTest::newRow("not abortable, closed") << QByteArray("hold") << false;
        QTest::newRow("not abortable, destroyed") << QByteArray("hold") << true;
    }
    void closedConnectionEndsCommand()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, destroy);
        unlock(*a);
        unlock(*b);
        QCOMPARE(send(*a, command + "\n"), QByteArray("A:" + command + ":#waiting\r\n"));
        if (destroy)
            a.reset();
        else
            a->close();
        QVERIFY(!interpreter->getActiveCommand());
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(1), "tearDown " + command + " after '-'");
        // A reply that comes anyway goes nowhere.
        Streamer* s = command == "stream" ? stream : hold;
        s->commandDone(ServiceCommand::Reply(*s, 0, "#late"));
        s->send(ServiceCommand::Reply(*s, 2, "#late"));
        QCOMPARE(events.size(), 2);
        if (a)
            QCOMPARE(a->output, QByteArray());
        QCOMPARE(send(*b, "test\n"), QByteArray("a:test:\r\n"));
    }

    void overlongLines()
    {
        const int cap = ServiceInterpreter::MaxLineLength;
        const QByteArray refused = "?::#line longer than 65536 bytes refused\r\n";
        // Refused while locked too.
        QCOMPARE(send(*a, QByteArray(cap, 'x') + "\ntest\n"), refused + "?:test:#interpreter is locked\r\n");
        unlock(*a);
        const QByteArray fits = "test " + QByteArray(cap - 6, 'y') + "\n";
        QCOMPARE(fits.size(), cap);
        QCOMPARE(send(*a, fits), "a:" + fits.left(cap - 1) + ":\r\n");
        QCOMPARE(send(*a, "test " + QByteArray(cap - 5, 'y') + "\ntest\n"), refused + "a:test:\r\n");
        // A megabyte without line end, in pieces: refused once, the rest
        // of it up to its end skipped.
        QByteArray out;
        for (int i = 0; i < 16; ++i)
            out += send(*a, QByteArray(cap, char('a' + i)));
        QCOMPARE(out, refused);
        QCOMPARE(send(*a, "still the same line\ntest 2\n"), QByteArray("a:test 2:\r\n"));
    }

private:
    QByteArray send(FakeConnection& conn, const QByteArray& bytes)
    {
        conn.feed(bytes);
        interpreter->newServiceData(conn);
        return conn.take();
    }
    void unlock(FakeConnection& conn)
    {
        QCOMPARE(send(conn, "unlock Secret1\r\n"), QByteArray("a:unlock *:\r\n"));
    }

    std::unique_ptr<TestBasicIoManager> io;
    std::unique_ptr<ServiceInterpreter> interpreter;
    std::unique_ptr<FakeConnection> a;
    std::unique_ptr<FakeConnection> b;
    Streamer* stream = nullptr;
    Streamer* hold = nullptr;
};

QTEST_GUILESS_MAIN(TestServiceInterpreter)
#include "tst_serviceinterpreter.moc"
