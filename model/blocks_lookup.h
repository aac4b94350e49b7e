#pragma once

#include <cstdint>

// Table look-ups of the model: linear interpolation between strictly
// increasing breakpoints, end values held outside the table (no
// extrapolation). maxIndex is the number of intervals (entries - 1).
//
// The hinted forms remember the interval found last in `hint`; the hint only
// shortens the search and never changes a result. A hint outside
// 0..maxIndex is clamped before use.

float lookup1d(float u, const float *bp, const float *table, uint32_t maxIndex);

float lookup1dHinted(float u, const float *bp, const float *table, uint32_t &hint,
                     uint32_t maxIndex);

// table holds (maxIndex0 + 1) x (maxIndex1 + 1) values, first input fastest:
// element (i0, i1) is table[i0 + stride * i1].
float lookup2dHinted(float u0, float u1, const float *bp0, const float *bp1, const float *table,
                     uint32_t &hint0, uint32_t &hint1, uint32_t maxIndex0, uint32_t maxIndex1,
                     uint32_t stride);

void interpolate1d(float *out, const float *table, float u, const float *bp, uint32_t maxIndex);
