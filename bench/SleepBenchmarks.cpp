// A silent instance's cost: a block of sound against one slept through, one of silence with
// sleep turned off (what silence cost before the chain slept) and the block that wakes it; many
// instances asleep; and how long after its input stops an instance falls asleep.
#include "PreparedProcessor.h"
#include "ReverbBaseline.h"
#include "presets/FactoryPresets.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

enum class Input
{
    sound,
    sleptThrough,
    silenceAwake,
    copyAlone
};

/** Arguments: input (0 noise, 1 +0 to an instance asleep, 2 +0 to one that may not sleep, 3 +0
    copied in and not processed: the harness's own work, in every other row too), block size.
    Stereo at 48 kHz. */
void silentChain (benchmark::State& state)
{
    const auto input = (Input) state.range (0);
    const auto blockSize = (int) state.range (1);
    auto processor = bench::preparedProcessor (2, sampleRate, blockSize);
    processor->setSleepAllowed (input != Input::silenceAwake);

    auto source = bench::noise (2, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // Silence written as a host writes its buffers, through the channels' pointers: the block is
    // not marked cleared, so the chain reads it.
    if (input != Input::sound)
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (source.getWritePointer (channel), 0.0f, blockSize);

    for (auto _ : state)
    {
        block.makeCopyOf (source, true);

        if (input != Input::copyAlone)
            processor->processBlock (block, midi);

        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    if (input != Input::copyAlone && processor->sleptThroughLastBlock() != (input == Input::sleptThrough))
        state.SkipWithError ("the instance did not sleep as it should");

    bench::setCounters (state, blockSize);
}

/** Arguments: block size. The block of noise that wakes a stereo instance asleep at 48 kHz,
    timed alone: each one is preceded, untimed, by a preparation and a block slept through. */
void wakingChain (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto processor = bench::preparedProcessor (2, sampleRate, blockSize);
    const auto sound = bench::noise (2, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    auto slept = true;

    for (auto _ : state)
    {
        processor->prepareToPlay (sampleRate, blockSize);
        block.clear();
        processor->processBlock (block, midi);
        slept = slept && processor->sleptThroughLastBlock();

        block.makeCopyOf (sound, true);
        const auto start = std::chrono::steady_clock::now();
        processor->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    if (! slept || processor->sleptThroughLastBlock())
        state.SkipWithError ("the instance did not sleep and wake as it should");

    bench::setCounters (state, blockSize);
}

/** Arguments: instance count, whether the blocks are marked cleared. That many stereo
    instances asleep at 48 kHz, each given its own 512-sample block of +0 in turn, as a session
    gives silent tracks theirs; unmarked blocks are read from memory, where the other instances'
    blocks have pushed them out of the nearest cache. The figure is per sample of every instance. */
void sleepingInstances (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const auto markedCleared = state.range (1) != 0;
    std::vector<std::unique_ptr<PluginAudioProcessor>> processors;
    std::vector<juce::AudioBuffer<float>> blocks;
    juce::MidiBuffer midi;

    for (int i = 0; i < state.range (0); ++i)
    {
        processors.push_back (bench::preparedProcessor (2, sampleRate, blockSize));
        auto& block = blocks.emplace_back (2, blockSize);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.0f, blockSize);

        if (markedCleared)
            block.clear();
    }

    for (auto _ : state)
    {
        for (size_t i = 0; i < processors.size(); ++i)
            processors[i]->processBlock (blocks[i], midi);

        benchmark::ClobberMemory();
    }

    for (size_t i = 0; i < processors.size(); ++i)
        if (! processors[i]->sleptThroughLastBlock() || blocks[i].hasBeenCleared() != markedCleared)
            state.SkipWithError ("an instance did not sleep, or its block's mark changed");

    bench::setCounters (state, (int) processors.size() * blockSize);
}

/** Arguments: a factory preset's index, or −1, −2, −3 for room 0, 50 and 100 with every
    other parameter at its default. Two seconds (187 whole blocks) of stereo noise at 48 kHz in
    512-sample blocks,
    then +0 until the instance sleeps, five minutes at most. Counters: seconds_to_sleep, how long
    after the noise stopped the first block was slept through (−1: not within five minutes),
    and residual_peak_dbfs, the output's peak over the last second waited (−inf: +0 only). */
void timeToSleep (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const auto choice = (int) state.range (0);
    auto processor = bench::preparedProcessor (2, sampleRate, blockSize);

    const auto set = [&] (const char* id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    if (choice >= 0)
    {
        const auto& preset = FactoryPresets::all().at ((size_t) choice);
        set (ParameterIds::roomSize, preset.roomSize);
        set (ParameterIds::damping, preset.damping);
        set (ParameterIds::dryWet, preset.dryWet);
        set (ParameterIds::frequency, preset.frequency);
        state.SetLabel (preset.name);
    }
    else
    {
        set (ParameterIds::roomSize, 50.0f * (float) (-choice - 1));
    }

    const auto sound = bench::noise (2, (2 * (int) sampleRate / blockSize) * blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    constexpr auto longestWait = (int) (300 * sampleRate) / blockSize, lastSecond = (int) sampleRate / blockSize;
    auto seconds = -1.0;
    auto peak = 0.0f;

    for (auto _ : state)
    {
        processor->prepareToPlay (sampleRate, blockSize);

        for (int start = 0; start < sound.getNumSamples(); start += blockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, sound, channel, start, blockSize);

            processor->processBlock (block, midi);
        }

        for (int waited = 0; waited < longestWait; ++waited)
        {
            block.clear();
            processor->processBlock (block, midi);

            if (waited >= longestWait - lastSecond || processor->sleptThroughLastBlock())
                peak = std::max (peak, block.getMagnitude (0, blockSize));

            if (processor->sleptThroughLastBlock())
            {
                seconds = waited * blockSize / sampleRate;
                break;
            }
        }
    }

    state.counters["seconds_to_sleep"] = seconds;
    state.counters["residual_peak_dbfs"] = juce::Decibels::gainToDecibels (peak, -std::numeric_limits<float>::infinity());
}

void presetsAndRooms (benchmark::internal::Benchmark* benchmark)
{
    for (int choice = -1; choice >= -3; --choice)
        benchmark->Arg (choice);

    for (int i = 0; i < (int) FactoryPresets::all().size(); ++i)
        benchmark->Arg (i);
}
} // namespace

BENCHMARK (silentChain)->ArgsProduct ({ { 0, 1, 2, 3 }, { 32, 128, 512, 2048 } })->ArgNames ({ "input", "block" })->UseRealTime();
BENCHMARK (wakingChain)->ArgsProduct ({ { 32, 128, 512, 2048 } })->ArgNames ({ "block" })->UseManualTime();
BENCHMARK (sleepingInstances)->ArgsProduct ({ { 1, 64 }, { 0, 1 } })->ArgNames ({ "instances", "cleared" })->UseRealTime();
BENCHMARK (timeToSleep)->Apply (presetsAndRooms)->ArgName ("choice")->Iterations (1)->Unit (benchmark::kMillisecond);
