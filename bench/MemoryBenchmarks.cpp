// Heap memory held by one processor (constructed and prepared) and by one open editor: the
// growth of the bytes glibc's allocator has handed out and not taken back, so everything counts
// (operator new, malloc, JUCE's HeapBlocks, the reverb's delay lines), whatever allocated it.
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
std::size_t heapBytesInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/** Bytes that the objects made by the function hold once it returns (they must outlive it). */
template <typename Function>
std::size_t bytesHeldAfter (Function&& function)
{
    const auto before = heapBytesInUse();
    function();
    return heapBytesInUse() - before;
}

/** Argument: the sample rate in Hz; the delay lines grow with it. */
void processorMemory (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    std::size_t bytes = 0;

    for (auto _ : state)
    {
        std::unique_ptr<PluginAudioProcessor> processor;
        bytes = bytesHeldAfter (
            [&]
            {
                processor = std::make_unique<PluginAudioProcessor>();
                processor->setRateAndBufferSizeDetails (sampleRate, 512);
                processor->prepareToPlay (sampleRate, 512);
            });
    }

    state.counters["bytes"] = (double) bytes;
}

void editorMemory (benchmark::State& state)
{
    PluginAudioProcessor processor;
    std::size_t bytes = 0;

    for (auto _ : state)
    {
        std::unique_ptr<PluginAudioProcessorEditor> editor;
        bytes =
            bytesHeldAfter ([&] { editor = std::make_unique<PluginAudioProcessorEditor> (processor, processor.parameters, juce::URL()); });
    }

    state.counters["bytes"] = (double) bytes;
}
} // namespace

BENCHMARK (processorMemory)->Iterations (3)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (editorMemory)->Iterations (3);
