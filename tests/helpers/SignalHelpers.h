/*
 * Makes repeatable sine and noise buffers for a test to feed through a processor, and measures
 * what comes out by its level or by the presence of infinities and NaNs.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** Test signals and measurements made independently of the plug-in's own code. */
namespace signals
{
inline juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequency, double sampleRate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    return buffer;
}

inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, juce::int64 seed = 1234, float amplitude = 0.5f)
{
    // One generator fills the channels in turn, so they differ from each other, while the same
    // seed gives the same buffer again. With amplitude 0.5, a draw of 0 becomes -0.5 and 0.75
    // becomes 0.25.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

inline float rmsDecibels (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    // Silence has no finite decibel value, so -200 is the floor; an RMS of 0.1 gives -20.
    return juce::Decibels::gainToDecibels (buffer.getRMSLevel (channel, start, length), -200.0f);
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}
} // namespace signals
