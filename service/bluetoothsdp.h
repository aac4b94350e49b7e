#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

// Service discovery records: data elements as they come from a remote
// device, and the few encoders the simulated stack needs to build them.
// Decoding never reads past the bytes it is given; malformed input makes
// the call answer false.
namespace BTSdp {

enum Type { Nil = 0, UInt = 1, Int = 2, Uuid = 3, Text = 4, Bool = 5, Sequence = 6, Alternative = 7, Url = 8 };

// Attribute ids.
enum : quint16 { ServiceClassIdList = 0x0001, ProtocolDescriptorList = 0x0004, ServiceName = 0x0100 };
enum : quint16 { L2capUuid = 0x0100, RfcommUuid = 0x0003 };

struct Element
{
    int type = Nil;
    // The value bytes (for a sequence: its encoded children).
    QByteArray data;

    bool isUuid(int bytes) const { return type == Uuid && data.size() == bytes; }
    quint32 uuid16() const; // 0 unless a 16-bit UUID
    QUuid uuid128() const;  // null unless a 128-bit UUID
};

// One element at `pos`; advances `pos` behind it.
bool parse(const QByteArray& bytes, int& pos, Element& element);
// The children of a sequence or alternative.
bool children(const Element& sequence, QList<Element>& out);
// The value of attribute `id` of a record (a sequence of id and value
// pairs); false when the record is malformed or has no such attribute.
bool attribute(const QByteArray& record, quint16 id, Element& value, bool* malformed = nullptr);

QByteArray uint8(quint8 v);
QByteArray uint16(quint16 v);
QByteArray uint32(quint32 v);
QByteArray uuid16(quint16 v);
QByteArray uuid128(const QUuid& uuid);
QByteArray text(const QString& s);
QByteArray sequence(const QList<QByteArray>& elements);

// A record of an RFCOMM service: class, L2CAP and RFCOMM descriptors with
// the channel, and the service name.
QByteArray rfcommRecord(quint32 handle, const QUuid& serviceClass, int channel, const QString& name);

} // namespace BTSdp
