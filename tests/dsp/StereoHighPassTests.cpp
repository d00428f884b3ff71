/*
 * Holds StereoHighPass to bit-exact agreement with JUCE's own IIR filter. A parameterised test
 * feeds the same noise block by block to both, with one JUCE filter per channel as the reference,
 * redesigns the shared coefficients once or before every block, and resets both sides once past
 * the middle. Filter state runs on from block to block, so the buffers are compared only after the
 * last one. A second test checks how many channels a preparation grants.
 */
#include "helpers/SignalHelpers.h"
#include "dsp/StereoHighPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
struct HighPassCase
{
    const char* name;
    int numChannels;
    int blockSize;
    float amplitude;

    /** Redesign the coefficients before every block, as a gliding cut-off does. */
    bool glide;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages;
// without it the struct would appear as raw bytes.
void PrintTo (const HighPassCase& highPassCase, std::ostream* out) { *out << highPassCase.name; }

class StereoHighPassEquality : public testing::TestWithParam<HighPassCase>
{
};

/** The channels side by side against one juce::dsp::IIR::Filter per channel, every sample bit
    for bit: through coefficient changes between blocks, a reset, and audio quiet enough that
    the state is snapped to zero at the end of a block. */
TEST_P (StereoHighPassEquality, MatchesJuceFilters)
{
    const auto [name, numChannels, blockSize, amplitude, glide] = GetParam();
    constexpr double rate = 48000.0;
    const auto q = std::pow (10.0f, 0.6f);

    juce::dsp::IIR::Coefficients<float>::Ptr coefficients (new juce::dsp::IIR::Coefficients<float>());
    // Both filters hold the same coefficients object, so assigning through the pointer before a
    // block reaches each channel at once and leaves the filters' states alone.
    juce::dsp::IIR::Filter<float> oracles[2] { juce::dsp::IIR::Filter<float> (coefficients), juce::dsp::IIR::Filter<float> (coefficients) };
    StereoHighPass highPass;
    highPass.prepare (numChannels);
    ASSERT_EQ (highPass.getNumChannels(), numChannels);

    // 16397 samples: with every block size in the list but 1 the last block is shorter than the
    // rest, 13 samples for 512 and 3 for 7.
    const auto input = signals::noise (numChannels, 4 * 4096 + 13, 77, amplitude);
    auto expected = input, actual = input;
    auto cutoff = 20.0f;

    for (int start = 0, block = 0; start < input.getNumSamples(); start += blockSize, ++block)
    {
        const auto length = std::min (blockSize, input.getNumSamples() - start);

        if (glide || block == 0)
        {
            // The step comes before the design, so the first block uses 21.4 Hz. A glide passes
            // 15000 Hz after 98 steps, and the next block starts again at 20 Hz.
            cutoff = cutoff > 15000.0f ? 20.0f : cutoff * 1.07f;
            *coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (rate, cutoff, q);
        }

        // True for one block only, the first that starts at or after sample 8198: with 512-sample
        // blocks that is 8704, since 8192 still lies before the middle.
        if (start >= input.getNumSamples() / 2 && start - blockSize < input.getNumSamples() / 2)
        {
            highPass.reset();
            for (auto& oracle : oracles)
                oracle.reset();
        }

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto slice = juce::dsp::AudioBlock<float> (expected).getSubBlock ((size_t) start, (size_t) length).getSingleChannelBlock ((size_t) channel);
            oracles[channel].process (juce::dsp::ProcessContextReplacing<float> (slice));
        }

        highPass.process (actual.getWritePointer (0, start), numChannels > 1 ? actual.getWritePointer (1, start) : nullptr, length, *coefficients);
    }

    // Bytes, not float values, are compared, so +0 and -0 count as different.
    for (int channel = 0; channel < numChannels; ++channel)
        EXPECT_EQ (std::memcmp (expected.getReadPointer (channel), actual.getReadPointer (channel), sizeof (float) * (size_t) input.getNumSamples()), 0)
            << "channel " << channel;
}

INSTANTIATE_TEST_SUITE_P (Cases, StereoHighPassEquality,
                          testing::Values (HighPassCase { "Mono512", 1, 512, 0.5f, false },
                                           HighPassCase { "Stereo512", 2, 512, 0.5f, false },
                                           HighPassCase { "StereoOneSampleBlocks", 2, 1, 0.5f, false },
                                           HighPassCase { "StereoGliding32", 2, 32, 0.5f, true },
                                           HighPassCase { "MonoGliding7", 1, 7, 0.5f, true },
                                           HighPassCase { "StereoLoud37", 2, 37, 3.0e4f, true },
                                           HighPassCase { "StereoNearlySilent", 2, 64, 1.0e-7f, false },
                                           HighPassCase { "StereoSilentLong", 2, 4096, 1.0e-9f, true }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (StereoHighPass, PreparesAtMostTwoChannels)
{
    StereoHighPass highPass;

    for (const auto& [asked, prepared] : { std::pair { 0, 0 }, std::pair { 1, 1 }, std::pair { 2, 2 }, std::pair { 8, 2 } })
    {
        highPass.prepare (asked);
        EXPECT_EQ (highPass.getNumChannels(), prepared) << asked << " channels asked";
    }
}
} // namespace
