// The message thread's spectrum frame against its floor, a bare 2048-point magnitude transform.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void fillFifo (PluginAudioProcessor& processor)
{
    juce::Random random (3);
    for (int i = 0; i <= PluginAudioProcessor::fftSize; ++i)
        processor.pushSampleToFifo (random.nextFloat() - 0.5f);
}

void computeSpectrumFrame (benchmark::State& state)
{
    PluginAudioProcessor processor;
    fillFifo (processor);
    const auto handedOver = processor.getFftBuffer();

    for (auto _ : state)
    {
        // Restore the block the transform works on in place (the floor pays the same copy).
        state.PauseTiming();
        fillFifo (processor);
        state.ResumeTiming();
        processor.computeSpectrumFrame();
        benchmark::DoNotOptimize (processor.scopeLevels.data());
    }

    benchmark::DoNotOptimize (handedOver.data());
}

void bareFrequencyOnlyTransform (benchmark::State& state)
{
    juce::dsp::FFT fft (PluginAudioProcessor::fftOrder);
    std::array<float, PluginAudioProcessor::fftSize * 2> buffer {};
    juce::Random random (3);

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < PluginAudioProcessor::fftSize; ++i)
            buffer[(size_t) i] = random.nextFloat() - 0.5f;
        state.ResumeTiming();
        fft.performFrequencyOnlyForwardTransform (buffer.data());
        benchmark::DoNotOptimize (buffer.data());
    }
}
} // namespace

BENCHMARK (computeSpectrumFrame);
BENCHMARK (bareFrequencyOnlyTransform);
