// The editor's paint at 580 x 520 with a busy spectrum, and drawSpectrum alone, in JUCE's
// software renderer; the frame budget is the timer's 33 ms. The spectrum is the plug-in's own
// output for broadband noise, a new frame (one timer tick) every paint, as while a mix plays.
// Also the timer tick alone, while audio runs and once the curve rests with no audio.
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

    void setBusyFrame()
    {
        processor.scopeLevels = frames[next++ % frames.size()];
        processor.blockProcessed = true;
        editor.timerCallback();
    }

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

/** The whole window at a screen scale (percent), as a peer at that scale paints it: the time
    per device pixel ("per_pixel") is what must stay near the 1x row's. */
void scaledEditorPaint (benchmark::State& state)
{
    BusyEditor busy;
    const auto scale = (float) state.range (0) / 100.0f;
    const auto width = juce::roundToInt (580 * scale), height = juce::roundToInt (520 * scale);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        busy.setBusyFrame();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        busy.editor.paintEntireComponent (g, true);
    }

    state.counters["per_pixel"] =
        benchmark::Counter ((double) width * height, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
/** The message thread's cost of one timer tick: while audio runs (a frame to smooth and a
    repaint to ask for), and with no audio once the curve has fallen to rest (the baseline it
    should be a small fraction of). */
void timerTick (benchmark::State& state)
{
    BusyEditor busy;
    const auto audioRuns = state.range (0) != 0;

    // With no audio, let the curve fall to rest before timing starts.
    for (int tick = 0; tick < 200 && ! audioRuns; ++tick)
        busy.editor.timerCallback();

    for (auto _ : state)
    {
        if (audioRuns)
            busy.setBusyFrame();
        else
            busy.editor.timerCallback();
    }
}
} // namespace

BENCHMARK (timerTick)->Unit (benchmark::kMicrosecond)->ArgName ("audio")->Arg (1)->Arg (0);
BENCHMARK (fullEditorPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (scaledEditorPaint)->Unit (benchmark::kMicrosecond)->ArgName ("percent")->Arg (100)->Arg (125)->Arg (150)->Arg (175)->Arg (200);
BENCHMARK (windowPaint)->Unit (benchmark::kMicrosecond)->ArgName ("cached")->Arg (0)->Arg (1);
BENCHMARK (drawSpectrumOnly)->Unit (benchmark::kMicrosecond);
