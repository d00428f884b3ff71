/*
 * Drives the processor through 64 blocks under a ScopedCount and expects no counted allocation,
 * for several channel counts and block sizes. Fixture, buffers and parameter references are set up
 * before counting begins, so their own allocations stay out of the result. A second test makes a
 * known allocation, because a counter that never moved would let the first one pass.
 */
#include "AllocationCounter.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    int numChannels;
    int blockSize;
};

class AudioThread : public testing::TestWithParam<Case>
{
};

TEST_P (AudioThread, ProcessingAndParameterChangesAllocateNothing)
{
    const auto [numChannels, blockSize] = GetParam();
    ProcessorFixture fixture (numChannels, 48000.0, blockSize);
    auto buffer = signals::noise (numChannels, blockSize * 3);
    juce::AudioBuffer<float> longBlock (numChannels, blockSize * 3);
    juce::MidiBuffer midi;
    auto& frequency = fixture.parameter (ParameterIds::frequency);
    auto& roomSize = fixture.parameter (ParameterIds::roomSize);

    allocation::ScopedCount count;

    // Enough blocks for several analyser hand-overs; parameters move as host automation does,
    // on the audio thread, between blocks.
    for (int block = 0; block < 64; ++block)
    {
        frequency.setValueNotifyingHost ((float) block / 64.0f);
        roomSize.setValueNotifyingHost (1.0f - (float) block / 64.0f);
        fixture.processor->updateParameters();
        fixture.process (buffer);
        // longBlock already has room for three blocks, and true asks JUCE to keep that storage.
        longBlock.makeCopyOf (buffer, true);
        fixture.processor->processBlock (longBlock, midi);
    }

    EXPECT_EQ (count.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Layouts, AudioThread, testing::Values (Case { 1, 64 }, Case { 2, 64 }, Case { 2, 512 }, Case { 2, 1 }),
                          [] (const auto& info)
                          { return std::to_string (info.param.numChannels) + "ch_" + std::to_string (info.param.blockSize); });

// The volatile pointer makes the address escape, so the compiler cannot drop the new and delete
// pair.
std::vector<int>* volatile escapingAllocation = nullptr;

TEST (AudioThread, CounterSeesAnAllocation)
{
    allocation::ScopedCount count;
    escapingAllocation = new std::vector<int> (16);
    delete escapingAllocation;
    EXPECT_EQ (count.allocations(), 2u) << "the vector and its storage";
}
} // namespace
