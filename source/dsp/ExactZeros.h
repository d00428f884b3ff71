#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

/** Whether samples hold nothing but +0 (every bit clear): the one input after which the chain's
    arithmetic is known to give +0 again. −0, denormals, NaN and infinities all count as sound.
    Scanned in runs that the compiler vectorises, stopping after the first run with a set bit,
    so that a block of sound costs one run. Any thread.

    In an unnamed namespace, as BlockPassLoops.h's loops are: the chain's passes build it for
    AVX and AVX-512 too, and the linker must not take one build's copy for another's. */
namespace
{
bool holdsOnlyZeros (const float* samples, int numSamples) noexcept
{
    constexpr int runLength = 256;

    for (int start = 0; start < numSamples; start += runLength)
    {
        std::uint32_t setBits = 0;

        for (int i = start, end = std::min (numSamples, start + runLength); i < end; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            setBits |= bits;
        }

        if (setBits != 0)
            return false;
    }

    return true;
}
} // namespace
