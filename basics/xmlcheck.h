#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;

// A pass over an XML text before the DOM parser sees it. The DOM recurses
// once per element level and overflows the stack on a deep enough nest;
// this pass is a flat loop. It judges nesting only: whether the text is
// well formed is left to the parser.
//
// The pass must see the characters the parser sees: a byte scan misses
// markup in UTF-16 without a byte-order mark, or hidden by a declared
// encoding (ISO-2022-JP, UTF-7...). So the bytes are decoded once, by the
// parser's own decoder, and both the pass and the parser read that text.
namespace XmlCheck {

// The device's own files are at most 9 levels deep.
constexpr int MaxDepth = 32;

enum Result {
    Fine,
    TooDeep,
    // A document type declaration: its entities could nest elements that
    // this pass does not see, and no file of the device has one.
    HasDoctype,
    // Passed the nesting check, refused by the parser.
    Malformed
};

struct Outcome
{
    Result result = Fine;
    int line = 1;   // where the text was refused
    int column = 0; // Malformed only
    QString error;  // the parser's message, Malformed only
};

// `data` as the DOM parser decodes it: a byte-order mark, UTF-16 or UTF-32
// recognised by the first character, else UTF-8 until an encoding
// declaration names a known codec.
QString decode(const QByteArray& data);

// The nesting check on decoded text.
Outcome scan(const QString& text, int maxDepth = MaxDepth);

// Decodes `data`, checks it and parses the checked text into `doc`; `doc`
// is left empty unless the result is Fine.
Outcome parse(const QByteArray& data, QDomDocument& doc, int maxDepth = MaxDepth);

} // namespace XmlCheck
