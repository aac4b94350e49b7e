/*
 * Runs the device end of a framed request and response protocol over one Bluetooth link at a time.
 * The constructor opens the server at once if the adapter is idle, else starts the adapter and
 * waits for ready(). After ring() has claimed a link, on_processRequest() cuts the received bytes
 * into frames and passes each complete one through sendAcknowledge() and, if accepted,
 * sendResponse(). The challenge field links these steps: command 1 hands out a random nonzero
 * value, the right digest in command 17 sets it to zero, and until then the commands listed in
 * needsCheck() are refused.
 */
#include "service/bluetoothdatasender.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>

#include "basics/clock.h"
#include "basics/log.h"
#include "device/iomanager.h"
#include "service/bluetoothadapter.h"
#include "service/bluetoothconfig.h"
#include "service/bluetoothiodevice.h"
#include "settings/settingmanager.h"

const char* const DataSender::serviceClass = "324abf72-12ba-affe-affe-913920a7cccc";

namespace {

// These numbers travel in the status field of outgoing frames, so changing one changes what peers
// receive.
enum Status : quint16 {
    Accepted = 0,
    BadTagHigh = 2,
    CheckPending = 3,
    UnknownCommand = 5,
    BadHeaderChecksum = 6,
    BadTagLow = 7,
    BadPayload = 32,
    CheckFailed = 34,
    NoData = 35,
};

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// Commands 1 and 17 must stay out of this list, because a peer needs them to pass the check in the
// first place.
bool needsCheck(quint16 command)
{
    return (command >= 2 && command <= 6) || (command >= 256 && command <= 259) ||
           (command >= 288 && command <= 290) || command == 304;
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A version part as a decimal number; 0 when missing or not a number.
quint32 versionPart(const QStringList& parts, int i)
{
    bool ok = false;
    // QStringList::value() gives an empty string past the end, so a short version is harmless
    // here: "3.x" yields 3 and then 0, and so does "3".
    const uint v = parts.value(i).toUInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

DataSender::DataSender()
    : pairingCode(BluetoothConfig::pairingCode()), peerKey(BluetoothConfig::peerKey())
{
    // Only the interval is set here; ring() starts the timer once a link has been claimed.
    connectTimer.setInterval(CheckDeadlineMs);
    IoManager* io = IoManager::instance();
    btAdapter = io ? io->getBTAdapter() : nullptr;
    if (!btAdapter) {
        LOG(3, "\"DataSender::DataSender btAdapter is NULL\"");
        return;
    }
    ASSERT(connect(btAdapter, SIGNAL(ring(QString)), this, SLOT(ring(QString))));
    if (btAdapter->isIdle()) {
        bt_onoff_event();
    } else {
        // Connected before start(), so that a ready() emitted during the call is not lost. The
        // connection stays, and a later ready() opens the server again.
        ASSERT(connect(btAdapter, SIGNAL(ready()), this, SLOT(bt_onoff_event())));
        btAdapter->start();
    }
}

DataSender::~DataSender()
{
    if (btIODevice)
        btIODevice->close();
    if (btAdapter)
        btAdapter->stopServer();
}

BTIODevice* DataSender::link() const
{
    return btIODevice;
}

void DataSender::bt_onoff_event()
{
    btAdapter->setFlag(false);
    btAdapter->setDiscoverable(true);
    btAdapter->startServer(QString::fromLatin1(serviceClass), pairingCode, 1);
}

void DataSender::ring(QString remoteMac)
{
    LOG(1, "\"DataSender::newConnection() called\"");
    // A second peer's link is claimed only to be closed; the current link, its buffer and its
    // challenge stay as they are.
    if (btIODevice) {
        LOG(1, "\"refuse connection from %s\"", qPrintable(remoteMac));
        if (BTIODevice* other = btAdapter->requestConnection(remoteMac, QString(), QString(), 1))
            other->close();
    } else {
        btIODevice = btAdapter->requestConnection(remoteMac, QString(), QString(), 1);
        if (btIODevice) {
            LOG(1, "\"got connection from %s\"", qPrintable(btIODevice->remoteAddress()));
            // A partial frame or a skip count left from the previous link would shift the frame
            // boundaries of this one.
            received.clear();
            skipping = 0;
            connectTimer.start();
            // The device itself is the receiver, so this connection ends with the device and does
            // not pile up from link to link.
            ASSERT(connect(&connectTimer, SIGNAL(timeout()), btIODevice, SLOT(close())));
            ASSERT(connect(btIODevice, SIGNAL(readyRead()), this, SLOT(on_processRequest())));
            ASSERT(connect(btIODevice, SIGNAL(disconnected()), this, SLOT(disconnected())));
            emit btConnected();
        }
        // A fresh challenge for every link, so an answer seen on an earlier
        // link cannot be replayed.
        challenge = newChallenge();
    }
}

void DataSender::disconnected()
{
    // Emitted before the pointer is cleared, so directly connected slots can still ask link()
    // which device has gone.
    emit btDisconnected();
    btIODevice = nullptr;
}

void DataSender::on_processRequest()
{
    if (!btAdapter) {
        ASSERT(btAdapter);
        return;
    }
    if (!btIODevice) {
        LOG(3, "\"btIODevice IS NULL\"");
        return;
    }
    received += btIODevice->readAll();
    // These bytes are the tail of a refused payload and must go before the loop below looks for a
    // header.
    if (skipping > 0) {
        const int n = int(qMin<qint64>(skipping, received.size()));
        received.remove(0, n);
        skipping -= n;
    }
    // Handling a frame can end the link, so the device is tested again on each round. Fewer bytes
    // than a header stay in the buffer until the next readyRead().
    while (received.size() >= ExtProt::HeaderSize && btIODevice) {
        const ExtProt::ProtocolHeader header = ExtProt::ProtocolHeader::fromBytes(received.constData());
        if (ExtProt::headerChecksum(received.constData()) != header.headerChecksum) {
            // Frame boundaries are lost: nothing received so far can be trusted.
            sendAcknowledge(header, QByteArray());
            LOG(3, "\"header checksum error, %d received bytes discarded\"", received.size());
            received.clear();
            return;
        }
        if (header.length > MaxRequestPayload) {
            // The header is sound, so the peer meant this length: refuse the
            // request and skip its payload, keeping the frames behind it.
            LOG(3, "\"request of %u payload bytes refused, at most %u\"", header.length, unsigned(MaxRequestPayload));
            status = BadPayload;
            acknowledge(header, BadPayload);
            // Only what has already arrived can be removed now. With a length of 40000 and 1000
            // payload bytes buffered, 1000 are removed here and 39000 remain in skipping for later
            // reads.
            const int n = int(qMin<qint64>(header.length, received.size() - ExtProt::HeaderSize));
            received.remove(0, ExtProt::HeaderSize + n);
            skipping = qint64(header.length) - n;
            continue;
        }
        // The length is at most MaxRequestPayload here, so the conversion to int cannot overflow.
        // An incomplete frame is left in the buffer and parsed again when more data arrives.
        const int frameSize = ExtProt::HeaderSize + int(header.length);
        if (received.size() < frameSize)
            return;
        const QByteArray requestPayload = received.mid(ExtProt::HeaderSize, int(header.length));
        if (sendAcknowledge(header, requestPayload))
            sendResponse(header, requestPayload);
        // Refused frames are removed as well, so the next header is again at the start of the
        // buffer.
        received.remove(0, frameSize);
    }
}

bool DataSender::sendAcknowledge(const ExtProt::ProtocolHeader& request, const QByteArray& requestPayload)
{
    ASSERT(btAdapter);
    ASSERT(btIODevice);
    if (!btAdapter || !btIODevice)
        return false;
    quint16 result = Accepted;
    // The first failing test decides the status. The header checksum comes first because no other
    // field means anything without it, and because on_processRequest() passes an empty payload for
    // a damaged header, which must not be reported as BadPayload.
    if (ExtProt::headerChecksum(request) != request.headerChecksum) {
        result = BadHeaderChecksum;
    } else if ((request.tag >> 4) != (ExtProt::Tag >> 4)) {
        result = BadTagHigh;
    } else if ((request.tag & 0x0F) != (ExtProt::Tag & 0x0F)) {
        result = BadTagLow;
    } else if (request.length != 0 &&
               (int(request.length) != requestPayload.size() ||
                ExtProt::checksum(requestPayload.constData(), requestPayload.size()) != request.payloadChecksum)) {
        result = BadPayload;
    } else if (request.command == 0 || request.command == 1) {
        result = Accepted;
    } else if (needsCheck(request.command)) {
        result = challenge != 0 ? CheckPending : Accepted;
    } else if (request.command == 17) {
        // The expected answer is SHA-1 over the key followed by the challenge in little-endian
        // order; a challenge of 0x01020304 adds the bytes 04 03 02 01. The peer learns the value
        // from the response to command 1, so that request has to come before this one.
        char nonce[4];
        qToLittleEndian(challenge, nonce);
        const QByteArray expected =
            QCryptographicHash::hash(peerKey + QByteArray(nonce, 4), QCryptographicHash::Sha1);
        if (sameBytes(requestPayload, expected)) {
            connectTimer.stop();
            challenge = 0;
            result = Accepted;
        } else {
            // A wrong answer changes neither the challenge nor the running deadline.
            result = CheckFailed;
        }
    } else {
        result = UnknownCommand;
    }
    status = result;
    const qint64 sent = acknowledge(request, result);
    // An acknowledgement has no body, so a complete write is exactly one header long; a short or
    // failed write also suppresses the response.
    if (result == Accepted && sent == ExtProt::HeaderSize)
        return true;
    LOG(3, "\"%#.3x on cmd %#.3x, msg: %u, sent: %zu, header: %zu.\"", unsigned(result), unsigned(request.command),
        unsigned(request.type), size_t(qMax<qint64>(0, sent)), size_t(ExtProt::HeaderSize));
    return false;
}

bool DataSender::sendResponse(const ExtProt::ProtocolHeader& request, const QByteArray& requestPayload)
{
    // The acknowledgement already carries the outcome of the check, so no response frame follows.
    if (request.command == 17)
        return true;
    if (!btIODevice)
        return false;
    QByteArray body;
    switch (request.command) {
    case 0:
        body = requestPayload.left(PayloadSize);
        break;
    case 1: {
        // This also revokes a check passed earlier: the guarded commands are refused again until
        // the new value is answered.
        challenge = newChallenge();
        const IoManager* io = IoManager::instance();
        const QStringList parts = io ? io->versions.overall.split(QLatin1Char('.')) : QStringList();
        // Four little-endian numbers, 16 bytes in all; version "3.7.1" gives 2, 3, 7 and the
        // challenge.
        body = le32(2) + le32(versionPart(parts, 0)) + le32(versionPart(parts, 1)) + le32(challenge);
        break;
    }
    case 2: {
        // Local wall-clock time counted as if it were UTC.
        const QDateTime now = Clock::now();
        // In a zone two hours ahead of UTC, 7200 is added to the epoch seconds, so a peer that
        // formats the number as UTC shows the local time.
        body = le32(0) + le32(quint32(now.toSecsSinceEpoch() + now.offsetFromUtc()));
        break;
    }
    case 304:
        body = settingValue(requestPayload);
        break;
    default:
        LOG(1, "\"processCmd: returning from unknown comand\"");
        return false;
    }
    ExtProt::ProtocolHeader response;
    response.type = ExtProt::TypeResponse;
    response.counter = request.counter;
    response.command = request.command;
    // NoData covers a setting that was not found as well as an echo request without payload.
    response.status = body.isEmpty() ? NoData : Accepted;
    status = response.status;
    return writeFrame(response, body) == ExtProt::HeaderSize + body.size();
}

void DataSender::sendResponse(size_t payloadLength)
{
    if (!btIODevice)
        return;
    if (payloadLength > size_t(PayloadSize)) {
        LOG(3, "\"response of %zu bytes cut to %d\"", payloadLength, int(PayloadSize));
        payloadLength = PayloadSize;
    }
    if (payloadLength == 0 && status == 0)
        status = NoData;
    ExtProt::ProtocolHeader response;
    response.type = ExtProt::TypeResponse;
    response.counter = counter;
    response.command = quint16(command);
    response.status = quint16(status);
    writeFrame(response, QByteArray(payload, int(payloadLength)));
}

qint64 DataSender::acknowledge(const ExtProt::ProtocolHeader& request, quint16 result)
{
    ExtProt::ProtocolHeader ack;
    ack.type = ExtProt::TypeAcknowledge;
    // Counter and command are copied from the request so that the peer can match the
    // acknowledgement to it.
    ack.counter = request.counter;
    ack.command = request.command;
    ack.status = result;
    return writeFrame(ack, QByteArray());
}

qint64 DataSender::writeFrame(ExtProt::ProtocolHeader header, const QByteArray& body)
{
    // Tag and id are stamped here for every outgoing frame, so callers fill in only the remaining
    // fields.
    header.tag = ExtProt::Tag;
    header.id = ExtProt::DeviceId;
    const QByteArray bytes = ExtProt::frame(header, body);
    return btIODevice ? btIODevice->write(bytes) : -1;
}

QByteArray DataSender::settingValue(const QByteArray& requestPayload) const
{
    // The name ends at the first zero byte or with the payload; the answer
    // echoes the whole payload and must fit the response buffer.
    const int end = requestPayload.indexOf('\0');
    const QByteArray name = end < 0 ? requestPayload : requestPayload.left(end);
    // The value takes four bytes, which leaves room for a request payload of at most 3832.
    if (name.isEmpty() || !global::settingManager || 4 + requestPayload.size() > PayloadSize)
        return QByteArray();
    // The first entry whose name matches byte for byte wins.
    for (const auto& entry : global::settingManager->getSettings()) {
        if (entry.first.name().toByteArray() == name)
            return le32(quint32(entry.second->get())) + requestPayload;
    }
    return QByteArray();
}

quint32 DataSender::newChallenge() const
{
    quint32 c = 0;
    // Zero is drawn again because it marks a peer that has passed the check.
    while (c == 0)
        c = QRandomGenerator::system()->generate();
    return c;
}
