#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
/** Resonance of the input high-pass: a marked peak at the cut-off. */
const float highPassQ = std::pow (10.0f, 0.6f);

/** True when a sample is NaN or infinite (all exponent bits set); written on the bits so
    that the compiler vectorises the scan. */
bool containsNonFinite (const float* samples, int numSamples) noexcept
{
    std::uint32_t found = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        found |= (bits & 0x7f800000u) == 0x7f800000u;
    }

    return found != 0;
}

/** Replaces NaN and infinite samples by silence, so that one bad sample from the host
    cannot poison the filter and reverb memories until the next preparation. */
void silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        if (containsNonFinite (samples, buffer.getNumSamples()))
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
    }
}
} // namespace

float PluginAudioProcessor::highestSafeCutoff (double sampleRate) noexcept { return (float) (0.45 * sampleRate); }

void PluginAudioProcessor::updateParameters()
{
    roomSizeValue = roomSizeParameter->load();
    dryWetValue = dryWetParameter->load();
    dampingValue = dampingParameter->load();
    frequencyValue = frequencyParameter->load();
    parametersChanged.store (true, std::memory_order_release);
}

void PluginAudioProcessor::applyPendingParameters() noexcept
{
    if (! parametersChanged.exchange (false, std::memory_order_acquire))
        return;

    // A value that is not a finite number (which no parameter should ever hold) keeps the
    // setting in use: a filter or reverb built from it would output NaN for good.
    const auto keepIfNotFinite = [] (float value, float current) { return std::isfinite (value) ? value : current; };

    reverbParameters.wetLevel = 1.0f;
    reverbParameters.roomSize = keepIfNotFinite (roomSizeValue / 100.0f, reverbParameters.roomSize);
    reverbParameters.damping = keepIfNotFinite (dampingValue / 100.0f, reverbParameters.damping);
    reverb.setParameters (reverbParameters);

    if (sampleRateHz <= 0 || ! std::isfinite ((float) frequencyValue))
        return;

    const auto cutoff = juce::jmin ((float) frequencyValue, highestSafeCutoff (sampleRateHz));
    *highPassCoefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass ((double) sampleRateHz, cutoff, highPassQ);
}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    blockProcessed = true;

    if (buffer.getNumChannels() == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, buffer.getNumSamples());

    // The mix is read once: it holds for the whole block, however it is sliced.
    dryWetValue = dryWetParameter->load();
    const float mix = dryWetValue / 100.0f;

    sampleRateHz = (int) getSampleRate();
    applyPendingParameters();
    silenceNonFiniteSamples (buffer);

    // Hosts may exceed the prepared block size; the scratch buffer is never grown here, so
    // such a block is processed in slices of the prepared size.
    const auto sliceLength = dryBuffer.getNumSamples();

    if (sliceLength == 0)
        return;

    for (int start = 0; start < buffer.getNumSamples(); start += sliceLength)
    {
        if (! processSlice (buffer, start, juce::jmin (sliceLength, buffer.getNumSamples() - start), mix))
        {
            // Huge finite input can overflow the resonant filter; its state and the reverb's
            // would then stay infinite for good. Start both afresh and let this block be silent.
            for (auto* filter : highPassFilters)
                filter->reset();

            reverb.reset();
            buffer.clear();
            return;
        }
    }
}

bool PluginAudioProcessor::isFinite (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (containsNonFinite (buffer.getReadPointer (channel, startSample), numSamples))
            return false;

    return true;
}

bool PluginAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, float mix) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto stereo = numChannels >= 2;

    dryBuffer.copyFrom (0, 0, buffer, 0, startSample, numSamples);
    dryBuffer.copyFrom (1, 0, buffer, stereo ? 1 : 0, startSample, numSamples);

    // Channels beyond the prepared filter count (only possible when a host breaks the
    // layout contract) skip the high-pass rather than touch a filter that does not exist.
    juce::dsp::AudioBlock<float> block (buffer);
    auto slice = block.getSubBlock ((size_t) startSample, (size_t) numSamples);

    for (int channel = 0; channel < juce::jmin (numChannels, highPassFilters.size()); ++channel)
    {
        auto channelBlock = slice.getSingleChannelBlock ((size_t) channel);
        highPassFilters.getUnchecked (channel)->process (juce::dsp::ProcessContextReplacing<float> (channelBlock));
    }

    // An infinite filter output may not reach the reverb's output within this slice, but it
    // would fill its delay lines: checked here as well as at the end.
    if (! isFinite (buffer, startSample, numSamples))
        return false;

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = stereo ? buffer.getWritePointer (1, startSample) : left;
    reverb.processStereo (left, right, numSamples);

    const auto* dryLeft = dryBuffer.getReadPointer (0);
    const auto* dryRight = stereo ? dryBuffer.getReadPointer (1) : dryLeft;

    // left = m·left + (1 − m)·dry, then right = (1 − m)·dry + m·right, whole-block vector
    // operations with the same arithmetic as a per-sample loop. With one channel left and
    // right alias, so the second step re-mixes the first one's result: the mono output is
    // (1 − m²)·dry + m²·wet.
    using Vector = juce::FloatVectorOperations;
    Vector::multiply (left, mix, numSamples);
    Vector::addWithMultiply (left, dryLeft, 1.0f - mix, numSamples);
    Vector::multiply (right, mix, numSamples);
    Vector::addWithMultiply (right, dryRight, 1.0f - mix, numSamples);

    if (! isFinite (buffer, startSample, numSamples))
        return false;

    pushMeanToFifo (left, right, numSamples);
    return true;
}
