/*
 * Turns a DOM tree into one block of 4-aligned records joined by forward offsets. build() walks
 * the document twice through writeTag(): the first walk only adds up sizes, the second fills a
 * zeroed buffer of that size, and a difference between the two fails the build. The write methods
 * take a position and return the next free one, so each record starts where the last one ended.
 * fail() clears a shared flag that the walks test, so an error ends the work and leaves no buffer.
 */
#include "basics/bxmlbuilder.h"

#include <QDomDocument>
#include <QFile>
#include <QVector>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <iostream>

#include "basics/xmlcheck.h"

namespace {

// Trees stay far below this; a larger one would not fit the 32-bit offsets
// comfortably and is refused.
const quint64 maximumSize = 0x40000000;

// Names take one byte per character and end at a zero byte, so a zero or a code above 0xff could
// not be stored.
bool isLatin1Name(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (c.unicode() == 0 || c.unicode() > 0xff)
            return false;
    return true;
}

} // namespace

// A read or parse error returns before build(), leaving the buffer null and the size 0.
BxmlBuilder::BxmlBuilder(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        std::cerr << "Failed to open xml file '" << file.toLatin1().constData() << "'" << std::endl;
        return;
    }
    const QByteArray text = in.readAll();
    QDomDocument document;
    const XmlCheck::Outcome checked = XmlCheck::parse(text, document);
    if (checked.result == XmlCheck::Malformed) {
        std::cerr << "Error reading xml file '" << file.toLatin1().constData() << "'"
                  << " at line " << checked.line << ", column " << checked.column << ": "
                  << checked.error.toLatin1().constData();
        return;
    }
    if (checked.result != XmlCheck::Fine) {
        std::cerr << "Error reading xml file '" << file.toLatin1().constData() << "' at line " << checked.line << ": "
                  << (checked.result == XmlCheck::TooDeep ? "elements nested deeper than the bound"
                                                           : "document type declaration")
                  << std::endl;
        return;
    }
    build(document);
}

BxmlBuilder::BxmlBuilder(const QDomDocument& document)
{
    build(document);
}

BxmlBuilder::~BxmlBuilder() = default;

quint32* BxmlBuilder::release()
{
    _size = 0;
    return _buffer.release();
}

void BxmlBuilder::fail(const char* expression)
{
    std::cerr << "Assertion \"" << expression << "\" failed.";
    ok = false;
}

bool BxmlBuilder::build(const QDomDocument& document)
{
    _buffer.reset();
    _size = 0;
    ok = true;
    const QDomElement root = document.documentElement();
    if (root.isNull()) {
        fail("!root.isNull()");
        return false;
    }
    capacity = 0;
    const quint32 measured = writeTag(0, root, false);
    if (!ok || measured > maximumSize) {
        if (ok)
            fail("size <= maximumSize");
        return false;
    }
    capacity = measured;
    // The trailing () zeroes the block. link() takes a nonzero field as already set, and string
    // ends and padding are not written explicitly.
    _buffer.reset(new quint32[measured / 4]());
    const quint32 written = writeTag(0, root, true);
    if (written != measured)
        fail("pos == _size");
    if (!ok) {
        _buffer.reset();
        return false;
    }
    _size = int(written);
    return true;
}

quint32 BxmlBuilder::writeRecord(quint32 pos, unsigned head, const QString& name, const QByteArray& text, bool write)
{
    if (!isLatin1Name(name)) {
        fail("isLatin1Name(name)");
        return pos;
    }
    if (text.contains('\0')) {
        fail("!text.contains('\\0')");
        return pos;
    }
    const QByteArray latin = name.toLatin1();
    // Head, name, zero, text, zero, rounded up to 4: a head of 12 with "txt" and "Hi" needs 19
    // bytes and takes 20. The 64-bit sum keeps the limit test from wrapping.
    const quint64 size = (quint64(head) + latin.size() + 1 + text.size() + 1 + 3) & ~quint64(3);
    if (pos + size > maximumSize) {
        fail("pos + size <= maximumSize");
        return pos;
    }
    if (write) {
        if (pos + size > capacity) {
            fail("pos + size <= _size");
            return pos;
        }
        char* at = reinterpret_cast<char*>(_buffer.get()) + pos + head;
        std::memcpy(at, latin.constData(), size_t(latin.size()));
        std::memcpy(at + latin.size() + 1, text.constData(), size_t(text.size()));
    }
    return quint32(pos + size);
}

// The offset counts from the start of the record, not from the field, in big-endian order: record
// 16 and target 36 store 20. Zero means no link, so a nonzero field is refused rather than
// overwritten.
void BxmlBuilder::link(quint32 field, quint32 record, quint32 target, const char* check)
{
    uchar* at = reinterpret_cast<uchar*>(_buffer.get()) + field;
    if (qFromBigEndian<quint32>(at) != 0) {
        fail(check);
        return;
    }
    qToBigEndian<quint32>(target - record, at);
}

quint32 BxmlBuilder::writeTag(quint32 pos, const QDomElement& element, bool write)
{
    // The root keeps no text, whatever the element holds.
    const quint32 tag = pos;
    pos = writeRecord(pos, 12, element.tagName(), QByteArray(), write);
    if (!ok)
        return pos;
    pos = writeAttributes(pos, tag, element, write);
    return writeChildren(pos, tag, element, write);
}

// Depth first: a child's attributes and descendants are laid down before its next sibling, so
// offsets point forward, as bxml::checkTree() demands. The first child hangs on the parent's field
// at 4, later ones on the previous sibling's field at 0.
quint32 BxmlBuilder::writeChildren(quint32 pos, quint32 parent, const QDomElement& element, bool write)
{
    quint32 previous = 0;
    bool first = true;
    for (QDomNode node = element.firstChild(); !node.isNull() && ok; node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement child = node.toElement();
        // Only "txt" elements keep their text; elsewhere it is dropped.
        const bool isText = child.tagName() == QLatin1String("txt");
        const quint32 tag = pos;
        pos = writeRecord(pos, 12, child.tagName(), isText ? child.text().toUtf8() : QByteArray(), write);
        if (!ok)
            return pos;
        if (write) {
            if (first)
                link(parent + 4, parent, tag, "subTag==0");
            else
                link(previous, previous, tag, "next==0");
        }
        first = false;
        previous = tag;
        pos = writeAttributes(pos, tag, child, write);
        pos = writeChildren(pos, tag, child, write);
    }
    return pos;
}

// Names are collected first because QDomNamedNodeMap has no set order; sorting them makes the
// output repeatable. For example val, lid, gid and Max come out as lid, Max, gid, val.
quint32 BxmlBuilder::writeAttributes(quint32 pos, quint32 tag, const QDomElement& element, bool write)
{
    const QDomNamedNodeMap attributes = element.attributes();
    QVector<QString> names;
    bool hasLid = false;
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).nodeName();
        if (name == QLatin1String("lid"))
            hasLid = true;
        else
            names.append(name);
    }
    // "lid" first, then by code value, so upper case sorts before lower.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    if (hasLid)
        names.prepend(QStringLiteral("lid"));
    // The first attribute is linked from the tag's field at 8, each later one from the start of
    // the attribute before it, where the next offset sits.
    quint32 owner = tag;
    quint32 field = tag + 8;
    const char* check = "attr==0";
    for (const QString& name : names) {
        if (!ok)
            break;
        const quint32 record = pos;
        pos = writeAttribute(pos, name, element.attribute(name), write);
        if (ok && write)
            link(field, owner, record, check);
        owner = field = record;
        check = "next==0";
    }
    return pos;
}

quint32 BxmlBuilder::writeAttribute(quint32 pos, const QString& name, const QString& value, bool write)
{
    return writeRecord(pos, 4, name, value.toUtf8(), write);
}
