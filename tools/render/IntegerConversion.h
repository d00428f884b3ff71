#pragma once

#include <juce_core/juce_core.h>

/** Turns the rendered float samples into integer samples of the output's width, as a mastering
    tool does: each sample rounded to the nearest step (a tie, exactly half a step, away from
    zero: symmetric, so no offset), with TPDF dither (two uniform values of one step each,
    summed: triangular, ±1 step) added first when shortening to 16 or 8 bits; 24-bit samples are
    rounded, not dithered. A sample the width holds exactly (0 among them) is written as it is,
    undithered: digital silence stays silent, and a dry signal of the output's width passes
    unchanged.
    Samples beyond what the width holds (from full scale up, or rounding below the lowest step)
    are clipped and counted, and the highest magnitude kept, for the warning the tool prints; a
    sample between the highest step and full scale is held at the highest step, not counted.

    The dither is a function of the sample's frame and channel and a seed, not of a generator's
    history: the same render gives the same bytes every time, in blocks of any size. Called on
    the render's thread only. */
class IntegerConversion
{
public:
    /** For an output of 8, 16 or 24 bits; dither only asked for takes effect at 8 and 16. */
    IntegerConversion (int bitsPerSample, bool ditherAsked, juce::uint64 ditherSeed);

    /** Converts numSamples samples of one channel, the first at the given frame of the file,
        into 32-bit integers whose top bitsPerSample bits hold the sample (so that a writer's
        narrowing to that width, a shift, is exact). */
    void convert (const float* source, int* destination, int numSamples, int channel, juce::int64 firstFrame) noexcept;

    /** Samples beyond what the width holds, clipped, so far. */
    juce::int64 clippedSamples() const noexcept { return clipped; }

    /** The highest magnitude among the samples converted so far (1.0 is full scale). */
    float peak() const noexcept { return highest; }

private:
    /** The dither added to the sample at that frame and channel, in steps of the output. */
    double ditherAt (juce::int64 frame, int channel) const noexcept;

    const int shift;
    const double stepsPerUnit, highestStep;
    const bool dither;
    const juce::uint64 seed;
    juce::int64 clipped = 0;
    float highest = 0.0f;
};
