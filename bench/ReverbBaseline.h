#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

/** What the benchmark programs share: the test signal, the counters, and the floor every
    figure is set against, JUCE's bare reverb on the same audio. */
namespace bench
{
inline juce::AudioBuffer<float> noise (int channels, int samples)
{
    juce::Random random (1);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    return buffer;
}

inline void setCounters (benchmark::State& state, int samplesPerIteration)
{
    state.SetItemsProcessed (state.iterations() * samplesPerIteration);
    state.counters["samples_per_second"] = benchmark::Counter ((double) samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}

/** juce::Reverb::processStereo alone, with the plug-in's reverb settings, on the same audio. */
inline void timeBareReverb (benchmark::State& state, int channels, double sampleRate, int blockSize)
{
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

/** Sample rates and block sizes of the rate and block tables. */
inline void ratesAndBlocks (benchmark::internal::Benchmark* benchmark)
{
    for (auto rate : { 44100, 48000, 96000, 192000 })
        for (auto blockSize : { 32, 128, 512, 2048 })
            benchmark->Args ({ rate, blockSize });
}
} // namespace bench
