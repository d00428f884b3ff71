/*
 * Runs audio through the whole processor and compares it with the input, with fixed limits or with
 * ReferenceChain, a second build of the chain from JUCE's own high-pass and reverb. A test sets
 * its parameters through ProcessorFixture, prepares again where they must hold from the first
 * sample, processes a buffer in place and then examines it. Some comparisons allow a small
 * tolerance, while those of the reverb paths and the cross-fade demand equal bits. The bitwise
 * tests therefore also fix the order of the arithmetic, not just the sound.
 */
#include "helpers/ProcessorFixture.h"
#include "helpers/ReferenceChain.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr double rate = 48000.0;

TEST (SignalChain, DryWetZeroPassesInputUnchanged)
{
    ProcessorFixture fixture;
    fixture.setValue (ParameterIds::dryWet, 0.0f);
    // The comparison starts at sample 0, so the mix must already stand at 0 there. Without this
    // preparation, a glide from the default of 50 would let wet signal into the first samples.
    fixture.prepareAgain();
    const auto input = signals::noise (2, 8192);
    auto output = input;
    fixture.process (output);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i)) << channel << ":" << i;
}

TEST (SignalChain, MonoAtHalfMixIsThreeQuartersDryOneQuarterWet)
{
    ProcessorFixture fixture (1, rate, 512);
    fixture.setValue (ParameterIds::dryWet, 50.0f);

    const auto input = signals::noise (1, 8192);
    auto output = input;
    fixture.process (output);

    auto wet = input;
    ReferenceChain reference (rate, 100.0f);
    reference.process (wet);

    // With one channel the cross-fade runs twice over the same buffer. The first pass gives 0.5
    // wet + 0.5 dry, and the second halves that and adds 0.5 dry again, which makes 0.25 wet +
    // 0.75 dry.
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i), 0.75f * input.getSample (0, i) + 0.25f * wet.getSample (0, i), 1e-5f) << i;
}

// Returns the level of the fully wet output relative to the input sine, in decibels. The input's
// level is measured on 4800 samples, a tenth of a second, which holds whole cycles of both
// frequencies used: 10 at 100 Hz and 1000 at 10 kHz.
float wetLevelOfSine (double frequency, float cutoff)
{
    ProcessorFixture fixture;
    fixture.setValue (ParameterIds::dryWet, 100.0f);
    fixture.setValue (ParameterIds::damping, 0.0f);
    fixture.setValue (ParameterIds::frequency, cutoff);
    fixture.prepareAgain();
    auto buffer = signals::sine (2, (int) rate, frequency, rate);
    fixture.process (buffer);
    // Skip the first half second: filter start-up and the reverb's build-up.
    return signals::rmsDecibels (buffer, 0, (int) rate / 2, (int) rate / 2) -
           signals::rmsDecibels (signals::sine (2, 4800, frequency, rate), 0, 0, 4800);
}

TEST (SignalChain, HighPassAttenuatesWellBelowCutoffAndPassesWellAbove)
{
    const auto below = wetLevelOfSine (100.0, 2000.0f);
    const auto above = wetLevelOfSine (10000.0, 2000.0f);

    // A second-order high-pass falls by about 12 dB per octave, and 100 Hz lies some 4.3 octaves
    // below 2000 Hz, so the filter alone takes off about 52 dB. The limits leave room for the
    // level of the reverb, which is part of both measurements.
    EXPECT_LT (below, -40.0f);
    EXPECT_GT (above, -12.0f);
    EXPECT_GT (above - below, 35.0f);
}

TEST (SignalChain, FrequencyAutomationGlidesToTheNewCutoffKeepingFilterState)
{
    // No editor exists: only the processor's own parameter subscription can carry the change.
    // A small, damped room forgets the glide within the three seconds that follow it.
    ProcessorFixture fixture;
    fixture.setValue (ParameterIds::dryWet, 100.0f);
    fixture.setValue (ParameterIds::roomSize, 0.0f);
    fixture.setValue (ParameterIds::damping, 100.0f);
    fixture.prepareAgain();

    const auto input = signals::noise (2, 512 + 3 * (int) rate);
    auto output = input;
    // Both buffers are views into output's memory, not copies, so processing them fills output in
    // place. They hold only while output is neither resized nor destroyed.
    juce::AudioBuffer<float> first (output.getArrayOfWritePointers(), 2, 0, 512);
    juce::AudioBuffer<float> rest (output.getArrayOfWritePointers(), 2, 512, output.getNumSamples() - 512);
    fixture.process (first);
    // The change arrives between two blocks without a new preparation, which is how automation
    // reaches a running chain. The first 512 samples ran at the default cut-off of 100 Hz.
    fixture.setValue (ParameterIds::frequency, 5000.0f);
    fixture.process (rest);

    // The reference jumps to the new cut-off at once, with its filter state kept.
    auto expected = input;
    juce::AudioBuffer<float> expectedFirst (expected.getArrayOfWritePointers(), 2, 0, 512);
    juce::AudioBuffer<float> expectedRest (expected.getArrayOfWritePointers(), 2, 512, expected.getNumSamples() - 512);
    // The reference takes room and damping as fractions, so 0 and 1 here match the percentages 0
    // and 100 set above.
    ReferenceChain reference (rate, 100.0f, 0.0f, 1.0f);
    reference.process (expectedFirst);
    reference.setCutoff (5000.0f);
    reference.process (expectedRest);

    // Two checks are needed. The 512 samples right after the change must differ from the jumping
    // reference, or there was no glide; the last 512 must agree with it, which shows that the
    // glide ended at the same cut-off and left no lasting trace in the filter or reverb.
    float largestEarlyDifference = 0.0f;
    for (int i = 512; i < 1024; ++i)
        largestEarlyDifference = std::max (largestEarlyDifference, std::abs (output.getSample (0, i) - expected.getSample (0, i)));
    EXPECT_GT (largestEarlyDifference, 1e-3f) << "the cut-off glides instead of jumping";

    for (int i = output.getNumSamples() - 512; i < output.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i), expected.getSample (0, i), 1e-5f) << i;
}

TEST (SignalChain, BlockLongerThanPreparedIsProcessedWholeInSlices)
{
    ProcessorFixture sliced (2, rate, 64), reference (2, rate, 64);
    const auto input = signals::noise (2, 1000);

    auto whole = input;
    juce::MidiBuffer midi;
    // Calls the processor directly with all 1000 samples although it was prepared for 64, so it
    // has to cut them itself into 15 slices of 64 and one of 40. The other fixture is handed
    // blocks of the prepared size, and the results must be equal to the last bit of each sample.
    sliced.processor->processBlock (whole, midi);

    auto inBlocks = input;
    reference.process (inBlocks);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (whole.getSample (channel, i), inBlocks.getSample (channel, i)) << channel << ":" << i;
}

TEST (SignalChain, MoreChannelsThanFiltersStaysInBounds)
{
    // Prepared for one channel, the chain has one filter, yet the buffer brings four channels. A
    // loop that indexed the filters by the buffer's channel count would run past their end.
    ProcessorFixture fixture (1, rate, 256);
    auto buffer = signals::noise (4, 256);
    juce::MidiBuffer midi;
    fixture.processor->processBlock (buffer, midi);
    EXPECT_TRUE (signals::allFinite (buffer));
}

struct RateCase
{
    double sampleRate;
    int blockSize;
};

class FiniteOutput : public testing::TestWithParam<RateCase>
{
};

TEST_P (FiniteOutput, StaysFiniteAndBoundedWithCutoffAtTop)
{
    const auto [sampleRate, blockSize] = GetParam();
    ProcessorFixture fixture (2, sampleRate, blockSize);
    // 20 kHz lies above half the sample rate at 8000 and 32000 Hz, where a filter designed for it
    // would be unstable. At 44100 Hz it is still above the limit of 0.45 times the rate, 19845 Hz.
    fixture.setValue (ParameterIds::frequency, 20000.0f);
    fixture.setValue (ParameterIds::dryWet, 100.0f);

    auto buffer = signals::noise (2, (int) sampleRate / 2);
    fixture.process (buffer);

    EXPECT_TRUE (signals::allFinite (buffer));
    EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 20.0f);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, FiniteOutput,
                          testing::Values (RateCase { 8000.0, 64 }, RateCase { 32000.0, 512 }, RateCase { 44100.0, 1 },
                                           RateCase { 48000.0, 512 }, RateCase { 96000.0, 2048 }, RateCase { 192000.0, 512 },
                                           RateCase { 384000.0, 4096 }),
                          [] (const auto& test)
                          { return std::to_string ((int) test.param.sampleRate) + "Hz_" + std::to_string (test.param.blockSize); });

TEST (SignalChain, CutoffIsLimitedBelowNyquistAndAboveWhatFloatCoefficientsHold)
{
    // The two upper limits are 0.45 times the sample rate: 8000 gives 3600 and 48000 gives 21600.
    // The lower limit grows with the rate too, and at 384 kHz it passes the 20 Hz end of the
    // knob's range.
    EXPECT_FLOAT_EQ (PluginAudioProcessor::highestSafeCutoff (8000.0), 3600.0f);
    EXPECT_FLOAT_EQ (PluginAudioProcessor::highestSafeCutoff (48000.0), 21600.0f);
    EXPECT_FLOAT_EQ (PluginAudioProcessor::lowestSafeCutoff (384000.0), 24.96f);
    EXPECT_LT (PluginAudioProcessor::lowestSafeCutoff (192000.0), 20.0f) << "the full range stays usable up to 192 kHz";
}

TEST (SignalChain, LowestCutoffAt384kHzLetsTheTailDieAway)
{
    // Designed at 20 Hz, the float biquad rounded to a pole at 0 Hz and held DC for ever.
    ProcessorFixture fixture (2, 384000.0, 512);
    fixture.setValue (ParameterIds::dryWet, 100.0f);
    fixture.setValue (ParameterIds::roomSize, 0.0f);
    // The knob's lowest value is below the 24.96 Hz limit at this rate, so the chain has to raise
    // it.
    fixture.setValue (ParameterIds::frequency, 20.0f);
    fixture.prepareAgain();

    auto audio = signals::noise (2, 20000, 99, 1.0f);
    fixture.process (audio);
    juce::AudioBuffer<float> silence (2, 384000 * 4);
    silence.clear();
    fixture.process (silence);

    // Only the last tenth of a second of the four seconds of silence is measured. A level under
    // 1e-6, or −120 dB, leaves no room for a constant offset held in the filter.
    EXPECT_LT (silence.getRMSLevel (0, silence.getNumSamples() - 38400, 38400), 1e-6f);
}

TEST (SignalChain, NonFiniteInputSampleIsSilencedWithoutPoisoningTheChain)
{
    ProcessorFixture fixture;
    fixture.setValue (ParameterIds::dryWet, 100.0f);
    auto buffer = signals::noise (2, 4096);
    // Filter and reverb feed their output back, so a single NaN that got in would stay in their
    // memories for good. Each channel gets its own bad sample, one NaN and one infinity.
    buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 200, std::numeric_limits<float>::infinity());
    fixture.process (buffer);

    EXPECT_TRUE (signals::allFinite (buffer));
    // Finite output alone would also pass if the chain fell silent for good, so the second half
    // must still carry signal.
    EXPECT_GT (signals::rmsDecibels (buffer, 0, 2048, 2048), -40.0f);
}
} // namespace

namespace
{
using ReverbPath = StereoReverb::Path;

class ChainReverbPath : public testing::TestWithParam<std::tuple<ReverbPath, double, int>>
{
};

/** Fully wet, with the reference chain's room, damping and cut-off, and the reverb path forced. */
void useReferenceSettings (ProcessorFixture& fixture, ReverbPath path)
{
    // Both callers prepare the fixture after this, so the path and the values hold from the first
    // sample, as a bitwise comparison needs.
    fixture.processor->useReverbPath (path);
    fixture.setValue (ParameterIds::dryWet, 100.0f);
    fixture.setValue (ParameterIds::roomSize, 80.0f);
    fixture.setValue (ParameterIds::damping, 20.0f);
    fixture.setValue (ParameterIds::frequency, 300.0f);
}

void expectBitForBit (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected)
{
    // Comparing bytes is stricter than comparing values, since 0 and −0 count as different. Both
    // buffers must have two channels, and expected must be at least as long as output.
    for (int channel = 0; channel < 2; ++channel)
        ASSERT_EQ (std::memcmp (output.getReadPointer (channel), expected.getReadPointer (channel), sizeof (float) * (size_t) output.getNumSamples()), 0)
            << "channel " << channel;
}

/** The whole chain, fully wet, with each reverb path forced, equals the chain rebuilt from
    JUCE's high-pass and juce::Reverb, bit for bit: on loud noise at every rate, in blocks of
    one sample up to blocks longer than prepared. */
TEST_P (ChainReverbPath, FullyWetChainIsTheReferenceBitForBit)
{
    const auto [path, sampleRate, blockSize] = GetParam();

    if (! StereoReverb::canUse (path))
        GTEST_SKIP() << "this CPU or build cannot take the path";

    ProcessorFixture fixture;
    useReferenceSettings (fixture, path);
    // The chain is prepared for at most 512 samples, but the fixture then hands it blocks of the
    // full size. With 4096, each call has to be cut into eight slices.
    fixture.prepare (2, sampleRate, juce::jmin (blockSize, 512));
    fixture.preparedBlockSize = blockSize; // blocks longer than prepared are processed in slices

    // The odd 5 samples make the length no multiple of the block sizes above 1, so a run also ends
    // with a short block: 12293 samples in blocks of 37 leave 9.
    const auto input = signals::noise (2, 3 * 4096 + 5, 11, 8.0f);
    auto output = input;
    fixture.process (output);

    auto expected = input;
    ReferenceChain reference (sampleRate, 300.0f, 0.8f, 0.2f);
    // The reference takes everything in one call although the chain gets blocks. That works on
    // loud noise, where the filter states stay clear of the snapping threshold and the block ends
    // leave no mark.
    reference.process (expected);

    expectBitForBit (output, expected);
}

/** The filter's states snap to zero where JUCE's filter snaps them, at the end of each block:
    a quiet burst, then silence in which the states fall below the snapping threshold, against
    the reference fed the same blocks. */
class ChainSnapping : public testing::TestWithParam<ReverbPath>
{
};

TEST_P (ChainSnapping, FilterStatesSnapWhereJucesDoAtTheEndOfEachBlock)
{
    const auto path = GetParam();

    if (! StereoReverb::canUse (path))
        GTEST_SKIP() << "this CPU or build cannot take the path";

    constexpr int blockSize = 1024;
    ProcessorFixture fixture;
    useReferenceSettings (fixture, path);
    fixture.prepare (2, 48000.0, blockSize);

    auto input = signals::noise (2, 8 * blockSize, 17, 1.0e-3f);
    // The noise stops at sample 1000, so the first block of 1024 ends with 24 silent samples and
    // seven wholly silent blocks follow, at whose ends the decaying states can snap.
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::clear (input.getWritePointer (channel, 1000), input.getNumSamples() - 1000);

    auto output = input;
    fixture.process (output);

    auto expected = input;
    ReferenceChain reference (48000.0, 300.0f, 0.8f, 0.2f);

    // Snapping happens at the end of a block, so the reference must see the same block edges as
    // the chain. Given the whole input in one call, it would snap only once and drift apart from
    // the output.
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, blockSize);
        reference.process (block);
    }

    expectBitForBit (output, expected);
}

/** A partly wet chain is the reference's wet signal cross-faded with the input, each channel
    as wet·m + dry·(1 − m), bit for bit; with one channel the cross-fade is applied twice (left
    and right are one buffer). */
TEST (SignalChain, PartlyWetChainIsTheReferenceCrossFadedBitForBit)
{
    for (const auto& [channels, dryWet] : { std::pair { 2, 60.0f }, std::pair { 1, 25.0f } })
    {
        ProcessorFixture fixture;
        fixture.setValue (ParameterIds::dryWet, dryWet);
        fixture.setValue (ParameterIds::frequency, 300.0f);
        fixture.prepare (channels, 48000.0, 512);

        const auto input = signals::noise (channels, 4 * 512 + 3, 5, 4.0f);
        auto output = input;
        fixture.process (output);

        auto expected = input;
        // Room and damping are left at their defaults on both sides; only the cut-off is given.
        ReferenceChain (48000.0, 300.0f).process (expected);
        const auto mix = dryWet / 100.0f;

        for (int channel = 0; channel < channels; ++channel)
        {
            auto* wet = expected.getWritePointer (channel);
            const auto* dry = input.getReadPointer (channel);

            // Stereo makes one pass and mono two. At 25 % in mono, the wet share is 0.25 · 0.25 =
            // 0.0625 and the dry share 0.9375. The formula must keep this form: an equal one such
            // as dry + mix · (wet − dry) rounds differently and would break the bitwise match.
            for (int pass = 0; pass < 3 - channels; ++pass)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    wet[i] = wet[i] * mix + dry[i] * (1.0f - mix);

            EXPECT_EQ (std::memcmp (output.getReadPointer (channel), wet, sizeof (float) * (size_t) input.getNumSamples()), 0)
                << channels << " channels, channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, ChainSnapping, testing::Values (ReverbPath::scalar, ReverbPath::sse2, ReverbPath::avx, ReverbPath::avx512),
                          [] (const auto& test) { return std::string (StereoReverb::getName (test.param)); });

// Four paths, five rates and four block sizes make 80 tests. The rate is turned into an integer
// for the name because a test name may not contain a decimal point.
INSTANTIATE_TEST_SUITE_P (PathsRatesBlocks, ChainReverbPath,
                          testing::Combine (testing::Values (ReverbPath::scalar, ReverbPath::sse2, ReverbPath::avx, ReverbPath::avx512),
                                            testing::Values (8000.0, 44100.0, 48000.0, 96000.0, 384000.0), testing::Values (1, 37, 512, 4096)),
                          [] (const auto& test)
                          {
                              return std::string (StereoReverb::getName (std::get<0> (test.param))) + "_" +
                                     std::to_string ((int) std::get<1> (test.param)) + "Hz_Block" + std::to_string (std::get<2> (test.param));
                          });
} // namespace
