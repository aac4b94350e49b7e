/*
 * Tests the device classes below the protocol: the bounded Fifo, the socket-backed BTIODevice and
 * the queue-backed BufferedBTIODevice. Links are run against no adapter, a recording adapter or
 * one end of a local socket pair, so no Bluetooth hardware is needed. A link deletes itself after
 * close(), but only through a deferred delete. Tests that hold a link therefore close it and then
 * call deferredDeletes(), or wait until a guarded pointer turns null.
 */
#include <QSignalSpy>
#include <QtTest>
#include <sys/socket.h>
#include <unistd.h>

#include "service/bluetoothadapter.h"
#include "service/bluetoothiodevice.h"
#include "testiomanager.h"

namespace {

// Records what links hand to their adapter.
class RecordingAdapter : public BTAdapter
{
public:
    bool start() override { return true; }
    bool isIdle() override { return true; }
    BTIODevice* requestConnection(const QString&, QString, QString, int) override { return nullptr; }
    bool reserved1(int) override { return false; }
    // Records the bytes and reports full success unless writeResult is negative, in which case
    // that value is returned as the error.
    qint64 write(const char* data, qint64 length, BTIODevice*) override
    {
        sent.append(data, int(length));
        return writeResult < 0 ? writeResult : length;
    }
    // 7 and 42 are arbitrary but distinct, so a test can tell that a link passed the question on
    // to its adapter.
    qint64 bytesToWrite() override { return 7; }
    int signalStrength() override { return 42; }
    void closeConnection(BTIODevice* device) override { closed.append(device); }

    QByteArray sent;
    qint64 writeResult = 0;
    // Not owned, and the links delete themselves, so entries may only be compared or counted once
    // a link is gone.
    QList<BTIODevice*> closed;
};

// Runs pending deleteLater() calls at once, as a test function does not return to the event loop
// in between.
void deferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestBluetoothLink : public QObject
{
    Q_OBJECT

private slots:
    void init() { io.reset(new TestIoManager(QString())); io->echo = false; }
    void cleanup() { io.reset(); }

    void fifoWrite_data();
    void fifoWrite();
    void fifoWriteAvailable();
    void fifoRead_data();
    void fifoRead();
    void fifoDrop_data();
    void fifoDrop();
    void fifoReadFrom();

    void closeAnnouncesOnceAndDeletes();
    void closeTellsAdapter();
    void peerEndingTheLinkClosesIt();
    void bytesFlowOverTakenSocket();

    void bufferedReadsWhatWasPushed();
    void bufferedQueueDropsOldest();
    void bufferedCanReadLineOnCarriageReturn();
    void bufferedNotOpenReadsMinusOne();
    void bufferedWritesThroughAdapter();

private:
    std::unique_ptr<TestIoManager> io;
};

// Rows for a queue of four bytes. The result is false as soon as a byte is lost, whether it was
// held before or is part of the new data.
void TestBluetoothLink::fifoWrite_data()
{
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QByteArray>("added");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("result");
    QTest::newRow("fits") << QByteArray("ab") << QByteArray("c") << QByteArray("abc") << true;
    QTest::newRow("exactly full") << QByteArray("ab") << QByteArray("cd") << QByteArray("abcd") << true;
    // 2 + 3 bytes are one too many, so the oldest, a, makes room.
    QTest::newRow("oldest dropped") << QByteArray("ab") << QByteArray("cde") << QByteArray("bcde") << false;
    // Only the last four bytes of the new data can stay, and nothing of the old.
    QTest::newRow("longer than queue") << QByteArray("ab") << QByteArray("123456") << QByteArray("3456") << false;
    QTest::newRow("longer, empty queue") << QByteArray() << QByteArray("123456") << QByteArray("3456") << false;
}

void TestBluetoothLink::fifoWrite()
{
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, added);
    QFETCH(QByteArray, after);
    QFETCH(bool, result);
    Fifo fifo(4);
    // Also covers the row with an empty queue: writing zero bytes counts as success.
    QVERIFY(fifo.write(held.constData(), held.size()));
    QCOMPARE(fifo.write(added.constData(), added.size()), result);
    QCOMPARE(QByteArray(fifo.data(), fifo.count()), after);
}

// Unlike write(), this drops nothing: it takes only what fits, here 2 of 5 bytes, and returns that
// number, 0 when full.
void TestBluetoothLink::fifoWriteAvailable()
{
    Fifo fifo(4);
    fifo.write("ab", 2);
    QCOMPARE(fifo.writeAvailable("cdefg", 5), 2);
    QCOMPARE(QByteArray(fifo.data(), fifo.count()), QByteArray("abcd"));
    QCOMPARE(fifo.writeAvailable("x", 1), 0);
}

void TestBluetoothLink::fifoRead_data()
{
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<QByteArray>("got");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("left");
    // Asking for more than is held returns false but still hands out the four bytes and empties
    // the queue.
    QTest::newRow("more than held") << QByteArray("abcd") << 10 << QByteArray("abcd") << false << QByteArray();
    QTest::newRow("all of it") << QByteArray("abcd") << 4 << QByteArray("abcd") << true << QByteArray();
    QTest::newRow("part") << QByteArray("abcd") << 3 << QByteArray("abc") << true << QByteArray("d");
    QTest::newRow("empty") << QByteArray() << 4 << QByteArray() << false << QByteArray();
}

void TestBluetoothLink::fifoRead()
{
    QFETCH(QByteArray, held);
    QFETCH(int, maxSize);
    QFETCH(QByteArray, got);
    QFETCH(bool, result);
    QFETCH(QByteArray, left);
    Fifo fifo(4);
    fifo.write(held.constData(), held.size());
    // Sized for the largest maxSize in the table.
    char out[10] = {};
    QCOMPARE(fifo.read(out, maxSize), result);
    QCOMPARE(QByteArray(out, got.size()), got);
    QCOMPARE(QByteArray(fifo.data(), fifo.count()), left);
}

void TestBluetoothLink::fifoDrop_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("left");
    QTest::newRow("zero") << 0 << QByteArray("abc");
    // A negative count must leave the queue alone rather than move its start backwards.
    QTest::newRow("negative") << -1 << QByteArray("abc");
    QTest::newRow("some") << 2 << QByteArray("c");
    QTest::newRow("more than held") << 9 << QByteArray();
}

void TestBluetoothLink::fifoDrop()
{
    QFETCH(int, count);
    QFETCH(QByteArray, left);
    Fifo fifo(4);
    fifo.write("abc", 3);
    fifo.drop(count);
    QCOMPARE(QByteArray(fifo.data(), fifo.count()), left);
}

void TestBluetoothLink::fifoReadFrom()
{
    QBuffer source;
    source.setData("123456");
    source.open(QIODevice::ReadOnly);
    Fifo fifo(4);
    fifo.write("a", 1);
    // One of four places is taken, so 3 bytes are read although 10 were allowed.
    QCOMPARE(fifo.readFrom(&source, 10), qint64(3));
    QCOMPARE(QByteArray(fifo.data(), fifo.count()), QByteArray("a123"));
    QCOMPARE(fifo.readFrom(&source, 10), qint64(0)); // no room
    // A full queue must not consume from the source, or those bytes would be lost.
    QCOMPARE(source.pos(), qint64(3));
}

void TestBluetoothLink::closeAnnouncesOnceAndDeletes()
{
    // The guarded pointer turns null when the link is deleted. The link is open right after
    // construction, without a socket or adapter.
    QPointer<BTIODevice> link = new BTIODevice(nullptr, QStringLiteral("00:11:22:33:44:55"));
    QVERIFY(link->isOpen());
    QSignalSpy gone(link.data(), SIGNAL(disconnected()));
    link->close();
    QCOMPARE(gone.count(), 1);
    link->close(); // already closed: nothing
    QCOMPARE(gone.count(), 1);
    // Still alive here, so slots connected to disconnected() may use the link; the delete comes
    // with the next deferred events.
    QVERIFY(link);
    deferredDeletes();
    QVERIFY(!link);
}

void TestBluetoothLink::closeTellsAdapter()
{
    RecordingAdapter adapter;
    BTIODevice* link = new BTIODevice(&adapter, QStringLiteral("00:11:22:33:44:55"));
    QCOMPARE(link->remoteAddress(), QStringLiteral("00:11:22:33:44:55"));
    // The plain link does not ask its adapter, which would have said 42; the buffered link does.
    QCOMPARE(link->signalStrength(), -1);
    link->close();
    QCOMPARE(adapter.closed, QList<BTIODevice*>{link});
    // Deletes the link while the adapter on this stack frame still exists.
    deferredDeletes();
}

void TestBluetoothLink::peerEndingTheLinkClosesIt()
{
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    RecordingAdapter adapter;
    QPointer<BTIODevice> link = new BTIODevice(&adapter, QStringLiteral("00:11:22:33:44:55"));
    QSignalSpy connected(link.data(), SIGNAL(connected()));
    QSignalSpy gone(link.data(), SIGNAL(disconnected()));
    // open() takes over the descriptor and announces connected() before it returns.
    link->open(fds[0]);
    QCOMPARE(connected.count(), 1);
    ::close(fds[1]);
    // The retry loop runs the event loop, which notices the closed far end and also carries out
    // the deferred delete. After that only the number of entries in adapter.closed is checked,
    // since the pointer is dead.
    QTRY_VERIFY(!link);
    QCOMPARE(gone.count(), 1);
    QCOMPARE(adapter.closed.size(), 1);
}

void TestBluetoothLink::bytesFlowOverTakenSocket()
{
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    QPointer<BTIODevice> link = new BTIODevice(nullptr, QStringLiteral("00:11:22:33:44:55"));
    link->open(fds[0]);
    QCOMPARE(link->state(), QAbstractSocket::ConnectedState);
    QVERIFY(!io->logged("returned"));

    QCOMPARE(::write(fds[1], "ping", 4), ssize_t(4));
    QTRY_COMPARE(link->bytesAvailable(), qint64(4));
    QCOMPARE(link->readAll(), QByteArray("ping"));

    link->write("pong");
    link->close(); // flushes what was written before it goes
    char in[8] = {};
    QCOMPARE(::read(fds[1], in, sizeof in), ssize_t(4));
    QCOMPARE(QByteArray(in, 4), QByteArray("pong"));
    // Zero means end of stream: the link has closed the descriptor it was given, so the test
    // closes only its own end.
    QCOMPARE(::read(fds[1], in, sizeof in), ssize_t(0));
    ::close(fds[1]);
    deferredDeletes();
    QVERIFY(!link);
}

void TestBluetoothLink::bufferedReadsWhatWasPushed()
{
    BufferedBTIODevice* link = new BufferedBTIODevice(nullptr, QStringLiteral("00:11:22:33:44:55"));
    QSignalSpy ready(link, SIGNAL(readyRead()));
    QVERIFY(link->pushData("hello", 5));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(link->bytesAvailable(), qint64(5));
    QCOMPARE(link->read(3), QByteArray("hel"));
    QCOMPARE(link->readAll(), QByteArray("lo"));
    // Without an adapter there is nothing to ask, and the link falls back to 0 here and -1 for the
    // signal strength.
    QCOMPARE(link->bytesToWrite(), qint64(0));
    QCOMPARE(link->signalStrength(), -1);
    link->close();
    deferredDeletes();
}

void TestBluetoothLink::bufferedQueueDropsOldest()
{
    BufferedBTIODevice* link = new BufferedBTIODevice(nullptr, QStringLiteral("00:11:22:33:44:55"));
    const QByteArray big(BufferedBTIODevice::QueueSize + 10, 'x');
    // The push is 20 bytes longer than the queue: ten digits and ten of the x bytes must go. If
    // the newest bytes were dropped instead, the digits would show up in readAll().
    QVERIFY(!link->pushData((QByteArray("0123456789") + big).constData(), big.size() + 10));
    QVERIFY(io->logged("oldest bytes dropped", 3));
    QCOMPARE(link->readAll(), big.right(BufferedBTIODevice::QueueSize));
    link->close();
    deferredDeletes();
}

// A carriage return ends a line here, while QIODevice itself looks for a line feed.
void TestBluetoothLink::bufferedCanReadLineOnCarriageReturn()
{
    BufferedBTIODevice* link = new BufferedBTIODevice(nullptr, QStringLiteral("00:11:22:33:44:55"));
    link->pushData("abc", 3);
    QVERIFY(!link->canReadLine());
    link->pushData("\r", 1);
    QVERIFY(link->canReadLine());
    link->close();
    deferredDeletes();
}

void TestBluetoothLink::bufferedNotOpenReadsMinusOne()
{
    // Makes readData() callable from the test. QIODevice::read() returns -1 by itself on a closed
    // device, so going through it would not show what readData() does.
    struct Probe : BufferedBTIODevice
    {
        using BufferedBTIODevice::BufferedBTIODevice;
        using BufferedBTIODevice::readData;
    };
    Probe* link = new Probe(nullptr, QStringLiteral("00:11:22:33:44:55"));
    link->pushData("abc", 3);
    link->close();
    char out[4];
    // Three bytes were pushed before the close, yet the result is -1 and not 3.
    QCOMPARE(link->readData(out, 4), qint64(-1));
    deferredDeletes();
}

void TestBluetoothLink::bufferedWritesThroughAdapter()
{
    RecordingAdapter adapter;
    BufferedBTIODevice* link = new BufferedBTIODevice(&adapter, QStringLiteral("00:11:22:33:44:55"));
    QSignalSpy written(link, SIGNAL(bytesWritten(qint64)));
    QCOMPARE(link->write("data", 4), qint64(4));
    QCOMPARE(adapter.sent, QByteArray("data"));
    QCOMPARE(written.count(), 1);
    QCOMPARE(link->bytesToWrite(), qint64(7));
    QCOMPARE(link->signalStrength(), 42);
    adapter.writeResult = -1;
    // The adapter's error reaches the caller, and bytesWritten() is not emitted for a failed
    // write.
    QCOMPARE(link->write("more", 4), qint64(-1));
    QCOMPARE(written.count(), 1);
    link->close();
    deferredDeletes();
}

QTEST_MAIN(TestBluetoothLink)
#include "tst_bluetoothlink.moc"
