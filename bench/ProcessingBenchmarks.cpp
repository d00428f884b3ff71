// The audio thread's cost: the whole processBlock against its floor, JUCE's bare reverb on the
// same audio (the chain adds a filter, a copy, the cross-fade and the analyser feed).
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;

juce::AudioBuffer<float> noise (int channels, int samples)
{
    juce::Random random (1);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    return buffer;
}

void setCounters (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["samples_per_second"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate);
}

/** Arguments: channels, block size, whether the cut-off and dry/wet move every block (so
    both glide all the time). The new values are stored as a host's change lands, then
    published with updateParameters, so the figures hold the plug-in's own cost and not that
    of JUCE's listener calls. */
void processBlock (benchmark::State& state)
{
    const auto channels = (int) state.range (0), blockSize = (int) state.range (1);
    const auto automate = state.range (2) != 0;

    PluginAudioProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { set }, { set } });
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto input = noise (channels, blockSize);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    auto& frequency = *processor.parameters.getRawParameterValue (ParameterIds::frequency);
    auto& dryWet = *processor.parameters.getRawParameterValue (ParameterIds::dryWet);
    float position = 0.0f;

    for (auto _ : state)
    {
        if (automate)
        {
            position = position > 0.99f ? 0.0f : position + 0.01f;
            frequency = 20.0f + 2000.0f * position;
            dryWet = 100.0f * position;
            processor.updateParameters();
        }

        block.makeCopyOf (input, true);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    setCounters (state, blockSize);
}

/** The floor: juce::Reverb alone, with the plug-in's settings, on the same audio. */
void bareReverb (benchmark::State& state)
{
    const auto channels = (int) state.range (0), blockSize = (int) state.range (1);
    juce::Reverb reverb;
    reverb.setSampleRate (sampleRate);
    juce::Reverb::Parameters settings;
    settings.wetLevel = 1.0f;
    reverb.setParameters (settings);

    const auto input = noise (channels, blockSize);
    juce::AudioBuffer<float> block (channels, blockSize);

    for (auto _ : state)
    {
        block.makeCopyOf (input, true);
        auto* left = block.getWritePointer (0);
        reverb.processStereo (left, channels > 1 ? block.getWritePointer (1) : left, blockSize);
        benchmark::DoNotOptimize (left);
    }

    setCounters (state, blockSize);
}

void blockSizes (benchmark::internal::Benchmark* benchmark, bool withAutomation)
{
    for (auto channels : { 1, 2 })
        for (auto blockSize : { 32, 512, 2048 })
            for (auto automate : withAutomation ? std::vector<int> { 0, 1 } : std::vector<int> { 0 })
                benchmark->Args ({ channels, blockSize, automate });
}
} // namespace

BENCHMARK (processBlock)->Apply ([] (auto* b) { blockSizes (b, true); }) -> ArgNames ({ "channels", "block", "automated" });
BENCHMARK (bareReverb)->Apply ([] (auto* b) { blockSizes (b, false); }) -> ArgNames ({ "channels", "block", "automated" });
