#include "helpers/ProcessorFixture.h"
#include "dsp/ReverbTail.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Seconds from the peak of the processor's response to an impulse until the last sample
    within 90 dB of that peak, measured on the wet signal alone. The impulse is loud enough to
    keep that level well above the constant residue (about −130 dBFS) that the reverb's
    denormal guard leaves in its combs, which never decays and which no one hears. */
double measuredDecaySeconds (float roomSize, float damping, double sampleRate)
{
    ProcessorFixture fixture (2, sampleRate, 512);
    fixture.setValue (ParameterIds::roomSize, roomSize);
    fixture.setValue (ParameterIds::damping, damping);
    fixture.setValue (ParameterIds::dryWet, 100.0f);
    fixture.setValue (ParameterIds::frequency, 20.0f);
    fixture.prepareAgain();

    juce::AudioBuffer<float> response (2, (int) (sampleRate * 30.0));
    response.clear();
    response.setSample (0, 0, 100.0f);
    response.setSample (1, 0, 100.0f);
    fixture.process (response);

    int peakAt = 0;
    float peak = 0.0f;
    int lastAudible = 0;

    for (int i = 0; i < response.getNumSamples(); ++i)
    {
        const auto level = std::max (std::abs (response.getSample (0, i)), std::abs (response.getSample (1, i)));

        if (level > peak)
        {
            peak = level;
            peakAt = i;
        }
    }

    const auto threshold = peak * std::pow (10.0f, -90.0f / 20.0f);

    for (int i = 0; i < response.getNumSamples(); ++i)
        if (std::abs (response.getSample (0, i)) > threshold || std::abs (response.getSample (1, i)) > threshold)
            lastAudible = i;

    EXPECT_LT (lastAudible, response.getNumSamples() - 1) << "the response outlasts what was measured";
    return (lastAudible - peakAt) / sampleRate;
}

TEST (ReverbTail, ReportedTailCoversTheMeasuredDecayWithoutWildlyExceedingIt)
{
    for (auto sampleRate : { 44100.0, 96000.0 })
    {
        for (auto roomSize : { 0.0f, 25.0f, 50.0f, 80.0f, 100.0f })
        {
            for (auto damping : { 0.0f, 50.0f, 100.0f })
            {
                ProcessorFixture fixture (2, sampleRate, 512);
                fixture.setValue (ParameterIds::roomSize, roomSize);
                fixture.setValue (ParameterIds::damping, damping);
                const auto reported = fixture.processor->getTailLengthSeconds();
                const auto measured = measuredDecaySeconds (roomSize, damping, sampleRate);

                EXPECT_GE (reported, measured) << "room " << roomSize << ", damping " << damping << ", " << sampleRate << " Hz";
                EXPECT_LE (reported, 1.5 * measured + 0.5) << "room " << roomSize << ", damping " << damping << ", " << sampleRate << " Hz";
                std::cout << "room " << roomSize << " damping " << damping << " at " << sampleRate << " Hz: reported " << reported
                          << " s, measured " << measured << " s\n";
            }
        }
    }
}

TEST (ReverbTail, FollowsTheSettingsAndNotTheSampleRate)
{
    EXPECT_GT (ReverbTail::seconds (1.0f, 0.0f, 48000.0), 4.0 * ReverbTail::seconds (0.0f, 0.0f, 48000.0));
    EXPECT_NEAR (ReverbTail::seconds (0.5f, 0.5f, 44100.0), ReverbTail::seconds (0.5f, 0.5f, 192000.0), 0.01);
    EXPECT_EQ (ReverbTail::seconds (0.5f, 0.5f, 0.0), 0.0);
}
} // namespace
