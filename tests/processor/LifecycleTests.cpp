/*
 * Checks what a processor reports and holds around preparation: the channel layouts it accepts,
 * how its filter count and dry buffer follow the latest prepareToPlay, that preparing again
 * silences old tails, and the fixed answers a host reads. A bare PluginAudioProcessor serves where
 * construction or a raw prepareToPlay is the subject; ProcessorFixture serves where audio is run
 * or one processor is prepared repeatedly. The last test turns to the harness and shows that a
 * failed JUCE assertion counts as a test failure.
 */
#include "helpers/ProcessorFixture.h"
#include "helpers/SignalHelpers.h"
#include "processor/BlockSizeRange.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    // Becomes part of the test's name, so it must be unique and hold only characters that
    // GoogleTest allows there.
    const char* name;
    Set input, output;
    bool accepted;
};

class LayoutSupport : public testing::TestWithParam<LayoutCase>
{
};

TEST_P (LayoutSupport, AcceptsOnlyMatchingMonoOrStereo)
{
    PluginAudioProcessor processor;
    const auto& c = GetParam();
    // Each set goes in as the only bus on its side. Matching sets are not enough: 5.1 to 5.1 is
    // still refused.
    EXPECT_EQ (processor.checkBusesLayoutSupported ({ { c.input }, { c.output } }), c.accepted);
}

INSTANTIATE_TEST_SUITE_P (Layouts, LayoutSupport,
                          testing::Values (LayoutCase { "MonoToMono", Set::mono(), Set::mono(), true },
                                           LayoutCase { "StereoToStereo", Set::stereo(), Set::stereo(), true },
                                           LayoutCase { "MonoToStereo", Set::mono(), Set::stereo(), false },
                                           LayoutCase { "StereoToMono", Set::stereo(), Set::mono(), false },
                                           LayoutCase { "Surround51", Set::create5point1(), Set::create5point1(), false },
                                           LayoutCase { "Quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false },
                                           LayoutCase { "DisabledToStereo", Set::disabled(), Set::stereo(), false }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (Lifecycle, RepeatedPreparationKeepsScratchBufferAndMatchesFilterCount)
{
    ProcessorFixture fixture (2, 48000.0, 512);
    EXPECT_EQ (fixture.processor->getNumHighPassFilters(), 2);
    // The address stands for the allocation: preparing again with the same arguments must leave
    // the same storage in place, not merely a buffer of equal size.
    const auto* scratch = fixture.processor->getDryBuffer().getReadPointer (0);

    fixture.prepare (2, 48000.0, 512);
    EXPECT_EQ (fixture.processor->getDryBuffer().getReadPointer (0), scratch);
    EXPECT_EQ (fixture.processor->getDryBuffer().getNumChannels(), 2);
    EXPECT_EQ (fixture.processor->getDryBuffer().getNumSamples(), 512);

    // Fewer channels and a shorter block must both take effect: the filters drop from 2 to 1 and
    // the dry buffer from 512 samples to 256.
    fixture.prepare (1, 48000.0, 256);
    EXPECT_EQ (fixture.processor->getNumHighPassFilters(), 1);
    EXPECT_EQ (fixture.processor->getDryBuffer().getNumSamples(), 256);
}

/** Whatever maximum a caller announces, the scratch buffers hold at most the largest prepared
    size (an absurd maximum would allocate gigabytes, or throw); blocks up to the announcement
    are processed in slices and sound as on a processor prepared for them. */
TEST (Lifecycle, AnAbsurdMaximumBlockSizePreparesTheLargestSize)
{
    constexpr auto largest = BlockSizeRange::largestPrepared;

    // Pairs of announced and expected size: anything above the largest is capped and a negative
    // size counts as 0. Only the first pair spells out its type, which the braced lists after it
    // take on.
    for (const auto& [announced, prepared] : { std::pair { largest, largest }, { largest + 1, largest }, { INT_MAX, largest }, { -7, 0 } })
    {
        SCOPED_TRACE (announced);
        // A new processor for each pair, so that a buffer left by an earlier size cannot satisfy
        // the check.
        PluginAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, announced);
        processor.prepareToPlay (48000.0, announced);
        EXPECT_EQ (processor.getDryBuffer().getNumSamples(), prepared);
    }

    PluginAudioProcessor absurd, reference;
    absurd.prepareToPlay (48000.0, INT_MAX);
    reference.prepareToPlay (48000.0, largest + 300);
    // The block is 300 samples longer than the scratch buffers can hold, so it cannot be processed
    // in one piece.
    auto output = signals::noise (2, largest + 300), expected = output;
    juce::MidiBuffer midi;
    absurd.processBlock (output, midi);
    reference.processBlock (expected, midi);

    for (int channel = 0; channel < 2; ++channel)
        ASSERT_EQ (std::memcmp (output.getReadPointer (channel), expected.getReadPointer (channel),
                                sizeof (float) * (size_t) output.getNumSamples()),
                   0);
}

TEST (Lifecycle, PreparationResetsFilterAndReverbMemories)
{
    ProcessorFixture fixture;
    fixture.setValue (ParameterIds::dryWet, 100.0f);
    auto loud = signals::noise (2, 48000);
    fixture.process (loud);

    // Nothing but this call stands between the noise and the silence, so it alone must empty the
    // memories.
    fixture.prepare (2, 48000.0, 512);
    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    fixture.process (silence);

    // Compared with exact zero, since even a faint remainder of the noise would mean that some
    // memory survived.
    EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);
}

TEST (Lifecycle, ThemeIndexFollowsTheDefaultThemeAtConstruction)
{
    PluginAudioProcessor processor;
    EXPECT_EQ (processor.themeIndex, 1);
}

TEST (Lifecycle, OffersOneProgramNamedDefault)
{
    PluginAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (Lifecycle, HostAnswersAreFixed)
{
    ProcessorFixture fixture;
    auto& processor = *fixture.processor;
    EXPECT_EQ (processor.getName(), "Vendrill");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}
} // namespace

namespace
{
TEST (TestHarness, FailedJuceAssertionFailsTheTest)
{
#if JUCE_LOG_ASSERTIONS
    // Passes only if the statement raises exactly one non-fatal failure containing this text.
    // Without compiled-in assertions jassertfalse raises none, hence the skip in the other branch.
    EXPECT_NONFATAL_FAILURE (jassertfalse, "JUCE Assertion failure");
#else
    GTEST_SKIP() << "JUCE's assertions are compiled in only in the test command's assertions build";
#endif
}
} // namespace
