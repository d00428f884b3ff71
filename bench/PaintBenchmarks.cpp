// The editor's paint at 580 x 520 with a busy spectrum, and drawSpectrum alone, in JUCE's
// software renderer; the frame budget is the timer's 33 ms.
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
struct BusyEditor
{
    BusyEditor() { setBusyFrame(); }

    /** A new frame every paint, as while audio runs: rising and falling points everywhere. */
    void setBusyFrame()
    {
        for (auto& level : processor.scopeLevels)
            level = 0.2f + 0.7f * random.nextFloat();
    }

    juce::Random random { 11 };
    PluginAudioProcessor processor;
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
BENCHMARK (drawSpectrumOnly)->Unit (benchmark::kMicrosecond);
