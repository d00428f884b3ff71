/*
 * Checks that StereoReverb reproduces juce::Reverb bit for bit on each processing path the CPU can
 * run. A shared helper drives both reverbs through the same calls in the same order, since tails
 * and parameter smoothing carry over from one block and one step to the next. Other tests cover
 * the choice of path, the range of accepted sample rates, and a high-pass run inside the reverb
 * against the same filter run ahead of it. Tests that force a path ask canUse first and leave out
 * what this machine lacks.
 */
#include "dsp/StereoHighPass.h"
#include "dsp/StereoReverb.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
juce::Reverb::Parameters settings (float roomSize, float damping, float wet, float dry, float width, float freeze = 0.0f)
{
    juce::Reverb::Parameters p;
    p.roomSize = roomSize;
    p.damping = damping;
    p.wetLevel = wet;
    p.dryLevel = dry;
    p.width = width;
    p.freezeMode = freeze;
    return p;
}

/** Drives juce::Reverb and StereoReverb through the same life: preparation, parameter changes
    while their smoothing runs, a reset, a new rate, quiet and loud audio (a wrong order of sums
    shows on loud audio), and checks every output sample bit for bit. */
void expectSameOutput (double sampleRate, int blockSize, bool mono, StereoReverb::Path path)
{
    juce::Reverb oracle;
    StereoReverb reverb;
    reverb.usePath (path);
    ASSERT_EQ (reverb.getPath(), path);
    const auto numChannels = mono ? 1 : 2;
    // 12305 samples, which is 3 * 4096 + 17, give even the largest block size a fourth, short
    // block, so the parameter change in processBoth is reached at every size.
    const auto audio = [&] (juce::int64 seed, float amplitude) { return signals::noise (numChannels, 3 * 4096 + 17, seed, amplitude); };

    // An ASSERT in here leaves only the lambda: after a mismatch the later steps still run, and
    // the step number tells their messages apart.
    const auto processBoth = [&] (const juce::AudioBuffer<float>& input, int step)
    {
        auto expected = input, actual = input;

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const auto length = std::min (blockSize, input.getNumSamples() - start);

            // The change falls on the fourth block of every step: after 3 samples with blocks of
            // 1, while earlier smoothing may still run, and after 12288 samples with blocks of
            // 4096. In step 4 it also ends the freeze, as settings() defaults to none.
            if (start / blockSize == 3)
            {
                const auto changed = settings (0.9f, 0.1f, 1.0f, 0.0f, 0.7f);
                oracle.setParameters (changed);
                reverb.setParameters (changed);
            }

            for (auto* buffer : { &expected, &actual })
            {
                auto* left = buffer->getWritePointer (0, start);
                // In mono both pointers name the same samples, so each reverb's second write lands
                // on its first, and the order of reads and writes inside processStereo affects the
                // result.
                auto* right = mono ? left : buffer->getWritePointer (1, start);

                if (buffer == &expected)
                    oracle.processStereo (left, right, length);
                else
                    reverb.processStereo (left, right, length);
            }
        }

        for (int channel = 0; channel < numChannels; ++channel)
            ASSERT_EQ (std::memcmp (expected.getReadPointer (channel), actual.getReadPointer (channel),
                                    sizeof (float) * (size_t) input.getNumSamples()),
                       0)
                << "step " << step << ", channel " << channel;
    };

    oracle.setSampleRate (sampleRate);
    reverb.setSampleRate (sampleRate);
    const auto first = settings (0.3f, 0.6f, 1.0f, 0.4f, 1.0f);
    oracle.setParameters (first);
    reverb.setParameters (first);
    processBoth (audio (1, 0.5f), 1);

    processBoth (audio (2, 40.0f), 2);

    oracle.reset();
    reverb.reset();
    processBoth (audio (3, 0.25f), 3);

    // The highest rate in the list, 384000, doubles to 768000 here, the top of the range that
    // setSampleRate takes.
    oracle.setSampleRate (sampleRate * 2.0);
    reverb.setSampleRate (sampleRate * 2.0);
    const auto frozen = settings (1.0f, 0.0f, 0.33f, 0.4f, 0.5f, 1.0f);
    oracle.setParameters (frozen);
    reverb.setParameters (frozen);
    processBoth (audio (4, 1.0f), 4);
}

using Path = StereoReverb::Path;

std::string pathName (Path path) { return StereoReverb::getName (path); }

class StereoReverbEquality : public testing::TestWithParam<std::tuple<Path, double, int, bool>>
{
};

TEST_P (StereoReverbEquality, OutputIsJuceReverbsBitForBit)
{
    const auto [path, sampleRate, blockSize, mono] = GetParam();

    if (! StereoReverb::canUse (path))
        GTEST_SKIP() << pathName (path) << " is not available on this CPU or build";

    expectSameOutput (sampleRate, blockSize, mono, path);
}

// Four paths, seven rates, five block sizes and two layouts make 280 cases. The rate is cast to
// int because std::to_string on a double would add a decimal point, which a GoogleTest name may
// not contain.
INSTANTIATE_TEST_SUITE_P (PathsRatesBlocksLayouts, StereoReverbEquality,
                          testing::Combine (testing::Values (Path::scalar, Path::sse2, Path::avx, Path::avx512),
                                            testing::Values (8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0),
                                            testing::Values (1, 7, 37, 512, 4096), testing::Bool()),
                          [] (const auto& test)
                          {
                              return pathName (std::get<0> (test.param)) + "_" + std::to_string ((int) std::get<1> (test.param)) +
                                     "Hz_Block" + std::to_string (std::get<2> (test.param)) +
                                     (std::get<3> (test.param) ? "_Mono" : "_Stereo");
                          });

TEST (StereoReverbPaths, ANewReverbTakesTheFastestPathThisCpuHas)
{
    StereoReverb reverb;
    EXPECT_EQ (reverb.getPath(), StereoReverb::fastestPath());
    EXPECT_TRUE (StereoReverb::canUse (Path::scalar));

#if JUCE_INTEL && VENDRILL_REVERB_AVX
    // These ask the CPU the test runs on, not the compiler's target. The widest path counts as
    // usable only when both AVX-512 features are present.
    const auto hasAvx = __builtin_cpu_supports ("avx") != 0, hasAvx512 = __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
    EXPECT_TRUE (StereoReverb::canUse (Path::sse2));
    EXPECT_EQ (StereoReverb::canUse (Path::avx), hasAvx);
    EXPECT_EQ (StereoReverb::canUse (Path::avx512), hasAvx512);
    EXPECT_EQ (StereoReverb::fastestPath(), hasAvx512 ? Path::avx512 : hasAvx ? Path::avx : Path::sse2);
#elif JUCE_INTEL
    EXPECT_FALSE (StereoReverb::canUse (Path::avx));
    EXPECT_FALSE (StereoReverb::canUse (Path::avx512));
    EXPECT_EQ (StereoReverb::fastestPath(), Path::sse2);
#else
    EXPECT_EQ (StereoReverb::fastestPath(), Path::scalar);
#endif
}

// No rate and no parameters are set, so the defaults of the two constructors, and the state they
// start from, have to agree by themselves.
TEST (StereoReverbEquality, DefaultConstructedReverbsAgree)
{
    juce::Reverb oracle;
    StereoReverb reverb;
    auto expected = signals::noise (2, 2000), actual = expected;
    oracle.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), 2000);
    reverb.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), 2000);

    for (int channel = 0; channel < 2; ++channel)
        ASSERT_EQ (std::memcmp (expected.getReadPointer (channel), actual.getReadPointer (channel), sizeof (float) * 2000), 0);
}
} // namespace

namespace
{
/** Rates the delay lines cannot be sized for (too short below, overflowing above) are refused,
    and the reverb goes on exactly as it was at the last rate it took. */
TEST (StereoReverbRates, RefusesRatesOutsideTheRangeAndKeepsTheLastOne)
{
    for (auto path : { Path::scalar, Path::sse2, Path::avx, Path::avx512 })
    {
        // Goes on to the next path, where GTEST_SKIP would end the test for all of them.
        if (! StereoReverb::canUse (path))
            continue;

        // 7999.9 and 768000.1 lie just outside the two ends. NaN compares false with any bound, so
        // a check that only refuses values below or above the range would let it through.
        for (auto rate : { 0.0, 1.0, 150.0, 195.9, 7999.9, 768000.1, 1.31e6, 4.0e6, 1.0e7, -48000.0, std::nan (""), HUGE_VAL })
        {
            SCOPED_TRACE (testing::Message() << pathName (path) << ", " << rate << " Hz");
            juce::Reverb oracle;
            StereoReverb reverb;
            reverb.usePath (path);
            oracle.setSampleRate (48000.0);
            ASSERT_TRUE (reverb.setSampleRate (48000.0));
            // The reference never sees the refused rate, so equal output afterwards shows that the
            // reverb still runs as set for 48000 Hz.
            EXPECT_FALSE (reverb.setSampleRate (rate));

            auto expected = signals::noise (2, 3000, 11, 0.5f);
            auto actual = expected;
            oracle.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), 3000);
            reverb.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), 3000);

            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ (std::memcmp (expected.getReadPointer (channel), actual.getReadPointer (channel), 3000 * sizeof (float)), 0);
        }
    }

    // Both ends belong to the range.
    StereoReverb reverb;
    EXPECT_TRUE (reverb.setSampleRate (8000.0));
    EXPECT_TRUE (reverb.setSampleRate (768000.0));
}
} // namespace

namespace
{
class FilteredInputEquality : public testing::TestWithParam<std::tuple<StereoReverb::Path, double, int>>
{
};

/** The high-pass stepped inside the reverb equals the same filter run over the block before the
    reverb, bit for bit, with each path forced: the cut-off redesigned between blocks, every
    third block taken the separate way in both chains (as a gliding cut-off is), loud audio and
    audio quiet enough for the filter's states to snap to zero. */
TEST_P (FilteredInputEquality, EqualsTheFilterRunBeforeTheReverb)
{
    const auto [path, sampleRate, blockSize] = GetParam();

    if (! StereoReverb::canUse (path))
        GTEST_SKIP() << pathName (path) << " is not available on this CPU or build";

    // Chain 0 runs the filter inside the reverb for two blocks of every three, chain 1 runs it
    // beforehand throughout. Each chain has its own filter and reverb, so their states never mix.
    StereoHighPass filters[2];
    StereoReverb reverbs[2];

    for (int chain = 0; chain < 2; ++chain)
    {
        filters[chain].prepare (2);
        reverbs[chain].usePath (path);
        reverbs[chain].setSampleRate (sampleRate);
        reverbs[chain].setParameters (settings (0.8f, 0.2f, 1.0f, 0.4f, 1.0f));
    }

    // Nothing is reset between the two amplitudes: the quiet pass starts with the filter states
    // and the reverb tail that the loud one left.
    for (const auto amplitude : { 8.0f, 1.0e-9f })
    {
        const auto input = signals::noise (2, 3 * 4096 + 17, 21, amplitude);
        juce::AudioBuffer<float> outputs[2] { input, input };

        for (int start = 0, block = 0; start < input.getNumSamples(); start += blockSize, ++block)
        {
            const auto length = std::min (blockSize, input.getNumSamples() - start);
            // Climbs by half with each block from 40 Hz to about 3460 Hz (40 * 1.5^11) and then
            // starts over, which stays below 4000 Hz, half of the lowest rate tested.
            const auto cutoff = 40.0f * std::pow (1.5f, (float) (block % 12));
            const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, cutoff, 4.0f);

            for (int chain = 0; chain < 2; ++chain)
            {
                auto* left = outputs[chain].getWritePointer (0, start);
                auto* right = outputs[chain].getWritePointer (1, start);

                // Blocks 0 and 1 go inside, block 2 separately, 3 and 4 inside again, so the
                // filter's state has to pass between the two ways without a seam.
                if (chain == 0 && block % 3 != 2)
                {
                    // The run is taken from the filter before the block and given back after it,
                    // with the reverb working on it in between. Finishing comes before the
                    // filter's next use, as the next block carries on from there.
                    auto run = filters[chain].startRun (*coefficients);
                    reverbs[chain].processStereo (left, right, length, &run);
                    filters[chain].finishRun (run);
                }
                else
                {
                    filters[chain].process (left, right, length, *coefficients);
                    reverbs[chain].processStereo (left, right, length);
                }
            }
        }

        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (std::memcmp (outputs[0].getReadPointer (channel), outputs[1].getReadPointer (channel),
                                    sizeof (float) * (size_t) input.getNumSamples()),
                       0)
                << "amplitude " << amplitude << ", channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (PathsRatesBlocks, FilteredInputEquality,
                          testing::Combine (testing::Values (Path::scalar, Path::sse2, Path::avx, Path::avx512),
                                            testing::Values (8000.0, 44100.0, 192000.0), testing::Values (1, 7, 37, 512, 4096)),
                          [] (const auto& test)
                          {
                              return pathName (std::get<0> (test.param)) + "_" + std::to_string ((int) std::get<1> (test.param)) +
                                     "Hz_Block" + std::to_string (std::get<2> (test.param));
                          });
} // namespace
