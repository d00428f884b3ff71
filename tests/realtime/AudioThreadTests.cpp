/*
 * Runs the processor on the test's own thread as if it were the audio thread and expects no
 * allocation, free or lock while it processes. The first two tests wrap the processing calls in a
 * ScopedCount, add its numbers to running sums block by block, and check the sums after the loop,
 * since gathering a stack's text allocates. What a host would do elsewhere, such as restoring a
 * state, stays outside the counted stretch. The remaining tests turn the counter on known calls,
 * so that a zero above means nothing happened and not that the counter missed it.
 */
#include "RealtimeCounters.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

#include <shared_mutex>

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

TEST_P (AudioThread, ProcessingAndParameterChangesNeitherAllocateNorLock)
{
    const auto [numChannels, blockSize] = GetParam();
    ProcessorFixture fixture (numChannels, 48000.0, blockSize);
    auto buffer = signals::noise (numChannels, blockSize * 3);
    juce::AudioBuffer<float> longBlock (numChannels, blockSize * 3);
    juce::MidiBuffer midi;
    auto& frequency = fixture.parameter (ParameterIds::frequency);
    auto& roomSize = fixture.parameter (ParameterIds::roomSize);

    std::size_t allocations = 0, frees = 0, locks = 0;

    // Enough blocks for several analyser hand-overs; parameters move as host automation does,
    // on the audio thread, between blocks.
    for (int block = 0; block < 64; ++block)
    {
        {
            // JUCE's parameter objects lock their own listener list when a host sets them, so
            // only allocations count here; the plug-in's listener runs inside.
            realtime::ScopedCount automation;
            // Normalised values in opposite directions: frequency climbs from 0 to 63/64 while
            // room size falls from 1 to 1/64, so both change before every block.
            frequency.setValueNotifyingHost ((float) block / 64.0f);
            roomSize.setValueNotifyingHost (1.0f - (float) block / 64.0f);
            allocations += automation.allocations();
        }

        realtime::ScopedCount audio;
        fixture.processor->updateParameters();
        fixture.process (buffer);
        // The copy sits inside the counted stretch: both buffers have the same size and true keeps
        // the storage, so it adds no allocation of its own. The next call then gets three times
        // the prepared block size at once.
        longBlock.makeCopyOf (buffer, true);
        fixture.processor->processBlock (longBlock, midi);
        allocations += audio.allocations();
        frees += audio.frees();
        locks += audio.locks();
    }

    EXPECT_EQ (allocations, 0u) << realtime::firstAllocationStack();
    EXPECT_EQ (frees, 0u);
    EXPECT_EQ (locks, 0u) << realtime::firstLockStack();
}

// The last layout makes the long block just 3 samples. The names built here come out as 1ch_64 or
// 2ch_512 and must differ from each other.
INSTANTIATE_TEST_SUITE_P (Layouts, AudioThread, testing::Values (Case { 1, 64 }, Case { 2, 64 }, Case { 2, 512 }, Case { 2, 1 }),
                          [] (const auto& test)
                          { return std::to_string (test.param.numChannels) + "ch_" + std::to_string (test.param.blockSize); });

TEST (AudioThread, SleepingAndWakingNeitherAllocateNorLock)
{
    // Asleep from preparation, automated while asleep, woken by sound, cleared by bypass and
    // asleep again; a restored state arrives while it sleeps.
    ProcessorFixture fixture (2, 48000.0, 256);
    auto& dryWet = fixture.parameter (ParameterIds::dryWet);
    auto& roomSize = fixture.parameter (ParameterIds::roomSize);
    juce::MemoryBlock state;
    fixture.processor->getStateInformation (state);
    const auto sound = signals::noise (2, 256);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    std::size_t allocations = 0, frees = 0, locks = 0;
    int slept = 0;

    for (int cycle = 0; cycle < 4; ++cycle)
    {
        fixture.processor->setStateInformation (state.getData(), (int) state.getSize());

        for (int i = 0; i < 40; ++i)
        {
            dryWet.setValueNotifyingHost ((float) i / 40.0f);
            roomSize.setValueNotifyingHost (1.0f - (float) i / 40.0f);

            // Starts after the state and the parameters are set, so their locks and allocations
            // are left out.
            realtime::ScopedCount audio;
            // Ten blocks a phase: silence for i = 0 to 9, noise for 10 to 19, bypass for 20 to 29,
            // silence again for 30 to 39. The block is zeroed each time because processing leaves
            // its output there.
            const auto phase = i / 10;
            juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.0f, 256);
            juce::FloatVectorOperations::fill (block.getWritePointer (1), 0.0f, 256);

            if (phase == 1)
                block.makeCopyOf (sound, true);

            phase == 2 ? fixture.processor->processBlockBypassed (block, midi) : fixture.processor->processBlock (block, midi);
            slept += fixture.processor->sleptThroughLastBlock() ? 1 : 0;
            allocations += audio.allocations();
            frees += audio.frees();
            locks += audio.locks();
        }
    }

    // Of 160 blocks, 80 are silent and not bypassed. Without this check the test could pass with a
    // processor that never slept.
    EXPECT_GT (slept, 30);
    EXPECT_EQ (allocations, 0u) << realtime::firstAllocationStack();
    EXPECT_EQ (frees, 0u);
    EXPECT_EQ (locks, 0u) << realtime::firstLockStack();
}

// The pointer itself is volatile, so the compiler has to store it and cannot drop the matching new
// and delete.
std::vector<int>* volatile escapingAllocation = nullptr;

TEST (AudioThread, CounterSeesAnAllocation)
{
    realtime::ScopedCount count;
    escapingAllocation = new std::vector<int> (16);
    delete escapingAllocation;
    EXPECT_EQ (count.allocations(), 2u) << "the vector and its storage";
}

TEST (AudioThread, CounterSeesALock)
{
    juce::CriticalSection section;
    realtime::ScopedCount count;
    const juce::ScopedLock lock (section);
    EXPECT_EQ (count.locks(), 1u);
}

void* volatile escapingMemory = nullptr;

TEST (AudioThread, CounterSeesTheWholeMallocFamilyAndFree)
{
    // Forgets stacks left by earlier tests on this thread, so that the first one recorded is the
    // plain malloc below.
    realtime::clearFirstOccurrences();
    std::size_t allocations = 0, frees = 0;
    {
        realtime::ScopedCount count;
        escapingMemory = std::malloc (8);
        escapingMemory = std::realloc (escapingMemory, 64);
        std::free (escapingMemory);
        escapingMemory = std::calloc (4, 4);
        std::free (escapingMemory);
        escapingMemory = std::aligned_alloc (64, 64);
        std::free (escapingMemory);
        void* aligned = nullptr;
        EXPECT_EQ (posix_memalign (&aligned, 32, 32), 0);
        std::free (aligned);
        escapingMemory = new (std::nothrow) float[4];
        delete[] static_cast<float*> (escapingMemory);
        juce::HeapBlock<float> block (16);
        escapingMemory = block.get();
        allocations = count.allocations();
        frees = count.frees();
    }

    // Seven: malloc, realloc, calloc, aligned_alloc, posix_memalign, the nothrow new and the heap
    // block. The realloc counts as an allocation and not as a free.
    EXPECT_EQ (allocations, 7u) << realtime::firstAllocationStack();
    EXPECT_EQ (frees, 5u) << "the heap block is freed after counting ends";
    EXPECT_NE (realtime::firstAllocationStack().find ("(malloc+"), std::string::npos) << realtime::firstAllocationStack();
}

TEST (AudioThread, CounterSeesTryLocksAndReadWriteLocks)
{
    juce::CriticalSection section;
    juce::ReadWriteLock readWrite;
    std::shared_mutex shared;
    realtime::ScopedCount count;
    {
        const juce::ScopedTryLock tryLock (section);
        const juce::ScopedReadLock read (readWrite);
        const std::shared_lock sharedLock (shared);
    }
    {
        const std::unique_lock exclusive (shared);
    }
    // Four locks are taken by name: try, read, shared and exclusive. It is a minimum because
    // JUCE's read-write lock may use further locks inside. The shared lock must end before the
    // exclusive one, or this thread would wait for itself.
    EXPECT_GE (count.locks(), 4u);
}
} // namespace
