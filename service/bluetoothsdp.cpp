/*
 * Decodes and encodes service discovery data elements: a header byte with the type in its upper
 * five bits and a size index in the lower three, an optional length, then the value. parse() is
 * the base of decoding; children() repeats it over the bytes of a sequence, and attribute() walks
 * the resulting id and value pairs. Each call opens one level of nesting, so deeply nested input
 * causes no recursion. The encoders return complete elements that sequence() joins and wraps, so a
 * record is built from the inside out.
 */
#include "service/bluetoothsdp.h"

#include <QtEndian>

namespace BTSdp {

namespace {

QByteArray header(int type, int sizeIndex)
{
    return QByteArray(1, char((type << 3) | sizeIndex));
}

// Picks the smallest length field that fits: 300 bytes take size index 6 and the length bytes 01
// 2C.
QByteArray withLength(int type, const QByteArray& data)
{
    QByteArray out;
    if (data.size() < 0x100) {
        out = header(type, 5);
        out += char(data.size());
    } else if (data.size() < 0x10000) {
        out = header(type, 6);
        out += char(data.size() >> 8);
        out += char(data.size());
    } else {
        out = header(type, 7);
        char len[4];
        qToBigEndian<quint32>(quint32(data.size()), len);
        out.append(len, 4);
    }
    return out + data;
}

// The caller must have checked that size bytes exist at pos. More than 4 bytes would shift the
// first ones out of the result.
quint32 bigEndian(const QByteArray& bytes, int pos, int size)
{
    quint32 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(bytes[pos + i]);
    return v;
}

} // namespace

quint32 Element::uuid16() const
{
    return isUuid(2) ? bigEndian(data, 0, 2) : 0;
}

QUuid Element::uuid128() const
{
    return isUuid(16) ? QUuid::fromRfc4122(data) : QUuid();
}

// Both pos and element change only on success. For the bytes 09 01 00 at pos 0 the type is 1 and
// the size index 1, so two value bytes follow and pos becomes 3.
bool parse(const QByteArray& bytes, int& pos, Element& element)
{
    if (pos < 0 || pos >= bytes.size())
        return false;
    const quint8 h = quint8(bytes[pos]);
    const int type = h >> 3;
    const int sizeIndex = h & 7;
    int p = pos + 1;
    // Held in 64 bits because a four-byte length can reach 0xFFFFFFFF; as an int it would turn
    // negative and pass the bounds check below.
    qint64 length = 0;
    if (type == Nil) {
        if (sizeIndex != 0)
            return false;
    } else if (sizeIndex <= 4) {
        static const int fixed[] = {1, 2, 4, 8, 16};
        length = fixed[sizeIndex];
    } else {
        const int lengthBytes = sizeIndex == 5 ? 1 : sizeIndex == 6 ? 2 : 4;
        if (p + lengthBytes > bytes.size())
            return false;
        length = bigEndian(bytes, p, lengthBytes);
        p += lengthBytes;
    }
    if (type > Url || length > bytes.size() - p)
        return false;
    element.type = type;
    element.data = bytes.mid(p, int(length));
    pos = p + int(length);
    return true;
}

bool children(const Element& sequence, QList<Element>& out)
{
    out.clear();
    if (sequence.type != Sequence && sequence.type != Alternative)
        return false;
    int pos = 0;
    // The loop ends for any input, since a successful parse moves pos on by at least the header
    // byte.
    while (pos < sequence.data.size()) {
        Element child;
        if (!parse(sequence.data, pos, child))
            return false;
        out.append(child);
    }
    return true;
}

bool attribute(const QByteArray& record, quint16 id, Element& value, bool* malformed)
{
    // Assumed malformed until the pair structure is proven, so a false answer with malformed
    // cleared means that the attribute is just absent.
    if (malformed)
        *malformed = true;
    int pos = 0;
    Element top;
    QList<Element> items;
    if (!parse(record, pos, top) || !children(top, items) || items.size() % 2 != 0)
        return false;
    if (malformed)
        *malformed = false;
    // When an id occurs twice the first pair wins. Ids not encoded as two-byte unsigned integers
    // are passed over.
    for (int i = 0; i + 1 < items.size(); i += 2) {
        if (items[i].type == UInt && items[i].data.size() == 2 && bigEndian(items[i].data, 0, 2) == id) {
            value = items[i + 1];
            return true;
        }
    }
    return false;
}

QByteArray uint8(quint8 v)
{
    return header(UInt, 0) + char(v);
}

QByteArray uint16(quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    return header(UInt, 1) + QByteArray(b, 2);
}

QByteArray uint32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return header(UInt, 2) + QByteArray(b, 4);
}

QByteArray uuid16(quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    return header(Uuid, 1) + QByteArray(b, 2);
}

QByteArray uuid128(const QUuid& uuid)
{
    return header(Uuid, 4) + uuid.toRfc4122();
}

QByteArray text(const QString& s)
{
    return withLength(Text, s.toUtf8());
}

QByteArray sequence(const QList<QByteArray>& elements)
{
    QByteArray data;
    for (const QByteArray& e : elements)
        data += e;
    return withLength(Sequence, data);
}

QByteArray rfcommRecord(quint32 handle, const QUuid& serviceClass, int channel, const QString& name)
{
    // Every id is directly followed by its value, the layout attribute() relies on.
    return sequence({
        uint16(0x0000), uint32(handle),
        uint16(ServiceClassIdList), sequence({uuid128(serviceClass)}),
        uint16(ProtocolDescriptorList),
        sequence({sequence({uuid16(L2capUuid)}), sequence({uuid16(RfcommUuid), uint8(quint8(channel))})}),
        uint16(ServiceName), text(name),
    });
}

} // namespace BTSdp
