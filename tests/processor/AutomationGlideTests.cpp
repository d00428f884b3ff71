#include "helpers/ProcessorFixture.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

/** The largest sample-to-sample change of channel 0 over [start, start + length). */
float largestJump (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    float largest = 0.0f;

    for (int i = start + 1; i < start + length; ++i)
        largest = std::max (largest, std::abs (buffer.getSample (0, i) - buffer.getSample (0, i - 1)));

    return largest;
}

struct StepCase
{
    const char* name;
    const char* parameterId;
    float before, after;
    float dryWet; // while the frequency steps
    double toneHz;
};

struct StepResult
{
    float stepJump, steadyJump;
};

/** A sustained 220 Hz sine through the chain, with one parameter stepped at a block boundary
    one second in. Compares the largest jump around the step with the largest jump of the
    steady signal before and well after it. */
StepResult stepThroughTheChain (const StepCase& step, int blockSize)
{
    ProcessorFixture fixture (2, rate, blockSize);
    fixture.setValue (ParameterIds::roomSize, 50.0f);
    fixture.setValue (ParameterIds::damping, 50.0f);
    fixture.setValue (ParameterIds::dryWet, step.dryWet);
    fixture.setValue (step.parameterId, step.before);
    fixture.prepareAgain();

    const auto stepAt = (int) rate / blockSize * blockSize;
    auto audio = signals::sine (2, 3 * (int) rate, step.toneHz, rate);
    juce::AudioBuffer<float> before (audio.getArrayOfWritePointers(), 2, 0, stepAt);
    juce::AudioBuffer<float> after (audio.getArrayOfWritePointers(), 2, stepAt, audio.getNumSamples() - stepAt);
    fixture.process (before);
    fixture.setValue (step.parameterId, step.after);
    fixture.process (after);

    const auto window = (int) (0.1 * rate);
    const auto steady =
        std::max (largestJump (audio, stepAt - window, window), largestJump (audio, audio.getNumSamples() - window, window));
    return { largestJump (audio, stepAt - 8, window), steady };
}

class AutomationStep : public testing::TestWithParam<std::tuple<StepCase, int>>
{
};

TEST_P (AutomationStep, JumpsNoMoreThanTheSteadySignal)
{
    const auto [step, blockSize] = GetParam();
    const auto result = stepThroughTheChain (step, blockSize);
    const auto ratio = result.stepJump / result.steadyJump;

    std::cout << step.name << " at block " << blockSize << ": largest jump at the step " << result.stepJump << ", steady "
              << result.steadyJump << ", ratio " << ratio << "\n";
    // Before the glides the step jumped 20 to 28 times the steady signal's largest jump for
    // dry/wet, and 1.14 to 1.2 times for the cut-off (the reverb smooths its steps).
    EXPECT_LE (ratio, 1.05f) << "largest jump at the step " << result.stepJump << ", steady " << result.steadyJump;
}

INSTANTIATE_TEST_SUITE_P (
    Steps, AutomationStep,
    testing::Combine (testing::Values (StepCase { "DryWet0To100", ParameterIds::dryWet, 0.0f, 100.0f, 0.0f, 220.0 },
                                       StepCase { "Frequency20To2000", ParameterIds::frequency, 20.0f, 2000.0f, 100.0f, 3000.0 },
                                       StepCase { "Frequency20To2000HalfWet", ParameterIds::frequency, 20.0f, 2000.0f, 50.0f, 3000.0 }),
                      testing::Values (32, 1024)),
    [] (const auto& test) { return std::string (std::get<0> (test.param).name) + "_Block" + std::to_string (std::get<1> (test.param)); });
} // namespace

namespace
{
TEST (AutomationGlide, ValuesThatArriveBeforeTheFirstBlockApplyAtOnce)
{
    // A restored session or the host's automation at the start of playback, after preparation.
    ProcessorFixture fixture;
    fixture.setValue (ParameterIds::dryWet, 0.0f);
    fixture.setValue (ParameterIds::frequency, 3000.0f);

    const auto input = signals::noise (2, 4096);
    auto output = input;
    fixture.process (output);

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;
}

TEST (AutomationGlide, ConstantSettingsGiveTheSameOutputWhateverTheBlockSize)
{
    // Nothing glides, so slicing the same audio differently changes no sample.
    const auto input = signals::noise (2, 8192);
    juce::AudioBuffer<float> outputs[2] { input, input };
    int blockSizes[] { 32, 1024 };

    for (int run = 0; run < 2; ++run)
    {
        ProcessorFixture fixture (2, rate, blockSizes[run]);
        fixture.process (outputs[run]);
    }

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (outputs[0].getSample (1, i), outputs[1].getSample (1, i)) << i;
}
} // namespace
