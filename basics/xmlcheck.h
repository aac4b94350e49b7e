#pragma once

#include <QByteArray>

// A pass over an XML text before the DOM parser sees it. The DOM recurses
// once per element level and overflows the stack on a deep enough nest;
// this pass is a flat loop over the bytes. It judges nesting only: whether
// the text is well formed is left to the parser.
namespace XmlCheck {

// The device's own files are at most 9 levels deep.
constexpr int MaxDepth = 32;

enum Result {
    Fine,
    TooDeep,
    // A document type declaration: its entities could nest elements that
    // this pass does not see, and no file of the device has one.
    HasDoctype
};

struct Outcome
{
    Result result = Fine;
    int line = 1; // where the text was refused
};

Outcome scan(const QByteArray& data, int maxDepth = MaxDepth);

} // namespace XmlCheck
