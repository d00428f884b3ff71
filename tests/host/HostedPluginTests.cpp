/*
 * Loads the built VST3 and LV2 bundles through PluginHost and checks what a host sees of them:
 * names, parameters, audio, saved state and tail length. Several tests hold the hosted instance
 * against a PluginAudioProcessor constructed in the test itself, which supplies the expected
 * audio, parameter ranges or cut-off limit. Both go through the same block loop at one shared rate
 * and block size. The state tests unwrap and rebuild the container in which JUCE's VST3 hosting
 * keeps a plug-in's state, so they can hand over exact bytes and read back what was saved. Tests
 * on HostedPlugin run once per format, while those named HostedVst3 load the VST3 alone.
 */
#include "PluginHost.h"
#include "dsp/ReverbTail.h"
#include "helpers/SavedStateBytes.h"
#include "helpers/SignalHelpers.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
constexpr double rate = 48000.0;
// Loading and preparation use this size as well as processInBlocks, so no block is longer than the
// instance was told to expect.
constexpr int blockSize = 512;

// The order matters: the VST3 identity test compares these with the hosted parameters index by
// index, while the other tests look them up by name.
const char* const parameterNames[] { "RoomSize", "Dry/Wet", "Damping", "Frequency", "BackColor" };

enum class Format
{
    vst3,
    lv2
};

// The result becomes the suffix of the test's name, where googletest accepts letters, digits and
// underscores but no spaces or punctuation.
std::string formatName (const testing::TestParamInfo<Format>& info) { return info.param == Format::vst3 ? "VST3" : "LV2"; }

// A failed load is recorded with EXPECT_NE, because googletest's ASSERT macros cannot be used in a
// function that returns a value. The test therefore carries on after a failure, and callers must
// check the instance themselves before they dereference it.
PluginHost::HostedPlugin loadBuilt (Format format, int numChannels = 2)
{
    juce::String error;
    auto hosted = PluginHost::load (format == Format::vst3 ? PluginHost::builtVst3Bundle() : PluginHost::builtLv2Bundle(), numChannels,
                                    rate, blockSize, error);
    EXPECT_NE (hosted.instance, nullptr) << error;
    return hosted;
}

// Works in place: each block refers to the caller's samples rather than copying them, so the
// buffer holds the output afterwards. The last block may be shorter: 1000 samples are processed as
// 512 and then 488. Taking the AudioProcessor base class lets a hosted instance and an in-process
// processor share this path.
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

// Neither side has a parameter changed, so this compares the two at their default settings. It
// shows that the format's wrapper and the hosting around it leave the sound as the processor makes
// it, to within 1e-5 per sample.
TEST_P (HostedPlugin, ProcessesLikeTheInProcessProcessor)
{
    auto hosted = loadBuilt (GetParam());
    ASSERT_NE (hosted.instance, nullptr);

    PluginAudioProcessor reference;
    // In JUCE prepareToPlay does not itself store the rate and block size that getSampleRate and
    // getBlockSize report, so they are set first, as a plug-in wrapper would do.
    reference.setRateAndBufferSizeDetails (rate, blockSize);
    reference.prepareToPlay (rate, blockSize);

    const auto input = signals::noise (2, 16 * blockSize);
    // Both start as copies of the same noise because processing overwrites its buffer; the input
    // itself stays untouched.
    auto hostedOutput = input, referenceOutput = input;
    processInBlocks (*hosted.instance, hostedOutput);
    processInBlocks (reference, referenceOutput);

    ASSERT_TRUE (signals::allFinite (hostedOutput));
    // ASSERT stops at the first sample that differs; with EXPECT one mismatch could print up to
    // 16384 failures, 8192 for each channel.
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
    // This has to be an ASSERT, since the loop below indexes the first five entries without
    // checking the size again.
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
    // Set before any audio is processed, so there is no earlier processed sound to fade from and
    // the comparison can start at sample 0.
    bypass->setValueNotifyingHost (1.0f);

    const auto input = signals::noise (2, 8 * blockSize);
    auto output = input;
    processInBlocks (*hosted.instance, output);

    // Compared for exact equality, without the tolerance of the in-process comparison: bypass has
    // to hand the samples on unaltered.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i)) << channel << ":" << i;
}

// Three parameters are moved and two left alone, and all five are compared, so a restore that
// disturbs an untouched parameter fails as well.
TEST (HostedVst3, StateTravelsBetweenInstances)
{
    auto source = loadBuilt (Format::vst3);
    ASSERT_NE (source.instance, nullptr);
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
    // The loop compares the two instances only with each other and would also pass if neither had
    // taken the 0.5; this checks the value itself.
    EXPECT_NEAR (PluginHost::findParameter (*restored.instance, "Frequency")->getValue(), 0.5f, 1e-4f);
}

/** A session's state for the hosted VST3 as JUCE's hosting keeps it: the component's part (here
    the plug-in's own state alone, no JUCE private data) in an IComponent element, as JUCE's base64. */
juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (state, bytes);
    return bytes;
}

/** The plug-in's own state inside what the host saves: the start of the component's part, up to
    JUCE's private data behind it. */
juce::MemoryBlock pluginStateSavedBy (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, component;
    instance.getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    // An empty block stands for anything that cannot be unpacked. Callers notice it because it
    // yields no XML and is not longer than 9 bytes.
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    // JUCE's binary XML is a 4-byte marker, the text's length as 4 little-endian bytes, the text
    // and a closing zero, hence length + 9: a text of 100 bytes takes 109. With 8 bytes or fewer
    // there is no length to read after the marker; it counts as 0, and the size check below then
    // returns an empty block. The same check keeps a length that runs past the data from being
    // copied.
    const auto length =
        component.getSize() > 8 ? (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4) : 0;
    return length + 9 <= component.getSize() ? juce::MemoryBlock (component.getData(), length + 9) : juce::MemoryBlock();
}

/** The hosted parameter of each parameter ID. */
const std::map<juce::String, const char*> hostedNames {
    { "topValue", "RoomSize" }, { "midValue", "Dry/Wet" }, { "lowValue", "Damping" }, { "gain", "Frequency" }, { "backColor", "BackColor" }
};

/** States a host may hand back that the writer never produces. Each loads (or is refused) as
    said; what the plug-in saves afterwards holds each of its parameters once, with only its id
    and the value the host sees, and nothing else but the root's attributes: those it was handed
    and the window's size, which it always saves. */
TEST (HostedVst3, UnusualStatesLoadAsPromisedAndSaveEachParameterOnceWithTheValueInUse)
{
    struct Case
    {
        const char* name;
        const char* xml;
        // Expected values on the 0 to 100 scale the state text uses; the checks divide them by 100
        // to compare them with the host's normalised values.
        float roomSize, dryWet;
        // Name and value pairs joined by single spaces, in the order they are saved, so a change
        // of order fails too.
        const char* rootAttributes;
    };

    // Each instance is at room size 42 and dry/wet 30 before its state arrives. A room size of 10
    // therefore means the state was loaded and 42 that it was refused as a whole; a dry/wet of 30
    // means that parameter kept its value.
    const Case cases[] {
        { "a PARAM without a value keeps it", "<PARAMETERS><PARAM id=\"topValue\" value=\"10\"/><PARAM id=\"midValue\"/></PARAMETERS>", 10,
          30, "windowSize=\"100\"" },
        { "a lower-case param is no parameter",
          "<PARAMETERS><PARAM id=\"topValue\" value=\"10\"/><param id=\"midValue\" value=\"90\"/></PARAMETERS>", 10, 30, "windowSize=\"100\"" },
        { "attributes and a parameter this version lacks",
          "<PARAMETERS windowScale=\"1.5\"><PARAM id=\"topValue\" value=\"10\" curve=\"log\"/><PARAM id=\"shimmer\" value=\"0.5\"/>"
          "<PARAM id=\"midValue\" value=\"90\" unit=\"%\"/></PARAMETERS>",
          10, 90, "windowScale=\"1.5\" windowSize=\"100\"" },
        { "a parameter given twice refuses the state",
          "<PARAMETERS><PARAM id=\"topValue\" value=\"10\"/><PARAM id=\"midValue\" value=\"90\"/><PARAM id=\"midValue\" "
          "value=\"70\"/></PARAMETERS>",
          42, 30, "windowSize=\"100\"" },
    };

    // Processes no audio here; it lends its parameter ranges to convert saved values to normalised
    // ones.
    PluginAudioProcessor reference;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh instance for each case, so attributes or values from one state cannot turn up in
        // the next one's save.
        auto hosted = loadBuilt (Format::vst3);
        ASSERT_NE (hosted.instance, nullptr);
        auto& instance = *hosted.instance;
        PluginHost::findParameter (instance, "RoomSize")->setValueNotifyingHost (0.42f);
        PluginHost::findParameter (instance, "Dry/Wet")->setValueNotifyingHost (0.3f);

        const auto state = hostStateHolding (wrapStateText (c.xml));
        instance.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (PluginHost::findParameter (instance, "RoomSize")->getValue(), c.roomSize / 100.0f, 1e-6f);
        EXPECT_NEAR (PluginHost::findParameter (instance, "Dry/Wet")->getValue(), c.dryWet / 100.0f, 1e-6f);

        const auto saved = pluginStateSavedBy (instance);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);

        juce::StringArray rootAttributes;
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            rootAttributes.add (xml->getAttributeName (i) + "=\"" + xml->getAttributeValue (i) + "\"");
        EXPECT_EQ (rootAttributes.joinIntoString (" "), c.rootAttributes);

        juce::StringArray ids;
        for (auto* child : xml->getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");
            EXPECT_EQ (child->getTagName(), "PARAM");
            EXPECT_EQ (child->getNumAttributes(), 2) << id;
            EXPECT_EQ (child->getNumChildElements(), 0) << id;
            // An unknown id has to be skipped after the failure is recorded: the lookups below
            // need a known one, and at() throws for a key the map lacks.
            if (hostedNames.count (id) != 1)
            {
                ADD_FAILURE() << id << " is no parameter of this version";
                continue;
            }
            EXPECT_FALSE (ids.contains (id)) << id << " saved twice";
            ids.add (id);

            auto* parameter = reference.parameters.getParameter (id);
            // The state holds values in the parameter's own units and the host sees 0 to 1, so a
            // saved room size of 10 is converted to 0.1 before the comparison.
            EXPECT_NEAR (parameter->convertTo0to1 ((float) child->getDoubleAttribute ("value")),
                         PluginHost::findParameter (instance, hostedNames.at (id))->getValue(), 1e-6f)
                << id << " saved with a value the plug-in does not use";
        }
        // Given that the ids passed the checks above as known and unrepeated, a count of five
        // means none of the parameters is missing.
        EXPECT_EQ (ids.size(), 5);
    }
}

/** The state the plug-in writes loads back through the host and is saved again byte for byte. */
TEST (HostedVst3, ItsOwnStateSavesAgainUnchanged)
{
    auto source = loadBuilt (Format::vst3), restored = loadBuilt (Format::vst3);
    ASSERT_NE (source.instance, nullptr);
    ASSERT_NE (restored.instance, nullptr);
    PluginHost::findParameter (*source.instance, "Damping")->setValueNotifyingHost (0.77f);
    PluginHost::findParameter (*source.instance, "Frequency")->setValueNotifyingHost (0.3f);

    const auto written = pluginStateSavedBy (*source.instance);
    // Rules out the empty block of a failed unpacking, and a state with no text, before the bytes
    // are used as the reference.
    ASSERT_GT (written.getSize(), 9u);
    const auto state = hostStateHolding (written);
    restored.instance->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (pluginStateSavedBy (*restored.instance), written);
}

// No audio is processed between setting the parameters and asking for the tail, so the reported
// length has to follow the settings without waiting for a block.
TEST (HostedVst3, HostReadsTheTailOfTheCurrentSettings)
{
    auto hosted = loadBuilt (Format::vst3);
    ASSERT_NE (hosted.instance, nullptr);

    // The cut-off as a normalised value and in Hz, converted by the plug-in's own range.
    PluginAudioProcessor reference;
    const auto& frequencyRange = reference.parameters.getParameterRange (ParameterIds::frequency);

    // Room size and damping are taken to both ends of their travel and the cut-off to both ends
    // and the middle, in mixed combinations.
    for (auto [roomSize, damping, cutoff] :
         { std::tuple { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 1.0f }, { 1.0f, 1.0f, 0.0f } })
    {
        PluginHost::findParameter (*hosted.instance, "RoomSize")->setValueNotifyingHost (roomSize);
        PluginHost::findParameter (*hosted.instance, "Damping")->setValueNotifyingHost (damping);
        PluginHost::findParameter (*hosted.instance, "Frequency")->setValueNotifyingHost (cutoff);
        // The expected tail uses the cut-off capped at the processor's limit for this sample rate,
        // which matters where the range reaches above that limit.
        const auto cutoffHz = juce::jmin (frequencyRange.convertFrom0to1 (cutoff), PluginAudioProcessor::highestSafeCutoff (rate));
        EXPECT_NEAR (hosted.instance->getTailLengthSeconds(), ReverbTail::seconds (roomSize, damping, cutoffHz, rate), 1e-3)
            << "room " << roomSize << ", damping " << damping << ", cut-off " << cutoffHz;
    }
}

// A path with nothing behind it must give a null instance together with a message, which other
// tests print when a load fails.
TEST (HostedPluginLoading, RefusesWhatIsNotABundle)
{
    juce::String error;
    auto missing = PluginHost::load (juce::File ("/nonexistent/Vendrill.vst3"), 2, rate, blockSize, error);
    EXPECT_EQ (missing.instance, nullptr);
    EXPECT_TRUE (error.contains ("no plug-in bundle")) << error;
}
} // namespace
