/*
 * Switches the calling thread's floating-point control register to flush-to-zero when a scope
 * object is built and restores the saved register when it is destroyed. The preprocessor picks
 * MXCSR for SSE or FPCR for AArch64; with neither, saved_ stays 0 and no register is touched.
 */
#include "model/flushtozero.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <xmmintrin.h>
#define BR_FLUSH_SSE 1
#elif defined(__aarch64__)
#define BR_FLUSH_AARCH64 1
#endif

namespace {

#if defined(BR_FLUSH_SSE)
// MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
constexpr unsigned int FlushBits = 0x8040u;
#elif defined(BR_FLUSH_AARCH64)
// FPCR: flush-to-zero (bit 24), which covers operands and results.
constexpr unsigned long long FlushBits = 1ull << 24;

unsigned long long readFpcr()
{
    unsigned long long v;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(v));
    return v;
}

void writeFpcr(unsigned long long v)
{
    __asm__ __volatile__("msr fpcr, %0" : : "r"(v));
}
#endif

} // namespace

FlushToZeroScope::FlushToZeroScope() : saved_(0)
{
#if defined(BR_FLUSH_SSE)
    saved_ = _mm_getcsr();
    // The bits are added with OR, so the rounding mode and exception masks stay as they were.
    _mm_setcsr(static_cast<unsigned int>(saved_) | FlushBits);
#elif defined(BR_FLUSH_AARCH64)
    saved_ = readFpcr();
    writeFpcr(saved_ | FlushBits);
#endif
}

// Restores the whole register, so nested scopes must end in reverse order.
FlushToZeroScope::~FlushToZeroScope()
{
#if defined(BR_FLUSH_SSE)
    _mm_setcsr(static_cast<unsigned int>(saved_));
#elif defined(BR_FLUSH_AARCH64)
    writeFpcr(saved_);
#endif
}

bool FlushToZeroScope::supported()
{
#if defined(BR_FLUSH_SSE) || defined(BR_FLUSH_AARCH64)
    return true;
#else
    return false;
#endif
}
