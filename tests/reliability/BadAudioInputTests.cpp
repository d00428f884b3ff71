/*
 * Drives the audio processor with unusual sample rates, block sizes, empty buffers and huge
 * samples, and checks whether the output is finite, silent, decaying or bit-identical to the
 * input. Processing happens in place, so tests that compare input with output copy the buffer
 * first. One test is parameterised over sample rate and channel count; the others set up their own
 * processors and loop over their cases. Settings are applied before audio is sent, and state
 * carried from one block to the next is part of what is tested: the tail after noise, re-preparing
 * at a new rate, and recovery after an overflow.
 */
#include "dsp/SampleRateRange.h"
#include "editor/PluginEditor.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Keep these whole and distinct: the test names are built from the rate cast to int, and two rates
// with the same integer part would give duplicate names.
constexpr double sampleRates[] { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };

/** Parameter extremes: room size, damping, dry/wet, frequency. */
struct Extreme
{
    const char* name;
    // The table below fills these by position, so reordering them silently swaps settings.
    float roomSize, damping, dryWet, frequency;
};

constexpr Extreme extremes[] { { "AllLow", 0.0f, 0.0f, 0.0f, 20.0f },
                               { "AllHigh", 100.0f, 100.0f, 100.0f, 20000.0f },
                               { "BigRoomUndamped", 100.0f, 0.0f, 100.0f, 20.0f },
                               { "SmallRoomTopCutoff", 0.0f, 100.0f, 50.0f, 20000.0f } };

// The tuple holds the sample rate, then the number of channels.
class BadAudioInput : public testing::TestWithParam<std::tuple<double, int>>
{
};

// Looks for non-zero values too small for a normal float (below about 1.2e-38), which can be slow
// to compute with. An exact zero is classed as FP_ZERO and does not count.
bool hasSubnormal (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::fpclassify (buffer.getSample (channel, i)) == FP_SUBNORMAL)
                return true;
    return false;
}

TEST_P (BadAudioInput, EveryBlockSizeAndExtremeStaysFiniteAndDecaysCleanly)
{
    const auto [sampleRate, numChannels] = GetParam();
    constexpr int preparedBlock = 512;

    for (const auto& extreme : extremes)
    {
        // 7 does not divide 512, so its blocks never line up with the prepared size.
        for (auto blockSize : { 1, 7, 64, 512, 4096 })
        {
            SCOPED_TRACE (testing::Message() << extreme.name << ", block " << blockSize);
            // A new processor for each combination, so no tail from the previous settings leaks
            // into the measured silence.
            ProcessorFixture fixture (numChannels, sampleRate, preparedBlock);
            fixture.setValue (ParameterIds::roomSize, extreme.roomSize);
            fixture.setValue (ParameterIds::damping, extreme.damping);
            fixture.setValue (ParameterIds::dryWet, extreme.dryWet);
            fixture.setValue (ParameterIds::frequency, extreme.frequency);

            // Blocks of 4096 exceed the prepared 512 and go through the slicing path.
            juce::MidiBuffer midi;
            // A twentieth of a second: 400 samples at 8000 Hz, 19200 at 384000 Hz.
            const auto loudLength = (int) (sampleRate / 20.0);
            auto loud = signals::noise (numChannels, loudLength, 99, 1.0f);
            // Long enough for the largest, undamped room to lose level audibly.
            auto silence = juce::AudioBuffer<float> (numChannels, (int) (sampleRate * 1.5));
            silence.clear();

            // The noise must go first: the silence then collects the tail it leaves in the same
            // processor.
            for (auto* audio : { &loud, &silence })
            {
                for (int start = 0; start < audio->getNumSamples(); start += blockSize)
                {
                    // This buffer refers to the samples of loud or silence without copying them,
                    // so the output replaces the input there. The last block may be shorter: 400
                    // samples in blocks of 7 end with a block of 1.
                    juce::AudioBuffer<float> block (audio->getArrayOfWritePointers(), numChannels, start,
                                                    juce::jmin (blockSize, audio->getNumSamples() - start));
                    fixture.processor->processBlock (block, midi);
                }
            }

            ASSERT_TRUE (signals::allFinite (loud));
            ASSERT_TRUE (signals::allFinite (silence));
            EXPECT_FALSE (hasSubnormal (silence));

            const auto quarter = silence.getNumSamples() / 4;
            // Compares the last quarter with the first on channel 0; at 8000 Hz that is samples
            // 9000 to 11999 against 0 to 2999. Equality is allowed, so an output that is silent
            // throughout passes.
            EXPECT_LE (silence.getRMSLevel (0, 3 * quarter, quarter), silence.getRMSLevel (0, 0, quarter));
        }
    }
}

// Eleven rates times two layouts give 22 tests, with names such as 44100Hz_Stereo. The prefix
// makes their suite RatesAndLayouts/BadAudioInput, which keeps it apart from the plain tests below
// that share the name BadAudioInput.
INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, BadAudioInput, testing::Combine (testing::ValuesIn (sampleRates), testing::Values (1, 2)),
                          [] (const auto& test) {
                              return std::to_string ((int) std::get<0> (test.param)) +
                                     (std::get<1> (test.param) == 1 ? "Hz_Mono" : "Hz_Stereo");
                          });

TEST (BadAudioInput, EmptyBuffersChangeNothingButTheProcessedFlag)
{
    ProcessorFixture fixture;
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> noChannels (0, 512), noSamples (2, 0);
    fixture.processor->processBlock (noChannels, midi);
    // Reads the flag and clears it in one step, so the check after the second call can pass only
    // if that call set it again.
    EXPECT_TRUE (fixture.processor->blockProcessed.exchange (false));
    fixture.processor->processBlock (noSamples, midi);
    EXPECT_TRUE (fixture.processor->blockProcessed);
    EXPECT_EQ (fixture.processor->getFifoWritePos(), 0);
}

TEST (BadAudioInput, UnpreparedOrZeroPreparedProcessorLeavesAudioAlone)
{
    // The second pair has a usable rate but still a block size of zero, so the 256 samples sent
    // exceed what was prepared in both cases.
    for (auto [rate, block] : { std::pair { 0.0, 0 }, { 48000.0, 0 } })
    {
        PluginAudioProcessor processor;
        processor.prepareToPlay (rate, block);
        const auto input = signals::noise (2, 256);
        auto buffer = input;
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
    }
}

/** Rates from 1 Hz to 10 MHz, fractional ones and the edges of the supported range included,
    each prepared the way a host prepares, then given noise at a wet setting. */
TEST (BadAudioInput, EverySampleRateIsProcessedInsideTheRangeAndPassedThroughOutsideIt)
{
    // Includes close neighbours on both sides of 8000 and 768000, and a negative rate, NaN and
    // infinity.
    const double rates[] { 1.0,      0.5,    100.0,    150.0,   195.9,   196.0,    1000.0,        7999.99,
                           8000.0,   8000.5, 11025.25, 44100.5, 48000.0, 352800.0, 767999.9,      768000.0,
                           768000.1, 1.31e6, 1.4e6,    4.0e6,   1.0e7,   -44100.0, std::nan (""), HUGE_VAL };

    for (auto rate : rates)
    {
        for (auto numChannels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << numChannels << " channels");
            // The expectation comes from the range itself, so the table needs no edit if the
            // limits move.
            const auto supported = SampleRateRange::contains (rate);
            ProcessorFixture fixture (numChannels, rate, 512);
            fixture.setValue (ParameterIds::roomSize, 100.0f);
            fixture.setValue (ParameterIds::dryWet, 100.0f);
            fixture.setValue (ParameterIds::frequency, 20000.0f);

            const auto input = signals::noise (numChannels, 4096, 5, 0.5f);
            auto output = input;
            fixture.process (output);

            ASSERT_TRUE (signals::allFinite (output));
            // The reported tail must be positive for a supported rate and not positive for any
            // other.
            EXPECT_EQ (fixture.processor->getTailLengthSeconds() > 0.0, supported);

            // Compares bytes, so even a change from 0.0 to -0.0 counts. A difference in one
            // channel is enough to make this false.
            bool same = true;
            for (int channel = 0; channel < numChannels; ++channel)
                same = same && std::memcmp (input.getReadPointer (channel), output.getReadPointer (channel), 4096 * sizeof (float)) == 0;

            EXPECT_EQ (same, ! supported) << (supported ? "processed" : "passed through untouched");
        }
    }
}

TEST (BadAudioInput, ASupportedRateAfterAnUnsupportedOneProcessesAgain)
{
    ProcessorFixture fixture (2, 48000.0, 512);
    fixture.setValue (ParameterIds::dryWet, 100.0f);

    // The same processor is re-prepared each time, starting from 48000 Hz, so it crosses the
    // limits in both directions twice.
    for (auto [rate, processes] : { std::pair { 2.0e6, false }, { 44100.0, true }, { 10.0, false }, { 96000.0, true } })
    {
        fixture.prepare (2, rate, 512);
        const auto input = signals::noise (2, 2048, 3, 0.5f);
        auto output = input;
        fixture.process (output);
        EXPECT_EQ (std::memcmp (input.getReadPointer (0), output.getReadPointer (0), 2048 * sizeof (float)) != 0, processes) << rate;
    }
}

TEST (BadAudioInput, EditorOpensOnAProcessorPreparedWithNothing)
{
    PluginAudioProcessor processor;
    processor.prepareToPlay (0.0, 0);
    // Declared after the processor, so it is destroyed first, while the processor it was given
    // still exists.
    PluginAudioProcessorEditor editor (processor, processor.parameters, juce::URL());
    // Set by hand because no block has been processed here.
    processor.blockProcessed = true;
    editor.timerCallback();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_EQ (image.getWidth(), 580);
}
} // namespace

namespace
{
/** A block of the largest finite samples, alternating in sign: it overflows the resonant filter. */
juce::AudioBuffer<float> extremeBlock (int numChannels, int numSamples)
{
    // 3.0e38 is finite but close to float's limit of about 3.4e38, so adding two such samples of
    // the same sign already gives infinity.
    juce::AudioBuffer<float> block (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (channel, i, (i % 2 == 0 ? 3.0e38f : -3.0e38f));

    return block;
}

TEST (BadAudioInput, OneExtremeBlockIsSilencedAndTheNextBlockSoundsNormal)
{
    for (auto numChannels : { 1, 2 })
    {
        for (auto dryWet : { 0.0f, 50.0f, 100.0f })
        {
            SCOPED_TRACE (testing::Message() << numChannels << " channels, dry/wet " << dryWet);
            // Both get the same settings; only the first receives the extreme block, so the second
            // serves as the reference.
            ProcessorFixture hit (numChannels), clean (numChannels);

            for (auto* fixture : { &hit, &clean })
            {
                fixture->setValue (ParameterIds::dryWet, dryWet);
                fixture->setValue (ParameterIds::frequency, 1000.0f);
            }

            auto extreme = extremeBlock (numChannels, 512);
            hit.process (extreme);
            EXPECT_TRUE (signals::allFinite (extreme));
            // Exactly zero across all channels is required at each mix, even at dry/wet 0.
            EXPECT_EQ (extreme.getMagnitude (0, 512), 0.0f) << "the overflowing block is silent";

            // The processor that took the hit sounds like one that never did.
            auto afterHit = signals::sine (numChannels, 4 * 512, 2000.0, 48000.0);
            // Copied before either processor runs, so both receive the same sine.
            auto reference = afterHit;
            hit.process (afterHit);
            clean.process (reference);

            ASSERT_TRUE (signals::allFinite (afterHit));

            // Levels are compared block by block, so a dropout in the first 512 samples is not
            // averaged away over all 2048.
            for (int block = 0; block < 4; ++block)
                EXPECT_NEAR (signals::rmsDecibels (afterHit, 0, block * 512, 512), signals::rmsDecibels (reference, 0, block * 512, 512),
                             3.0)
                    << "block " << block;
        }
    }
}
} // namespace
