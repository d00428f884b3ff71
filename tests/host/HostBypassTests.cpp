#include "PluginHost.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

enum class Format
{
    vst3,
    lv2
};

std::string formatName (const testing::TestParamInfo<Format>& info) { return info.param == Format::vst3 ? "VST3" : "LV2"; }

/** The built plug-in hosted as a DAW hosts it, driven through the format's own bypass (VST3's
    bypass parameter, LV2's "enabled" port) one block at a time. */
struct BypassHost
{
    explicit BypassHost (Format format, int numChannels = 2, int blockLength = blockSize) :
        block (blockLength),
        hosted (load (format, numChannels, blockLength))
    {
    }

    static PluginHost::HostedPlugin load (Format format, int numChannels, int blockLength)
    {
        juce::String error;
        auto loaded = PluginHost::load (format == Format::vst3 ? PluginHost::builtVst3Bundle() : PluginHost::builtLv2Bundle(), numChannels,
                                        rate, blockLength, error);
        EXPECT_NE (loaded.instance, nullptr) << error;
        return loaded;
    }

    bool loaded() const { return hosted.instance != nullptr && hosted.instance->getBypassParameter() != nullptr; }

    void set (const char* name, float normalised)
    {
        PluginHost::findParameter (*hosted.instance, name)->setValueNotifyingHost (normalised);
    }

    /** Processes audio[start, start + length) in place, bypassed or not, in blocks. */
    void process (juce::AudioBuffer<float>& audio, int start, int length, bool bypassed)
    {
        hosted.instance->getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        juce::MidiBuffer midi;

        for (int done = 0; done < length; done += block)
        {
            juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), audio.getNumChannels(), start + done,
                                           juce::jmin (block, length - done));
            hosted.instance->processBlock (part, midi);
        }
    }

    int block;
    PluginHost::HostedPlugin hosted;
};

/** The largest sample-to-sample step in [start, start + length), over every channel. */
float largestStep (const juce::AudioBuffer<float>& audio, int start, int length)
{
    float largest = 0.0f;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = juce::jmax (1, start); i < start + length; ++i)
            largest = juce::jmax (largest, std::abs (audio.getSample (channel, i) - audio.getSample (channel, i - 1)));

    return largest;
}

bool samePart (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int length)
{
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel, start), b.getReadPointer (channel, start), sizeof (float) * (size_t) length) != 0)
            return false;

    return true;
}

class HostBypass : public testing::TestWithParam<Format>
{
};

/** A steady 200 Hz sine at dry/wet 50: switching bypass on and off, once or over and over,
    steps no further between samples than the steady signals do on their own. */
TEST_P (HostBypass, SwitchingMakesNoStepLargerThanTheSteadySignal)
{
    // Switch points in blocks: one switch each way, then a switch every block for ten blocks
    // (each reverses a glide under way), with blocks of 512 and of 37 samples.
    for (auto blockLength : { blockSize, 37 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockLength);
        BypassHost host (GetParam(), 2, blockLength);
        ASSERT_TRUE (host.loaded());
        host.set ("Dry/Wet", 0.5f);

        const int second = (int) rate;
        const auto input = signals::sine (2, 4 * second, 200.0, rate, 0.5f);
        auto output = input;
        const auto toggles = second + second / 2;
        host.process (output, 0, second, false);
        host.process (output, second, second / 2, true);
        host.process (output, toggles, second / 2, false);

        for (int i = 0; i < 10; ++i)
            host.process (output, 2 * second + i * blockLength, blockLength, i % 2 == 0);

        host.process (output, 2 * second + 10 * blockLength, 2 * second - 10 * blockLength, false);

        const auto steady = juce::jmax (largestStep (output, second / 2, second / 2), largestStep (input, 0, second / 2));
        const int glide = (int) (0.03 * rate);

        EXPECT_LE (largestStep (output, second - 2, glide + 4), 1.5f * steady) << "going into bypass";
        EXPECT_LE (largestStep (output, toggles - 2, glide + 4), 1.5f * steady) << "coming out of bypass";
        EXPECT_LE (largestStep (output, 2 * second - 2, 10 * blockLength + glide + 4), 1.5f * steady) << "switching over and over";
        ASSERT_TRUE (signals::allFinite (output));

        // Once the glide is over, bypassed output is the input itself.
        EXPECT_TRUE (samePart (output, input, second + glide + blockLength, second / 2 - glide - blockLength));
    }
}

/** Noise into a large room, then bypass over two seconds of silence, then release: what comes
    back is no more than a twin that was never bypassed holds at that moment. */
TEST_P (HostBypass, ReleasedBypassBringsBackNoOldReverb)
{
    BypassHost bypassed (GetParam()), twin (GetParam());
    ASSERT_TRUE (bypassed.loaded() && twin.loaded());

    for (auto* host : { &bypassed, &twin })
    {
        host->set ("RoomSize", 0.9f);
        host->set ("Dry/Wet", 1.0f);
    }

    const int second = (int) rate;
    juce::AudioBuffer<float> a (2, 4 * second), b (2, 4 * second);
    a.clear();
    for (int channel = 0; channel < 2; ++channel)
        a.copyFrom (channel, 0, signals::noise (2, second, 21, 0.5f), channel, 0, second);
    b.makeCopyOf (a);

    bypassed.process (a, 0, second, false);
    bypassed.process (a, second, 2 * second, true);
    bypassed.process (a, 3 * second, second, false);
    twin.process (b, 0, 4 * second, false);

    const auto loud = b.getRMSLevel (0, second - second / 10, second / 10);
    const auto released = a.getRMSLevel (0, 3 * second, second / 10);
    const auto twinThen = b.getRMSLevel (0, 3 * second, second / 10);

    EXPECT_GT (loud, 0.01f);
    EXPECT_LE (released, twinThen * 1.01f + 1.0e-6f) << "released " << released << ", never bypassed " << twinThen;
}

/** A session saved bypassed: the first block is already the input, and stays so across a new
    preparation; releasing then glides into the chain without a step. */
TEST_P (HostBypass, BypassBeforeTheFirstBlockAndAcrossPreparationHoldsAtOnce)
{
    BypassHost host (GetParam());
    ASSERT_TRUE (host.loaded());
    host.set ("Dry/Wet", 1.0f);

    const int second = (int) rate;
    const auto input = signals::sine (2, 2 * second, 200.0, rate, 0.5f);
    auto output = input;
    host.process (output, 0, 2 * blockSize, true);
    EXPECT_TRUE (samePart (output, input, 0, 2 * blockSize));

    host.hosted.instance->releaseResources();
    host.hosted.instance->prepareToPlay (rate, blockSize);
    host.process (output, 2 * blockSize, 2 * blockSize, true);
    EXPECT_TRUE (samePart (output, input, 2 * blockSize, 2 * blockSize));

    const auto release = 4 * blockSize;
    host.process (output, release, 2 * second - release, false);
    const auto steady = juce::jmax (largestStep (output, second, second), largestStep (input, 0, second));
    EXPECT_LE (largestStep (output, release - 1, (int) (0.03 * rate) + 4), 1.5f * steady);
    EXPECT_FALSE (samePart (output, input, second, second)) << "the chain is heard again";
}

/** Hosts send empty blocks (a VST3 host flushes its parameters with a block of buses and no
    samples): one right after preparation is no first block. What follows sounds, sample for
    sample, as on a twin that never got it: a session saved bypassed is the input at once, and
    automation at the start of playback applies at once instead of gliding. */
TEST_P (HostBypass, AnEmptyBlockAfterPreparationChangesNothing)
{
    struct Case
    {
        const char* name;
        bool bypassed;
        const char* parameter;
        float value;
    };

    const int length = (int) rate / 4;
    const auto input = signals::sine (2, length, 200.0, rate, 0.5f);

    for (const auto& c :
         { Case { "nothing set", false, nullptr, 0.0f }, Case { "a session saved bypassed", true, nullptr, 0.0f },
           Case { "dry/wet at the start", false, "Dry/Wet", 1.0f }, Case { "cut-off at the start", false, "Frequency", 0.7f } })
    {
        SCOPED_TRACE (c.name);
        BypassHost flushed (GetParam()), twin (GetParam());
        ASSERT_TRUE (flushed.loaded() && twin.loaded());

        juce::AudioBuffer<float> empty (2, 0);
        juce::MidiBuffer midi;
        flushed.hosted.instance->processBlock (empty, midi);

        for (auto* host : { &flushed, &twin })
            if (c.parameter != nullptr)
                host->set (c.parameter, c.value);

        auto output = input, expected = input;
        flushed.process (output, 0, length, c.bypassed);
        twin.process (expected, 0, length, c.bypassed);

        EXPECT_TRUE (samePart (output, expected, 0, length));
        if (c.bypassed)
        {
            EXPECT_TRUE (samePart (output, input, 0, length)) << "bypassed from the first sample";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostBypass, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace
