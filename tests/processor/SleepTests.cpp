#include "helpers/SignalHelpers.h"
#include "presets/FactoryPresets.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
using Path = StereoReverb::Path;

/** Two processors given the same life, one that may sleep and one that never does; every block
    of output and every analyser frame must be the same bits in both. */
struct SleeperAndWaker
{
    SleeperAndWaker (Path path, int numChannels, double rate, int blockSize) :
        channels (numChannels)
    {
        awake->setSleepAllowed (false);

        for (auto* processor : both())
        {
            const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            processor->setBusesLayout ({ { set }, { set } });
            processor->useReverbPath (path);
        }

        prepare (rate, blockSize);
    }

    std::array<PluginAudioProcessor*, 2> both() { return { sleeper.get(), awake.get() }; }

    void prepare (double rate, int blockSize)
    {
        for (auto* processor : both())
        {
            processor->setRateAndBufferSizeDetails (rate, blockSize);
            processor->prepareToPlay (rate, blockSize);
        }
    }

    void set (const char* id, float value)
    {
        for (auto* processor : both())
        {
            auto* parameter = processor->parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    void restore (const juce::MemoryBlock& state)
    {
        for (auto* processor : both())
            processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    /** Processes input in blocks of the given lengths in turn, in both, and compares. */
    void process (const juce::AudioBuffer<float>& input, const std::vector<int>& lengths, bool bypassed = false)
    {
        for (int start = 0, index = 0; start < input.getNumSamples(); start += lengths[(size_t) index++ % lengths.size()])
        {
            const auto count = std::min (lengths[(size_t) index % lengths.size()], input.getNumSamples() - start);
            juce::AudioBuffer<float> asleep (channels, count), woken (channels, count);

            for (auto* block : { &asleep, &woken })
                for (int channel = 0; channel < channels; ++channel)
                    block->copyFrom (channel, 0, input, channel, start, count);

            juce::MidiBuffer midi;
            bypassed ? sleeper->processBlockBypassed (asleep, midi) : sleeper->processBlock (asleep, midi);
            bypassed ? awake->processBlockBypassed (woken, midi) : awake->processBlock (woken, midi);
            ASSERT_FALSE (awake->sleptThroughLastBlock());

            const auto slept = sleeper->sleptThroughLastBlock();
            numSlept += slept ? 1 : 0;
            numWoken += wasAsleep && ! slept ? 1 : 0;
            wasAsleep = slept;

            for (int channel = 0; channel < channels; ++channel)
                ASSERT_EQ (std::memcmp (asleep.getReadPointer (channel), woken.getReadPointer (channel), sizeof (float) * (size_t) count),
                           0)
                    << "block at " << start << " of " << count << ", channel " << channel << (slept ? ", slept through" : "");

            compareAnalysers();
        }
    }

    /** The frames the editor would draw, whenever both hand one over. */
    void compareAnalysers()
    {
        ASSERT_EQ (sleeper->getFifoWritePos(), awake->getFifoWritePos());
        ASSERT_EQ (sleeper->fftBlockReady.load(), awake->fftBlockReady.load());

        if (! sleeper->fftBlockReady.load())
            return;

        for (auto* processor : both())
        {
            processor->computeSpectrumFrame();
            processor->fftBlockReady = false;
        }

        ASSERT_EQ (std::memcmp (sleeper->scopeLevels.data(), awake->scopeLevels.data(), sizeof (sleeper->scopeLevels)), 0);
        ++numFramesCompared;
    }

    juce::AudioBuffer<float> silence (int numSamples) const
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        buffer.clear();
        return buffer;
    }

    juce::AudioBuffer<float> sound (int numSamples, float amplitude = 0.5f) const
    {
        return signals::noise (channels, numSamples, 7, amplitude);
    }

    /** Silence with one sample that is not +0 in the middle of the last channel. */
    juce::AudioBuffer<float> silenceWith (float odd, int numSamples) const
    {
        auto buffer = silence (numSamples);
        buffer.setSample (channels - 1, numSamples / 2, odd);
        return buffer;
    }

    const int channels;
    std::unique_ptr<PluginAudioProcessor> sleeper = std::make_unique<PluginAudioProcessor>(),
                                          awake = std::make_unique<PluginAudioProcessor>();
    int numSlept = 0, numWoken = 0, numFramesCompared = 0;
    bool wasAsleep = false;
};

constexpr double rate = 48000.0;

/** Parameters: the reverb path, channels, the prepared block size. */
class SleepAgainstNeverSleeping : public testing::TestWithParam<std::tuple<Path, int, int>>
{
protected:
    void SetUp() override
    {
        if (! StereoReverb::canUse (std::get<0> (GetParam())))
            GTEST_SKIP() << "this CPU cannot take the " << StereoReverb::getName (std::get<0> (GetParam())) << " path";
    }

    int preparedBlockSize() const { return std::get<2> (GetParam()); }

    /** Host blocks of many lengths from one sample up, and longer than prepared. */
    std::vector<int> lengths() const
    {
        if (preparedBlockSize() == 1)
            return { 1, 3, 1 };

        return { 1, 64, 511, 1000, 4096, 37, 9000 };
    }

    SleeperAndWaker pair { std::get<0> (GetParam()), std::get<1> (GetParam()), rate, std::get<2> (GetParam()) };
};

TEST_P (SleepAgainstNeverSleeping, SilenceSoundAndAutomationWhileAsleep)
{
    // Asleep from the start; every chain parameter moves while it sleeps (their glides and the
    // reverb's smoothing run through the silence), and the sound that wakes it meets them
    // where they would be.
    pair.process (pair.silence (3000), lengths());
    ASSERT_GT (pair.numSlept, 0);

    pair.set (ParameterIds::dryWet, 35.0f);
    pair.set (ParameterIds::frequency, 3000.0f);
    pair.set (ParameterIds::roomSize, 90.0f);
    pair.set (ParameterIds::damping, 5.0f);
    pair.process (pair.silence (700), lengths());
    pair.set (ParameterIds::frequency, 200.0f);
    pair.process (pair.silence (300), lengths());
    pair.process (pair.sound (6000), lengths());
    EXPECT_GT (pair.numWoken, 0);
}

TEST_P (SleepAgainstNeverSleeping, BypassClearsTheChainSoItSleepsAgain)
{
    pair.process (pair.sound (5000), lengths());
    pair.process (pair.sound (4000), lengths(), true);
    pair.process (pair.silence (4000), lengths(), true);
    pair.numSlept = 0;

    // Released from bypass, the chain starts from silence and sleeps; sound wakes it.
    pair.process (pair.silence (4000), lengths());
    ASSERT_GT (pair.numSlept, 0);
    pair.set (ParameterIds::dryWet, 80.0f);
    pair.process (pair.silence (500), lengths());
    pair.process (pair.sound (3000), lengths());
    EXPECT_GT (pair.numWoken, 0);

    // Bypassed again while the bypass glide is under way from a sleeping chain.
    pair.process (pair.sound (3000), lengths(), true);
    pair.process (pair.silence (6000), lengths());
    pair.process (pair.sound (2000), lengths());
}

TEST_P (SleepAgainstNeverSleeping, InputTooQuietToReachTheReverbLetsItFallAsleepAgain)
{
    // Below the reverb's quantum the combs write nothing and the high-pass snaps back to rest at
    // the end of each block: the rest checks then find every line at rest.
    pair.process (pair.silence (2000), lengths());
    pair.numSlept = 0;
    pair.process (pair.sound (3000, 1.0e-9f), lengths());
    pair.process (pair.silence (6000), lengths());
    EXPECT_GT (pair.numSlept, 0);
    pair.process (pair.sound (3000), lengths());
}

TEST_P (SleepAgainstNeverSleeping, SamplesThatAreNotPlusZeroAreProcessedAsWithoutSleep)
{
    const auto denormal = std::numeric_limits<float>::denorm_min() * 3.0f;

    for (const auto odd : { -0.0f, denormal, -denormal, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1.0e-30f })
    {
        pair.process (pair.silence (3000), lengths());
        pair.process (pair.silenceWith (odd, 2000), lengths());
        pair.process (pair.silence (5000), lengths());
    }

    pair.process (pair.sound (2000), lengths());
    EXPECT_GT (pair.numWoken, 0);
}

TEST_P (SleepAgainstNeverSleeping, PresetsStatesAndANewRateWhileAsleep)
{
    pair.process (pair.silence (2000), lengths());
    pair.restore (FactoryPresets::stateOf (FactoryPresets::all().at (3)));
    pair.process (pair.silence (2000), lengths());
    pair.process (pair.sound (2000), lengths());

    pair.prepare (96000.0, preparedBlockSize());
    pair.process (pair.silence (3000), lengths());
    pair.restore (FactoryPresets::stateOf (FactoryPresets::all().at (7)));
    pair.process (pair.silence (100), lengths());
    pair.process (pair.sound (4000), lengths());

    pair.prepare (44100.0, preparedBlockSize());
    pair.process (pair.silence (1000), lengths());
    pair.process (pair.sound (1000), lengths());
    EXPECT_GT (pair.numWoken, 2);
}

INSTANTIATE_TEST_SUITE_P (PathsChannelsAndBlocks, SleepAgainstNeverSleeping,
                          testing::Combine (testing::Values (Path::scalar, Path::sse2, Path::avx, Path::avx512), testing::Values (1, 2),
                                            testing::Values (1, 13, 512, 4096)),
                          [] (const testing::TestParamInfo<std::tuple<Path, int, int>>& parameters)
                          {
                              return std::string (StereoReverb::getName (std::get<0> (parameters.param))) +
                                     (std::get<1> (parameters.param) == 1 ? "Mono" : "Stereo") + "Block" +
                                     std::to_string (std::get<2> (parameters.param));
                          });

TEST (Sleep, TheAnalyserFallsToRestWhileAsleep)
{
    // Sound, then bypass clears the chain, then silence long enough for many frames: the frames
    // the sleeping chain hands over fall to silence exactly as those of one that never sleeps.
    SleeperAndWaker pair (StereoReverb::fastestPath(), 2, rate, 512);
    pair.process (pair.sound (20000), { 512 });
    pair.process (pair.sound (4000), { 512 }, true);
    pair.numSlept = 0;
    pair.process (pair.silence (60000), { 512 });
    EXPECT_GT (pair.numSlept, 100);
    EXPECT_GT (pair.numFramesCompared, 20);

    const auto lastFrameIsSilent =
        std::all_of (pair.sleeper->scopeLevels.begin(), pair.sleeper->scopeLevels.end(), [] (float level) { return level == 0.0f; });
    EXPECT_TRUE (lastFrameIsSilent);
}

TEST (Sleep, AReverbThatTookSoundIsNotAtRestUntilCleared)
{
    // The reverb's denormal steps round its lines to multiples of 2^-27, and with feedback of at
    // least 0.7 and damping of at most 0.4 one such step reproduces itself on every trip round
    // a comb: a tail never reaches exact zero on its own.
    StereoReverb reverb;
    reverb.setSampleRate (rate);
    EXPECT_TRUE (reverb.isAtRest());

    auto sound = signals::noise (2, 4096);
    reverb.processStereo (sound.getWritePointer (0), sound.getWritePointer (1), 4096);
    reverb.forgetRest();
    auto silence = signals::noise (2, 4096);

    for (int block = 0; block < 2000; ++block)
    {
        silence.clear();
        reverb.processStereo (silence.getWritePointer (0), silence.getWritePointer (1), 4096);
        ASSERT_FALSE (reverb.checkForRest()) << block;
    }

    reverb.reset();
    EXPECT_TRUE (reverb.isAtRest());
}

TEST (Sleep, AReverbSkippingSilenceMeetsSoundAsOneThatProcessedIt)
{
    // Settings change just before the silence, so that their smoothing runs through it.
    StereoReverb processed, skipped;
    juce::Reverb::Parameters settings;
    settings.wetLevel = 1.0f;

    for (auto* reverb : { &processed, &skipped })
    {
        reverb->setSampleRate (rate);
        reverb->setParameters (settings);
    }

    settings.roomSize = 0.95f;
    settings.damping = 0.05f;
    settings.dryLevel = 0.1f;

    for (auto* reverb : { &processed, &skipped })
        reverb->setParameters (settings);

    auto silence = signals::noise (2, 300);
    silence.clear();
    processed.processStereo (silence.getWritePointer (0), silence.getWritePointer (1), 300);
    skipped.skipSilence (300);

    auto expected = signals::noise (2, 2048), actual = expected;
    processed.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), 2048);
    skipped.processStereo (actual.getWritePointer (0), actual.getWritePointer (1), 2048);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (expected.getReadPointer (channel), actual.getReadPointer (channel), sizeof (float) * 2048), 0) << channel;
}

TEST (Sleep, ChannelsBeyondTheLayoutAreReadBeforeSleeping)
{
    // A caller that hands a stereo instance three channels: the third one's NaN is silenced and
    // its sound passed on, exactly as by an instance that never sleeps.
    SleeperAndWaker pair (StereoReverb::fastestPath(), 2, rate, 512);
    pair.process (pair.silence (2000), { 512 });
    ASSERT_TRUE (pair.sleeper->sleptThroughLastBlock());

    juce::AudioBuffer<float> asleep (3, 512), awake (3, 512);

    for (auto* buffer : { &asleep, &awake })
    {
        buffer->clear();
        buffer->setSample (2, 10, std::numeric_limits<float>::quiet_NaN());
        buffer->setSample (2, 11, 0.5f);
    }

    juce::MidiBuffer midi;
    pair.sleeper->processBlock (asleep, midi);
    pair.awake->processBlock (awake, midi);

    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ (std::memcmp (asleep.getReadPointer (channel), awake.getReadPointer (channel), 512 * sizeof (float)), 0) << channel;
}
} // namespace
