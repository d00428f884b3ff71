#pragma once

#include "Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The chain's reverb: JUCE 7.0.5's juce::Reverb, sample for sample, only faster.

    The same comb and all-pass delays at every rate, the same one-pole damping and denormal
    steps, the same smoothing of the gains from the same starting values and the same order of
    every sum; what differs is how the delay lines wrap (a compare instead of a division per
    filter per sample). Tests hold it equal to juce::Reverb with memcmp.

    Threads: setSampleRate and setParameters at preparation or at the start of a block on the
    audio thread (setParameters neither allocates nor locks); processStereo, reset and the rest
    functions (isAtRest, forgetRest, checkForRest, skipSilence) on the audio thread. */
class StereoReverb
{
public:
    /** The ways to process: sample by sample (every CPU, and the reference the others are
        tested against), or in stretches with the combs in SSE2, AVX or AVX-512 lanes. */
    enum class Path
    {
        scalar,
        sse2,
        avx,
        avx512
    };

    StereoReverb();

    /** Whether this build and CPU can take the path. */
    static bool canUse (Path path) noexcept;

    /** The path's name as tests and benchmarks print it: "Scalar", "Sse2", "Avx" or "Avx512". */
    static const char* getName (Path path) noexcept;

    /** The fastest path this CPU can take; the one a new reverb uses. */
    static Path fastestPath() noexcept;

    /** Chooses the path, for tests and benchmarks; ignored when the CPU cannot take it. */
    void usePath (Path newPath) noexcept;
    Path getPath() const noexcept { return path; }

    void setParameters (const juce::Reverb::Parameters& newParameters) noexcept;

    /** Sizes the delay lines for the rate (allocating) and clears them. A rate outside
        SampleRateRange changes nothing and returns false. */
    bool setSampleRate (double sampleRate);

    /** Clears the delay lines. */
    void reset() noexcept;

    /** Left and right may be the same buffer, as with juce::Reverb.

        With an inputFilter (two distinct channels only), left and right are first filtered in
        place by it, as that filter's own process would; the reverb steps it between its combs'
        samples, so that the two recursions overlap instead of running one after the other.
        The filter's states are left in it, stepped over every sample. */
    void processStereo (float* left, float* right, int numSamples, StereoBiquad* inputFilter = nullptr) noexcept;

    /** Whether every delay line and one-pole state is known to hold +0 (every bit clear), as
        the rest checks since the reverb last took sound have found. Then processStereo on
        +0 input outputs +0 and changes nothing but the smoothed values (which skipSilence
        moves on alone) and the positions in lines of +0. */
    bool isAtRest() const noexcept { return numFoundAtRest == numRestChecks; }

    /** The input processed last may have held sound: what the rest checks found no longer
        holds. */
    void forgetRest() noexcept { numFoundAtRest = 0; }

    /** After a block of +0 input: checks the lines not yet found at rest, in an order in which
        nothing but silence reaches a line once it is found (the combs with their one-pole
        states, then each side's all-passes from its first), and stops at the first that
        holds a set bit. So a stretch of silence scans each line once after it has died away,
        and before that at most one line a block, which stops at its first run of sound.
        Returns isAtRest(). */
    bool checkForRest() noexcept;

    /** At rest, for numSamples of +0 input: what processStereo would do that matters, which
        is to step the smoothed values sample by sample; the samples stay +0, and where lines
        of +0 are read and written makes no difference. */
    void skipSilence (int numSamples) noexcept;

private:
    struct DelayLine
    {
        /** Room past the end for a run of whole groups of four to run over by up to three
            samples: it stands in for the line's first samples, copied in before the run and
            back after it. */
        static constexpr int overhang = 3;

        juce::HeapBlock<float> samples;
        int size = 0, index = 0;

        void setSize (int newSize);
        void clear() noexcept;
    };

    void updateDamping() noexcept;
    void processSampleBySample (float* left, float* right, int numSamples) noexcept;
    int combRunLength (int remaining) const noexcept;
    void enterCombOverhangs (int numSamples) noexcept;
    void leaveCombOverhangs (int numSamples) noexcept;
    void processStretch (float* left, float* right, int numSamples, StereoBiquad* inputFilter) noexcept;
    void processCombRun (int offset, int numSamples, float* left, float* right, StereoBiquad* inputFilter) noexcept;

    static constexpr int numCombs = 8, numAllPasses = 4, longestStretch = 256;

    juce::Reverb::Parameters parameters;
    float gain = 0.0f;
    DelayLine combLines[2][numCombs], allPasses[2][numAllPasses];
    float combLast[2][numCombs] {}; // the combs' one-pole states, left then right
    int shortestCombLine = 0;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    Path path = fastestPath();

    /** The rest checks in order: one per comb and side, then one per all-pass and side. */
    static constexpr int numRestChecks = 2 * numCombs + 2 * numAllPasses;

    /** How many of the rest checks, in their order, have passed since the last sound. A
        cleared reverb is at rest. */
    int numFoundAtRest = numRestChecks;

    /** A smoothed value's values for one stretch. While the value stands still the array keeps
        holding it from the stretch that filled it, so a steady stretch writes nothing. */
    struct SmoothedStretch
    {
        alignas (32) float values[longestStretch];
        std::uint32_t heldBits = 0;
        bool holdsSteadyValue = false;

        /** Makes values[0, numSamples) the value's next values; returns how many leading
            values it wrote (none when they already hold it). */
        int fill (juce::SmoothedValue<float>& value, int numSamples) noexcept;
    };

    // A stretch's per-sample values, kept here rather than on the audio thread's stack.
    struct Stretch
    {
        alignas (32) float input[longestStretch], oneMinusDamping[longestStretch], left[longestStretch], right[longestStretch];
        SmoothedStretch damping, feedback, dry, wet1, wet2;
    };
    Stretch stretch;

    JUCE_DECLARE_NON_COPYABLE (StereoReverb)
};
