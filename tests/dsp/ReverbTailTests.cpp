#include "dsp/ReverbTail.h"
#include "dsp/SampleRateRange.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
enum class Stimulus
{
    impulse,
    noiseBurst
};

/** Seconds from the end of the stimulus until the last sample within 90 dB of the output's
    peak, measured on the wet signal alone. The stimulus is loud enough to keep that level well
    above the constant residue (about −130 dBFS) that the reverb's denormal guard leaves in its
    combs, which never decays and which no one hears. */
double measuredDecaySeconds (float roomSize, float damping, float cutoff, double sampleRate, Stimulus stimulus, double longest)
{
    ProcessorFixture fixture (2, sampleRate, 512);
    fixture.setValue (ParameterIds::roomSize, roomSize);
    fixture.setValue (ParameterIds::damping, damping);
    fixture.setValue (ParameterIds::dryWet, 100.0f);
    fixture.setValue (ParameterIds::frequency, cutoff);
    fixture.prepareAgain();

    const auto stimulusLength = stimulus == Stimulus::impulse ? 1 : (int) (sampleRate / 4.0);
    juce::AudioBuffer<float> response (2, stimulusLength + (int) (sampleRate * longest));
    response.clear();

    if (stimulus == Stimulus::impulse)
    {
        response.setSample (0, 0, 100.0f);
        response.setSample (1, 0, 100.0f);
    }
    else
    {
        const auto burst = signals::noise (2, stimulusLength, 7, 1.0f);
        for (int channel = 0; channel < 2; ++channel)
            response.copyFrom (channel, 0, burst, channel, 0, stimulusLength);
    }

    fixture.process (response);

    float peak = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        peak = std::max (peak, response.getMagnitude (channel, 0, response.getNumSamples()));

    const auto threshold = peak * std::pow (10.0f, -90.0f / 20.0f);
    int lastAudible = 0;

    for (int i = 0; i < response.getNumSamples(); ++i)
        if (std::abs (response.getSample (0, i)) > threshold || std::abs (response.getSample (1, i)) > threshold)
            lastAudible = i;

    EXPECT_LT (lastAudible, response.getNumSamples() - 1) << "the response outlasts what was measured";
    return std::max (0, lastAudible - stimulusLength) / sampleRate;
}

struct TailCase
{
    double sampleRate;
    float roomSize, damping, cutoff;
};

/** Reported against measured decay, after an impulse and after a burst of noise: whichever rings
    longer must be covered, and not overstated by more than 1.5 × + 0.5 s. */
void expectTailCoversTheDecay (const TailCase& c)
{
    ProcessorFixture fixture (2, c.sampleRate, 512);
    fixture.setValue (ParameterIds::roomSize, c.roomSize);
    fixture.setValue (ParameterIds::damping, c.damping);
    fixture.setValue (ParameterIds::frequency, c.cutoff);
    const auto reported = fixture.processor->getTailLengthSeconds();

    // A decay longer than the bound fails whether or not it is measured to its end.
    const auto longest = 1.5 * reported + 1.0;
    const auto measured = std::max (measuredDecaySeconds (c.roomSize, c.damping, c.cutoff, c.sampleRate, Stimulus::impulse, longest),
                                    measuredDecaySeconds (c.roomSize, c.damping, c.cutoff, c.sampleRate, Stimulus::noiseBurst, longest));

    const auto where = testing::Message() << "room " << c.roomSize << ", damping " << c.damping << ", cut-off " << c.cutoff << " Hz, "
                                          << c.sampleRate << " Hz: reported " << reported << " s, measured " << measured << " s";
    EXPECT_GE (reported, measured) << where;
    EXPECT_LE (reported, 1.5 * measured + 0.5) << where;
}

class ReverbTailGrid : public testing::TestWithParam<std::tuple<double, float>>
{
};

TEST_P (ReverbTailGrid, ReportedTailCoversTheMeasuredDecayWithoutWildlyExceedingIt)
{
    const auto [sampleRate, cutoff] = GetParam();

    for (auto roomSize : { 0.0f, 50.0f, 100.0f })
        for (auto damping : { 0.0f, 50.0f, 100.0f })
            expectTailCoversTheDecay ({ sampleRate, roomSize, damping, cutoff });
}

INSTANTIATE_TEST_SUITE_P (RatesAndCutoffs, ReverbTailGrid,
                          testing::Combine (testing::Values (44100.0, 96000.0), testing::Values (20.0f, 100.0f, 1000.0f, 20000.0f)),
                          [] (const auto& test) {
                              return std::to_string ((int) std::get<0> (test.param)) + "Hz_Cutoff" +
                                     std::to_string ((int) std::get<1> (test.param));
                          });

TEST (ReverbTail, CoversTheLongestSettingsAtTheEdgesOfTheRateRange)
{
    for (auto rate : { SampleRateRange::lowest, SampleRateRange::highest })
        for (auto cutoff : { 20.0f, 2000.0f })
            expectTailCoversTheDecay ({ rate, 100.0f, 100.0f, cutoff });
}

TEST (ReverbTail, FollowsTheSettingsAndNotTheSampleRate)
{
    EXPECT_GT (ReverbTail::seconds (1.0f, 0.0f, 100.0f, 48000.0), 4.0 * ReverbTail::seconds (0.0f, 0.0f, 100.0f, 48000.0));
    EXPECT_GT (ReverbTail::seconds (1.0f, 1.0f, 20.0f, 48000.0), ReverbTail::seconds (1.0f, 1.0f, 2000.0f, 48000.0));
    EXPECT_NEAR (ReverbTail::seconds (0.5f, 0.5f, 100.0f, 44100.0), ReverbTail::seconds (0.5f, 0.5f, 100.0f, 192000.0), 0.01);
}

TEST (ReverbTail, IsZeroOutsideTheSupportedRates)
{
    for (auto rate : { 0.0, -48000.0, 1.0, 7999.0, 768001.0, 1.0e7, std::nan (""), HUGE_VAL })
        EXPECT_EQ (ReverbTail::seconds (1.0f, 1.0f, 20.0f, rate), 0.0) << rate;

    EXPECT_GT (ReverbTail::seconds (1.0f, 1.0f, 20.0f, SampleRateRange::lowest), 0.0);
    EXPECT_GT (ReverbTail::seconds (1.0f, 1.0f, 20.0f, SampleRateRange::highest), 0.0);
}
} // namespace
