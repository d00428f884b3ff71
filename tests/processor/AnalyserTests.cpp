/*
 * Checks the path from processed audio to the spectrum display. Samples enter a FIFO one at a
 * time; when a sample arrives at a full FIFO, the block is copied to the FFT buffer and a ready
 * flag is raised, and computeSpectrumFrame then turns that buffer into levels from 0 to 1. Some
 * tests push sines straight into the FIFO, others run whole blocks through the processor and
 * compare what arrived.
 */
#include "helpers/ProcessorFixture.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

namespace
{
constexpr int fftSize = PluginAudioProcessor::fftSize;

// A whole number of cycles fits into fftSize samples, which centres the sine on one bin. The
// default count has one sample extra because the hand-over happens on the sample after the FIFO
// fills; that sample becomes the first of the next block. The product starts with a double, so the
// division is not an integer one.
void pushSine (PluginAudioProcessor& processor, int bin, float amplitude, int count = fftSize + 1)
{
    for (int i = 0; i < count; ++i)
        processor.pushSampleToFifo (amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / fftSize));
}

float levelForSineOnBin (float amplitude, int point)
{
    PluginAudioProcessor processor;
    pushSine (processor, PluginAudioProcessor::spectrumBinForPoint (point), amplitude);
    EXPECT_TRUE (processor.fftBlockReady);
    processor.computeSpectrumFrame();
    return processor.scopeLevels[(size_t) point];
}

TEST (Analyser, FirstHandOverComesWithTheFirstSampleOfTheFifthBlock)
{
    ProcessorFixture fixture (2, 48000.0, 512);
    // Fully dry output equals the input, and with identical channels their mean is the input
    // sample itself, so the buffer can be compared exactly.
    fixture.setValue (ParameterIds::dryWet, 0.0f);
    fixture.prepareAgain();
    const auto input = signals::noise (1, 512 * 5);
    juce::MidiBuffer midi;

    for (int block = 0; block < 5; ++block)
    {
        EXPECT_FALSE (fixture.processor->fftBlockReady) << block;
        juce::AudioBuffer<float> stereo (2, 512);
        stereo.copyFrom (0, 0, input, 0, block * 512, 512);
        stereo.copyFrom (1, 0, input, 0, block * 512, 512);
        fixture.processor->processBlock (stereo, midi);
    }

    ASSERT_TRUE (fixture.processor->fftBlockReady);
    // Five blocks make 2560 samples; 2048 were handed over and 512 remain.
    EXPECT_EQ (fixture.processor->getFifoWritePos(), 512);
    const auto& buffer = fixture.processor->getFftBuffer();

    for (int i = 0; i < fftSize; ++i)
        ASSERT_EQ (buffer[(size_t) i], input.getSample (0, i)) << i;

    for (int i = fftSize; i < 2 * fftSize; ++i)
        ASSERT_EQ (buffer[(size_t) i], 0.0f) << i;
}

TEST (Analyser, HeldFlagDiscardsNewLoadsAndTheFifoWraps)
{
    PluginAudioProcessor processor;
    pushSine (processor, 100, 0.5f);
    ASSERT_TRUE (processor.fftBlockReady);
    // Takes a copy, so later writes to the processor's buffer cannot alter the reference.
    const auto handedOver = processor.getFftBuffer();

    pushSine (processor, 300, 0.9f, 2 * fftSize);

    EXPECT_EQ (processor.getFftBuffer(), handedOver);
    // The first push leaves one sample waiting. Another 2 * fftSize samples fill the FIFO twice
    // and end at the same position.
    EXPECT_EQ (processor.getFifoWritePos(), 1);
}

TEST (Analyser, SilenceGivesAllZeroLevels)
{
    PluginAudioProcessor processor;
    pushSine (processor, 100, 0.0f);
    processor.computeSpectrumFrame();

    // Zero magnitude has no finite decibel value, so it must land on the bottom of the scale and
    // not become infinite or NaN.
    for (auto level : processor.scopeLevels)
        ASSERT_EQ (level, 0.0f);
}

TEST (Analyser, FullScaleSineOnADisplayedBinReadsMinusSixDecibels)
{
    // A magnitude of 1024 against an fftSize of 2048 is a half, or -6.02 dB. On a scale from -100
    // dB at 0 to 0 dB at 1 that reads 1 - 0.0602 = 0.9398.
    EXPECT_NEAR (levelForSineOnBin (1.0f, 256), 0.9398f, 1e-3f);
    EXPECT_NEAR (levelForSineOnBin (1.0f, 400), 0.9398f, 1e-3f);
}

TEST (Analyser, LevelsAreClampedToTheDisplayRange)
{
    // A sine of amplitude a centred on a bin gives that bin a magnitude of 1024·a.
    EXPECT_NEAR (levelForSineOnBin (2.0f, 300), 1.0f, 1e-4f);
    // Amplitude 2 lands right on 0 dB and needs a tolerance, while 4 would be 6 dB above it and is
    // clamped to exactly 1. Amplitude 1e-5 comes to about -106 dB, below the scale.
    EXPECT_EQ (levelForSineOnBin (4.0f, 300), 1.0f);
    EXPECT_EQ (levelForSineOnBin (1.0e-5f, 300), 0.0f);
}

TEST (Analyser, PointsMapToFixedLogarithmicBins)
{
    // From point 64 on, each further 64 points multiply the bin by about 1.8. At the low end
    // neighbouring points share a bin, as points 0 to 12 do, which is why fewer distinct bins than
    // points are counted below.
    const std::pair<int, int> pointToBin[] { { 0, 8 },     { 1, 8 },     { 12, 8 },    { 13, 9 },    { 32, 10 },
                                             { 64, 14 },   { 128, 25 },  { 192, 45 },  { 256, 81 },  { 320, 145 },
                                             { 384, 260 }, { 448, 465 }, { 500, 745 }, { 510, 816 }, { 511, 824 } };

    for (auto [point, bin] : pointToBin)
        EXPECT_EQ (PluginAudioProcessor::spectrumBinForPoint (point), bin) << point;

    std::set<int> distinct;
    for (int point = 0; point < PluginAudioProcessor::scopePoints; ++point)
        distinct.insert (PluginAudioProcessor::spectrumBinForPoint (point));
    EXPECT_EQ (distinct.size(), 325u);
}

// The parameter is the number of channels.
class AnalyserFeed : public testing::TestWithParam<int>
{
};

TEST_P (AnalyserFeed, GetsTheMeanOfTheFinalOutputSidesOncePerSample)
{
    const auto numChannels = GetParam();
    ProcessorFixture fixture (numChannels, 48000.0, 700);
    auto buffer = signals::noise (numChannels, 700);
    juce::MidiBuffer midi;

    fixture.processor->processBlock (buffer, midi);
    // One entry per sample frame: stereo also gives 700, not 1400.
    EXPECT_EQ (fixture.processor->getFifoWritePos(), 700);

    std::vector<float> fed;
    for (int block = 0; block < 3; ++block)
    {
        // Processing is in place, so the buffer still holds the previous block's output here.
        // Three passes collect 2100 samples, enough to cover the 2048 handed over.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            fed.push_back (numChannels == 1 ? buffer.getSample (0, i) : (buffer.getSample (1, i) + buffer.getSample (0, i)) * 0.5f);

        buffer = signals::noise (numChannels, 700, block + 10);
        fixture.processor->processBlock (buffer, midi);
    }

    ASSERT_TRUE (fixture.processor->fftBlockReady);
    for (int i = 0; i < fftSize; ++i)
        ASSERT_EQ (fixture.processor->getFftBuffer()[(size_t) i], fed[(size_t) i]) << i;
}

INSTANTIATE_TEST_SUITE_P (Layouts, AnalyserFeed, testing::Values (1, 2),
                          [] (const auto& test) { return test.param == 1 ? "Mono" : "Stereo"; });

/** A preparation (on the host's thread) asks for the levels to be cleared; the message thread
    clears them, and only them, when it next applies the request. */
TEST (Analyser, PreparationClearsOnlyTheLevels)
{
    ProcessorFixture fixture;
    pushSine (*fixture.processor, 100, 0.5f);
    fixture.processor->computeSpectrumFrame();
    const auto position = fixture.processor->getFifoWritePos();

    fixture.prepare (2, 44100.0, 256);
    fixture.processor->applyPendingSpectrumReset();

    for (auto level : fixture.processor->scopeLevels)
        ASSERT_EQ (level, 0.0f);
    // The flag has to outlast both the computed frame and the new preparation.
    EXPECT_TRUE (fixture.processor->fftBlockReady);
    EXPECT_EQ (fixture.processor->getFifoWritePos(), position);
}
} // namespace
