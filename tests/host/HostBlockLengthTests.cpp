#include "PluginHost.h"
#include "helpers/SignalHelpers.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wextra-semi", "-Wpedantic")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <climits>
#include <vector>

// A VST3 host that sends more samples than the maxSamplesPerBlock it set up breaks the format's
// rules; the plug-in must still neither write past its buffers nor fall silent for no reason.
namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlockSize = 512;

PluginHost::HostedPlugin loadVst3()
{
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
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
        processor.processBlock (block, midi);
        start += length;
    }
}

// The same lengths cut into pieces of at most the prepared size.
std::vector<int> withinPreparedSize (const std::vector<int>& lengths)
{
    std::vector<int> pieces;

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

    const std::vector<int> lengths { 512, 513, 700, 1, 4096, 1024, 5000, 37, 1536 };
    int total = 0;
    for (const auto length : lengths)
        total += length;

    const auto input = signals::noise (2, total);
    auto longOutput = input, sliceOutput = input;
    processInBlocks (*longBlocks.instance, longOutput, lengths);
    processInBlocks (*slices.instance, sliceOutput, withinPreparedSize (lengths));

    ASSERT_TRUE (signals::allFinite (longOutput));
    EXPECT_GT (longOutput.getRMSLevel (0, total - 1536, 1536), 0.01f) << "the reverb still sounds at the end";
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (longOutput.getSample (channel, i), sliceOutput.getSample (channel, i)) << channel << ":" << i;
}

// Calls the plug-in's IAudioProcessor::process directly, as a host does, with buses it builds
// itself.
class RawVst3Process
{
public:
    explicit RawVst3Process (juce::AudioPluginInstance& instance)
    {
        struct FindComponent : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } find;

        instance.getExtensions (find);

        if (find.component != nullptr)
            find.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }

    ~RawVst3Process()
    {
        if (processor != nullptr)
            processor->release();
    }

    RawVst3Process (const RawVst3Process&) = delete;
    RawVst3Process& operator= (const RawVst3Process&) = delete;

    bool isValid() const { return processor != nullptr; }

    // Processes `numSamples` (which may be absurd) with one input and one output bus of
    // `numChannels` channels each, all reading and writing `buffer`.
    void process (juce::AudioBuffer<float>& buffer, int numChannels, Steinberg::int32 numSamples)
    {
        std::vector<float*> channels ((size_t) numChannels);
        for (int channel = 0; channel < numChannels; ++channel)
            channels[(size_t) channel] = buffer.getWritePointer (channel % buffer.getNumChannels());

        Steinberg::Vst::AudioBusBuffers input, output;
        input.numChannels = output.numChannels = numChannels;
        input.channelBuffers32 = output.channelBuffers32 = channels.data();

        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        processor->process (data);
    }

private:
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

bool allEqual (const juce::AudioBuffer<float>& buffer, float value)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (channel, i) != value)
                return false;

    return true;
}

TEST (HostedVst3BlockLength, IgnoresANegativeLength)
{
    auto hosted = loadVst3();
    ASSERT_NE (hosted.instance, nullptr);
    RawVst3Process raw (*hosted.instance);
    ASSERT_TRUE (raw.isValid());

    for (const Steinberg::int32 length : { -1, -preparedBlockSize, INT_MIN })
    {
        juce::AudioBuffer<float> buffer (2, preparedBlockSize);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.25f, preparedBlockSize);

        raw.process (buffer, 2, length);
        EXPECT_TRUE (allEqual (buffer, 0.25f)) << length;
    }

    juce::AudioBuffer<float> buffer (2, preparedBlockSize);
    buffer.clear();
    raw.process (buffer, 2, preparedBlockSize);
    EXPECT_TRUE (signals::allFinite (buffer)) << "still processes afterwards";
}

TEST (HostedVst3BlockLength, SilencesALongBlockWithMoreChannelsThanItCanSlice)
{
    auto hosted = loadVst3();
    ASSERT_NE (hosted.instance, nullptr);
    RawVst3Process raw (*hosted.instance);
    ASSERT_TRUE (raw.isValid());

    constexpr int longBlock = 3 * preparedBlockSize + 5;
    auto buffer = signals::noise (2, longBlock);
    raw.process (buffer, 200, longBlock);
    EXPECT_TRUE (allEqual (buffer, 0.0f));

    buffer = signals::noise (2, longBlock);
    raw.process (buffer, 2, longBlock);
    EXPECT_FALSE (allEqual (buffer, 0.0f)) << "a long block with the plug-in's own layout is processed";
    EXPECT_TRUE (signals::allFinite (buffer));
}
} // namespace
