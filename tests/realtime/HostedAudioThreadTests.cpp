// What the built plug-in's audio thread really does, as a host drives it through JUCE's own
// hosting: every call of the malloc family, every free and every lock inside processBlock.
// The plug-in's own code takes none (AudioThreadTests); what remains belongs to the format
// wrappers and is bounded here, so that anything new fails.
#include "InsideBinaryCeilings.h"
#include "PluginHost.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512, blocks = 64;

/** Blocks processed before counting starts: the host side fills its own buffers once. */
constexpr int warmUpBlocks = 4;

enum class Driving
{
    constantParameters,
    automatedParameters,
    stateRestoredBetweenBlocks,
    editorOpenAndAutomated,
    blocksTwiceThePreparedLength // a host sending more than it announced
};

struct Case
{
    const char* name;
    bool vst3;
    Driving driving;
    /** What the plug-in's binary (JUCE's format wrapper in it) is allowed per block: see
        docs/testing.md. The host's own side is reported, not bounded. */
    std::size_t allocationsPerBlock, locksPerBlock;
};

class HostedAudioThread : public testing::TestWithParam<Case>
{
};

TEST_P (HostedAudioThread, TakesNoMoreThanTheWrapperNeeds)
{
    const auto& test = GetParam();
    juce::String error;
    auto hosted = PluginHost::load (test.vst3 ? PluginHost::builtVst3Bundle() : PluginHost::builtLv2Bundle(), 2, rate, blockSize, error);
    ASSERT_NE (hosted.instance, nullptr) << error;
    auto& plugin = *hosted.instance;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (test.driving == Driving::editorOpenAndAutomated)
        editor.reset (plugin.createEditorIfNeeded());

    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    auto* frequency = PluginHost::findParameter (plugin, "Frequency");
    auto* dryWet = PluginHost::findParameter (plugin, "Dry/Wet");
    ASSERT_NE (frequency, nullptr);

    const auto length = test.driving == Driving::blocksTwiceThePreparedLength ? 2 * blockSize : blockSize;
    const auto input = signals::noise (2, length);
    juce::AudioBuffer<float> buffer (2, length);
    juce::MidiBuffer midi;
    std::size_t allocations = 0, frees = 0, locks = 0, allocationsInside = 0, locksInside = 0;
    realtime::countInsideBinary (test.vst3 ? "Vendrill.vst3/" : "Vendrill.lv2/");

    for (int block = -warmUpBlocks; block < blocks; ++block)
    {
        if (block == 0)
        {
            allocations = frees = locks = allocationsInside = locksInside = 0;
            realtime::clearFirstOccurrences();
        }

        // What a host does between blocks, on its own threads, is not counted.
        if (test.driving == Driving::automatedParameters || test.driving == Driving::editorOpenAndAutomated)
        {
            frequency->setValueNotifyingHost ((float) (block + warmUpBlocks) / (blocks + warmUpBlocks));
            dryWet->setValueNotifyingHost (1.0f - (float) (block + warmUpBlocks) / (blocks + warmUpBlocks));
        }
        else if (test.driving == Driving::stateRestoredBetweenBlocks)
            plugin.setStateInformation (state.getData(), (int) state.getSize());

        // Longer blocks begin once counting does: the first one is where a buffer would grow.
        buffer.setSize (2, block < 0 ? blockSize : length, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, input, channel, 0, buffer.getNumSamples());
        realtime::ScopedCount count;
        plugin.processBlock (buffer, midi);
        allocations += count.allocations();
        frees += count.frees();
        locks += count.locks();
        allocationsInside += count.allocationsInside();
        locksInside += count.locksInside();
    }

    realtime::countInsideBinary (nullptr);

    if (editor != nullptr)
    {
        plugin.editorBeingDeleted (editor.get());
        editor.reset();
    }

    std::cout << test.name << ", per block: " << (double) allocations / blocks << " allocations, " << (double) frees / blocks << " frees, "
              << (double) locks / blocks << " locks in all; in the plug-in's binary " << (double) allocationsInside / blocks
              << " allocations, " << (double) locksInside / blocks << " locks\n";

    realtime::expectWithinCeilings (allocationsInside, locksInside, test.allocationsPerBlock * blocks, test.locksPerBlock * blocks);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedAudioThread,
                          // Measured ceilings. VST3: JUCE's wrapper takes its own lock (its copy of a channel
                          // mapping, a std::vector, per input bus per block is patched out at build time, so a
                          // block allocates nothing); a parameter change locks the parameter's listener list; with
                          // the editor open JUCE's attachments post a message per change. LV2: the parameter
                          // listener locks only; a block longer than the prepared size (its wrapper resized its
                          // buffer to each block's length) allocates nothing either, and locks once per slice.
                          testing::Values (Case { "Vst3Constant", true, Driving::constantParameters, 0, 1 },
                                           Case { "Vst3Automated", true, Driving::automatedParameters, 0, 3 },
                                           Case { "Vst3StateRestored", true, Driving::stateRestoredBetweenBlocks, 0, 1 },
                                           Case { "Vst3EditorOpen", true, Driving::editorOpenAndAutomated, 2, 9 },
                                           Case { "Lv2Constant", false, Driving::constantParameters, 0, 1 },
                                           Case { "Lv2Automated", false, Driving::automatedParameters, 0, 5 },
                                           Case { "Lv2StateRestored", false, Driving::stateRestoredBetweenBlocks, 0, 1 },
                                           Case { "Lv2BlocksLongerThanPrepared", false, Driving::blocksTwiceThePreparedLength, 0, 2 }),
                          [] (const auto& test) { return std::string (test.param.name); });
} // namespace
