// The audio thread's cost: the whole processBlock against its floor, JUCE's bare reverb on the
// same audio (the chain adds a filter, a copy, the cross-fade and the analyser feed), each
// reverb path alone, and how the cost grows with block size, sample rate and instance count.
#include "PreparedProcessor.h"
#include "ReverbBaseline.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
using bench::noise;
using bench::preparedProcessor;
using bench::setCounters;

/** Arguments: channels, block size, whether the cut-off and dry/wet move every block (so
    both glide all the time). The new values are stored as a host's change lands, then
    published with updateParameters, so the figures hold the plug-in's own cost and not that
    of JUCE's listener calls. */
void processBlock (benchmark::State& state)
{
    const auto channels = (int) state.range (0), blockSize = (int) state.range (1);
    const auto automate = state.range (2) != 0;

    auto prepared = preparedProcessor (channels, sampleRate, blockSize);
    auto& processor = *prepared;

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
    bench::timeBareReverb (state, (int) state.range (0), sampleRate, (int) state.range (1));
}

/** Times a prepared stereo processor's processBlock on the same block of noise. */
void timeStereoProcessBlock (benchmark::State& state, juce::AudioProcessor& processor, int blockSize)
{
    const auto input = noise (2, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        block.makeCopyOf (input, true);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    setCounters (state, blockSize);
}

/** Arguments: rate, block size. Stereo processBlock with the fastest reverb path. */
void processBlockAtRate (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    auto processor = preparedProcessor (2, rate, blockSize);
    timeStereoProcessBlock (state, *processor, blockSize);
}

void bareReverbAtRate (benchmark::State& state)
{
    bench::timeBareReverb (state, 2, (double) state.range (0), (int) state.range (1));
}

/** Arguments: reverb path (0 sample by sample, 1 SSE2, 2 AVX, 3 AVX-512), block size. The plug-in's
    reverb alone, stereo at 48 kHz. */
void reverbPath (benchmark::State& state)
{
    const auto path = (StereoReverb::Path) state.range (0);
    const auto blockSize = (int) state.range (1);

    if (! StereoReverb::canUse (path))
    {
        state.SkipWithError ("this CPU cannot take the path");
        return;
    }

    StereoReverb reverb;
    reverb.usePath (path);
    reverb.setSampleRate (sampleRate);
    juce::Reverb::Parameters settings;
    settings.wetLevel = 1.0f;
    reverb.setParameters (settings);

    const auto input = noise (2, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);

    for (auto _ : state)
    {
        block.makeCopyOf (input, true);
        reverb.processStereo (block.getWritePointer (0), block.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    setCounters (state, blockSize);
}

/** Arguments: reverb path (as reverbPath), block size. The whole stereo processBlock at
    48 kHz with the reverb's path forced: wider kernels can slow the code around them, so the
    paths are compared in the chain too. */
void processBlockWithPath (benchmark::State& state)
{
    const auto path = (StereoReverb::Path) state.range (0);
    const auto blockSize = (int) state.range (1);

    if (! StereoReverb::canUse (path))
    {
        state.SkipWithError ("this CPU cannot take the path");
        return;
    }

    auto processor = preparedProcessor (2, sampleRate, blockSize);
    processor->useReverbPath (path);
    timeStereoProcessBlock (state, *processor, blockSize);
}

/** Times count objects processing a 512-sample stereo block each, in turn, as a session with that
    many tracks does; process (object, block) processes one. The figure is per sample of every
    object. */
template <typename Object, typename Process>
void timeInTurn (benchmark::State& state, std::vector<std::unique_ptr<Object>>& objects, Process&& process)
{
    constexpr int blockSize = 512;
    std::vector<juce::AudioBuffer<float>> blocks (objects.size(), juce::AudioBuffer<float> (2, blockSize));
    const auto input = noise (2, blockSize);

    for (auto _ : state)
    {
        for (size_t i = 0; i < objects.size(); ++i)
        {
            blocks[i].makeCopyOf (input, true);
            process (*objects[i], blocks[i]);
        }

        benchmark::ClobberMemory();
    }

    setCounters (state, (int) objects.size() * blockSize);
}

/** Arguments: instance count. That many stereo processors at 48 kHz in turn. */
void processInstances (benchmark::State& state)
{
    std::vector<std::unique_ptr<PluginAudioProcessor>> processors;

    for (int i = 0; i < state.range (0); ++i)
        processors.push_back (preparedProcessor (2, sampleRate, 512));

    juce::MidiBuffer midi;
    timeInTurn (state, processors, [&] (PluginAudioProcessor& processor, juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}

/** Arguments: instance count. That many of the plug-in's reverbs alone (fully wet, the fastest
    path) in turn: what many instances add to the reverb, told apart from what they add to the
    processor around it. */
void reverbInstances (benchmark::State& state)
{
    std::vector<std::unique_ptr<StereoReverb>> reverbs;
    juce::Reverb::Parameters settings;
    settings.wetLevel = 1.0f;

    for (int i = 0; i < state.range (0); ++i)
    {
        reverbs.push_back (std::make_unique<StereoReverb>());
        reverbs.back()->setSampleRate (sampleRate);
        reverbs.back()->setParameters (settings);
    }

    timeInTurn (state, reverbs, [] (StereoReverb& reverb, juce::AudioBuffer<float>& block)
                { reverb.processStereo (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples()); });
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
BENCHMARK (processBlockAtRate)->Apply (bench::ratesAndBlocks)->ArgNames ({ "rate", "block" });
BENCHMARK (bareReverbAtRate)->Apply (bench::ratesAndBlocks)->ArgNames ({ "rate", "block" });
BENCHMARK (reverbPath)->ArgsProduct ({ { 0, 1, 2, 3 }, { 32, 512 } })->ArgNames ({ "path", "block" });
BENCHMARK (processBlockWithPath)->ArgsProduct ({ { 1, 2, 3 }, { 32, 512 } })->ArgNames ({ "path", "block" });
BENCHMARK (processInstances)->RangeMultiplier (2)->Range (1, 64)->ArgName ("instances");
BENCHMARK (reverbInstances)->Arg (1)->Arg (16)->Arg (64)->ArgName ("instances");

// Per-sample cost against block size, from one sample up (stereo, 48 kHz).
BENCHMARK (processBlockAtRate)->ArgsProduct ({ { 48000 }, benchmark::CreateRange (1, 4096, 2) })->ArgNames ({ "rate", "block" });
BENCHMARK (bareReverbAtRate)->ArgsProduct ({ { 48000 }, benchmark::CreateRange (1, 4096, 2) })->ArgNames ({ "rate", "block" });
