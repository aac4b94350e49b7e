#pragma once

#include <QByteArray>
#include <QtGlobal>

// Frames of the binary request and response protocol on a Bluetooth link:
// a 16-byte little-endian header with two ones'-complement checksums,
// followed by `length` payload bytes.
namespace ExtProt {

enum : int { HeaderSize = 16 };
enum : quint8 { Tag = 0x24, DeviceId = 0xC3 };
enum : quint8 { TypeRequest = 1, TypeAcknowledge = 2, TypeResponse = 3 };

struct ProtocolHeader
{
    quint8 tag = Tag;
    quint8 id = DeviceId;
    quint8 type = 0;
    quint8 counter = 0;
    quint16 headerChecksum = 0;
    quint16 payloadChecksum = 0;
    quint32 length = 0;
    quint16 command = 0;
    quint16 status = 0;

    // Reads the first 16 bytes (there must be that many).
    static ProtocolHeader fromBytes(const char* bytes);
    QByteArray toBytes() const;
};

// Ones'-complement checksum of little-endian 16-bit words; an odd last
// byte is the high byte of a word whose low byte is 0.
quint16 checksum(const char* data, int length);
// Over the header's words without the header checksum itself.
quint16 headerChecksum(const char* header);
inline quint16 headerChecksum(const ProtocolHeader& h) { return headerChecksum(h.toBytes().constData()); }

// A complete frame with both checksums filled in (the payload checksum
// only when there is a payload).
QByteArray frame(ProtocolHeader header, const QByteArray& payload);
// A request as a peer sends it.
QByteArray request(quint16 command, quint8 counter, const QByteArray& payload = QByteArray(),
                   quint8 type = TypeRequest);

} // namespace ExtProt
