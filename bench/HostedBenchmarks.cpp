// The built VST3 as a DAW runs it, through JUCE's VST3 hosting, against JUCE's bare reverb on
// the same audio in the same run.
#include "PluginHost.h"
#include "ReverbBaseline.h"

#include <juce_events/juce_events.h>

namespace
{
/** Arguments: rate, block size. The hosted chain: high-pass, reverb, mix and analyser feed. */
void hostedVst3 (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    juce::String error;
    auto hosted = PluginHost::load (PluginHost::builtVst3Bundle(), 2, rate, blockSize, error);

    if (hosted.instance == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    const auto input = bench::noise (2, blockSize);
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

void bareReverbAtRate (benchmark::State& state)
{
    bench::timeBareReverb (state, 2, (double) state.range (0), (int) state.range (1));
}
} // namespace

BENCHMARK (hostedVst3)->Apply (bench::ratesAndBlocks)->ArgNames ({ "rate", "block" });
BENCHMARK (bareReverbAtRate)->Apply (bench::ratesAndBlocks)->ArgNames ({ "rate", "block" });
