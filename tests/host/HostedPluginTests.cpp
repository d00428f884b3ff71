/*
 * Loads the built VST3 and LV2 bundles through PluginHost and checks what a host gets from them:
 * names, parameters, sound, bypass, state and tail length. Tests get their instance from loadBuilt
 * and run audio through it in place with processInBlocks. The HostedPlugin tests run for both
 * formats, the HostedVst3 ones for VST3 alone. Where the right answer is a sound or a tail length,
 * it comes from an in-process PluginAudioProcessor or the plug-in's own ReverbTail, so it follows
 * the code under test.
 */
#include "PluginHost.h"
#include "dsp/ReverbTail.h"
#include "helpers/SignalHelpers.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
// Used both to load an instance and to cut up its audio, so no block is longer than the size the
// instance was loaded with.
constexpr int blockSize = 512;

// The order counts: the VST3 identity test compares these with the host's parameter list index by
// index, while the other tests look them up by name.
const char* const parameterNames[] { "RoomSize", "Dry/Wet", "Damping", "Frequency", "BackColor" };

enum class Format
{
    vst3,
    lv2
};

std::string formatName (const testing::TestParamInfo<Format>& info) { return info.param == Format::vst3 ? "VST3" : "LV2"; }

// A failed load is recorded with EXPECT, since gtest's ASSERT cannot be used in a function that
// returns a value. The test goes on with a null instance, so each caller asserts on it before use.
PluginHost::HostedPlugin loadBuilt (Format format, int numChannels = 2)
{
    juce::String error;
    auto hosted = PluginHost::load (format == Format::vst3 ? PluginHost::builtVst3Bundle() : PluginHost::builtLv2Bundle(), numChannels,
                                    rate, blockSize, error);
    EXPECT_NE (hosted.instance, nullptr) << error;
    return hosted;
}

// Each block is a view into the buffer's own channels, so the output replaces the input. The last
// block is cut to what remains: 1000 samples would run as 512 and then 488.
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (blockSize, buffer.getNumSamples() - start));
        processor.processBlock (block, midi);
    }
}

class HostedPlugin : public testing::TestWithParam<Format>
{
};

TEST_P (HostedPlugin, ShowsItsNameAndParameters)
{
    auto hosted = loadBuilt (GetParam());
    ASSERT_NE (hosted.instance, nullptr);
    auto& instance = *hosted.instance;

    EXPECT_EQ (instance.getName(), "Vendrill");

    for (auto* name : parameterNames)
        EXPECT_NE (PluginHost::findParameter (instance, name), nullptr) << name;

    EXPECT_EQ (instance.getLatencySamples(), 0);
    EXPECT_TRUE (instance.hasEditor());
}

TEST_P (HostedPlugin, ProcessesLikeTheInProcessProcessor)
{
    auto hosted = loadBuilt (GetParam());
    ASSERT_NE (hosted.instance, nullptr);

    PluginAudioProcessor reference;
    // A processor made directly has no host to tell it the rate and block size, and prepareToPlay
    // does not store them in the JUCE base class, so both calls are needed.
    reference.setRateAndBufferSizeDetails (rate, blockSize);
    reference.prepareToPlay (rate, blockSize);

    const auto input = signals::noise (2, 16 * blockSize);
    // Both copies are taken before any processing, because each run overwrites its buffer. The two
    // sides keep their default settings.
    auto hostedOutput = input, referenceOutput = input;
    processInBlocks (*hosted.instance, hostedOutput);
    processInBlocks (reference, referenceOutput);

    ASSERT_TRUE (signals::allFinite (hostedOutput));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (hostedOutput.getSample (channel, i), referenceOutput.getSample (channel, i), 1e-5f) << channel << ":" << i;
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::Values (Format::vst3, Format::lv2), formatName);

TEST (HostedVst3, DeclaresItsIdentityAndTheHostBypass)
{
    auto hosted = loadBuilt (Format::vst3);
    ASSERT_NE (hosted.instance, nullptr);
    const auto description = hosted.instance->getPluginDescription();

    EXPECT_EQ (description.name, "Vendrill");
    EXPECT_EQ (description.manufacturerName, "Ostrelle Audio");
    EXPECT_EQ (description.version, "2.5.0");
    EXPECT_FALSE (description.isInstrument);

    const auto& parameters = hosted.instance->getParameters();
    // Asserted before the loop, which dereferences the first five entries. Once those match the
    // names in order, the sixth place is left for the bypass.
    ASSERT_EQ (parameters.size(), 6) << "five parameters and the host-format bypass";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (parameters[i]->getName (100), parameterNames[i]);
    EXPECT_NE (hosted.instance->getBypassParameter(), nullptr);
}

TEST (HostedVst3, BypassPassesTheInputThrough)
{
    auto hosted = loadBuilt (Format::vst3);
    ASSERT_NE (hosted.instance, nullptr);
    auto* bypass = hosted.instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // Set before the first block, so there is no glide from the processed sound and the samples
    // can be compared exactly from the very first one.
    bypass->setValueNotifyingHost (1.0f);

    const auto input = signals::noise (2, 8 * blockSize);
    auto output = input;
    processInBlocks (*hosted.instance, output);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i)) << channel << ":" << i;
}

TEST (HostedVst3, StateTravelsBetweenInstances)
{
    auto source = loadBuilt (Format::vst3);
    ASSERT_NE (source.instance, nullptr);
    // Three parameters are moved; Dry/Wet and Damping stay at their defaults and must come through
    // the state unchanged too.
    PluginHost::findParameter (*source.instance, "RoomSize")->setValueNotifyingHost (0.2f);
    PluginHost::findParameter (*source.instance, "Frequency")->setValueNotifyingHost (0.5f);
    PluginHost::findParameter (*source.instance, "BackColor")->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    source.instance->getStateInformation (state);

    auto restored = loadBuilt (Format::vst3);
    ASSERT_NE (restored.instance, nullptr);
    restored.instance->setStateInformation (state.getData(), (int) state.getSize());

    for (auto* name : parameterNames)
        EXPECT_NEAR (PluginHost::findParameter (*restored.instance, name)->getValue(),
                     PluginHost::findParameter (*source.instance, name)->getValue(), 1e-4f)
            << name;
    // Comparing the two instances would also pass if the change had never reached the source, so
    // one value is checked against the number that was set.
    EXPECT_NEAR (PluginHost::findParameter (*restored.instance, "Frequency")->getValue(), 0.5f, 1e-4f);
}

TEST (HostedVst3, HostReadsTheTailOfTheCurrentSettings)
{
    auto hosted = loadBuilt (Format::vst3);
    ASSERT_NE (hosted.instance, nullptr);

    // The cut-off as a normalised value and in Hz, converted by the plug-in's own range.
    PluginAudioProcessor reference;
    // This processor is never prepared or run; it only lends its frequency range for the
    // conversion to Hz.
    const auto& frequencyRange = reference.parameters.getParameterRange (ParameterIds::frequency);

    for (auto [roomSize, damping, cutoff] :
         { std::tuple { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 1.0f }, { 1.0f, 1.0f, 0.0f } })
    {
        PluginHost::findParameter (*hosted.instance, "RoomSize")->setValueNotifyingHost (roomSize);
        PluginHost::findParameter (*hosted.instance, "Damping")->setValueNotifyingHost (damping);
        PluginHost::findParameter (*hosted.instance, "Frequency")->setValueNotifyingHost (cutoff);
        // The expected tail uses the cut-off capped for this sample rate. The case with cut-off
        // 1.0 asks for the top of the range, where the cap is most likely to apply.
        const auto cutoffHz = juce::jmin (frequencyRange.convertFrom0to1 (cutoff), PluginAudioProcessor::highestSafeCutoff (rate));
        EXPECT_NEAR (hosted.instance->getTailLengthSeconds(), ReverbTail::seconds (roomSize, damping, cutoffHz, rate), 1e-3)
            << "room " << roomSize << ", damping " << damping << ", cut-off " << cutoffHz;
    }
}

// A path that does not exist must give a null instance and an error text, rather than an instance
// that fails later.
TEST (HostedPluginLoading, RefusesWhatIsNotABundle)
{
    juce::String error;
    auto missing = PluginHost::load (juce::File ("/nonexistent/Vendrill.vst3"), 2, rate, blockSize, error);
    EXPECT_EQ (missing.instance, nullptr);
    EXPECT_TRUE (error.contains ("no plug-in bundle")) << error;
}
} // namespace
