#pragma once

// Model states that decay towards zero (filters, integrators, a resting
// rotor) end up among float's subnormal numbers, where some processors take
// a hundred times longer per operation. While a FlushToZeroScope lives, the
// calling thread treats subnormal operands and results as zero; its end
// brings the thread's previous mode back. Where the processor has no such
// mode it changes nothing.
class FlushToZeroScope
{
public:
    FlushToZeroScope();
    ~FlushToZeroScope();
    FlushToZeroScope(const FlushToZeroScope &) = delete;
    FlushToZeroScope &operator=(const FlushToZeroScope &) = delete;

    // Whether this build can switch the mode at all.
    static bool supported();

private:
    unsigned long long saved_;
};
