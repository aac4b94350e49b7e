#include "basics/bxmltree.h"

#include <cstring>
#include <vector>

// Out of line: the records are read past the end of their (empty) C++
// types, which the compiler would otherwise flag at every inlined use.
const char* TagAttribute::getName() const
{
    return reinterpret_cast<const char*>(this) + 4;
}

const char* TagAttribute::getValue() const
{
    return getName() + std::strlen(getName()) + 1;
}

unsigned TagAttribute::getSize() const
{
    return recordSize(4, unsigned(std::strlen(getName())), unsigned(std::strlen(getValue())));
}

const char* Tag::getName() const
{
    return reinterpret_cast<const char*>(this) + 12;
}

const char* Tag::getText() const
{
    return getName() + std::strlen(getName()) + 1;
}

unsigned Tag::getSize() const
{
    return TagAttribute::recordSize(12, unsigned(std::strlen(getName())), unsigned(std::strlen(getText())));
}

const char* Tag::getAttribute(const char* name) const
{
    for (const TagAttribute* a = getAttr(); a; a = a->getNext())
        if (std::strcmp(a->getName(), name) == 0)
            return a->getValue();
    return nullptr;
}

bool Tag::isNamed(const char* name) const
{
    return std::strcmp(getName(), name) == 0;
}

namespace bxml {

namespace {

quint32 readOffset(const unsigned char* data, unsigned at)
{
    return qFromBigEndian<quint32>(data + at);
}

// Finds the end of a zero-ended string that starts at `at`; false when the
// block ends first.
bool stringEnd(const unsigned char* data, unsigned size, unsigned at, unsigned* end)
{
    const void* zero = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
    if (!zero)
        return false;
    *end = unsigned(static_cast<const unsigned char*>(zero) - data);
    return true;
}

// Target of an offset field of the record at `record`: 0 when none, else
// the absolute position; false when it points backwards, off the grid or
// out of the block.
bool target(unsigned size, unsigned record, quint32 offset, unsigned* to)
{
    *to = 0;
    if (offset == 0)
        return true;
    if (offset % 4 != 0 || offset >= size - record)
        return false;
    *to = record + offset;
    return true;
}

} // namespace

bool checkTree(const unsigned char* data, unsigned size, unsigned* badOffset)
{
    unsigned dummy = 0;
    unsigned& bad = badOffset ? *badOffset : dummy;
    bad = 0;
    if (size < 16 || size % 4 != 0)
        return false;

    // Each record is checked once, so shared targets cannot make the walk
    // explode; forward-only offsets rule out loops.
    std::vector<bool> seenTag(size / 4), seenAttr(size / 4);
    std::vector<unsigned> pending{0};
    while (!pending.empty()) {
        const unsigned at = pending.back();
        pending.pop_back();
        if (seenTag[at / 4])
            continue;
        seenTag[at / 4] = true;
        bad = at;
        unsigned nameEnd, textEnd, next, sub, attr;
        if (size - at < 16 || !stringEnd(data, size, at + 12, &nameEnd)
            || !stringEnd(data, size, nameEnd + 1, &textEnd))
            return false;
        if (!target(size, at, readOffset(data, at), &next) || !target(size, at, readOffset(data, at + 4), &sub)
            || !target(size, at, readOffset(data, at + 8), &attr))
            return false;
        const unsigned recordEnd = (textEnd + 1 + 3) & ~3u;
        for (unsigned to : {next, sub, attr})
            if (to && to < recordEnd)
                return false;
        for (unsigned a = attr; a;) {
            if (seenAttr[a / 4])
                break;
            seenAttr[a / 4] = true;
            bad = a;
            unsigned aNameEnd, valueEnd, aNext;
            if (size - a < 8 || !stringEnd(data, size, a + 4, &aNameEnd)
                || !stringEnd(data, size, aNameEnd + 1, &valueEnd)
                || !target(size, a, readOffset(data, a), &aNext))
                return false;
            if (aNext && aNext < ((valueEnd + 1 + 3) & ~3u))
                return false;
            a = aNext;
        }
        if (next)
            pending.push_back(next);
        if (sub)
            pending.push_back(sub);
    }
    bad = 0;
    return true;
}

} // namespace bxml
