#include "PluginProcessor.h"

bool PluginAudioProcessor::inputHoldsOnlyZeros (const juce::AudioBuffer<float>& buffer) const noexcept
{
    // A buffer that JUCE has marked cleared is +0 throughout (its own copies take it so without
    // reading it): nothing need be read. Every channel counts, those beyond the layout too: awake,
    // their non-finite samples would be silenced.
    if (buffer.hasBeenCleared())
        return true;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (! blockPasses->holdsOnlyZeros (buffer.getReadPointer (channel), buffer.getNumSamples()))
            return false;

    return true;
}

void PluginAudioProcessor::sleepThrough (int numSamples) noexcept
{
    // Slice by slice as process goes, since each glide rounds its steps per run: moved over
    // the same runs, it reaches the same values.
    const auto sliceLength = dryBuffer.getNumSamples();

    if (sliceLength == 0)
        return;

    for (int start = 0; start < numSamples; start += sliceLength)
    {
        const auto length = juce::jmin (sliceLength, numSamples - start);

        // A settled cut-off takes the high-pass inside the reverb, a gliding one (with a filter
        // to glide) the redesigning runs.
        if (cutoffGlide.isGliding() && highPassFilters.getNumChannels() > 0)
            glideCutoff (nullptr, 0, length);

        reverb.skipSilence (length);

        // Skipping moves a glide exactly as filling its ramp does, and one that rests stays put.
        mixGlide.skip (length);
        bypassGlide.skip (length);
        pushSilenceToFifo (length);
    }
}
