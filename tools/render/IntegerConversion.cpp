#include "IntegerConversion.h"

#include <algorithm>
#include <cmath>

namespace
{
/** SplitMix64's finaliser: 64 well-mixed bits from a counter. */
juce::uint64 mixed (juce::uint64 x) noexcept
{
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
} // namespace

IntegerConversion::IntegerConversion (int bitsPerSample, bool ditherAsked, juce::uint64 ditherSeed) :
    shift (32 - bitsPerSample),
    stepsPerUnit (std::ldexp (1.0, bitsPerSample - 1)),
    highestStep (stepsPerUnit - 1.0),
    dither (ditherAsked && bitsPerSample <= 16),
    seed (mixed (ditherSeed))
{
}

double IntegerConversion::ditherAt (juce::int64 frame, int channel) const noexcept
{
    const auto bits = mixed (seed + (juce::uint64) frame * 2 + (juce::uint64) channel);
    const auto unit = 1.0 / 4294967296.0;
    return (double) (bits >> 32) * unit - (double) (bits & 0xffffffffu) * unit;
}

void IntegerConversion::convert (const float* source, int* destination, int numSamples, int channel, juce::int64 firstFrame) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto sample = source[i];
        highest = std::max (highest, std::abs (sample));

        if (std::isnan (sample))
        {
            destination[i] = 0;
            continue;
        }

        // An over is a sample beyond what the width holds: from full scale (0 dBFS, a step above
        // the highest) up, or rounding below the lowest step. One between the highest step and
        // full scale is below 0 dBFS and held at the highest step (within a step), and one that
        // only the dither takes over (a full-scale input at its own width) is held there too:
        // neither is counted.
        const auto scaled = (double) sample * stepsPerUnit;
        const auto undithered = std::round (scaled);
        clipped += scaled >= stepsPerUnit || undithered < -stepsPerUnit;

        // A sample the width holds exactly (digital silence, a dry signal of that width) loses
        // nothing, so it is not dithered.
        const auto exact = undithered == scaled;
        const auto step = std::clamp (dither && ! exact ? std::round (scaled + ditherAt (firstFrame + i, channel)) : undithered,
                                      -stepsPerUnit, highestStep);
        destination[i] = (int) ((juce::uint32) (juce::int32) step << shift);
    }
}
