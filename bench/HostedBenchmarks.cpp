// The built VST3 as a DAW runs it, through JUCE's VST3 hosting, against JUCE's bare reverb on
// the same audio in the same run.
#include "PluginHost.h"
#include "ReverbBaseline.h"

#include <juce_events/juce_events.h>

#include <chrono>

namespace
{
/** The built VST3 prepared at the rate and block size; without an instance, the benchmark is
    skipped. */
PluginHost::HostedPlugin loadOrSkip (benchmark::State& state, double rate, int blockSize)
{
    juce::String error;
    auto hosted = PluginHost::load (PluginHost::builtVst3Bundle(), 2, rate, blockSize, error);

    if (hosted.instance == nullptr)
        state.SkipWithError (error.toRawUTF8());

    return hosted;
}

/** Times the hosted VST3's processBlock on copies of input. */
void timeHostedBlocks (benchmark::State& state, double rate, const juce::AudioBuffer<float>& input)
{
    const auto blockSize = input.getNumSamples();
    const auto hosted = loadOrSkip (state, rate, blockSize);

    if (hosted.instance == nullptr)
        return;

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        block.makeCopyOf (input, true);
        hosted.instance->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    bench::setCounters (state, blockSize);
}

/** Arguments: rate, block size. The hosted chain: high-pass, reverb, mix and analyser feed. */
void hostedVst3 (benchmark::State& state) { timeHostedBlocks (state, (double) state.range (0), bench::noise (2, (int) state.range (1))); }

/** Arguments: input (0 noise, 1 +0 to an instance asleep), block size. The hosted VST3 at
    48 kHz; a block asleep costs the wrapper's own work on a block (its floor) and the chain's
    check. The +0 is written as a host writes its buffers, so the wrapper and chain read it. */
void hostedSilence (benchmark::State& state)
{
    auto input = bench::noise (2, (int) state.range (1));

    if (state.range (0) != 0)
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (input.getWritePointer (channel), 0.0f, input.getNumSamples());

    timeHostedBlocks (state, 48000.0, input);
}

/** Arguments: block size. The block of noise that wakes a hosted VST3 asleep at 48 kHz, timed
    alone: each is preceded, untimed, by a preparation and a block of +0. */
void hostedWaking (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto hosted = loadOrSkip (state, 48000.0, blockSize);

    if (hosted.instance == nullptr)
        return;

    const auto sound = bench::noise (2, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        hosted.instance->releaseResources();
        hosted.instance->prepareToPlay (48000.0, blockSize);
        block.makeCopyOf (sound, true);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.0f, blockSize);

        hosted.instance->processBlock (block, midi);

        block.makeCopyOf (sound, true);
        const auto start = std::chrono::steady_clock::now();
        hosted.instance->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    bench::setCounters (state, blockSize);
}

void bareReverbAtRate (benchmark::State& state)
{
    bench::timeBareReverb (state, 2, (double) state.range (0), (int) state.range (1));
}
} // namespace

BENCHMARK (hostedVst3)->Apply (bench::ratesAndBlocks)->ArgNames ({ "rate", "block" });
BENCHMARK (bareReverbAtRate)->Apply (bench::ratesAndBlocks)->ArgNames ({ "rate", "block" });
BENCHMARK (hostedSilence)->ArgsProduct ({ { 0, 1 }, { 32, 128, 512, 2048 } })->ArgNames ({ "input", "block" })->UseRealTime();
BENCHMARK (hostedWaking)->ArgsProduct ({ { 32, 128, 512, 2048 } })->ArgNames ({ "block" })->UseManualTime();
