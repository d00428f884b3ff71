#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The chain's reverb: JUCE 7.0.5's juce::Reverb, sample for sample, only faster.

    The same comb and all-pass delays at every rate, the same one-pole damping and denormal
    steps, the same smoothing of the gains from the same starting values and the same order of
    every sum; what differs is how the delay lines wrap (a compare instead of a division per
    filter per sample). Tests hold it equal to juce::Reverb with memcmp.

    Threads: setSampleRate and setParameters at preparation or at the start of a block on the
    audio thread (setParameters neither allocates nor locks); processStereo and reset on the
    audio thread. */
class StereoReverb
{
public:
    StereoReverb();

    void setParameters (const juce::Reverb::Parameters& newParameters) noexcept;

    /** Sizes the delay lines for the rate (allocating) and clears them. */
    void setSampleRate (double sampleRate);

    /** Clears the delay lines. */
    void reset() noexcept;

    /** Left and right may be the same buffer, as with juce::Reverb. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

private:
    struct DelayLine
    {
        juce::HeapBlock<float> samples;
        int size = 0, index = 0;

        void setSize (int newSize);
        void clear() noexcept;
    };

    struct Comb
    {
        DelayLine line;
        float last = 0.0f;
    };

    void updateDamping() noexcept;

    static constexpr int numCombs = 8, numAllPasses = 4;

    juce::Reverb::Parameters parameters;
    float gain = 0.0f;
    Comb combs[2][numCombs];
    DelayLine allPasses[2][numAllPasses];
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    JUCE_DECLARE_NON_COPYABLE (StereoReverb)
};
