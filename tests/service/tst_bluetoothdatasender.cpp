/*
 * Drives a DataSender from the far end of a simulated Bluetooth stack: a loopback peer connects,
 * sends raw request frames and checks the acknowledge and response frames that come back. init()
 * builds the IO manager, settings, sender and peer in that order and links the peer; cleanup()
 * takes them down in reverse. Tests send requests through exchange(), which collects the reply
 * frames, or use the peer directly where the byte split or a closing link matters. Commands that
 * are refused on a fresh link need verify() first, which answers the sender's challenge with a
 * keyed digest.
 */
#include <QCryptographicHash>
#include <QSettings>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>
#include <memory>

#include "fakeclock.h"
#include "service/bluetoothadapter.h"
#include "service/bluetoothconfig.h"
#include "service/bluetoothdatasender.h"
#include "service/bluetoothiodevice.h"
#include "service/bluetoothloopbackpeer.h"
#include "service/bluetoothprotocol.h"
#include "service/bluetoothsimstack.h"
#include "service/serviceconfig.h"
#include "settings/settingmanager.h"
#include "testiomanager.h"

namespace {

const QUuid protocolClass(QString::fromLatin1(DataSender::serviceClass));

// IO manager that owns the simulated stack. The peers in the tests are built on the same stack
// object that the adapter gets, which is how the two ends meet. With withAdapter false,
// getBTAdapter() returns null.
class BluetoothIo : public TestIoManager
{
public:
    explicit BluetoothIo(bool withAdapter = true) : withAdapter(withAdapter) { echo = false; }
    BTAdapter* getBTAdapter() override
    {
        // The adapter is created on the first call and kept, so later calls return the same
        // object, a child of this manager.
        if (withAdapter && !btAdapter)
            btAdapter = new BTAdapter_Windows(this, stack);
        return btAdapter;
    }
    std::shared_ptr<SimBTStack> stack = std::make_shared<SimBTStack>();
    bool withAdapter;
};

// One frame as the peer received it. valid stays false when the header or part of the payload did
// not arrive in time, so a header can be filled in while valid is still false.
struct Frame
{
    ExtProt::ProtocolHeader header;
    QByteArray payload;
    bool valid = false;
};

// Reads the word at a byte offset. The length is not checked here, so bytes must hold at least
// offset + 4 bytes.
quint32 le32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// The answer the sender expects to a challenge: SHA-1 over the key followed by the challenge as
// four little-endian bytes, which gives 20 bytes.
QByteArray digest(quint32 challenge)
{
    return QCryptographicHash::hash(BluetoothConfig::peerKey() + le32(challenge), QCryptographicHash::Sha1);
}

// A request with the tag replaced and both checksums still right.
QByteArray withTag(quint8 tag, quint16 command)
{
    ExtProt::ProtocolHeader h;
    h.tag = tag;
    h.id = 0;
    h.type = ExtProt::TypeRequest;
    h.counter = 5;
    h.command = command;
    return ExtProt::frame(h, QByteArray());
}

// Damages only the payload checksum. It sits at byte 6 of the header, so the header checksum at
// byte 4 has to be computed again afterwards; otherwise the request would fail as a header error
// (status 6) before the payload is looked at.
QByteArray withBadPayloadChecksum(quint16 command)
{
    QByteArray f = ExtProt::request(command, 5, "abcd");
    f[6] = char(f[6] ^ 0x55);
    qToLittleEndian(ExtProt::headerChecksum(f.constData()), f.data() + 4);
    return f;
}

} // namespace

class TestBluetoothDataSender : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checksums_data();
    void checksums();

    void serverNeedsThePairingCode();
    void withoutAdapterStaysInert();

    void requestsBeforeTheCheck_data();
    void requestsBeforeTheCheck();
    void versionAndChallenge();
    void peerCheck();
    void answerOfAnEarlierLinkIsRefused();
    void requestsAfterTheCheck_data();
    void requestsAfterTheCheck();
    void clockIsLocalTimeAsIfUtc();
    void settingFollowedByAnotherFrame();
    void echoIsCutToTheResponseBuffer();

    void splitAndJoinedRequests();
    void headerChecksumErrorDiscardsTheBuffer();
    void overlongRequestIsSkipped();
    void deadlineClosesAnUncheckedLink();
    void secondPeerIsRefused();
    void destructionEndsLinkAndServer();

    void configurationOverridesDefaults();
    void malformedConfigurationKeepsDefaults();

private:
    // Connects the peer (paired with the configured code) and waits until
    // the data sender has taken the link.
    bool connectPeer(BTLoopbackPeer& p);
    // One frame from the device, or an invalid one after the timeout.
    Frame readFrame(BTLoopbackPeer& p, int msecs = 2000);
    // Frames the device sends for `request`, up to the response of a
    // trailing echo request that marks the end.
    QList<Frame> exchange(const QByteArray& request);
    // Passes the peer check on the current link, as a step for tests of commands that need it.
    bool verify();

    // The peer uses the stack inside io, so io is created first and released last.
    std::unique_ptr<BluetoothIo> io;
    std::unique_ptr<SettingManager> settings;
    std::unique_ptr<DataSender> sender;
    std::unique_ptr<BTLoopbackPeer> peer;
};

void TestBluetoothDataSender::init()
{
    io.reset(new BluetoothIo);
    settings.reset(new SettingManager(false));
    sender.reset(new DataSender);
    peer.reset(new BTLoopbackPeer(*io->stack));
    // Each test therefore starts with a connected link that has not passed the check.
    QVERIFY(connectPeer(*peer));
}

// Some tests call this themselves to start over with another setup. It then runs again after the
// test, which is harmless because resetting an empty pointer does nothing.
void TestBluetoothDataSender::cleanup()
{
    peer.reset();
    sender.reset();
    settings.reset();
    io.reset();
    // Objects released with deleteLater() would otherwise wait for an event loop and could reach
    // into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TestBluetoothDataSender::connectPeer(BTLoopbackPeer& p)
{
    if (!p.connectTo(protocolClass, BluetoothConfig::pairingCode().toLatin1()))
        return false;
    // The spy starts only after connectTo(), so this relies on btConnected() being emitted later,
    // from the event loop. The loop gives it up to 200 waits of 10 ms, about two seconds.
    QSignalSpy connected(sender.get(), SIGNAL(btConnected()));
    for (int i = 0; i < 200 && connected.isEmpty(); ++i)
        connected.wait(10);
    return !connected.isEmpty();
}

// Reads the fixed-size header first and takes the payload size from it. A frame without payload,
// such as an acknowledge, is valid because zero bytes are wanted and zero are read.
Frame TestBluetoothDataSender::readFrame(BTLoopbackPeer& p, int msecs)
{
    Frame f;
    const QByteArray head = p.receive(ExtProt::HeaderSize, msecs);
    if (head.size() < ExtProt::HeaderSize)
        return f;
    f.header = ExtProt::ProtocolHeader::fromBytes(head.constData());
    f.payload = p.receive(int(f.header.length), msecs);
    f.valid = f.payload.size() == int(f.header.length);
    return f;
}

// Appends an echo request with counter 0xEE and reads until its response arrives, so the end of
// the replies is known without waiting for a timeout. This works before and after the check
// because echo is answered in both states. Requests under test must not use counter 0xEE
// themselves, since frames with it are left out of the result.
QList<Frame> TestBluetoothDataSender::exchange(const QByteArray& request)
{
    QList<Frame> frames;
    // A failed send gives an empty list; a missing end marker below gives a list that ends in an
    // invalid frame. Either way the size checks of the callers fail.
    if (!peer->send(request + ExtProt::request(0, 0xEE, "end")))
        return frames;
    for (int i = 0; i < 20; ++i) {
        const Frame f = readFrame(*peer);
        if (!f.valid)
            break;
        if (f.header.counter == 0xEE && f.header.type == ExtProt::TypeResponse)
            return frames;
        // The marker's own acknowledge also carries 0xEE and is skipped here.
        if (f.header.counter != 0xEE)
            frames.append(f);
    }
    frames.append(Frame()); // no end marker: something is wrong
    return frames;
}

bool TestBluetoothDataSender::verify()
{
    // Command 1 yields an acknowledge and a 16-byte response whose last word, at offset 12, is the
    // challenge.
    const QList<Frame> hello = exchange(ExtProt::request(1, 1));
    if (hello.size() != 2 || hello[1].payload.size() != 16)
        return false;
    // Command 17 carries the digest and gets only an acknowledge, whose status tells the outcome.
    const QList<Frame> check = exchange(ExtProt::request(17, 2, digest(le32(hello[1].payload, 12))));
    return check.size() == 1 && check[0].header.status == 0 && sender->isVerified();
}

void TestBluetoothDataSender::checksums_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("sum");
    QTest::newRow("empty") << QByteArray() << 0xFFFF;
    // The bytes 34 12 form the little-endian word 0x1234, and its complement is 0xEDCB.
    QTest::newRow("one word") << QByteArray::fromHex("3412") << 0xEDCB;
    // A lone last byte 01 counts as 0x0100, with complement 0xFEFF.
    QTest::newRow("odd byte is the high byte") << QByteArray::fromHex("01") << 0xFEFF;
    // 0xFFFF + 0x0001 = 0x10000; the carry is added back to give 0x0001, with complement 0xFFFE.
    QTest::newRow("carry folds back") << QByteArray::fromHex("ffff0100") << 0xFFFE;
}

void TestBluetoothDataSender::checksums()
{
    QFETCH(QByteArray, data);
    QFETCH(int, sum);
    QCOMPARE(int(ExtProt::checksum(data.constData(), data.size())), sum);
}

void TestBluetoothDataSender::serverNeedsThePairingCode()
{
    const QList<BTServiceRegistration> published = io->stack->registrations();
    QCOMPARE(published.size(), 1);
    QCOMPARE(published[0].serviceClass, protocolClass);
    BTLoopbackPeer stranger(*io->stack, 0x0000000000BBull);
    // The service is found, but a wrong pairing code must stop the connection.
    QVERIFY(!stranger.connectTo(protocolClass, "0000"));
    // The code and the key never reach a log line.
    for (const auto& line : io->lines) {
        QVERIFY(!line.message.contains(BluetoothConfig::pairingCode().toLatin1()));
        QVERIFY(!line.message.contains(BluetoothConfig::peerKey().toHex()));
    }
}

void TestBluetoothDataSender::withoutAdapterStaysInert()
{
    // Drops the setup from init() so that the sender is built against a manager without adapter.
    // It has to report this and still be destroyed without a fatal call.
    cleanup();
    io.reset(new BluetoothIo(false));
    sender.reset(new DataSender);
    QVERIFY(io->logged("\"DataSender::DataSender btAdapter is NULL\"", 3));
    sender.reset();
    QCOMPARE(io->fatalCalls, 0);
}

// Expected acknowledge status for requests on a link that has not passed the check, and whether a
// response follows. Known commands other than echo and the handshake are refused with 3, while an
// unknown number gets 5 even here.
void TestBluetoothDataSender::requestsBeforeTheCheck_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("answered");
    QTest::newRow("echo") << ExtProt::request(0, 1, "hi") << 0 << true;
    QTest::newRow("clock") << ExtProt::request(2, 1) << 3 << false;
    QTest::newRow("command 3") << ExtProt::request(3, 1) << 3 << false;
    QTest::newRow("command 256") << ExtProt::request(256, 1) << 3 << false;
    QTest::newRow("command 290") << ExtProt::request(290, 1) << 3 << false;
    QTest::newRow("setting") << ExtProt::request(304, 1, "vt") << 3 << false;
    // 20 bytes is the right length for a digest, so it is the content that is refused.
    QTest::newRow("wrong answer") << ExtProt::request(17, 1, QByteArray(20, 'x')) << 34 << false;
    // Computed with the right key, but over a challenge this link was never given, since command 1
    // has not been sent.
    QTest::newRow("answer over challenge 1") << ExtProt::request(17, 1, digest(1)) << 34 << false;
    QTest::newRow("unknown command") << ExtProt::request(7, 1) << 5 << false;
    QTest::newRow("tag 0x25") << withTag(0x25, 0) << 7 << false;
    QTest::newRow("tag 0x34") << withTag(0x34, 0) << 2 << false;
    QTest::newRow("payload checksum") << withBadPayloadChecksum(0) << 32 << false;
}

void TestBluetoothDataSender::requestsBeforeTheCheck()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(bool, answered);
    const QList<Frame> frames = exchange(request);
    // An accepted echo yields acknowledge and response, a refused request the acknowledge alone.
    QCOMPARE(frames.size(), answered ? 2 : 1);
    const Frame& ack = frames[0];
    QVERIFY(ack.valid);
    QCOMPARE(ack.header.tag, quint8(0x24));
    QCOMPARE(ack.header.id, quint8(0xC3));
    QCOMPARE(ack.header.type, quint8(ExtProt::TypeAcknowledge));
    // The acknowledge repeats counter and command so the peer can match it to its request. They
    // are read here from the raw frame, at byte 3 and bytes 12 and 13.
    QCOMPARE(ack.header.counter, quint8(request[3]));
    QCOMPARE(ack.header.command, qFromLittleEndian<quint16>(request.constData() + 12));
    QCOMPARE(int(ack.header.status), status);
    QCOMPARE(ack.header.length, 0u);
    QCOMPARE(ExtProt::headerChecksum(ack.header), ack.header.headerChecksum);
    // The status is logged as hex with at least three digits: 3 becomes 0x003, 34 becomes 0x022.
    if (status != 0)
        QVERIFY(io->logged(QString::asprintf("\"%#.3x on cmd", status).toLatin1(), 3));
    // A refusal, even of a wrong answer, neither verifies the peer nor ends the link.
    QVERIFY(!sender->isVerified());
    QVERIFY(sender->link());
}

void TestBluetoothDataSender::versionAndChallenge()
{
    io->versions.overall = QStringLiteral("2.13.7");
    QList<Frame> frames = exchange(ExtProt::request(1, 9));
    QCOMPARE(frames.size(), 2);
    const Frame& response = frames[1];
    QCOMPARE(response.header.type, quint8(ExtProt::TypeResponse));
    QCOMPARE(response.header.counter, quint8(9));
    QCOMPARE(response.header.status, quint16(0));
    QCOMPARE(response.payload.size(), 16);
    // The response is four little-endian words. For version 2.13.7 the words at offsets 4 and 8
    // are 2 and 13; the final 7 has no place in it.
    QCOMPARE(le32(response.payload, 0), 2u);
    QCOMPARE(le32(response.payload, 4), 2u);
    QCOMPARE(le32(response.payload, 8), 13u);
    QVERIFY(le32(response.payload, 12) != 0);
    QCOMPARE(response.header.payloadChecksum, ExtProt::checksum(response.payload.constData(), 16));

    // A version without readable numbers is reported as 0 and 0, and the request still succeeds.
    io->versions.overall = QStringLiteral("x");
    frames = exchange(ExtProt::request(1, 9));
    QCOMPARE(le32(frames.value(1).payload, 4), 0u);
    QCOMPARE(le32(frames.value(1).payload, 8), 0u);
}

void TestBluetoothDataSender::peerCheck()
{
    QVERIFY(sender->isDeadlineRunning());
    QVERIFY(verify());
    QVERIFY(!sender->isDeadlineRunning());
    // A new challenge makes the check pending again.
    const QList<Frame> again = exchange(ExtProt::request(1, 3));
    QCOMPARE(again.size(), 2);
    QVERIFY(!sender->isVerified());
    // The clock request is refused again while the new challenge is open, and this refusal does
    // not use the challenge up: the answer that follows is still accepted.
    QCOMPARE(int(exchange(ExtProt::request(2, 4)).value(0).header.status), 3);
    QCOMPARE(int(exchange(ExtProt::request(17, 5, digest(le32(again[1].payload, 12)))).value(0).header.status), 0);
    QVERIFY(sender->isVerified());
}

// A challenge belongs to one link. A digest that would have been right on the first link must fail
// with 34 on the next.
void TestBluetoothDataSender::answerOfAnEarlierLinkIsRefused()
{
    const QList<Frame> hello = exchange(ExtProt::request(1, 1));
    const QByteArray answer = digest(le32(hello.value(1).payload, 12));
    peer->close();
    // The sender serves one peer at a time, so it must have let go of the old link before the peer
    // connects again.
    QTRY_VERIFY(!sender->link());
    QVERIFY(connectPeer(*peer));
    QCOMPARE(int(exchange(ExtProt::request(17, 2, answer)).value(0).header.status), 34);
    QVERIFY(!sender->isVerified());
}

void TestBluetoothDataSender::requestsAfterTheCheck_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("command 3") << ExtProt::request(3, 1) << -1 << QByteArray();
    QTest::newRow("command 288") << ExtProt::request(288, 1) << -1 << QByteArray();
    // The response holds the value as four bytes, then the name as it was sent.
    QTest::newRow("setting vt") << ExtProt::request(304, 1, "vt") << 0 << le32(500) + "vt";
    // The lookup stops at the zero byte and finds freq, yet all seven bytes are sent back. The
    // explicit length 7 is needed because a plain C string would end at the zero.
    QTest::newRow("setting with zero end") << ExtProt::request(304, 1, QByteArray("freq\0zz", 7)) << 0
                                           << le32(12) + QByteArray("freq\0zz", 7);
    QTest::newRow("unknown setting") << ExtProt::request(304, 1, "nosuch") << 35 << QByteArray();
    QTest::newRow("empty setting name") << ExtProt::request(304, 1) << 35 << QByteArray();
    // The name is vt with a zero end, which would be found, so the 35 comes from its length of
    // 3902 bytes alone.
    QTest::newRow("name too long to echo") << ExtProt::request(304, 1, "vt" + QByteArray(3900, '\0')) << 35
                                           << QByteArray();
    QTest::newRow("unknown command") << ExtProt::request(9, 1) << -2 << QByteArray();
}

void TestBluetoothDataSender::requestsAfterTheCheck()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status); // -1 accepted without answer, -2 refused
    QFETCH(QByteArray, payload);
    QVERIFY(verify());
    // Removes what the handshake logged, so the line looked for below must come from this request.
    io->clearLog();
    const QList<Frame> frames = exchange(request);
    // The acknowledge only says whether the request was taken. An unknown setting is acknowledged
    // with 0, and its 35 comes in the response.
    QCOMPARE(int(frames.value(0).header.status), status == -2 ? 5 : 0);
    if (status < 0) {
        QCOMPARE(frames.size(), 1);
        if (status == -1)
            QVERIFY(io->logged("\"processCmd: returning from unknown comand\"", 1));
        return;
    }
    QCOMPARE(frames.size(), 2);
    QCOMPARE(int(frames[1].header.status), status);
    QCOMPARE(frames[1].payload, payload);
}

void TestBluetoothDataSender::clockIsLocalTimeAsIfUtc()
{
    // 12:00 at two hours east is 10:00 UTC. The expected value is the epoch time of 12:00 UTC,
    // 7200 seconds more than the true one, because the peer gets the local wall clock.
    const QDateTime now(QDate(2026, 7, 1), QTime(12, 0), Qt::OffsetFromUTC, 7200);
    FakeClock clock(now);
    QVERIFY(verify());
    const QList<Frame> frames = exchange(ExtProt::request(2, 1));
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[1].payload.size(), 8);
    QCOMPARE(le32(frames[1].payload, 0), 0u);
    QCOMPARE(le32(frames[1].payload, 4), quint32(QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch()));
}

void TestBluetoothDataSender::settingFollowedByAnotherFrame()
{
    // The name ends with its frame, whatever follows in the same read.
    QVERIFY(verify());
    const QList<Frame> frames = exchange(ExtProt::request(304, 1, "vt") + ExtProt::request(0, 2, "next"));
    // Each request gives acknowledge then response, so the responses are at 1 and 3.
    QCOMPARE(frames.size(), 4);
    QCOMPARE(frames[1].payload, le32(500) + "vt");
    QCOMPARE(frames[3].payload, QByteArray("next"));
}

void TestBluetoothDataSender::echoIsCutToTheResponseBuffer()
{
    QByteArray big(4000, '\0');
    // Counting byte values, rather than one repeated value, make a shifted or reordered part
    // visible.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i);
    const QList<Frame> frames = exchange(ExtProt::request(0, 1, big));
    QCOMPARE(frames.size(), 2);
    QCOMPARE(int(frames[0].header.status), 0);
    QCOMPARE(frames[1].payload, big.left(DataSender::PayloadSize));
}

// The first request is 19 bytes, a 16-byte header and three of payload. It is cut inside the
// header (10 bytes) and again inside the payload (8 more), and its last byte arrives together with
// the next request. Nothing may be answered until a frame is complete.
void TestBluetoothDataSender::splitAndJoinedRequests()
{
    const QByteArray first = ExtProt::request(0, 1, "one");
    QVERIFY(peer->send(first.left(10)));
    QVERIFY(!readFrame(*peer, 50).valid);
    QVERIFY(peer->send(first.mid(10, 8)));
    QVERIFY(!readFrame(*peer, 50).valid);
    const QList<Frame> frames = exchange(first.mid(18) + ExtProt::request(0, 2, "two"));
    QCOMPARE(frames.size(), 4);
    QCOMPARE(frames[1].payload, QByteArray("one"));
    QCOMPARE(frames[3].payload, QByteArray("two"));
}

void TestBluetoothDataSender::headerChecksumErrorDiscardsTheBuffer()
{
    QByteArray broken = ExtProt::request(0, 1, "x");
    broken[4] = char(broken[4] ^ 1);
    // Sent without exchange(), because its end marker could be thrown away along with the buffer.
    QVERIFY(peer->send(broken + ExtProt::request(0, 2, "lost")));
    const Frame ack = readFrame(*peer);
    QCOMPARE(int(ack.header.status), 6);
    QVERIFY(!readFrame(*peer, 50).valid);
    // With a wrong header the length cannot be relied on to find the next frame, so the intact
    // second request goes too: 17 + 20 = 37 bytes.
    QVERIFY(io->logged("\"header checksum error, 37 received bytes discarded\"", 3));
    // The link goes on.
    QCOMPARE(exchange(ExtProt::request(0, 3, "ok")).value(1).payload, QByteArray("ok"));
}

void TestBluetoothDataSender::overlongRequestIsSkipped()
{
    const QByteArray payload(40000, 'p');
    ExtProt::ProtocolHeader h;
    h.id = 0;
    h.type = ExtProt::TypeRequest;
    h.counter = 1;
    const QByteArray request = ExtProt::frame(h, payload);
    // Only half of the request is sent, so the refusal must come from the length in the header,
    // before the payload is complete.
    QVERIFY(peer->send(request.left(20000)));
    const Frame ack = readFrame(*peer);
    QCOMPARE(int(ack.header.status), 32);
    QVERIFY(io->logged("\"request of 40000 payload bytes refused, at most 32767\"", 3));
    // The remaining 20016 bytes must be swallowed without being read as frames; then the next
    // request is answered as usual.
    const QList<Frame> frames = exchange(request.mid(20000) + ExtProt::request(0, 2, "after"));
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[1].payload, QByteArray("after"));
}

void TestBluetoothDataSender::deadlineClosesAnUncheckedLink()
{
    // The link from init() was taken under the default deadline, so everything is rebuilt and the
    // short one set before a peer connects.
    cleanup();
    io.reset(new BluetoothIo);
    settings.reset(new SettingManager(false));
    sender.reset(new DataSender);
    sender->setCheckDeadline(30);
    peer.reset(new BTLoopbackPeer(*io->stack));
    QSignalSpy gone(sender.get(), SIGNAL(btDisconnected()));
    QVERIFY(connectPeer(*peer));
    QVERIFY(peer->waitForClosed());
    // The peer may see the closing before the sender has announced it, hence the retry.
    QTRY_COMPARE(gone.count(), 1);
    QVERIFY(!sender->link());

    // A peer that passes the check keeps its link: the deadline stops.
    // Its own deadline is far beyond the exchange, however slow the machine.
    sender->setCheckDeadline(DataSender::CheckDeadlineMs);
    peer.reset(new BTLoopbackPeer(*io->stack, 0x0000000000BBull));
    QVERIFY(connectPeer(*peer));
    QVERIFY(sender->isDeadlineRunning());
    QVERIFY(verify());
    QVERIFY(!sender->isDeadlineRunning());
    QVERIFY(peer->isConnected());
    QVERIFY(sender->link());
}

void TestBluetoothDataSender::secondPeerIsRefused()
{
    BTLoopbackPeer second(*io->stack, 0x0000000000BBull);
    // The connection itself succeeds at the stack; the refusal shows when the sender closes it,
    // and the first link must not notice.
    QVERIFY(second.connectTo(protocolClass, BluetoothConfig::pairingCode().toLatin1()));
    QVERIFY(second.waitForClosed());
    QTRY_VERIFY(io->logged("\"refuse connection from 00:00:00:00:00:BB\"", 1));
    QCOMPARE(exchange(ExtProt::request(0, 1, "still")).value(1).payload, QByteArray("still"));
}

void TestBluetoothDataSender::destructionEndsLinkAndServer()
{
    sender.reset();
    QVERIFY(peer->waitForClosed());
    // Counts the sockets of the whole stack, so none may be left from the link or the server.
    QCOMPARE(io->stack->openSockets(), 0);
}

void TestBluetoothDataSender::configurationOverridesDefaults()
{
    const QString defaultCode = BluetoothConfig::pairingCode();
    {
        QSettings conf(ServiceConfig::configFile(), QSettings::IniFormat);
        conf.setValue(QStringLiteral("bluetoothPairingCode"), QStringLiteral("0815"));
        conf.setValue(QStringLiteral("bluetoothPeerKey"), QString(64, QLatin1Char('a')));
    }
    QCOMPARE(BluetoothConfig::pairingCode(), QStringLiteral("0815"));
    // 64 hex digits a make 32 bytes of 0xAA.
    QCOMPARE(BluetoothConfig::peerKey(), QByteArray(32, char(0xAA)));
    QVERIFY(defaultCode != QStringLiteral("0815"));
    // The file would otherwise change the code and key for the tests that follow.
    QFile::remove(ServiceConfig::configFile());
}

void TestBluetoothDataSender::malformedConfigurationKeepsDefaults()
{
    const QString defaultCode = BluetoothConfig::pairingCode();
    const QByteArray defaultKey = BluetoothConfig::peerKey();
    QCOMPARE(defaultKey.size(), 32);
    {
        QSettings conf(ServiceConfig::configFile(), QSettings::IniFormat);
        conf.setValue(QStringLiteral("bluetoothPairingCode"), QStringLiteral("12a4"));
        // The length of 64 is right, but zz is not hex, so only the digit check can reject it.
        conf.setValue(QStringLiteral("bluetoothPeerKey"), QStringLiteral("zz") + QString(62, QLatin1Char('1')));
    }
    io->clearLog();
    QCOMPARE(BluetoothConfig::pairingCode(), defaultCode);
    QCOMPARE(BluetoothConfig::peerKey(), defaultKey);
    QVERIFY(io->logged("bluetoothPairingCode in", 3));
    QVERIFY(io->logged("bluetoothPeerKey in", 3));
    // The log names the bad entry but must not show its value.
    QVERIFY(!io->logged("12a4"));
    QFile::remove(ServiceConfig::configFile());
}

// The test class is declared in a source file, so its moc output has to be included below for the
// slots to be found.
QTEST_MAIN(TestBluetoothDataSender)
#include "tst_bluetoothdatasender.moc"
