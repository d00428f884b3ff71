#include "PluginHost.h"
#include "helpers/SignalHelpers.h"
#include "processor/BlockSizeRange.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wextra-semi", "-Wpedantic")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <vector>

// A VST3 host that sends more samples than the maxSamplesPerBlock it set up breaks the format's
// rules; the plug-in must still neither write past its buffers nor fall silent for no reason.
namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlockSize = 512;

PluginHost::HostedPlugin loadVst3()
{
    // A function that returns a value cannot use ASSERT, so a failed load is only recorded here
    // and callers must test the instance before using it.
    juce::String error;
    auto hosted = PluginHost::load (PluginHost::builtVst3Bundle(), 2, rate, preparedBlockSize, error);
    EXPECT_NE (hosted.instance, nullptr) << error;
    return hosted;
}

// Runs `signal` through `processor` in blocks of the given lengths, in turn.
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& signal, const std::vector<int>& lengths)
{
    juce::MidiBuffer midi;
    int start = 0;

    for (const auto length : lengths)
    {
        // Refers to the signal's own memory, so the output replaces the input in place; the
        // lengths must not add up to more than the signal holds.
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
        processor.processBlock (block, midi);
        start += length;
    }
}

// The same lengths cut into pieces of at most the prepared size.
std::vector<int> withinPreparedSize (const std::vector<int>& lengths)
{
    std::vector<int> pieces;

    // 513 becomes 512 and 1, and 5000 becomes nine pieces of 512 and one of 392; a length of 0
    // adds nothing.
    for (auto length : lengths)
        for (; length > 0; length -= preparedBlockSize)
            pieces.push_back (juce::jmin (length, preparedBlockSize));

    return pieces;
}

TEST (HostedVst3BlockLength, LongerBlocksSoundAsTheirSlicesWould)
{
    auto longBlocks = loadVst3();
    auto slices = loadVst3();
    ASSERT_NE (longBlocks.instance, nullptr);
    ASSERT_NE (slices.instance, nullptr);

    // Mixes lengths at, just over and far over 512 with tiny ones, so that blocks of 1 and 37
    // samples also fall between long ones. They add up to 13419.
    const std::vector<int> lengths { 512, 513, 700, 1, 4096, 1024, 5000, 37, 1536 };
    int total = 0;
    for (const auto length : lengths)
        total += length;

    const auto input = signals::noise (2, total);
    auto longOutput = input, sliceOutput = input;
    processInBlocks (*longBlocks.instance, longOutput, lengths);
    processInBlocks (*slices.instance, sliceOutput, withinPreparedSize (lengths));

    ASSERT_TRUE (signals::allFinite (longOutput));
    // Two silent outputs would also match, so the last block, 1536 samples long, must carry
    // signal.
    EXPECT_GT (longOutput.getRMSLevel (0, total - 1536, 1536), 0.01f) << "the reverb still sounds at the end";
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (longOutput.getSample (channel, i), sliceOutput.getSample (channel, i)) << channel << ":" << i;
}

// A block as a host hands it to IAudioProcessor::process: one input and one output bus of
// `numChannels` channels, both reading and writing `buffer`. A test may spoil any field.
struct RawBlock
{
    RawBlock (juce::AudioBuffer<float>& buffer, int numChannels, Steinberg::int32 numSamples)
        : channels ((size_t) numChannels)
    {
        // Channels beyond those of the buffer share its memory: with 200 over a stereo buffer,
        // even ones point to channel 0 and odd ones to channel 1.
        for (int channel = 0; channel < numChannels; ++channel)
            channels[(size_t) channel] = buffer.getWritePointer (channel % buffer.getNumChannels());

        input.numChannels = output.numChannels = numChannels;
        input.channelBuffers32 = output.channelBuffers32 = channels.data();
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
    }

    // data points to this object's own buses, and these to its channel list, so a copy would still
    // refer to the original.
    RawBlock (const RawBlock&) = delete;
    RawBlock& operator= (const RawBlock&) = delete;

    std::vector<float*> channels;
    Steinberg::Vst::AudioBusBuffers input, output;
    Steinberg::Vst::ProcessData data;
};

// The plug-in's own IComponent and IAudioProcessor, called directly as a host calls them.
class RawVst3Processor
{
public:
    explicit RawVst3Processor (juce::AudioPluginInstance& instance)
    {
        struct FindComponent : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } find;

        instance.getExtensions (find);
        component = find.component;

        if (component != nullptr)
            component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }

    ~RawVst3Processor()
    {
        if (processor != nullptr)
            processor->release();
    }

    RawVst3Processor (const RawVst3Processor&) = delete;
    RawVst3Processor& operator= (const RawVst3Processor&) = delete;

    bool isValid() const { return processor != nullptr; }

    void process (RawBlock& block) { processor->process (block.data); }

    void process (juce::AudioBuffer<float>& buffer, int numChannels, Steinberg::int32 numSamples)
    {
        RawBlock block (buffer, numChannels, numSamples);
        process (block);
    }

    Steinberg::tresult setUp (Steinberg::int32 maxSamplesPerBlock)
    {
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, maxSamplesPerBlock, rate };
        return processor->setupProcessing (setup);
    }

    /** As a host changes its setup: switched off, set up, switched on (which prepares). */
    Steinberg::tresult setUpAndActivate (Steinberg::int32 maxSamplesPerBlock)
    {
        component->setActive (false);
        const auto result = setUp (maxSamplesPerBlock);
        component->setActive (true);
        return result;
    }

    /** Asks for a layout while switched off, as VST3 wants; the answer comes back unchanged. */
    Steinberg::tresult setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numInputs,
                                           Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOutputs)
    {
        component->setActive (false);
        const auto result = processor->setBusArrangements (inputs, numInputs, outputs, numOutputs);
        component->setActive (true);
        return result;
    }

    Steinberg::tresult setBusArrangements (std::vector<Steinberg::Vst::SpeakerArrangement> inputs,
                                           std::vector<Steinberg::Vst::SpeakerArrangement> outputs)
    {
        return setBusArrangements (inputs.data(), (Steinberg::int32) inputs.size(), outputs.data(), (Steinberg::int32) outputs.size());
    }

    Steinberg::Vst::SpeakerArrangement busArrangement (Steinberg::Vst::BusDirection direction, Steinberg::int32 index)
    {
        Steinberg::Vst::SpeakerArrangement arrangement = 0;
        processor->getBusArrangement (direction, index, arrangement);
        return arrangement;
    }

private:
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

juce::AudioBuffer<float> filled (int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, numSamples);
    return buffer;
}

bool allEqual (const juce::AudioBuffer<float>& buffer, float value)
{
    // Compares without tolerance, since the tests ask whether samples were left alone or cleared;
    // one sample off by any amount fails.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (channel, i) != value)
                return false;

    return true;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

class HostedVst3Raw : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (hosted.instance, nullptr);
        ASSERT_TRUE (raw.isValid());
    }

    // Members are destroyed in reverse order, so raw gives back its interface before hosted lets
    // the plug-in go; keep them in this order.
    PluginHost::HostedPlugin hosted = loadVst3();
    RawVst3Processor raw { *hosted.instance };
};

TEST_F (HostedVst3Raw, IgnoresANegativeLength)
{
    for (const Steinberg::int32 length : { -1, -preparedBlockSize, INT_MIN })
    {
        auto buffer = filled (preparedBlockSize, 0.25f);
        raw.process (buffer, 2, length);
        EXPECT_TRUE (allEqual (buffer, 0.25f)) << length;
    }

    auto buffer = signals::noise (2, preparedBlockSize);
    raw.process (buffer, 2, preparedBlockSize);
    EXPECT_TRUE (signals::allFinite (buffer)) << "still processes afterwards";
}

TEST_F (HostedVst3Raw, FlagsTheOutputSilentExactlyWhenItHoldsPlusZeroAlone)
{
    // A new instance sleeps through silence and flags both channels; an input of −0 or a
    // denormal is processed, and whatever comes out is flagged by its own bits; sound is never
    // flagged; the host's stale flags never survive a block.
    const auto plusZeroThroughout = [] (const juce::AudioBuffer<float>& buffer, int channel)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (juce::readUnaligned<juce::uint32> (buffer.getReadPointer (channel, i)) != 0)
                return false;

        return true;
    };

    const float inputs[] { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 0.0f, 0.5f, 0.0f };

    for (const auto value : inputs)
    {
        SCOPED_TRACE (value);
        auto buffer = filled (preparedBlockSize, 0.0f);
        buffer.setSample (0, preparedBlockSize - 1, value);
        buffer.setSample (1, preparedBlockSize - 1, value);
        RawBlock block (buffer, 2, preparedBlockSize);
        block.output.silenceFlags = 1u << 5;
        raw.process (block);

        const auto expected = (plusZeroThroughout (buffer, 0) ? 1u : 0u) | (plusZeroThroughout (buffer, 1) ? 2u : 0u);
        EXPECT_EQ (block.output.silenceFlags, expected);

        if (value == 0.5f)
        {
            EXPECT_EQ (block.output.silenceFlags, 0u);
        }

        if (&value == inputs)
        {
            EXPECT_EQ (block.output.silenceFlags, 3u) << "asleep from the start";
        }
    }

}

TEST_F (HostedVst3Raw, AnEmptyBlockChangesNothing)
{
    auto buffer = filled (preparedBlockSize, 0.25f);
    raw.process (buffer, 2, 0);
    EXPECT_TRUE (allEqual (buffer, 0.25f));
}

TEST_F (HostedVst3Raw, SilencesEveryBlockAfterAMaximumOfZero)
{
    // Zero is expected to be accepted as a maximum, yet it leaves no usable slice size: both 1
    // sample and 512 exceed it, and the outcome asked for is cleared output, not the dry input.
    ASSERT_EQ (raw.setUp (0), Steinberg::kResultTrue);

    for (const auto length : { 1, preparedBlockSize })
    {
        auto buffer = filled (length, 0.25f);
        raw.process (buffer, 2, length);
        EXPECT_TRUE (allEqual (buffer, 0.0f)) << length;
    }
}

TEST_F (HostedVst3Raw, SilencesALongBlockWithMoreChannelsThanItCanSlice)
{
    // 1541 samples, so slicing by 512 gives three full pieces and a remainder of 5.
    constexpr int longBlock = 3 * preparedBlockSize + 5;
    auto buffer = signals::noise (2, longBlock);
    raw.process (buffer, 200, longBlock);
    EXPECT_TRUE (allEqual (buffer, 0.0f));

    buffer = signals::noise (2, longBlock);
    raw.process (buffer, 2, longBlock);
    EXPECT_FALSE (allEqual (buffer, 0.0f)) << "a long block with the plug-in's own layout is processed";
    EXPECT_TRUE (signals::allFinite (buffer));
}

TEST_F (HostedVst3Raw, RefusesBusListsItCannotRead)
{
    struct Case
    {
        const char* name;
        Steinberg::int32 numInputs, numOutputs;
        bool noInputArray, noOutputArray;
        // Expected only where the output bus can still be reached, with a positive count and a
        // non-null array. Otherwise the samples must keep their 0.25.
        bool outputsSilenced;
    };

    for (const auto& c : { Case { "no input array", 1, 1, true, false, true },
                           Case { "negative input count", -1, 1, false, false, true },
                           Case { "negative output count", 1, -1, false, false, false },
                           Case { "no output array", 1, 1, false, true, false },
                           Case { "negative counts", INT_MIN, INT_MIN, false, false, false } })
    {
        // Half, exactly and four times the prepared size, so that the refusal is seen for ordinary
        // and for over-long blocks.
        for (const auto length : { preparedBlockSize / 2, preparedBlockSize, 4 * preparedBlockSize })
        {
            auto buffer = filled (length, 0.25f);
            RawBlock block (buffer, 2, length);
            // Only the counts and array pointers are spoiled; the buses behind them stay intact,
            // so the shared buffer shows whether anything was written.
            block.data.numInputs = c.numInputs;
            block.data.numOutputs = c.numOutputs;
            if (c.noInputArray)
                block.data.inputs = nullptr;
            if (c.noOutputArray)
                block.data.outputs = nullptr;

            raw.process (block);
            EXPECT_TRUE (allEqual (buffer, c.outputsSilenced ? 0.0f : 0.25f)) << c.name << ", " << length << " samples";
        }
    }
}

TEST_F (HostedVst3Raw, RefusesANegativeMaximumBlockSizeAndKeepsItsSetup)
{
    auto untouched = loadVst3();
    ASSERT_NE (untouched.instance, nullptr);

    for (const Steinberg::int32 maximum : { -1, -5, INT_MIN })
        EXPECT_EQ (raw.setUp (maximum), Steinberg::kResultFalse) << maximum;

    // Still set up for the size it had: a prepared-size block sounds as on an instance that
    // never saw the refused setups, and a longer one is sliced as before.
    for (const auto length : { preparedBlockSize, 3 * preparedBlockSize })
    {
        auto refused = signals::noise (2, length), reference = refused;
        raw.process (refused, 2, length);
        RawVst3Processor (*untouched.instance).process (reference, 2, length);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (refused.getSample (channel, i), reference.getSample (channel, i)) << length << ", " << channel << ":" << i;
    }
}
/** Whatever maximum block size a host announces, the plug-in prepares at most its largest size
    (an absurd maximum once threw std::bad_alloc out of the wrapper's scratch allocation and
    killed the host) and still processes every block, sliced where it is longer, as an
    instance set up for 512 samples does. */
TEST_F (HostedVst3Raw, PreparesAnyAnnouncedMaximumAtMostItsLargestSize)
{
    constexpr auto largest = BlockSizeRange::largestPrepared;

    for (const Steinberg::int32 maximum : { largest, largest + 1, INT_MAX - 1, INT_MAX })
    {
        SCOPED_TRACE (maximum);
        auto announced = loadVst3(), reference = loadVst3();
        ASSERT_NE (announced.instance, nullptr);
        ASSERT_NE (reference.instance, nullptr);
        RawVst3Processor announcedRaw (*announced.instance), referenceRaw (*reference.instance);
        ASSERT_EQ (announcedRaw.setUpAndActivate (maximum), Steinberg::kResultTrue);

        for (const auto length : { preparedBlockSize, 3 * preparedBlockSize + 7, largest + 300 })
        {
            auto output = signals::noise (2, length), expected = output;
            announcedRaw.process (output, 2, length);
            referenceRaw.process (expected, 2, length);

            EXPECT_TRUE (sameSamples (output, expected)) << length << " samples";
        }
    }
}

/** The same through LV2, whose host announces its maximum once, at instantiation: an absurd one
    once threw std::bad_alloc out of the wrapper's instantiate. */
TEST (HostedLv2BlockLength, PreparesAnyAnnouncedMaximumAtMostItsLargestSize)
{
    for (const auto maximum : { BlockSizeRange::largestPrepared + 1, INT_MAX })
    {
        SCOPED_TRACE (maximum);
        juce::String error;
        auto announced = PluginHost::load (PluginHost::builtLv2Bundle(), 2, rate, maximum, error);
        ASSERT_NE (announced.instance, nullptr) << error;
        auto reference = PluginHost::load (PluginHost::builtLv2Bundle(), 2, rate, preparedBlockSize, error);
        ASSERT_NE (reference.instance, nullptr) << error;

        const std::vector<int> lengths { preparedBlockSize, 3 * preparedBlockSize + 7, 64 };
        auto output = signals::noise (2, 4 * preparedBlockSize + 71), expected = output;
        processInBlocks (*announced.instance, output, lengths);
        processInBlocks (*reference.instance, expected, lengths);

        EXPECT_TRUE (signals::allFinite (output));
        EXPECT_TRUE (sameSamples (output, expected));
    }
}

/** The plug-in has one input and one output bus: a layout with a second input (a sidechain) or
    output, or a bus list it cannot read, is refused and the layout in use kept. JUCE 7.0.5's
    wrapper answered a list longer than its buses with false, which VST3 reads as kResultOk, and
    read a missing list. A layout that only pairs channels it cannot (mono into stereo) is
    refused too; VST3 lets the plug-in then offer its nearest layout, which JUCE's wrapper does. */
TEST_F (HostedVst3Raw, RefusesLayoutsForBusesItDoesNotHave)
{
    using namespace Steinberg::Vst::SpeakerArr;

    struct Case
    {
        const char* name;
        std::vector<Steinberg::Vst::SpeakerArrangement> inputs, outputs;
        Steinberg::tresult expected;
    };

    for (const auto& c : { Case { "stereo", { kStereo }, { kStereo }, Steinberg::kResultTrue },
                           Case { "mono", { kMono }, { kMono }, Steinberg::kResultTrue },
                           Case { "mono into stereo", { kMono }, { kStereo }, Steinberg::kResultFalse } })
        EXPECT_EQ (raw.setBusArrangements (c.inputs, c.outputs), c.expected) << c.name;

    ASSERT_EQ (raw.setBusArrangements ({ kStereo }, { kStereo }), Steinberg::kResultTrue);
    Steinberg::Vst::SpeakerArrangement stereo[] { kStereo }, twoStereo[] { kStereo, kStereo }, stereoAndMono[] { kStereo, kMono };

    struct Refused
    {
        const char* name;
        Steinberg::Vst::SpeakerArrangement* inputs;
        Steinberg::int32 numInputs;
        Steinberg::Vst::SpeakerArrangement* outputs;
        Steinberg::int32 numOutputs;
    };

    for (const auto& r :
         { Refused { "a stereo sidechain", twoStereo, 2, stereo, 1 }, Refused { "a mono sidechain", stereoAndMono, 2, stereo, 1 },
           Refused { "a second output", stereo, 1, twoStereo, 2 }, Refused { "a negative input count", stereo, -1, stereo, 1 },
           Refused { "a negative output count", stereo, 1, stereo, INT_MIN }, Refused { "no input list", nullptr, 1, stereo, 1 },
           Refused { "no output list", stereo, 1, nullptr, 1 } })
    {
        EXPECT_EQ (raw.setBusArrangements (r.inputs, r.numInputs, r.outputs, r.numOutputs), Steinberg::kResultFalse) << r.name;
        EXPECT_EQ (raw.busArrangement (Steinberg::Vst::kInput, 0), kStereo) << r.name << ": the layout in use is kept";
        EXPECT_EQ (raw.busArrangement (Steinberg::Vst::kOutput, 0), kStereo) << r.name << ": the layout in use is kept";
    }

    ASSERT_EQ (raw.setBusArrangements ({ kStereo }, { kStereo }), Steinberg::kResultTrue);
    auto buffer = signals::noise (2, preparedBlockSize);
    raw.process (buffer, 2, preparedBlockSize);
    EXPECT_TRUE (signals::allFinite (buffer));
    EXPECT_FALSE (allEqual (buffer, 0.0f)) << "still processes in the layout it kept";
}
} // namespace
