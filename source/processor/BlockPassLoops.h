#pragma once

#include "BlockPasses.h"
#include "dsp/ExactZeros.h"

#include <cstdint>
#include <cstring>

// The passes' loops, written for the compiler to vectorise. Each file that builds them for an
// instruction set includes this and exports passesOfThisBuild; the unnamed namespace keeps the
// linker from merging one build's copies into another's.
namespace
{
/** True when a sample is NaN or infinite (all exponent bits set), found on the bits. */
bool containsNonFinite (const float* samples, int numSamples) noexcept
{
    std::uint32_t found = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        found |= (bits & 0x7f800000u) == 0x7f800000u;
    }

    return found != 0;
}

void mix (float* wet, const float* dry, float amount, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        wet[i] = wet[i] * amount + dry[i] * (1.0f - amount);
}

void mixGliding (float* wet, const float* dry, const float* amount, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        wet[i] = wet[i] * amount[i] + dry[i] * (1.0f - amount[i]);
}

void mean (float* destination, const float* left, const float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        destination[i] = (right[i] + left[i]) * 0.5f;
}

constexpr BlockPasses passesOfThisBuild { containsNonFinite, holdsOnlyZeros, mix, mixGliding, mean };
} // namespace
