// Heap bytes taken by one processor (constructed and prepared) and by one editor, counted by a
// replaced global operator new while the object is made.
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local std::size_t bytesAllocated = 0;

void* allocate (std::size_t size)
{
    if (counting)
        bytesAllocated += size;

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

/** Bytes allocated on this thread while the function runs. */
template <typename Function>
std::size_t bytesAllocatedBy (Function&& function)
{
    const auto before = bytesAllocated;
    counting = true;
    function();
    counting = false;
    return bytesAllocated - before;
}

void processorMemory (benchmark::State& state)
{
    std::size_t bytes = 0;

    for (auto _ : state)
    {
        std::unique_ptr<PluginAudioProcessor> processor;
        bytes = bytesAllocatedBy (
            [&]
            {
                processor = std::make_unique<PluginAudioProcessor>();
                processor->setRateAndBufferSizeDetails (48000.0, 512);
                processor->prepareToPlay (48000.0, 512);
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
        bytes = bytesAllocatedBy (
            [&] { editor = std::make_unique<PluginAudioProcessorEditor> (processor, processor.parameters, juce::URL()); });
    }

    state.counters["bytes"] = (double) bytes;
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

BENCHMARK (processorMemory)->Iterations (3);
BENCHMARK (editorMemory)->Iterations (3);
