#pragma once

#include <QtEndian>

// Records of the BXML tree format. A tree is one byte block; records start
// on 4-byte boundaries and hold big-endian 32-bit offsets relative to
// themselves (0 = none). The structs below are never constructed: pointers
// into a loaded (and checked) block are read through them in place.

class TagAttribute
{
public:
    const TagAttribute* getNext() const { return follow<TagAttribute>(0); }
    const char* getName() const;
    const char* getValue() const;
    // 4 + name + 1 + value + 1, rounded up to a multiple of 4.
    unsigned getSize() const;

    static unsigned recordSize(unsigned head, unsigned n, unsigned v) { return (head + n + 1 + v + 1 + 3) & ~3u; }

private:
    template <class T>
    const T* follow(unsigned field) const
    {
        const unsigned char* self = reinterpret_cast<const unsigned char*>(this);
        const quint32 offset = qFromBigEndian<quint32>(self + field);
        return offset ? reinterpret_cast<const T*>(self + offset) : nullptr;
    }
    friend class Tag;
    TagAttribute() = delete;
};

class Tag
{
public:
    const Tag* getNext() const { return follow<Tag>(0); }
    const Tag* getSubTag() const { return follow<Tag>(4); }
    const TagAttribute* getAttr() const { return follow<TagAttribute>(8); }
    const char* getName() const;
    const char* getText() const;
    // 12 + name + 1 + text + 1, rounded up to a multiple of 4.
    unsigned getSize() const;

    // The value of the first attribute called `name`, or null.
    const char* getAttribute(const char* name) const;
    bool isNamed(const char* name) const;

private:
    template <class T>
    const T* follow(unsigned field) const
    {
        const unsigned char* self = reinterpret_cast<const unsigned char*>(this);
        const quint32 offset = qFromBigEndian<quint32>(self + field);
        return offset ? reinterpret_cast<const T*>(self + offset) : nullptr;
    }
    Tag() = delete;
};

namespace bxml {
// Checks that every record reachable from the block's root lies inside the
// block, starts 4-aligned, is only reached by forward offsets and has its
// strings ended inside it. On failure `badOffset` is the offending record.
bool checkTree(const unsigned char* data, unsigned size, unsigned* badOffset = nullptr);
} // namespace bxml
