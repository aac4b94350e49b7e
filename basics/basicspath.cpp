/*
 * Joins path keys and splits them at the last "/", working on raw bytes, which suits UTF-8 because
 * no multi-byte character contains that byte.
 */
#include "basics/basicspath.h"

BasicsPath BasicsPath::operator+(const BasicsPath& other) const
{
    BasicsPath result(*this);
    result += other;
    return result;
}

BasicsPath& BasicsPath::operator+=(const BasicsPath& other)
{
    if (bytes.isEmpty()) {
        bytes = other.bytes;
    } else {
        // Reserving first lets both appends share one allocation.
        bytes.reserve(bytes.size() + 1 + other.bytes.size());
        bytes.append('/');
        bytes.append(other.bytes);
    }
    return *this;
}

BasicsPath BasicsPath::name() const
{
    const int slash = bytes.lastIndexOf('/');
    return slash < 0 ? *this : BasicsPath(bytes.mid(slash + 1));
}

BasicsPath BasicsPath::parent() const
{
    const int slash = bytes.lastIndexOf('/');
    return slash < 0 ? BasicsPath() : BasicsPath(bytes.left(slash));
}
