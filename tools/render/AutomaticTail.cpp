/*
 * Quiet blocks pile up in one buffer and reach the output only when a louder block follows, so
 * whatever is still held when the caller stops is left out.
 */
#include "AutomaticTail.h"

#include <cmath>

// The extra block gives room for one more take() while fewer than quietFrames are held; the caller
// must stop once ended() is true.
AutomaticTail::AutomaticTail (int numChannels, int blockSize, double sampleRate, float barForOutput) :
    barMagnitude (barForOutput),
    quietFrames ((int) std::ceil (quietSeconds * sampleRate)),
    held (numChannels, quietFrames + blockSize)
{
}

float AutomaticTail::bar (int bitsPerSample, bool isFloat) noexcept
{
    // At 16 bits this is 0.5 * 2^-15, or 2^-16.
    return isFloat ? juce::Decibels::decibelsToGain (-150.0f, -200.0f) : (float) std::ldexp (0.5, 1 - bitsPerSample);
}

bool AutomaticTail::take (const juce::AudioBuffer<float>& frames, AudioOutput& output)
{
    const auto length = frames.getNumSamples();
    auto loudest = 0.0f;

    for (int channel = 0; channel < frames.getNumChannels(); ++channel)
        loudest = juce::jmax (loudest, frames.getMagnitude (channel, 0, length));

    if (loudest >= barMagnitude)
    {
        // Held frames go first to keep time order.
        const auto wrote = (heldFrames == 0 || output.write (held, heldFrames)) && output.write (frames, length);
        written += heldFrames + length;
        heldFrames = 0;
        return wrote;
    }

    for (int channel = 0; channel < frames.getNumChannels(); ++channel)
        held.copyFrom (channel, heldFrames, frames, channel, 0, length);

    heldFrames += length;
    return true;
}
