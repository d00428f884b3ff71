#include "dsp/StereoReverb.h"
#include "processor/BlockPasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
struct Build
{
    const char* name;
    const BlockPasses* passes;
};

/** Every build of the passes this machine can run. */
std::vector<Build> runnableBuilds()
{
    std::vector<Build> builds { { "baseline", &baselineBlockPasses } };
#if VENDRILL_REVERB_AVX
    if (StereoReverb::canUse (StereoReverb::Path::avx))
        builds.push_back ({ "avx", &avxBlockPasses });

    if (StereoReverb::canUse (StereoReverb::Path::avx512))
        builds.push_back ({ "avx512", &avx512BlockPasses });
#endif
    return builds;
}

// Lengths around every vector width (4, 8, 16 and their unrolled multiples) and a long block.
std::vector<int> lengths()
{
    std::vector<int> result;

    for (int n = 0; n <= 70; ++n)
        result.push_back (n);

    result.push_back (1021);
    return result;
}

std::vector<float> loudNoise (int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-8.0f, 8.0f);
    std::vector<float> samples ((size_t) length);

    for (auto& sample : samples)
        sample = value (random);

    return samples;
}

void expectSameBits (const std::vector<float>& actual, const std::vector<float>& expected, const char* build, int length)
{
    ASSERT_EQ (std::memcmp (actual.data(), expected.data(), sizeof (float) * actual.size()), 0) << build << ", " << length << " samples";
}
} // namespace

/** A NaN or an infinity at any place in a block of any length is found, and the most extreme
    finite values (the largest, the smallest denormal, −0) are not taken for one. */
TEST (BlockPasses, EveryBuildFindsANonFiniteSampleAnywhere)
{
    const float finiteExtremes[] { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::denorm_min(), -0.0f, 0.0f };
    const float nonFinite[] { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (const auto& build : runnableBuilds())
    {
        for (const auto length : lengths())
        {
            std::vector<float> samples ((size_t) length);

            for (int i = 0; i < length; ++i)
                samples[(size_t) i] = finiteExtremes[(size_t) i % std::size (finiteExtremes)];

            ASSERT_FALSE (build.passes->containsNonFinite (samples.data(), length)) << build.name << ", " << length << " samples";

            for (int position = 0; position < length; ++position)
            {
                auto withOne = samples;
                withOne[(size_t) position] = nonFinite[(size_t) position % std::size (nonFinite)];
                ASSERT_TRUE (build.passes->containsNonFinite (withOne.data(), length))
                    << build.name << ", " << length << " samples, at " << position;
            }
        }
    }
}

/** The mixes and the mean give the bits of their one-sample-at-a-time formulas, at every
    length, from an address that is not a vector's. */
TEST (BlockPasses, EveryBuildComputesTheFormulasBitForBit)
{
    for (const auto& build : runnableBuilds())
    {
        for (const auto length : lengths())
        {
            // One sample in: no pass may rely on its pointers being aligned.
            const auto wetSource = loudNoise (length + 1, 1), drySource = loudNoise (length + 1, 2);
            auto ramp = loudNoise (length + 1, 3);

            for (auto& value : ramp)
                value = value / 16.0f + 0.5f; // 0 … 1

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
            build.passes->mix (actual.data() + 1, dry, steady, length);
            expectSameBits ({ actual.begin() + 1, actual.end() }, steadyMix, build.name, length);

            actual = wetSource;
            build.passes->mixGliding (actual.data() + 1, dry, gains, length);
            expectSameBits ({ actual.begin() + 1, actual.end() }, glidingMix, build.name, length);

            std::vector<float> destination ((size_t) length + 1);
            build.passes->mean (destination.data() + 1, wetSource.data() + 1, dry, length);
            expectSameBits ({ destination.begin() + 1, destination.end() }, mean, build.name, length);
        }
    }
}
