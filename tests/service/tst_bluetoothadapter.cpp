/*
 * Tests the Bluetooth adapter and the service command testbluetooth without a radio. Each test
 * gets a fresh BluetoothIo layer holding a SimBTStack; the test plants remote devices, service
 * records or a one-off failure in that stack and then drives the adapter built on it.
 * BTLoopbackPeer plays the remote end of a link, and signal spies wait for results that arrive
 * through the event loop. The command tests feed request lines to a ServiceInterpreter over a
 * FakeConnection and compare the exact reply bytes. Deletions the adapter has queued run only when
 * events are processed, so tests that check for vanished links flush them explicitly.
 */
#include <QSignalSpy>
#include <QtTest>
#include <cerrno>
#include <memory>
#include <unistd.h>

#include "fakeconnection.h"
#include "service/bluetoothadapter.h"
#include "service/bluetoothiodevice.h"
#include "service/bluetoothloopbackpeer.h"
#include "service/bluetoothsdp.h"
#include "service/bluetoothsimstack.h"
#include "service/commandtable.h"
#include "service/serviceinterpreter.h"
#include "simulator/simiomanager.h"
#include "stderrcapture.h"
#include "testiomanager.h"

namespace {

const QUuid serviceClass(QStringLiteral("324abf72-12ba-affe-affe-913920a7cccc"));
// Must stay the numeric form of remoteText below: tests plant devices under the number and then
// ask the adapter for them by the text.
const quint64 remoteAddress = 0x001122AABBCCull;
const QString remoteText = QStringLiteral("00:11:22:AA:BB:CC");

// A layer whose adapter runs over a stack the test holds.
class BluetoothIo : public TestIoManager
{
public:
    // With withAdapter false, getBTAdapter() builds no adapter, which is how a device without
    // Bluetooth is played.
    explicit BluetoothIo(bool withAdapter = true) : TestIoManager(QString()), withAdapter(withAdapter)
    {
        echo = false;
    }
    BTAdapter* getBTAdapter() override
    {
        // Built on first use and kept in btAdapter, so later calls return the same object. A test
        // can therefore prepare the stack before any adapter exists.
        if (withAdapter && !btAdapter)
            btAdapter = new BTAdapter_Windows(this, stack);
        return btAdapter;
    }
    // The static_cast holds because getBTAdapter() above builds a BTAdapter_Windows and nothing
    // else.
    BTAdapter_Windows* adapter() { return static_cast<BTAdapter_Windows*>(getBTAdapter()); }

    // The test keeps this handle to plant devices and failures and to count open sockets, starts
    // and registrations behind the adapter's back.
    std::shared_ptr<SimBTStack> stack = std::make_shared<SimBTStack>();
    bool withAdapter;
};

// Runs the deleteLater() calls still queued in this thread. A null receiver means objects of every
// kind; without this call, a link that has closed could still exist when a test checks that it is
// gone.
void deferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests. A slot whose
// name ends in _data supplies the rows for the slot of the same name without that ending.
class TestBluetoothAdapter : public QObject
{
    Q_OBJECT

private slots:
    // Called before each test function and again before each data row, so sockets, pairings and
    // registrations do not carry over from one row to the next.
    void init() { io.reset(new BluetoothIo); }
    void cleanup()
    {
        // The layer goes first, so that deletions queued by its destruction are also carried out
        // before the next test starts.
        io.reset();
        deferredDeletes();
    }

    void addressText_data();
    void addressText();
    void sdpRejectsMalformedElements_data();
    void sdpRejectsMalformedElements();

    void serverPublishesAndListens();
    void serverStartsOnlyOnce();
    void stoppedServerCanStartAgain();
    void serverStartFailures_data();
    void serverStartFailures();
    void unreadableServiceClassIsLogged();
    void pairingCodeGuardsTheServer();

    void incomingLinkIsClaimedOnce();
    void unclaimedLinkIsClosedByTheNext();
    void outgoingLinkConnects();
    void outgoingLinkFails();
    void secondRequestWhilePendingIsRefused();

    void scanListsDiscoverableDevices();
    void scanThatCannotStart();
    void servicesListOnlyRfcommWith128BitClass();
    void servicesSkipGarbageRecords();

    void testBluetooth_data();
    void testBluetooth();
    void testBluetoothReportsAddressWhenReady();
    void testBluetoothWithoutAdapter();
    void simulatedLayerOwnsOneAdapter();

private:
    // The adapter with the protocol's server running.
    BTAdapter_Windows* serving()
    {
        BTAdapter_Windows* a = io->adapter();
        // QVERIFY contains a plain return, which would not compile in a function returning a
        // pointer, hence the void lambda. A failure is recorded but leaves only the lambda: the
        // adapter is still returned and the calling test goes on.
        [&] { QVERIFY(a->startServer(serviceClass.toString(QUuid::WithoutBraces), QStringLiteral("1234"), 0)); }();
        return a;
    }
    // Runs the event loop until `spy` has `count` emissions.
    static bool waitFor(QSignalSpy& spy, int count = 1)
    {
        // wait() returns early on an emission, so the limit of 200 rounds of 10 ms is reached only
        // when the signal stays away, after about two seconds. The count covers the spy's whole
        // life: to wait for a second emission, pass 2.
        for (int i = 0; i < 200 && spy.count() < count; ++i)
            spy.wait(10);
        return spy.count() >= count;
    }

    // Tests that need a different layer replace this one themselves; cleanup() copes with it being
    // null.
    std::unique_ptr<BluetoothIo> io;
};

void TestBluetoothAdapter::addressText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint64>("address");
    QTest::newRow("upper") << "00:11:22:AA:BB:CC" << true << quint64(remoteAddress);
    QTest::newRow("lower") << "00:11:22:aa:bb:cc" << true << quint64(remoteAddress);
    // The cast matters: a bare 0 would be an int, and Qt Test checks at run time that a value's
    // type matches its column. Rows marked invalid carry 0 only to fill the column, since
    // addressText() does not compare it.
    QTest::newRow("in parentheses") << "(00:11:22:AA:BB:CC)" << false << quint64(0);
    QTest::newRow("short") << "00:11:22:AA:BB:C" << false << quint64(0);
    QTest::newRow("other separator") << "00-11-22-AA-BB-CC" << false << quint64(0);
    QTest::newRow("not hex") << "00:11:22:AA:BB:CG" << false << quint64(0);
    QTest::newRow("empty") << "" << false << quint64(0);
}

void TestBluetoothAdapter::addressText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(quint64, address);
    quint64 parsed = 0;
    QCOMPARE(BTAddress::fromString(text, parsed), valid);
    // Text that parses must also survive the way back, and output is upper case:
    // "00:11:22:aa:bb:cc" becomes 0x001122AABBCC and prints as "00:11:22:AA:BB:CC".
    if (valid) {
        QCOMPARE(parsed, address);
        QCOMPARE(BTAddress::toString(parsed), text.toUpper());
    }
}

void TestBluetoothAdapter::sdpRejectsMalformedElements_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    // fromHex() skips the blanks, which only set off the header from the data. Here the length
    // byte 0x10 announces 16 bytes and two follow; in the next row 0xffff announces 65535 and
    // again two follow.
    QTest::newRow("length beyond data") << QByteArray::fromHex("3510 0900");
    QTest::newRow("16-bit length beyond data") << QByteArray::fromHex("36ffff 0900");
    QTest::newRow("fixed size cut") << QByteArray::fromHex("0a0001");
    QTest::newRow("unknown type") << QByteArray::fromHex("f800");
    QTest::newRow("nil with size") << QByteArray::fromHex("01");
    QTest::newRow("length field cut") << QByteArray::fromHex("36");
}

void TestBluetoothAdapter::sdpRejectsMalformedElements()
{
    QFETCH(QByteArray, bytes);
    int pos = 0;
    BTSdp::Element e;
    QVERIFY(!BTSdp::parse(bytes, pos, e));
    // A failed parse must not move the position, even when it had already read a header.
    QCOMPARE(pos, 0);
    bool malformed = false;
    // The same bytes are then searched as a whole record. The flag starts out false, so a true
    // value can only come from attribute() reporting broken data.
    QVERIFY(!BTSdp::attribute(bytes, BTSdp::ProtocolDescriptorList, e, &malformed));
    QVERIFY(malformed);
}

void TestBluetoothAdapter::serverPublishesAndListens()
{
    BTAdapter_Windows* adapter = io->adapter();
    // The address is known only once a server has been started;
    // testBluetoothReportsAddressWhenReady() relies on this too.
    QVERIFY(adapter->localAddress().isNull());
    QVERIFY(adapter->startServer(serviceClass.toString(QUuid::WithoutBraces), QStringLiteral("1234"), 1));
    QCOMPARE(adapter->localAddress(), BTAddress::toString(SimBTStack::DefaultLocalAddress));
    // Six pairs of hex digits and five colons make 17 characters, while the log line below prints
    // the same address in lower case without separators.
    QCOMPARE(adapter->localAddress().size(), 17);
    QVERIFY(io->logged("Local Bluetooth device is 0002a5b7e1c4 \nServer channel = 1\n", 1));
    // The pairing code handed to startServer() must not turn up in the log.
    QVERIFY(!io->logged("1234"));

    const QList<BTServiceRegistration> published = io->stack->registrations();
    QCOMPARE(published.size(), 1);
    QCOMPARE(published[0].instanceName, QStringLiteral("Qirocomm"));
    QCOMPARE(published[0].serviceClass, serviceClass);
    QCOMPARE(published[0].address.port, 1u);
    QCOMPARE(published[0].address.address, quint64(SimBTStack::DefaultLocalAddress));
}

void TestBluetoothAdapter::serverStartsOnlyOnce()
{
    BTAdapter_Windows* adapter = serving();
    // The refused start must leave the running server alone: one socket stays open, and the link
    // made below still rings.
    QVERIFY(!adapter->startServer(serviceClass.toString(), QString(), 0));
    QVERIFY(io->logged("\"already started\"", 3));
    QCOMPARE(io->stack->openSockets(), 1);
    // The first server still takes links.
    QSignalSpy ring(adapter, SIGNAL(ring(QString)));
    BTLoopbackPeer peer(*io->stack);
    QVERIFY(peer.connectTo(serviceClass));
    QVERIFY(waitFor(ring));
}

void TestBluetoothAdapter::stoppedServerCanStartAgain()
{
    BTAdapter_Windows* adapter = io->adapter();
    adapter->stopServer(); // none running: nothing
    adapter = serving();
    adapter->stopServer();
    QCOMPARE(io->stack->openSockets(), 0);
    BTLoopbackPeer peer(*io->stack);
    // The stack still lists the stopped server's registration, so this shows that being listed is
    // not enough to be reachable.
    QVERIFY(!peer.connectTo(serviceClass));
    QVERIFY(adapter->startServer(serviceClass.toString(), QString(), 0));
    // The stop did not remove the first entry, so the restart brings the list to two.
    QCOMPARE(io->stack->registrations().size(), 2);
    QVERIFY(peer.connectTo(serviceClass));
}

void TestBluetoothAdapter::serverStartFailures_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("message");
    // Every number 24 in these messages is EMFILE, the error serverStartFailures() injects. The
    // failures are listed in the order of the start steps they break.
    QTest::newRow("socket") << int(SimBTStack::Socket) << QByteArray("\"Failed to get bluetooth socket! 24\n\"");
    QTest::newRow("protocol info") << int(SimBTStack::ProtocolInfo) << QByteArray("\"can't get protocol info\"");
    QTest::newRow("bind") << int(SimBTStack::Bind) << QByteArray("\"bind error 24\n\"");
    QTest::newRow("getsockname") << int(SimBTStack::LocalName) << QByteArray("\"getsockname error 24\n\"");
    QTest::newRow("listen") << int(SimBTStack::Listen) << QByteArray("\"listen error 24\n\"");
    QTest::newRow("register") << int(SimBTStack::Register) << QByteArray();
}

void TestBluetoothAdapter::serverStartFailures()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, message);
    // Only the next call of this operation fails, so the start at the end of the test can succeed
    // on the same stack.
    io->stack->failNext(SimBTStack::Operation(operation), EMFILE);
    StderrCapture err;
    QTemporaryFile out;
    QVERIFY(out.open());
    // One of the failures is printed to stdout rather than logged, so stdout is pointed at a
    // temporary file during the start and the real one is kept in saved.
    const int saved = ::dup(STDOUT_FILENO);
    // Text buffered before this point would otherwise be flushed into the file and spoil the
    // comparison.
    std::fflush(stdout);
    ::dup2(out.handle(), STDOUT_FILENO);
    const bool started = io->adapter()->startServer(serviceClass.toString(), QString(), 0);
    // The message may still sit in the stdio buffer; it has to be written out before the
    // descriptor is switched back, or it would miss the file.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // Checked only now because a failing QVERIFY returns at once, which would leave stdout
    // redirected for all later tests.
    QVERIFY(!started);
    // The duplicated descriptor shares its file offset with out, so writing has moved it to the
    // end; reading needs it back at the start.
    out.seek(0);
    // The row without a message is the registration failure, whose text is expected on stdout; the
    // other rows are looked up in the log.
    if (message.isEmpty())
        QCOMPARE(out.readAll(), QByteArray("=CRITICAL= | WSASetService() call failed. WSAGetLastError=[24]\n"));
    else
        QVERIFY2(io->logged(message, 3), message.constData());
    // Nothing of the failed start is left behind, and a later start works.
    QCOMPARE(io->stack->openSockets(), 0);
    QVERIFY(io->adapter()->startServer(serviceClass.toString(), QString(), 0));
}

void TestBluetoothAdapter::unreadableServiceClassIsLogged()
{
    // Text that is no UUID does not stop the server: the start succeeds, the problem is only
    // logged, and the null UUID is published as the class.
    QVERIFY(io->adapter()->startServer(QStringLiteral("not-a-uuid"), QString(), 0));
    QVERIFY(io->logged("returned 1.", 3));
    QCOMPARE(io->stack->registrations().value(0).serviceClass, QUuid());
}

void TestBluetoothAdapter::pairingCodeGuardsTheServer()
{
    QVERIFY(io->adapter()->startServer(serviceClass.toString(), QStringLiteral("4711"), 1));
    // The stranger needs an address of its own, because pairing is kept per address and the later
    // peer uses remoteAddress.
    BTLoopbackPeer stranger(*io->stack, 0x0000000000BBull);
    QVERIFY(!stranger.connectTo(serviceClass, "0000"));
    QCOMPARE(stranger.error(), EACCES);
    QVERIFY(!stranger.connectTo(serviceClass));
    BTLoopbackPeer peer(*io->stack);
    QVERIFY(peer.connectTo(serviceClass, "4711"));
    QVERIFY(io->stack->isPaired(remoteAddress));
    peer.close();
    QVERIFY(peer.connectTo(serviceClass)); // paired once is enough
}

void TestBluetoothAdapter::incomingLinkIsClaimedOnce()
{
    BTAdapter_Windows* adapter = serving();
    QSignalSpy ring(adapter, SIGNAL(ring(QString)));
    BTLoopbackPeer peer(*io->stack);
    QVERIFY(peer.connectTo(serviceClass));
    QVERIFY(waitFor(ring));
    QCOMPARE(ring.at(0).at(0).toString(), remoteText);

    // Asking for the address that has just rung hands over the waiting link, which is already
    // connected, instead of dialling out.
    BTIODevice* link = adapter->requestConnection(remoteText, QString(), QString(), 1);
    QVERIFY(link);
    QCOMPARE(link->remoteAddress(), remoteText);
    QCOMPARE(link->state(), QAbstractSocket::ConnectedState);
    QVERIFY(peer.send("hello"));
    // Received bytes reach the link through the event loop, so the check is repeated until all
    // five have arrived.
    QTRY_COMPARE(link->bytesAvailable(), qint64(5));
    QCOMPARE(link->readAll(), QByteArray("hello"));
    link->write("back");
    QCOMPARE(peer.receive(4), QByteArray("back"));

    // Claimed: the same address now means a new outgoing request.
    QSignalSpy done(adapter, SIGNAL(operationDone()));
    BTIODevice* second = adapter->requestConnection(remoteText, QString(), QString(), 1);
    QVERIFY(second && second != link);
    QVERIFY(waitFor(done)); // the worker logs too: read the lines once it is done
    QVERIFY(io->logged("\"request connection to 00:11:22:AA:BB:CC\"", 1));
    link->close();
}

void TestBluetoothAdapter::unclaimedLinkIsClosedByTheNext()
{
    BTAdapter_Windows* adapter = serving();
    QSignalSpy ring(adapter, SIGNAL(ring(QString)));
    BTLoopbackPeer first(*io->stack, 0x0000000000AAull);
    BTLoopbackPeer second(*io->stack, 0x0000000000BBull);
    QVERIFY(first.connectTo(serviceClass));
    QVERIFY(waitFor(ring));
    QVERIFY(second.connectTo(serviceClass));
    // Two because the spy still counts the first peer's ring. Only one unclaimed link is kept, so
    // the second arrival closes the first.
    QVERIFY(waitFor(ring, 2));
    QVERIFY(first.waitForClosed());
    BTIODevice* link = adapter->requestConnection(second.addressText(), QString(), QString(), 1);
    QVERIFY(link);
    QCOMPARE(link->state(), QAbstractSocket::ConnectedState);
    link->close();
}

void TestBluetoothAdapter::outgoingLinkConnects()
{
    // The device offers serviceClass on channel 3, the same class and channel the request below
    // names.
    io->stack->addRemoteDevice(remoteAddress, QStringLiteral("peer"), {{3, serviceClass, QStringLiteral("data")}});
    BTAdapter_Windows* adapter = io->adapter();
    QSignalSpy done(adapter, SIGNAL(operationDone()));
    BTIODevice* link = adapter->requestConnection(remoteText, QString(), serviceClass.toString(), 3);
    QVERIFY(link);
    QSignalSpy connected(link, SIGNAL(connected()));
    // Fails only if the adapter is already idle and has also emitted operationDone, that is, if
    // the request was finished inside the call. Callers can thus still connect to the link's
    // signals after getting it, as the spy above does.
    QVERIFY(!adapter->isIdle() || done.count() == 0);
    QVERIFY(waitFor(done));
    QCOMPARE(connected.count(), 1);
    QVERIFY(adapter->isIdle());
    QVERIFY(!io->logged("offers no"));

    BTLoopbackPeer peer(*io->stack);
    QVERIFY(peer.acceptFromDevice());
    link->write("out");
    QCOMPARE(peer.receive(3), QByteArray("out"));
    link->close();
    QVERIFY(peer.waitForClosed());
}

void TestBluetoothAdapter::outgoingLinkFails()
{
    BTAdapter_Windows* adapter = io->adapter();
    QSignalSpy done(adapter, SIGNAL(operationDone()));
    // No remote device was planted, so the connection attempt must fail with EHOSTUNREACH. The
    // QPointer turns null when the adapter's failed link is deleted, which makes the check after
    // deferredDeletes() possible without touching a dead object.
    QPointer<BTIODevice> link = adapter->requestConnection(remoteText, QString(), QString(), 3);
    QVERIFY(link);
    QSignalSpy gone(link.data(), SIGNAL(disconnected()));
    QVERIFY(waitFor(done));
    QCOMPARE(gone.count(), 1);
    QVERIFY(io->logged(QByteArray("\"connect() failed ") + QByteArray::number(EHOSTUNREACH) + '"', 3));
    deferredDeletes();
    QVERIFY(!link);
    QCOMPARE(io->stack->openSockets(), 0);
}

void TestBluetoothAdapter::secondRequestWhilePendingIsRefused()
{
    io->stack->addRemoteDevice(remoteAddress, QStringLiteral("peer"), {{3, serviceClass, QStringLiteral("data")}});
    BTAdapter_Windows* adapter = io->adapter();
    QSignalSpy done(adapter, SIGNAL(operationDone()));
    const QPointer<BTIODevice> first = adapter->requestConnection(remoteText, QString(), QString(), 3);
    QVERIFY(first);
    // A different address is refused as well: the adapter takes one outgoing request at a time,
    // and the null result leaves the first request running.
    QVERIFY(!adapter->requestConnection(QStringLiteral("00:00:00:00:00:01"), QString(), QString(), 3));
    QVERIFY(io->logged("\"already pending request to 00:11:22:AA:BB:CC\"", 3));
    QVERIFY(waitFor(done));
    const QPointer<BTIODevice> second = adapter->requestConnection(remoteText, QString(), QString(), 3); // idle again
    QVERIFY(second);
    QVERIFY(waitFor(done, 2));
    // The holder closes what it was handed; closed links go away.
    first->close();
    second->close();
    deferredDeletes();
    QVERIFY(!first && !second);
    QCOMPARE(io->stack->openSockets(), 0);
}

void TestBluetoothAdapter::scanListsDiscoverableDevices()
{
    io->stack->addRemoteDevice(remoteAddress, QStringLiteral("tablet"));
    // The last argument makes this device undiscoverable, so the scan must leave it out.
    io->stack->addRemoteDevice(0x0000000000AAull, QStringLiteral("hidden"), {}, false);
    io->stack->addRemoteDevice(0x0000000000BBull, QStringLiteral("phone"));
    BTAdapter_Windows* adapter = io->adapter();
    QSignalSpy done(adapter, SIGNAL(scanDone()));
    QVERIFY(adapter->startScan());
    // No event loop has run since startScan(), so the signal must have been emitted during the
    // call and the results are ready when it returns.
    QCOMPARE(done.count(), 1);
    const QList<BTAdapter::ScanResult> expected{{QStringLiteral("tablet"), remoteText},
                                                {QStringLiteral("phone"), QStringLiteral("00:00:00:00:00:BB")}};
    QCOMPARE(adapter->scanResults(), expected);
    QVERIFY(io->logged("\"got tablet addr 00:11:22:AA:BB:CC\"", 1));

    // Nobody in range: an empty list replaces the old one.
    io.reset();
    // The old layer is destroyed first on purpose: reset(new BluetoothIo) alone would construct
    // the new one while the old one still exists.
    io.reset(new BluetoothIo);
    QVERIFY(io->adapter()->startScan());
    QVERIFY(io->adapter()->scanResults().isEmpty());
}

void TestBluetoothAdapter::scanThatCannotStart()
{
    io->stack->failNext(SimBTStack::Inquiry, EIO);
    QSignalSpy done(io->adapter(), SIGNAL(scanDone()));
    QVERIFY(!io->adapter()->startScan());
    // A scan that could not start must not announce an end; callers have to go by the return
    // value.
    QCOMPARE(done.count(), 0);
    QVERIFY(io->logged("\"lockup error\"", 3));
}

void TestBluetoothAdapter::servicesListOnlyRfcommWith128BitClass()
{
    using namespace BTSdp;
    const QUuid other(QStringLiteral("0000aaaa-1111-2222-3333-444455556666"));
    // Each of these two records lacks one requirement: shortClass has an RFCOMM channel but only a
    // 16-bit class, and noRfcomm has a 128-bit class but only L2CAP.
    const QByteArray shortClass = sequence({uint16(ServiceClassIdList), sequence({uuid16(0x1101)}),
                                            uint16(ProtocolDescriptorList),
                                            sequence({sequence({uuid16(RfcommUuid), uint8(5)})})});
    const QByteArray noRfcomm = sequence({uint16(ServiceClassIdList), sequence({uuid128(other)}),
                                          uint16(ProtocolDescriptorList), sequence({sequence({uuid16(L2capUuid)})})});
    io->stack->setServiceRecords(remoteAddress, {rfcommRecord(1, serviceClass, 7, QStringLiteral("data")), shortClass,
                                                 noRfcomm, rfcommRecord(2, other, 9, QStringLiteral("other"))});
    // The pairs hold channel and class in record order. The channel is the third argument of
    // rfcommRecord(), so 7 and 9 are expected, not the leading 1 and 2.
    const QList<BTAdapter::ServiceEntry> expected{{7, QStringLiteral("324abf72-12ba-affe-affe-913920a7cccc")},
                                                  {9, QStringLiteral("0000aaaa-1111-2222-3333-444455556666")}};
    QCOMPARE(io->adapter()->getServices(remoteText), expected);
}

void TestBluetoothAdapter::servicesSkipGarbageRecords()
{
    // The first record announces 255 bytes and has two. The second needs its explicit size, as the
    // zero byte would otherwise end the string after one character.
    io->stack->setServiceRecords(remoteAddress, {QByteArray::fromHex("35ff0900"), QByteArray("\x36\x00", 2),
                                                 BTSdp::rfcommRecord(1, serviceClass, 4, QStringLiteral("data"))});
    const QList<BTAdapter::ServiceEntry> services = io->adapter()->getServices(remoteText);
    QCOMPARE(services.size(), 1);
    QCOMPARE(services[0].first, 4);
    QVERIFY(io->logged("\"malformed service record of 00:11:22:AA:BB:CC skipped\"", 3));

    // A failed query gives an empty list, the same result as a device without usable services.
    io->stack->failNext(SimBTStack::Services, EIO);
    QVERIFY(io->adapter()->getServices(remoteText).isEmpty());
}

void TestBluetoothAdapter::testBluetooth_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("startups");
    // In the replies "a:" marks a finished command, "A:" one that has started and is still
    // running, and "!:" a rejected request. The last column is how often the stack must have been
    // started.
    QTest::newRow("off") << QByteArray("testbluetooth 0")
                         << QByteArray("a:testbluetooth 0:#test has been stopped, device is no longer discoverable\r\n")
                         << 0;
    QTest::newRow("on") << QByteArray("testbluetooth 1") << QByteArray("A:testbluetooth 1:#test has been started\r\n")
                        << 1;
    QTest::newRow("two") << QByteArray("testbluetooth 2") << QByteArray("A:testbluetooth 2:#test has been started\r\n")
                         << 1;
    // Any number other than zero switches the test on, hex included, whereas the word "on" in the
    // next row is no number and is rejected.
    QTest::newRow("hex") << QByteArray("testbluetooth 0x10")
                         << QByteArray("A:testbluetooth 0x10:#test has been started\r\n") << 1;
    QTest::newRow("word") << QByteArray("testbluetooth on")
                          << QByteArray("!:testbluetooth on:#Failed to parse argument. Use '1' for 'on', '0' for "
                                        "'off'.\r\n")
                          << 0;
    QTest::newRow("no argument") << QByteArray("testbluetooth")
                                 << QByteArray("!:testbluetooth:#wrong number of arguments min: 1 max: 1\r\n") << 0;
}

void TestBluetoothAdapter::testBluetooth()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);
    QFETCH(int, startups);
    ServiceInterpreter interpreter(createServiceCommands(QStringLiteral("pw1")));
    FakeConnection conn;
    // Both lines arrive in one go and a single newServiceData() call has to answer both. The
    // unlock reply shows "*" in place of the password.
    conn.feed("unlock pw1\r\n" + line + "\r\n");
    interpreter.newServiceData(conn);
    QCOMPARE(conn.take(), QByteArray("a:unlock *:\r\n") + reply);
    QCOMPARE(io->stack->startCount(), startups);
    if (reply.startsWith("A:")) {
        // Still waiting for the radio: the technician ends it.
        QVERIFY(interpreter.getActiveCommand());
        conn.feed("abort\r\n");
        interpreter.newServiceData(conn);
        QCOMPARE(conn.take(), QByteArray("a:abort:#aborted command 'testbluetooth'\r\n"));
        // Plays the radio coming up. The adapter lives in this thread, so the call runs directly
        // and any reply would already be in conn; after the abort there must be none.
        QMetaObject::invokeMethod(io->adapter(), "ready");
        QCOMPARE(conn.take(), QByteArray());
    }
    QVERIFY(!interpreter.getActiveCommand());
}

void TestBluetoothAdapter::testBluetoothReportsAddressWhenReady()
{
    ServiceInterpreter interpreter(createServiceCommands(QStringLiteral("pw1")));
    FakeConnection conn;
    conn.feed("unlock pw1\r\ntestbluetooth 1\r\n");
    interpreter.newServiceData(conn);
    conn.take();

    // No server yet, so no address.
    QMetaObject::invokeMethod(io->adapter(), "ready");
    // Without a server the address value is left out of the "c:" line, and the command ends with
    // an error instead of staying active.
    QCOMPARE(conn.take(), QByteArray("c::#mac address\r\ne:testbluetooth 1:#bluetooth device did not answer\r\n"));
    QVERIFY(!interpreter.getActiveCommand());

    // Starting the server gives the adapter its address, so the same command now succeeds.
    serving();
    conn.feed("testbluetooth 1\r\n");
    interpreter.newServiceData(conn);
    conn.take();
    QMetaObject::invokeMethod(io->adapter(), "ready");
    QCOMPARE(conn.take(), QByteArray("c::00:02:A5:B7:E1:C4#mac address\r\n"
                                     "a:testbluetooth 1:#device is now discoverable\r\n"));
    QMetaObject::invokeMethod(io->adapter(), "ready"); // torn down: no second answer
    QCOMPARE(conn.take(), QByteArray());
}

void TestBluetoothAdapter::testBluetoothWithoutAdapter()
{
    io.reset();
    // Here the command must answer with an error at once; with no adapter, no ready signal would
    // ever end it.
    io.reset(new BluetoothIo(false));
    ServiceInterpreter interpreter(createServiceCommands(QStringLiteral("pw1")));
    FakeConnection conn;
    conn.feed("unlock pw1\r\ntestbluetooth 1\r\n");
    interpreter.newServiceData(conn);
    QCOMPARE(conn.take(), QByteArray("a:unlock *:\r\ne:testbluetooth 1:#no bluetooth adapter\r\n"));
    QVERIFY(!interpreter.getActiveCommand());
}

void TestBluetoothAdapter::simulatedLayerOwnsOneAdapter()
{
    // Removes the layer init() made, so that the SimIoManager below is the only one alive.
    io.reset();
    StderrCapture err;
    QPointer<BTAdapter> adapter;
    {
        SimIoManager sim;
        adapter = sim.getBTAdapter();
        QVERIFY(qobject_cast<BTAdapter_Windows*>(adapter.data()));
        // Being the parent, the layer deletes the adapter in its own destructor at the end of this
        // block, which the QPointer shows afterwards.
        QCOMPARE(adapter->parent(), &sim);
        QCOMPARE(sim.getBTAdapter(), adapter.data());
    }
    QVERIFY(!adapter);
}

// Supplies main() with an application object, which the event loop and posted events need. The moc
// file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestBluetoothAdapter)
#include "tst_bluetoothadapter.moc"
