/*
 * Converts frame headers to bytes and back, field by field at fixed offsets, so neither struct
 * padding nor host byte order matters. request() fills a header and passes it to frame(), which
 * sets the length and both checksums and puts the payload behind it. Decoding copies the values as
 * they are and compares neither tag nor checksums.
 */
#include "service/bluetoothprotocol.h"

#include <QtEndian>

namespace ExtProt {

ProtocolHeader ProtocolHeader::fromBytes(const char* b)
{
    ProtocolHeader h;
    h.tag = quint8(b[0]);
    h.id = quint8(b[1]);
    h.type = quint8(b[2]);
    h.counter = quint8(b[3]);
    h.headerChecksum = qFromLittleEndian<quint16>(b + 4);
    h.payloadChecksum = qFromLittleEndian<quint16>(b + 6);
    h.length = qFromLittleEndian<quint32>(b + 8);
    h.command = qFromLittleEndian<quint16>(b + 12);
    h.status = qFromLittleEndian<quint16>(b + 14);
    return h;
}

QByteArray ProtocolHeader::toBytes() const
{
    QByteArray b(HeaderSize, '\0');
    char* p = b.data();
    p[0] = char(tag);
    p[1] = char(id);
    p[2] = char(type);
    p[3] = char(counter);
    qToLittleEndian(headerChecksum, p + 4);
    qToLittleEndian(payloadChecksum, p + 6);
    qToLittleEndian(length, p + 8);
    qToLittleEndian(command, p + 12);
    qToLittleEndian(status, p + 14);
    return b;
}

namespace {

// Adds the carries back in until 16 bits are left, then inverts. One round may not be enough:
// 0x1FFFE becomes 0x10000, then 1, and the result is 0xFFFE.
quint16 fold(quint64 sum)
{
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

quint32 word(const char* p)
{
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8);
}

} // namespace

quint16 checksum(const char* data, int length)
{
    quint64 sum = 0;
    int i = 0;
    // The bytes 01 02 03 give 0x0201 + 0x0300 = 0x0501, which folds to 0xFAFE.
    for (; i + 1 < length; i += 2)
        sum += word(data + i);
    if (i < length)
        sum += quint32(quint8(data[i])) << 8;
    return fold(sum);
}

quint16 headerChecksum(const char* h)
{
    quint64 sum = 0;
    for (int offset : {0, 2, 6, 8, 10, 12, 14})
        sum += word(h + offset);
    return fold(sum);
}

QByteArray frame(ProtocolHeader header, const QByteArray& payload)
{
    header.length = quint32(payload.size());
    header.payloadChecksum = payload.isEmpty() ? 0 : checksum(payload.constData(), payload.size());
    // Has to come last, since this sum covers the length and the payload checksum set above.
    header.headerChecksum = headerChecksum(header);
    return header.toBytes() + payload;
}

QByteArray request(quint16 command, quint8 counter, const QByteArray& payload, quint8 type)
{
    ProtocolHeader h;
    // Replaces the DeviceId that a new header carries by default.
    h.id = 0;
    h.type = type;
    h.counter = counter;
    h.command = command;
    return frame(h, payload);
}

} // namespace ExtProt
