/*
 * Compares the CLAP and VST3 builds of one plug-in in identity, parameters, audio, state and tail,
 * and checks that the CLAP refuses bad states, activations and buffers. Audio comparisons start
 * from a Setting, an index with a normalised value: setVst3 passes it on as it is, while
 * changesFor turns it into CLAP events holding plain values. processVst3 and processClap then walk
 * copies of one input in equal blocks and leave the output in the buffer they were given, where
 * expectBitForBit compares it. The order for processing is create, select the layout and activate,
 * become the audio thread, process; flushes and state calls are also made on instances that were
 * never activated.
 */
#include "PluginHost.h"
#include "clap/ClapTestHost.h"
#include "helpers/SignalHelpers.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

// The built Vendrill.clap driven by the tests' own CLAP host as a DAW drives it, against the
// built VST3 through JUCE's hosting for the same input and parameters.
namespace
{
// Both hosts run at this rate, so the VST3's tail in seconds times this rate is the CLAP's tail in
// samples.
constexpr double rate = 48000.0;
// The block length of both processing loops and the default maximum announced in activate;
// bit-for-bit results are compared with both formats cut into the same blocks.
constexpr uint32_t blockSize = 512;
using ClapTestHost::builtModule;
using ClapTestHost::Instance;
using ClapTestHost::Module;
using ClapTestHost::ParameterChange;
using ClapTestHost::vendrillId;

// A failed load is recorded as a test failure but still returns, with a null instance, so callers
// assert on the instance before they use it.
PluginHost::HostedPlugin loadVst3 (int numChannels)
{
    juce::String error;
    auto hosted = PluginHost::load (PluginHost::builtVst3Bundle(), numChannels, rate, (int) blockSize, error);
    EXPECT_NE (hosted.instance, nullptr) << error;
    return hosted;
}

/** The CLAP parameter IDs in the plug-in's order. */
std::vector<clap_id> parameterIds (const Instance& instance)
{
    // The extension pointer is used unchecked: the instance must be a created one that offers its
    // parameters.
    const auto* params = instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    std::vector<clap_id> ids;

    for (uint32_t i = 0; i < params->count (instance.plugin); ++i)
    {
        // Zeroed for each parameter, so a call that fills nothing in cannot leave the previous
        // parameter's ID behind.
        clap_param_info_t info {};
        params->get_info (instance.plugin, i, &info);
        ids.push_back (info.id);
    }

    return ids;
}

// Uses EXPECT because an ASSERT cannot return from a function that yields a value; a refused index
// fails the test and gives back a zeroed info.
clap_param_info_t parameterInfo (const Instance& instance, uint32_t index)
{
    clap_param_info_t info {};
    EXPECT_TRUE (instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_info (instance.plugin, index, &info));
    return info;
}

/** Selects the layout (stereo or mono) and activates. */
bool activate (Instance& instance, int numChannels, uint32_t maxFrames = blockSize)
{
    const auto* configs = instance.extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    // The configuration's ID is the channel count: 1 selects mono, 2 stereo. CLAP lets the
    // configuration change only while the plug-in is inactive, so the selection comes first, and
    // if it is refused the && skips the activation.
    return configs->select (instance.plugin, (clap_id) numChannels) && instance.plugin->activate (instance.plugin, rate, 1, maxFrames);
}

/** A parameter and a normalised value for it: the VST3 host sets the value, the CLAP host its
    plain value, as the processor's own parameter converts it. */
struct Setting
{
    // Position in the plug-in's order. It indexes the VST3's parameter list, the processor's and
    // the list from parameterIds alike, so the three must keep the same order.
    int index;
    float normalised;
};

// One entry for each of the five parameters, so a comparison made with these exercises the whole
// set.
const std::vector<Setting> settings { { 0, 0.8f }, { 1, 0.65f }, { 2, 0.3f }, { 3, 0.42f }, { 4, 0.4f } };

double plainValue (int index, float normalised)
{
    // Built on the first call and kept, as only its parameters' ranges are needed. C++ guards the
    // initialisation of a local static, which matters because one test makes this call from its
    // audio thread.
    static const PluginAudioProcessor reference;
    // The cast is unchecked: it relies on the index being in range and on the processor's
    // parameters being ranged ones.
    return static_cast<juce::RangedAudioParameter*> (reference.getParameters()[index])->convertFrom0to1 (normalised);
}

// Gives each change the same time, a sample offset inside a block. processClap replaces that time
// with its own, so the value matters only to a direct flush.
std::vector<ParameterChange> changesFor (const Instance& instance, const std::vector<Setting>& chosen, uint32_t time)
{
    std::vector<ParameterChange> changes;
    const auto ids = parameterIds (instance);

    for (const auto& setting : chosen)
        changes.push_back ({ time, ids[(size_t) setting.index], plainValue (setting.index, setting.normalised) });

    return changes;
}

/** The VST3's blocks: the whole buffer in blocks of blockSize, split where a change is due. */
void processVst3 (juce::AudioProcessor& vst3, juce::AudioBuffer<float>& buffer, int changeAt = -1, const std::function<void()>& change = {})
{
    juce::MidiBuffer midi;
    const auto run = [&] (int start, int length)
    {
        // This buffer refers to the caller's samples from start on and copies nothing, so
        // processing overwrites the input with the output.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        vst3.processBlock (block, midi);
    };

    for (int start = 0; start < buffer.getNumSamples(); start += (int) blockSize)
    {
        // The last block is shorter when the buffer is no multiple of blockSize.
        const auto length = juce::jmin ((int) blockSize, buffer.getNumSamples() - start);

        // Strictly inside the block, as a change on its first sample would otherwise make an empty
        // first piece. With changeAt 2760 the block starting at 2560 runs as 200 samples, the
        // change, then 312 samples. The default of -1 matches no block, so the empty default
        // function is never called.
        if (changeAt > start && changeAt < start + length)
        {
            run (start, changeAt - start);
            change();
            run (changeAt, start + length - changeAt);
        }
        else
        {
            // A change due on the block's first sample is made before the block, which then runs
            // whole.
            if (changeAt == start)
                change();

            run (start, length);
        }
    }
}

/** The CLAP's blocks over the whole buffer, with the changes in the block that holds them. */
void processClap (Instance& instance, juce::AudioBuffer<float>& buffer, bool inPlace, int changesAt = -1,
                  const std::vector<ParameterChange>& changes = {})
{
    // Holds one block and is used again for each, since its output is copied back before the next
    // block begins.
    juce::AudioBuffer<float> separate (buffer.getNumChannels(), (int) blockSize);

    for (int start = 0; start < buffer.getNumSamples(); start += (int) blockSize)
    {
        const auto length = (uint32_t) juce::jmin ((int) blockSize, buffer.getNumSamples() - start);
        // Both entries start as null, so with a mono buffer the second pointer stays null.
        float *in[2] {}, *out[2] {};

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            in[channel] = buffer.getWritePointer (channel, start);
            out[channel] = inPlace ? in[channel] : separate.getWritePointer (channel);
        }

        // Event times count from the start of the block, so the position in the whole buffer is
        // converted: a change at 2760 goes to the block starting at 2560 with time 200. The range
        // leaves out the block's end, so a change on a boundary belongs to the later block and is
        // sent once.
        std::vector<ParameterChange> due;

        for (auto change : changes)
            if (changesAt >= start && changesAt < start + (int) length)
                due.push_back ({ (uint32_t) (changesAt - start), change.id, change.value });

        // A failure here leaves only this function: the rest of the buffer keeps its input and the
        // calling test runs on to its own checks.
        ASSERT_EQ (instance.process (in, out, (uint32_t) buffer.getNumChannels(), length, due), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);

        // Copies the output over the input, so both modes leave the result in the caller's buffer.
        // It must follow the process call, which still reads from there.
        if (! inPlace)
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                std::memcpy (in[channel], out[channel], sizeof (float) * length);
    }
}

// Exact equality without a tolerance: a NaN fails even against a NaN, while 0 and -0 count as
// equal. It stops at the first sample that differs, rather than reporting thousands. The VST3
// buffer must be at least as long as the CLAP's, whose length bounds the loop.
void expectBitForBit (const juce::AudioBuffer<float>& clap, const juce::AudioBuffer<float>& vst3)
{
    ASSERT_EQ (clap.getNumChannels(), vst3.getNumChannels());

    for (int channel = 0; channel < clap.getNumChannels(); ++channel)
        for (int i = 0; i < clap.getNumSamples(); ++i)
            ASSERT_EQ (clap.getSample (channel, i), vst3.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}

void setVst3 (juce::AudioProcessor& vst3, const std::vector<Setting>& chosen)
{
    for (const auto& setting : chosen)
        vst3.getParameters()[setting.index]->setValueNotifyingHost (setting.normalised);
}
} // namespace

TEST (ClapPlugin, ScansAsOnePluginWithTheIdentityOfTheOtherFormats)
{
    const auto& module = builtModule();
    // Must hold before the factory is used, as the following lines read through its pointer.
    ASSERT_TRUE (module.isLoaded()) << module.error;
    ASSERT_EQ (module.factory->get_plugin_count (module.factory), 1u);
    const auto* descriptor = module.factory->get_plugin_descriptor (module.factory, 0);
    ASSERT_NE (descriptor, nullptr);
    // With one plug-in, index 1 is the first beyond the end, and is answered with null.
    EXPECT_EQ (module.factory->get_plugin_descriptor (module.factory, 1), nullptr);

    const auto vst3 = loadVst3 (2);
    ASSERT_NE (vst3.instance, nullptr);
    const auto description = vst3.instance->getPluginDescription();
    EXPECT_STREQ (descriptor->id, vendrillId);
    EXPECT_EQ (juce::String (descriptor->name), description.name);
    EXPECT_EQ (juce::String (descriptor->vendor), description.manufacturerName);
    EXPECT_EQ (juce::String (descriptor->version), description.version);

    std::vector<std::string> features;
    // The list has no count: it ends at a null entry, and the list itself may be null.
    for (auto** feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        features.push_back (*feature);
    // Compares the order as well as the words.
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "reverb", "stereo", "mono" }));

    // Only its own ID makes an instance.
    EXPECT_FALSE (Instance (module, "com.ostrelle.other").isCreated());
    EXPECT_FALSE (Instance (module, "").isCreated());
    // The counterpart to the two refusals: the same module does make an instance when the ID is
    // right.
    EXPECT_TRUE (Instance (module, vendrillId).isCreated());
}

TEST (ClapPlugin, ShowsTheParametersAsTheVst3Does)
{
    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (clap.isCreated());
    auto vst3 = loadVst3 (2);
    ASSERT_NE (vst3.instance, nullptr);

    const auto* params = clap.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    ASSERT_EQ (params->count (clap.plugin), 5u) << "the five parameters, no bypass of its own";
    const auto& vst3Parameters = vst3.instance->getParameters();

    for (uint32_t i = 0; i < 5; ++i)
    {
        const auto info = parameterInfo (clap, i);
        // The cast gives access to getParameterID, which JUCE's base parameter class does not
        // have.
        auto* vst3Parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (vst3Parameters[(int) i]);
        ASSERT_NE (vst3Parameter, nullptr);
        SCOPED_TRACE (info.name);
        EXPECT_EQ (juce::String (info.name), vst3Parameter->getName (128));
        // The CLAP's ID is a number, so it is compared as decimal text with the string JUCE gives
        // for the VST3's.
        EXPECT_EQ (juce::String (info.id), vst3Parameter->getParameterID()) << "the VST3's parameter ID";
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, vst3Parameter->isDiscrete());
        EXPECT_LT (info.min_value, info.max_value);

        // Texts across the range: the VST3's text of the same value, and back to it.
        for (const auto normalised : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            const auto text = clap.text (info.id, plainValue ((int) i, normalised));
            EXPECT_EQ (juce::String (text), vst3Parameter->getText (normalised, 128)) << normalised;

            // Starts at a value of its own for each text, so no result is carried over from the
            // text before.
            double back = -1.0;
            ASSERT_TRUE (params->text_to_value (clap.plugin, info.id, text.c_str(), &back)) << text;
            // Compares texts and not numbers, because a text may show fewer digits than the value
            // it was made from.
            EXPECT_EQ (clap.text (info.id, back), text) << "a text read back shows the same";
        }

        // The default, in the parameter's own units.
        EXPECT_EQ (clap.text (info.id, info.default_value), vst3Parameter->getText (vst3Parameter->getDefaultValue(), 128));
        // Nothing has been set on this instance yet, so each parameter must still hold its
        // default.
        EXPECT_EQ (clap.value (info.id), info.default_value);
    }

    double value = 0.0;
    EXPECT_FALSE (params->get_value (clap.plugin, 12345, &value)) << "an ID it does not have";
    // The last byte, 0xff, never occurs in valid UTF-8, so this text has neither a number nor a
    // proper encoding.
    EXPECT_FALSE (params->text_to_value (clap.plugin, parameterIds (clap)[0], "not a number \xff", &value));
    // A NaN has no text to show: the test host's helper gives this word in place of one.
    EXPECT_EQ (clap.text (parameterIds (clap)[0], std::nan ("")), "(refused)");
}

namespace
{
struct LayoutCase
{
    // Ends up in the test's name, where GoogleTest takes no spaces or hyphens, and it must be
    // unique within the suite.
    const char* name;
    int numChannels;
    bool inPlace;
};

class ClapProcessing : public testing::TestWithParam<LayoutCase>
{
};

std::string layoutName (const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; }
} // namespace

/** The CLAP on a thread of its own, started and processing as a host's audio thread does,
    while the main thread reads values, texts and the state: the VST3's output, bit for bit. */
TEST_P (ClapProcessing, OnTheAudioThreadWithTheMainThreadBusyOutputIsTheVst3s)
{
    const auto numChannels = GetParam().numChannels;
    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (clap.isCreated());
    // Activation belongs to the main thread in CLAP, so it is done before the audio thread starts.
    ASSERT_TRUE (activate (clap, numChannels));
    auto vst3 = loadVst3 (numChannels);
    ASSERT_NE (vst3.instance, nullptr);

    const auto input = signals::noise (numChannels, 40 * (int) blockSize);
    auto clapOutput = input, vst3Output = input;
    // The reference runs to its end on its own first, with the values set before its first block.
    // The CLAP gets the same values as events at sample 0, which must amount to the same.
    setVst3 (*vst3.instance, settings);
    processVst3 (*vst3.instance, vst3Output);

    // Atomic because the audio thread writes it while the main thread polls it.
    std::atomic<bool> done { false };
    std::thread audio (
        [&]
        {
            // Comes first on this thread, so that the host counts the calls after it as made on
            // its audio thread.
            clap.becomeAudioThread();
            EXPECT_TRUE (clap.plugin->start_processing (clap.plugin));
            processClap (clap, clapOutput, GetParam().inPlace, 0, changesFor (clap, settings, 0));
            clap.plugin->stop_processing (clap.plugin);
            // Set last, so the main thread keeps calling until processing has stopped.
            done = true;
        });

    const auto ids = parameterIds (clap);
    std::vector<uint8_t> state;
    int mainThreadCalls = 0;

    while (! done)
    {
        // Reads each value and formats it while blocks are being processed, so that a read which
        // disturbed the audio could show up in the comparison below.
        for (const auto id : ids)
            clap.text (id, clap.value (id));

        EXPECT_TRUE (clap.saveState (state));
        ++mainThreadCalls;
    }

    // After the join the audio thread writes no more, so the output can be read without a race.
    audio.join();
    // The count would be 0 if the audio had finished before the main thread's first look, and then
    // nothing would have been tested at the same time.
    EXPECT_GT (mainThreadCalls, 0);
    expectBitForBit (clapOutput, vst3Output);
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE (clap.threadViolations().empty()) << clap.threadViolations().front();
    clap.plugin->deactivate (clap.plugin);
}

INSTANTIATE_TEST_SUITE_P (Layouts, ClapProcessing,
                          testing::Values (LayoutCase { "StereoInPlace", 2, true }, LayoutCase { "StereoSeparateBuffers", 2, false },
                                           LayoutCase { "MonoInPlace", 1, true }, LayoutCase { "MonoSeparateBuffers", 1, false }),
                          layoutName);

/** A change inside a block lands at its own sample: the VST3 gets the same only with its block
    split there. The samples before it are those of a run without the change. */
TEST (ClapPlugin, AnEventInsideABlockLandsAtItsSample)
{
    // 5 * 512 + 200 = 2760, which is sample 200 of the sixth block and so well away from a block
    // boundary.
    constexpr int changeAt = 5 * (int) blockSize + 200;
    const std::vector<Setting> change { { 1, 1.0f }, { 0, 0.2f }, { 3, 0.7f } };
    const auto input = signals::noise (2, 12 * (int) blockSize);

    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (activate (clap, 2));
    auto clapOutput = input;
    clap.becomeAudioThread();
    processClap (clap, clapOutput, true, changeAt, changesFor (clap, change, 0));

    auto vst3 = loadVst3 (2);
    ASSERT_NE (vst3.instance, nullptr);
    auto vst3Output = input;
    // processVst3 makes this call between the two pieces of the split block, after sample 2759 and
    // before sample 2760.
    processVst3 (*vst3.instance, vst3Output, changeAt, [&] { setVst3 (*vst3.instance, change); });
    expectBitForBit (clapOutput, vst3Output);

    // A third run of the same input without the change, which shows where the change begins to be
    // heard.
    Instance unchanged (builtModule(), vendrillId);
    ASSERT_TRUE (activate (unchanged, 2));
    auto unchangedOutput = input;
    unchanged.becomeAudioThread();
    processClap (unchanged, unchangedOutput, true);

    for (int i = 0; i < changeAt; ++i)
        ASSERT_EQ (clapOutput.getSample (0, i), unchangedOutput.getSample (0, i)) << i;
    // Sample 2761 lies in the block that holds the change, long before the next one starts at
    // 3072, so a change held back until the next block would fail here.
    EXPECT_NE (clapOutput.getSample (0, changeAt + 1), unchangedOutput.getSample (0, changeAt + 1))
        << "the change is heard from its sample on";
}

TEST (ClapPlugin, FlushAppliesValuesOutsideProcessing)
{
    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (clap.isCreated());
    const auto ids = parameterIds (clap);
    // Read before the flush. The check on its default further down pins the room's default at 50.
    const auto info = parameterInfo (clap, 0);

    // Inactive: flushed on the main thread. Values outside the range are taken to its end.
    clap.flush ({ { 0, ids[0], 25.0 }, { 0, ids[1], 1.0e9 }, { 0, ids[2], std::nan ("") }, { 0, 777, 1.0 } });
    // The flush also carried an event for ID 777, which is meant to belong to no parameter; the
    // values read here show that the events beside it were still applied.
    EXPECT_EQ (clap.value (ids[0]), 25.0);
    EXPECT_EQ (clap.value (ids[1]), parameterInfo (clap, 1).max_value);
    EXPECT_EQ (clap.value (ids[2]), parameterInfo (clap, 2).default_value) << "a value that is no number is ignored";
    EXPECT_EQ (info.default_value, 50.0);
    EXPECT_TRUE (clap.sent.empty()) << "values from the host are not sent back to it";
}

TEST (ClapPlugin, StateIsTheVst3sAndRoundTripsBothWays)
{
    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (clap.isCreated());
    auto vst3 = loadVst3 (2);
    ASSERT_NE (vst3.instance, nullptr);
    const auto ids = parameterIds (clap);

    // CLAP to VST3: JUCE's VST3 hosting keeps the component's state in its own wrapper.
    clap.flush (changesFor (clap, settings, 0));
    std::vector<uint8_t> clapState;
    ASSERT_TRUE (clap.saveState (clapState));
    // Rebuilds the XML that JUCE's VST3 hosting reads: the component's bytes as text under
    // IComponent. toBase64Encoding writes JUCE's own format with the size in front, so it has to
    // be read with fromBase64Encoding and not with a common Base64 decoder.
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (clapState.data(), clapState.size()).toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (wrapper, wrapped);
    vst3.instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());

    // Allows a small difference, since the value went from normalised to plain and back in
    // floating point.
    for (const auto& setting : settings)
        EXPECT_NEAR (vst3.instance->getParameters()[setting.index]->getValue(), setting.normalised, 1e-6f) << setting.index;

    // The VST3's component state begins with the same bytes (JUCE's wrapper adds its own after them).
    juce::MemoryBlock vst3Wrapped;
    vst3.instance->getStateInformation (vst3Wrapped);
    const auto vst3Xml = juce::AudioProcessor::getXmlFromBinary (vst3Wrapped.getData(), (int) vst3Wrapped.getSize());
    ASSERT_NE (vst3Xml, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (vst3Xml->getChildElementAllSubText ("IComponent", {})));
    // Guards the comparison below, which reads clapState.size() bytes from the component's block.
    ASSERT_GE (component.getSize(), clapState.size());
    EXPECT_EQ (std::memcmp (component.getData(), clapState.data(), clapState.size()), 0);

    // VST3 to CLAP: a fresh instance takes the VST3's component state as it is.
    Instance fresh (builtModule(), vendrillId);
    // Takes the whole component state, including whatever follows the shared bytes, so the CLAP
    // must accept a state with more behind it.
    const std::vector<uint8_t> vst3State (static_cast<const uint8_t*> (component.getData()),
                                          static_cast<const uint8_t*> (component.getData()) + component.getSize());
    ASSERT_TRUE (fresh.loadState (vst3State, 7)) << "read in small pieces, as a host's stream may hand it";
    EXPECT_GT (fresh.rescans.load(), 0) << "the host is told to read the values again";

    // Exact equality: both instances are CLAPs, and the state must carry the values without loss.
    for (const auto id : ids)
        EXPECT_EQ (fresh.value (id), clap.value (id));
    // The loaded values reach the host through the rescan request, not as parameter events.
    EXPECT_TRUE (fresh.sent.empty());
}

namespace
{
std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    return { static_cast<const uint8_t*> (block.getData()), static_cast<const uint8_t*> (block.getData()) + block.getSize() };
}

/** A state in the processor's container (JUCE's binary XML) holding that text. */
std::vector<uint8_t> stateHolding (const juce::String& xmlText)
{
    // parseXML returns null for malformed text and the result is dereferenced at once, so the text
    // must be well-formed XML. The cases go wrong in what the XML says, not in its syntax.
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return bytesOf (block);
}

struct HostileState
{
    const char* name;
    // Gets a state the plug-in has just saved; a case may damage it or ignore it and build its own
    // bytes.
    std::function<std::vector<uint8_t> (const std::vector<uint8_t>& valid)> make;
    // Passed to loadState as the point where the stream fails. The cases that keep -1 are refused
    // for their content; the one that sets 10 hands over a valid state.
    long long failAfter = -1;
};

class ClapHostileState : public testing::TestWithParam<HostileState>
{
};

std::string hostileName (const testing::TestParamInfo<HostileState>& info) { return info.param.name; }
} // namespace

/** What the processor's gate refuses, the CLAP load refuses: it answers false and every value
    stays as it was. */
TEST_P (ClapHostileState, IsRefusedAndTheValuesKept)
{
    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (clap.isCreated());
    const auto ids = parameterIds (clap);
    std::vector<uint8_t> valid;
    // Saved before the settings are flushed, so this state holds the defaults and not the values
    // in force at the load. If a state derived from it were applied even in part, a value would
    // move and the comparison below would show it.
    ASSERT_TRUE (clap.saveState (valid));
    clap.flush (changesFor (clap, settings, 0));

    std::vector<double> before;
    for (const auto id : ids)
        before.push_back (clap.value (id));

    // The middle argument is the size of the pieces the stream hands out, here 4096 bytes.
    EXPECT_FALSE (clap.loadState (GetParam().make (valid), 4096, GetParam().failAfter));

    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (clap.value (ids[i]), before[i]) << i;
}

// The cases fail at different depths: no bytes or random ones, a container cut short, a sound
// container with the wrong content, too many bytes, and a stream that breaks off.
INSTANTIATE_TEST_SUITE_P (
    States, ClapHostileState,
    testing::Values (HostileState { "Empty", [] (const auto&) { return std::vector<uint8_t> {}; } },
                     HostileState { "Noise",
                                    [] (const auto&)
                                    {
                                        std::vector<uint8_t> noise (1000);
                                        // A fixed seed gives the same bytes on each run, so a
                                        // failure can be repeated.
                                        juce::Random random (7);
                                        for (auto& byte : noise)
                                            byte = (uint8_t) random.nextInt (256);
                                        return noise;
                                    } },
                     HostileState { "CutInHalf", [] (const auto& valid)
                                    { return std::vector<uint8_t> (valid.begin(), valid.begin() + (long) valid.size() / 2); } },
                     HostileState { "ValueThatIsNoNumber",
                                    [] (const auto&) {
                                        // The container, the tree's name and the parameter's ID
                                        // are as they should be, so the value alone can be the
                                        // reason for the refusal.
                                        return stateHolding (juce::String ("<PARAMETERS><PARAM id=\"") + ParameterIds::roomSize +
                                                             "\" value=\"nan\"/></PARAMETERS>");
                                    } },
                     HostileState { "ForeignTree",
                                    [] (const auto&) {
                                        // The mirror of the case above: ID and value are usable,
                                        // but the outer element is not PARAMETERS.
                                        return stateHolding (juce::String ("<OTHER><PARAM id=\"") + ParameterIds::roomSize +
                                                             "\" value=\"1\"/></OTHER>");
                                    } },
                     HostileState { "LargerThanAnyState",
                                    [] (const auto& valid)
                                    {
                                        auto huge = valid;
                                        // 2 << 20 is 2,097,152 bytes. The start is still a valid
                                        // state, with spaces after it, so a loader that looked
                                        // only at the start would accept it.
                                        huge.resize (2 << 20, ' ');
                                        return huge;
                                    } },
                     HostileState { "StreamFailsPartWay", [] (const auto& valid) { return valid; }, 10 }),
    hostileName);

TEST (ClapPlugin, AStateOfALaterVersionIsReadAsToday)
{
    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (clap.isCreated());
    const auto ids = parameterIds (clap);
    // Two additions today's reader does not know: a child inside a PARAM it does know, and an
    // EXTRA element with the same attributes as a PARAM, naming dryWet with the value 3.
    const auto later = juce::String ("<PARAMETERS><PARAM id=\"") + ParameterIds::roomSize + "\" value=\"12\"><LATER/></PARAM><EXTRA id=\"" +
                       ParameterIds::dryWet + "\" value=\"3\"/></PARAMETERS>";
    ASSERT_TRUE (clap.loadState (stateHolding (later)));
    EXPECT_EQ (clap.value (ids[0]), 12.0);
    // Would be 3 if elements were read by their attributes whatever their name.
    EXPECT_EQ (clap.value (ids[1]), 50.0) << "the unknown element is dropped unread";
}

namespace
{
struct Activation
{
    const char* name;
    double sampleRate;
    // The smallest and largest block the host announces, passed to activate in this order.
    uint32_t minFrames, maxFrames;
};

class ClapActivation : public testing::TestWithParam<Activation>
{
};

std::string activationName (const testing::TestParamInfo<Activation>& info) { return info.param.name; }
} // namespace

TEST_P (ClapActivation, OutsideTheEnvelopeIsRefused)
{
    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (clap.isCreated());
    EXPECT_FALSE (clap.plugin->activate (clap.plugin, GetParam().sampleRate, GetParam().minFrames, GetParam().maxFrames));
    // Asked of the same instance, so a refused activation must leave nothing behind that blocks a
    // proper one.
    EXPECT_TRUE (clap.plugin->activate (clap.plugin, rate, 1, blockSize)) << "and the instance can still be activated";
    clap.plugin->deactivate (clap.plugin);
}

// Each case breaks the rate or the frame range and keeps the other usable, so the refusal can be
// put down to one of them. MinAboveMax asks for at least 600 frames and at most 512; HugeBlocks
// announces 4294967295, the largest uint32_t and more than a 32-bit int can hold.
INSTANTIATE_TEST_SUITE_P (Envelope, ClapActivation,
                          testing::Values (Activation { "ZeroRate", 0.0, 1, 512 }, Activation { "NegativeRate", -48000.0, 1, 512 },
                                           Activation { "NanRate", std::nan (""), 1, 512 },
                                           Activation { "InfiniteRate", std::numeric_limits<double>::infinity(), 1, 512 },
                                           Activation { "NoFrames", rate, 0, 0 }, Activation { "MinAboveMax", rate, 600, 512 },
                                           Activation { "HugeBlocks", rate, 1, 0xffffffffu }),
                          activationName);

TEST (ClapPlugin, BuffersItCannotReadAreAnErrorAndSilence)
{
    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (activate (clap, 2));
    clap.becomeAudioThread();
    // Twice blockSize, so the call with 1024 frames further down has real memory behind it. Filled
    // with 1.0, so that silenced output can be told from untouched output.
    std::vector<float> left (2 * blockSize, 1.0f), right (2 * blockSize, 1.0f);
    float* channels[2] { left.data(), right.data() };
    float* missing[2] { left.data(), nullptr };

    EXPECT_EQ (clap.process (channels, channels, 1, blockSize), CLAP_PROCESS_ERROR) << "mono buffers to a stereo layout";
    EXPECT_EQ (left[0], 0.0f) << "the output is silenced";
    EXPECT_EQ (clap.process (missing, missing, 2, blockSize), CLAP_PROCESS_ERROR);
    EXPECT_EQ (clap.process (channels, channels, 2, 2 * blockSize), CLAP_PROCESS_ERROR) << "a block beyond the announced maximum";
    // A proper block after three errors: a refused call must not stop the instance from
    // processing.
    EXPECT_EQ (clap.process (channels, channels, 2, blockSize), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    clap.plugin->deactivate (clap.plugin);
    EXPECT_EQ (clap.process (channels, channels, 2, blockSize), CLAP_PROCESS_ERROR) << "while inactive";
}

TEST (ClapPlugin, ReportsNoLatencyAndTheVst3sTail)
{
    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (activate (clap, 2));
    auto vst3 = loadVst3 (2);
    ASSERT_NE (vst3.instance, nullptr);
    const auto* tail = clap.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    ASSERT_NE (tail, nullptr);
    EXPECT_EQ (clap.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY)->get (clap.plugin), 0u);
    // Seconds become samples by multiplying by the rate and rounding to the nearest, so the
    // plug-in must round in the same way to match exactly.
    EXPECT_EQ (tail->get (clap.plugin), (uint32_t) std::llround (vst3.instance->getTailLengthSeconds() * rate));

    // A longer room, set from the audio thread, lengthens it, and the host hears so there.
    clap.becomeAudioThread();
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[2] { left.data(), right.data() };
    const auto before = tail->get (clap.plugin);
    clap.process (channels, channels, 2, blockSize, { { 0, parameterIds (clap)[0], 100.0 } });
    EXPECT_GT (tail->get (clap.plugin), before);
    // One change of the tail must give exactly one notice, already sent when process returns.
    EXPECT_EQ (clap.tailChanges.load(), 1);
    setVst3 (*vst3.instance, { { 0, 1.0f } });
    juce::AudioBuffer<float> block (2, (int) blockSize);
    juce::MidiBuffer midi;
    block.clear();
    // A silent block takes the new value through the VST3's processing, as the CLAP's block did,
    // before the two tails are compared.
    vst3.instance->processBlock (block, midi);
    EXPECT_EQ (tail->get (clap.plugin), (uint32_t) std::llround (vst3.instance->getTailLengthSeconds() * rate));
    EXPECT_TRUE (clap.threadViolations().empty());
}

TEST (ClapPlugin, ResetClearsTheTail)
{
    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (activate (clap, 2));
    clap.becomeAudioThread();
    auto noise = signals::noise (2, 8 * (int) blockSize);
    processClap (clap, noise, true);
    // The reset falls between the noise and the silence while the plug-in stays active, so
    // clearing the tail is up to the reset and not to a new activation.
    clap.plugin->reset (clap.plugin);

    juce::AudioBuffer<float> silence (2, 4 * (int) blockSize);
    silence.clear();
    processClap (clap, silence, true);
    // The input was pure zeros, so a peak of exactly 0 over the 2048 samples means that not even a
    // faint remainder came out.
    EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f) << "nothing of the noise rings on";
}

/** Created, activated, processed, deactivated and destroyed again and again, as a host's scan
    and its project loads do. */
TEST (ClapPlugin, TwoHundredInstancesComeAndGo)
{
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[2] { left.data(), right.data() };

    for (int cycle = 0; cycle < 200; ++cycle)
    {
        // Lives for one turn of the loop, so each instance is destroyed before the next is
        // created.
        Instance clap (builtModule(), vendrillId);
        ASSERT_TRUE (clap.isCreated()) << cycle;
        // Even cycles run in stereo and odd ones in mono, so both layouts are set up and torn down
        // a hundred times.
        ASSERT_TRUE (activate (clap, cycle % 2 == 0 ? 2 : 1)) << cycle;
        clap.becomeAudioThread();
        ASSERT_EQ (clap.process (channels, channels, cycle % 2 == 0 ? 2 : 1, blockSize), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
        clap.plugin->deactivate (clap.plugin);
    }
}
