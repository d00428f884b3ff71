// The editor's paint at 580 x 520 with a busy spectrum, and drawSpectrum alone, in JUCE's
// software renderer; the frame budget is the timer's 33 ms. The spectrum is the plug-in's own
// output for broadband noise, a new frame every paint, as while a mix plays.
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
struct BusyEditor
{
    BusyEditor()
    {
        // Frames of the processed output of noise, made before timing starts.
        processor.prepareToPlay (48000.0, 512);
        juce::Random random (11);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;

        while (frames.size() < 32)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 512; ++i)
                    block.setSample (channel, i, random.nextFloat() - 0.5f);

            processor.processBlock (block, midi);

            if (processor.fftBlockReady)
            {
                processor.computeSpectrumFrame();
                processor.fftBlockReady = false;
                frames.push_back (processor.scopeLevels);
            }
        }
    }

    void setBusyFrame() { processor.scopeLevels = frames[next++ % frames.size()]; }

    PluginAudioProcessor processor;
    std::vector<std::array<float, PluginAudioProcessor::scopePoints>> frames;
    size_t next = 0;
    PluginAudioProcessorEditor editor { processor, processor.parameters, juce::URL() };
    juce::Image image { juce::Image::ARGB, 580, 520, true, juce::SoftwareImageType() };
};

void fullEditorPaint (benchmark::State& state)
{
    BusyEditor busy;

    for (auto _ : state)
    {
        busy.setBusyFrame();
        juce::Graphics g (busy.image);
        busy.editor.paintEntireComponent (g, true);
    }
}

/** The window's own drawing (no child components), from the cached backdrop or drawn whole:
    the same pixels, before and after the cache. */
void windowPaint (benchmark::State& state)
{
    BusyEditor busy;
    const auto cached = state.range (0) != 0;

    for (auto _ : state)
    {
        busy.setBusyFrame();
        juce::Graphics g (busy.image);

        if (cached)
            busy.editor.paint (g);
        else
            busy.editor.paintUncached (g);
    }
}

void drawSpectrumOnly (benchmark::State& state)
{
    BusyEditor busy;

    for (auto _ : state)
    {
        busy.setBusyFrame();
        juce::Graphics g (busy.image);
        busy.editor.drawSpectrum (g, 34);
    }
}
} // namespace

BENCHMARK (fullEditorPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (windowPaint)->Unit (benchmark::kMicrosecond)->ArgName ("cached")->Arg (0)->Arg (1);
BENCHMARK (drawSpectrumOnly)->Unit (benchmark::kMicrosecond);
