/*
 * Seals an XML document with an MD5 digest in a trailing comment and checks that seal when
 * reading. verify() compares the digest before it parses, so data with a mismatched digest does
 * not reach the parser, and both functions depend on the same fixed trailer layout.
 */
#include "basics/md5xml.h"

#include <QCryptographicHash>
#include <QDomDocument>

#include "basics/log.h"
#include "basics/xmlcheck.h"

namespace {
const int trailerSize = 40; // "<!--" + 32 digits + "-->\n"
}

QByteArray Md5Xml::create(const QDomDocument& doc)
{
    // The digest covers exactly these bytes, so the trailer must be appended after hashing.
    QByteArray text = doc.toByteArray(1);
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
    text += "<!--";
    text += digest;
    text += "-->\n";
    return text;
}

bool Md5Xml::verify(const QByteArray& data, QDomDocument& doc)
{
    // An equal size would mean a trailer with no text in front of it.
    if (data.size() <= trailerSize)
        return false;
    // The last 36 bytes are the 32 digits and the four bytes of "-->\n"; in 100 bytes of data the
    // digits start at offset 64.
    const QByteArray stored = data.mid(data.size() - 36, 32);
    // toHex() yields lower-case digits, so a stored digest in upper case counts as a mismatch.
    const QByteArray computed =
        QCryptographicHash::hash(QByteArray::fromRawData(data.constData(), data.size() - trailerSize),
                                 QCryptographicHash::Md5)
            .toHex();
    if (stored != computed) {
        // The stored digits come from a file: keep control bytes off the terminal.
        QByteArray shown = stored;
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                c = '?';
        LOG(3, "mismatch: %s %s", shown.constData(), computed.constData());
        return false;
    }
    // The checksum proves integrity only: anyone can seal a nest deep
    // enough to overflow the DOM parser.
    const XmlCheck::Outcome checked = XmlCheck::parse(data, doc);
    switch (checked.result) {
    case XmlCheck::Fine:
        break;
    case XmlCheck::TooDeep:
        LOG(3, "xml refused: elements nested deeper than %d levels (line %d)", XmlCheck::MaxDepth, checked.line);
        return false;
    case XmlCheck::HasDoctype:
        LOG(3, "xml refused: document type declaration (line %d)", checked.line);
        return false;
    case XmlCheck::Malformed:
        LOG(3, "failed to parse xml at %d,%d '%s'", checked.line, checked.column, qUtf8Printable(checked.error));
        return false;
    }
    return true;
}
