#include "processor/BlockPasses.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#ifndef VENDRILL_REVERB_AVX
#error "the build must say whether it has the AVX and AVX-512 builds of the passes"
#endif

namespace
{
using Path = StereoReverb::Path;

/** Each build of the passes, named by the reverb path that takes it. */
const BlockPasses* runnableBuild (Path path)
{
    if (path == Path::sse2)
        return &baselineBlockPasses;

#if VENDRILL_REVERB_AVX
    if (path == Path::avx && StereoReverb::canUse (path))
        return &avxBlockPasses;

    if (path == Path::avx512 && StereoReverb::canUse (path))
        return &avx512BlockPasses;
#endif

    return nullptr;
}

class BlockPassesBuild : public testing::TestWithParam<Path>
{
protected:
    /** The build under test; SetUp skips the tests of one that cannot run here. */
    const BlockPasses& passes() const { return *runnableBuild (GetParam()); }

    void SetUp() override
    {
        if (runnableBuild (GetParam()) == nullptr)
            GTEST_SKIP() << "this CPU or build cannot run the " << StereoReverb::getName (GetParam()) << " build";
    }
};

// Lengths around every vector width (4, 8, 16 and their unrolled multiples) and a long block.
std::vector<int> lengths()
{
    std::vector<int> result;

    for (int n = 0; n <= 70; ++n)
        result.push_back (n);

    result.push_back (1021);
    return result;
}

/** Loud noise with the finite extremes sprinkled in: the largest values (whose sums overflow
    to infinity), the smallest denormals and −0. */
std::vector<float> loudNoiseWithExtremes (int length, unsigned seed)
{
    const float extremes[] { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(), -0.0f };
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-8.0f, 8.0f);
    std::vector<float> samples ((size_t) length);

    for (auto& sample : samples)
        sample = value (random);

    for (size_t i = seed; i < samples.size(); i += 7)
        samples[i] = extremes[i % std::size (extremes)];

    return samples;
}

void expectSameBits (const std::vector<float>& actual, const std::vector<float>& expected, const char* pass, int length)
{
    ASSERT_EQ (actual.size(), expected.size());

    // An empty vector's data() may be null, which memcmp must never be given.
    if (! actual.empty())
    {
        ASSERT_EQ (std::memcmp (actual.data(), expected.data(), sizeof (float) * actual.size()), 0) << pass << ", " << length << " samples";
    }
}
} // namespace

/** The chain takes the build of its reverb's instruction set, and never one the CPU lacks. */
TEST (BlockPasses, EachReverbPathTakesTheBuildOfItsInstructionSet)
{
    for (const auto path : { Path::scalar, Path::sse2, Path::avx, Path::avx512 })
    {
        const auto* build = runnableBuild (path);
        EXPECT_EQ (&PluginAudioProcessor::blockPassesFor (path), build != nullptr ? build : &baselineBlockPasses)
            << StereoReverb::getName (path);
    }
}

/** A NaN or an infinity at any place in a block of any length is found, and the most extreme
    finite values (the largest, the smallest denormal, −0) are not taken for one. */
TEST_P (BlockPassesBuild, FindsANonFiniteSampleAnywhere)
{
    const float finiteExtremes[] { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::denorm_min(), -0.0f, 0.0f };
    const float nonFinite[] { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (const auto length : lengths())
    {
        std::vector<float> samples ((size_t) length);

        for (int i = 0; i < length; ++i)
            samples[(size_t) i] = finiteExtremes[(size_t) i % std::size (finiteExtremes)];

        ASSERT_FALSE (passes().containsNonFinite (samples.data(), length)) << length << " samples";

        for (int position = 0; position < length; ++position)
        {
            auto withOne = samples;
            withOne[(size_t) position] = nonFinite[(size_t) position % std::size (nonFinite)];
            ASSERT_TRUE (passes().containsNonFinite (withOne.data(), length)) << length << " samples, at " << position;
        }
    }
}

/** A block of +0 alone is silence: one sample with any bit set (−0, the smallest denormal, a
    NaN, an infinity) anywhere in a block of any length is found. */
TEST_P (BlockPassesBuild, FindsASetBitAnywhere)
{
    const float notPlusZero[] { -0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(), 1.0f };

    for (const auto length : lengths())
    {
        std::vector<float> samples ((size_t) length, 0.0f);
        ASSERT_TRUE (passes().holdsOnlyZeros (samples.data(), length)) << length << " samples";

        for (int position = 0; position < length; ++position)
        {
            auto withOne = samples;
            withOne[(size_t) position] = notPlusZero[(size_t) position % std::size (notPlusZero)];
            ASSERT_FALSE (passes().holdsOnlyZeros (withOne.data(), length)) << length << " samples, at " << position;
        }
    }
}

/** The mixes and the mean give the bits of their one-sample-at-a-time formulas, at every
    length, from addresses that are not a vector's, with denormals kept and flushed (as the
    chain runs them). */
TEST_P (BlockPassesBuild, ComputesTheFormulasBitForBit)
{
    for (const auto flushDenormals : { false, true })
    {
        std::optional<juce::ScopedNoDenormals> noDenormals;

        if (flushDenormals)
            noDenormals.emplace();

        for (const auto length : lengths())
        {
            // One sample in: no pass may rely on its pointers being aligned.
            const auto wetSource = loudNoiseWithExtremes (length + 1, 1), drySource = loudNoiseWithExtremes (length + 1, 2);
            auto ramp = loudNoiseWithExtremes (length + 1, 3);

            for (auto& value : ramp)
                value = juce::jlimit (0.0f, 1.0f, value / 16.0f + 0.5f);

            const auto *dry = drySource.data() + 1, *gains = ramp.data() + 1;
            const auto steady = 0.37f;

            std::vector<float> steadyMix ((size_t) length), glidingMix ((size_t) length), mean ((size_t) length);

            for (int i = 0; i < length; ++i)
            {
                const auto wet = wetSource[(size_t) i + 1];
                steadyMix[(size_t) i] = wet * steady + dry[i] * (1.0f - steady);
                glidingMix[(size_t) i] = wet * gains[i] + dry[i] * (1.0f - gains[i]);
                mean[(size_t) i] = (dry[i] + wet) * 0.5f;
            }

            auto actual = wetSource;
            passes().mix (actual.data() + 1, dry, steady, length);
            expectSameBits ({ actual.begin() + 1, actual.end() }, steadyMix, "mix", length);

            actual = wetSource;
            passes().mixGliding (actual.data() + 1, dry, gains, length);
            expectSameBits ({ actual.begin() + 1, actual.end() }, glidingMix, "gliding mix", length);

            std::vector<float> destination ((size_t) length + 1);
            passes().mean (destination.data() + 1, wetSource.data() + 1, dry, length);
            expectSameBits ({ destination.begin() + 1, destination.end() }, mean, "mean", length);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, BlockPassesBuild, testing::Values (Path::sse2, Path::avx, Path::avx512),
                          [] (const testing::TestParamInfo<Path>& build) { return std::string (StereoReverb::getName (build.param)); });
