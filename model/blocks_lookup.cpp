/*
 * Linear interpolation in breakpoint tables, in one or two dimensions. The end values are settled
 * first, so the interval searches see only inputs inside the table or NaN. The plain forms bisect
 * afresh on each call, while the hinted ones start from the caller's stored index and write the
 * new one back. Index maxIndex means the upper end, where no next entry may be read.
 */
#include "model/blocks_lookup.h"

namespace {

struct Place
{
    uint32_t index;
    float fraction;
};

uint32_t bisect(float u, const float *bp, uint32_t maxIndex)
{
    uint32_t lo = 0;
    uint32_t hi = maxIndex;
    // Keeps bp[lo] <= u < bp[hi] until the two are neighbours. A NaN fails each comparison and
    // ends in the last interval, still inside the table.
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (u < bp[mid])
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// Interval search that starts at the remembered index. The ends are handled
// by the caller, so here bp[0] < u < bp[maxIndex].
uint32_t searchFromHint(float u, const float *bp, uint32_t hint, uint32_t maxIndex)
{
    uint32_t lo = 0;
    uint32_t hi = maxIndex;
    uint32_t i = hint > maxIndex ? maxIndex : hint;
    // A slowly changing input is found on the first pass. Otherwise the range halves: with 8
    // intervals, hint 0 and u in interval 5, i runs through 0, 4, 6 and 5.
    for (;;) {
        while (i > 0 && u < bp[i]) {
            hi = i - 1;
            i = (lo + hi) / 2;
        }
        // A NaN input matches no interval; stop at the last one instead of
        // running past the table.
        if (i + 1 >= maxIndex || u < bp[i + 1])
            return i + 1 > maxIndex ? maxIndex - 1 : i;
        lo = i + 1;
        i = (lo + hi) / 2;
    }
}

Place placeHinted(float u, const float *bp, uint32_t &hint, uint32_t maxIndex)
{
    Place p{0, 0.0f};
    if (maxIndex == 0 || u <= bp[0]) {
        p.index = 0;
    } else if (u >= bp[maxIndex]) {
        // The fraction stays 0 here, and callers must test for this index before they read the
        // entry after it.
        p.index = maxIndex;
    } else {
        p.index = searchFromHint(u, bp, hint, maxIndex);
        p.fraction = (u - bp[p.index]) / (bp[p.index + 1] - bp[p.index]);
    }
    hint = p.index;
    return p;
}

} // namespace

float lookup1d(float u, const float *bp, const float *table, uint32_t maxIndex)
{
    if (maxIndex == 0 || u <= bp[0])
        return table[0];
    if (u >= bp[maxIndex])
        return table[maxIndex];
    const uint32_t i = bisect(u, bp, maxIndex);
    const float f = (u - bp[i]) / (bp[i + 1] - bp[i]);
    return table[i] + f * (table[i + 1] - table[i]);
}

float lookup1dHinted(float u, const float *bp, const float *table, uint32_t &hint,
                     uint32_t maxIndex)
{
    const Place p = placeHinted(u, bp, hint, maxIndex);
    if (p.index == maxIndex)
        return table[maxIndex];
    return table[p.index] + p.fraction * (table[p.index + 1] - table[p.index]);
}

float lookup2dHinted(float u0, float u1, const float *bp0, const float *bp1, const float *table,
                     uint32_t &hint0, uint32_t &hint1, uint32_t maxIndex0, uint32_t maxIndex1,
                     uint32_t stride)
{
    const Place p0 = placeHinted(u0, bp0, hint0, maxIndex0);
    const Place p1 = placeHinted(u1, bp1, hint1, maxIndex1);
    // Interpolates along the first input in two neighbouring rows, then between the rows. Corners
    // 10 and 20, then 30 and 40, with fractions 0.25 and 0.5 give 12.5 and 32.5, and finally 22.5.
    const uint32_t m = p0.index + stride * p1.index;
    float y0 = table[m];
    if (p0.index != maxIndex0)
        y0 = y0 + p0.fraction * (table[m + 1] - y0);
    if (p1.index == maxIndex1)
        return y0;
    float y1 = table[m + stride];
    if (p0.index != maxIndex0)
        y1 = y1 + p0.fraction * (table[m + stride + 1] - y1);
    return y0 + p1.fraction * (y1 - y0);
}

void interpolate1d(float *out, const float *table, float u, const float *bp, uint32_t maxIndex)
{
    uint32_t i = 0;
    float f = 0.0f;
    if (maxIndex == 0 || u <= bp[0]) {
        i = 0;
    } else if (u >= bp[maxIndex]) {
        i = maxIndex;
    } else {
        i = bisect(u, bp, maxIndex);
        // An interval of zero width leaves the fraction at 0 instead of dividing by zero.
        if (bp[i] < bp[i + 1])
            f = (u - bp[i]) / (bp[i + 1] - bp[i]);
    }
    *out = i == maxIndex ? table[i] : table[i] + f * (table[i + 1] - table[i]);
}
