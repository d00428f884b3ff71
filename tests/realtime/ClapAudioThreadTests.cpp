// The malloc family, frees and locks inside the built CLAP plug-in's process, driven by the
// tests' own CLAP host as a DAW drives it: constant parameters, parameter events inside every
// block, and a state loaded between blocks.
#include "InsideBinaryCeilings.h"
#include "clap/ClapTestHost.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr uint32_t blockSize = 512;
constexpr int blocks = 64, warmUpBlocks = 4;

enum class Driving
{
    constantParameters,
    eventsInsideBlocks,
    stateLoadedBetweenBlocks
};

struct ClapCase
{
    const char* name;
    Driving driving;
    /** Measured ceilings per block, in the plug-in's binary. */
    std::size_t allocationsPerBlock, locksPerBlock;
};

class ClapAudioThread : public testing::TestWithParam<ClapCase>
{
};

TEST_P (ClapAudioThread, TakesNoMoreThanTheMeasuredCeiling)
{
    const auto& test = GetParam();
    ClapTestHost::Instance clap (ClapTestHost::builtModule(), ClapTestHost::vendrillId);
    ASSERT_TRUE (clap.isCreated()) << ClapTestHost::builtModule().error;
    ASSERT_TRUE (clap.plugin->activate (clap.plugin, 48000.0, 1, blockSize));
    clap.becomeAudioThread();

    std::vector<uint8_t> state;
    ASSERT_TRUE (clap.saveState (state));
    clap_param_info_t frequency {}, dryWet {};
    const auto* params = clap.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    params->get_info (clap.plugin, 3, &frequency);
    params->get_info (clap.plugin, 1, &dryWet);

    const auto input = signals::noise (2, (int) blockSize);
    juce::AudioBuffer<float> buffer (2, (int) blockSize);
    std::size_t allocationsInside = 0, locksInside = 0;
    realtime::countInsideBinary ("Vendrill.clap");

    for (int block = -warmUpBlocks; block < blocks; ++block)
    {
        if (block == 0)
        {
            allocationsInside = locksInside = 0;
            realtime::clearFirstOccurrences();
        }

        std::vector<ClapTestHost::ParameterChange> changes;
        const auto position = (double) (block + warmUpBlocks) / (blocks + warmUpBlocks);

        if (test.driving == Driving::eventsInsideBlocks)
            changes = { { 100, frequency.id, frequency.min_value + position * (frequency.max_value - frequency.min_value) },
                        { 300, dryWet.id, dryWet.max_value * (1.0 - position) } };
        else if (test.driving == Driving::stateLoadedBetweenBlocks)
            clap.loadState (state);

        buffer.makeCopyOf (input, true);
        realtime::ScopedCount count;
        clap.process (buffer.getArrayOfWritePointers(), buffer.getArrayOfWritePointers(), 2, blockSize, changes);
        allocationsInside += count.allocationsInside();
        locksInside += count.locksInside();
    }

    realtime::countInsideBinary (nullptr);
    std::cout << test.name << ", per block in the plug-in's binary: " << (double) allocationsInside / blocks << " allocations, "
              << (double) locksInside / blocks << " locks\n";

    realtime::expectWithinCeilings (allocationsInside, locksInside, test.allocationsPerBlock * blocks, test.locksPerBlock * blocks);
    clap.plugin->deactivate (clap.plugin);
}

// Measured ceilings. A parameter event is applied as JUCE's VST3 wrapper applies one
// (setValueNotifyingHost), which locks the parameter's listener list and the processor's: two
// locks an event, two events a block. Nothing else allocates or locks.
INSTANTIATE_TEST_SUITE_P (Clap, ClapAudioThread,
                          testing::Values (ClapCase { "Constant", Driving::constantParameters, 0, 0 },
                                           ClapCase { "EventsInsideBlocks", Driving::eventsInsideBlocks, 0, 4 },
                                           ClapCase { "StateLoaded", Driving::stateLoadedBetweenBlocks, 0, 0 }),
                          [] (const auto& test) { return std::string (test.param.name); });
} // namespace
