#include "PluginProcessor.h"

#include <cmath>

namespace
{
/** Resonance of the input high-pass: a marked peak at the cut-off. */
const float highPassQ = std::pow (10.0f, 0.6f);
} // namespace

float PluginAudioProcessor::highestSafeCutoff (double sampleRate) noexcept { return (float) (0.45 * sampleRate); }

float PluginAudioProcessor::lowestSafeCutoff (double sampleRate) noexcept { return (float) (6.5e-5 * sampleRate); }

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
    // Most blocks find nothing published: a plain load answers them without the locked
    // exchange, which only a raised flag needs.
    if (! parametersChanged.load (std::memory_order_acquire) || ! parametersChanged.exchange (false, std::memory_order_acquire))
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

    cutoffTarget = juce::jlimit (lowestSafeCutoff (sampleRateHz), highestSafeCutoff (sampleRateHz), (float) frequencyValue);
    cutoffGlide.setTarget (std::log2 (cutoffTarget));
}

void PluginAudioProcessor::snapGlides() noexcept
{
    mixGlide.snap (dryWetValue / 100.0f);

    if (sampleRateHz <= 0)
        return;

    cutoffGlide.snap (std::log2 (cutoffTarget));
    designHighPass (cutoffTarget);
}

void PluginAudioProcessor::designHighPass (float cutoff) noexcept
{
    *highPassCoefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass ((double) sampleRateHz, cutoff, highPassQ);
}

const BlockPasses& PluginAudioProcessor::blockPassesFor (StereoReverb::Path path) noexcept
{
#if VENDRILL_REVERB_AVX
    if (path == StereoReverb::Path::avx512 && StereoReverb::canUse (path))
        return avx512BlockPasses;

    if (path == StereoReverb::Path::avx && StereoReverb::canUse (path))
        return avxBlockPasses;
#else
    juce::ignoreUnused (path);
#endif

    return baselineBlockPasses;
}

void PluginAudioProcessor::useReverbPath (StereoReverb::Path path) noexcept
{
    if (! StereoReverb::canUse (path))
        return;

    reverb.usePath (path);
    blockPasses = &blockPassesFor (path);
}

/** Replaces NaN and infinite samples by silence, so that one bad sample from the host
    cannot poison the filter and reverb memories until the next preparation. */
void PluginAudioProcessor::silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer) const noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        if (blockPasses->containsNonFinite (samples, buffer.getNumSamples()))
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
    }
}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { process (buffer, false); }

void PluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { process (buffer, true); }

void PluginAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    // A release store, not the default locked exchange: the editor only needs to see the flag.
    blockProcessed.store (true, std::memory_order_release);

    // An empty block (a host flushing its parameters) is no first block: it takes nothing in,
    // so a bypass state or a value arriving after it still applies at once at the first block
    // that holds audio.
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0 || ! rateSupported)
        return;

    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, buffer.getNumSamples());

    // The state the host asks for at the first block (a session saved bypassed) holds at once;
    // later switches glide.
    const auto bypassTarget = bypassed ? 1.0f : 0.0f;

    if (bypassStateKnown)
        bypassGlide.setTarget (bypassTarget);
    else
        bypassGlide.snap (bypassTarget);

    bypassStateKnown = true;

    if (bypassed && ! bypassGlide.isGliding())
    {
        passThroughBypassed (buffer);
        return;
    }

    chainAtRest = false;

    // The mix's target is read once per block, however the block is sliced; the mix glides
    // towards it sample by sample. The store is relaxed: nothing else is handed over through
    // dryWetValue, and the default store is a locked exchange on every block.
    const auto dryWet = dryWetParameter->load();
    dryWetValue.store (dryWet, std::memory_order_relaxed);
    mixGlide.setTarget (dryWet / 100.0f);

    applyPendingParameters();

    // Values that arrive between preparation and the first block (a restored session, the
    // host's automation at the start of playback) apply at once; later changes glide.
    if (! processedSincePreparation)
    {
        snapGlides();
        processedSincePreparation = true;
    }

    // The reverb takes +0 alone when +0 comes in to a high-pass at rest; then a reverb found at
    // rest needs no processing, and otherwise it is checked for rest after the block.
    const auto reverbTakesSilence = highPassFilters.isAtRest() && inputHoldsOnlyZeros (buffer);
    asleep = sleepAllowed && reverbTakesSilence && reverb.isAtRest();

    if (asleep)
    {
        sleepThrough (buffer.getNumSamples());
        return;
    }

    silenceNonFiniteSamples (buffer);

    // Hosts may exceed the prepared block size; the scratch buffer is never grown here, so
    // such a block is processed in slices of the prepared size.
    const auto sliceLength = dryBuffer.getNumSamples();

    if (sliceLength == 0)
        return;

    for (int start = 0; start < buffer.getNumSamples(); start += sliceLength)
    {
        if (! processSlice (buffer, start, juce::jmin (sliceLength, buffer.getNumSamples() - start)))
        {
            // Huge finite input can overflow the resonant filter; its state and the reverb's
            // would then stay infinite for good. Start both afresh and let this block be silent.
            highPassFilters.reset();
            reverb.reset();
            buffer.clear();
            return;
        }
    }

    if (reverbTakesSilence)
        reverb.checkForRest();
    else
        reverb.forgetRest();
}

void PluginAudioProcessor::passThroughBypassed (juce::AudioBuffer<float>& buffer) noexcept
{
    asleep = false;

    if (! chainAtRest)
    {
        highPassFilters.reset();
        reverb.reset();
        chainAtRest = true;
        processedSincePreparation = false;
    }

    // The analyser shows the output, which is now the input; a sample that is not finite would
    // spoil its frames, so such a block is left out of it.
    const auto numSamples = buffer.getNumSamples();

    if (isFinite (buffer, 0, numSamples))
        pushMeanToFifo (buffer.getReadPointer (0), buffer.getReadPointer (buffer.getNumChannels() >= 2 ? 1 : 0), numSamples);
}

bool PluginAudioProcessor::isFinite (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) const noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (blockPasses->containsNonFinite (buffer.getReadPointer (channel, startSample), numSamples))
            return false;

    return true;
}

bool PluginAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto stereo = buffer.getNumChannels() >= 2;

    dryBuffer.copyFrom (0, 0, buffer, 0, startSample, numSamples);
    dryBuffer.copyFrom (1, 0, buffer, stereo ? 1 : 0, startSample, numSamples);

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = stereo ? buffer.getWritePointer (1, startSample) : left;

    // Two distinct channels at a settled cut-off: the reverb steps the high-pass between its
    // combs' samples, so that the two recursions overlap. On either path every filtered sample
    // reaches its own output sample only through products with finite gains and sums (a
    // non-finite value times zero is NaN), so a filter output that is not finite (huge input
    // overflowing the resonance) is found by the one check at the end.
    if (stereo && left != right && highPassFilters.getNumChannels() == 2 && ! cutoffGlide.isGliding())
    {
        auto highPass = highPassFilters.startRun (*highPassCoefficients);
        reverb.processStereo (left, right, numSamples, &highPass);
        highPassFilters.finishRun (highPass);
    }
    else
    {
        applyHighPass (buffer, startSample, numSamples);
        reverb.processStereo (left, right, numSamples);
    }

    mixDryAndWet (left, right, dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (stereo ? 1 : 0), numSamples);
    fadeTowardsInput (left, stereo ? right : nullptr, numSamples);

    if (! isFinite (buffer, startSample, numSamples))
        return false;

    pushMeanToFifo (left, right, numSamples);
    return true;
}

void PluginAudioProcessor::applyHighPass (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // Channels beyond the prepared filter count (only possible when a host breaks the
    // layout contract) skip the high-pass rather than touch a filter that does not exist.
    const auto numFiltered = juce::jmin (buffer.getNumChannels(), highPassFilters.getNumChannels());

    if (numFiltered == 0)
        return;

    if (cutoffGlide.isGliding())
    {
        glideCutoff (&buffer, startSample, numSamples);
        return;
    }

    auto* right = numFiltered > 1 ? buffer.getWritePointer (1, startSample) : nullptr;
    highPassFilters.process (buffer.getWritePointer (0, startSample), right, numSamples, *highPassCoefficients);
}

void PluginAudioProcessor::glideCutoff (juce::AudioBuffer<float>* buffer, int startSample, int numSamples) noexcept
{
    // A gliding cut-off redesigns the shared coefficients between short runs; the filters
    // keep their state across each redesign.
    const auto numFiltered = buffer == nullptr ? 0 : juce::jmin (buffer->getNumChannels(), highPassFilters.getNumChannels());

    for (int offset = 0; offset < numSamples; offset += cutoffRedesignInterval)
    {
        const auto length = juce::jmin (cutoffRedesignInterval, numSamples - offset);
        const auto logCutoff = cutoffGlide.skip (length);
        designHighPass (cutoffGlide.isGliding() ? std::exp2 (logCutoff) : cutoffTarget);

        if (numFiltered > 0)
            highPassFilters.process (buffer->getWritePointer (0, startSample + offset),
                                     numFiltered > 1 ? buffer->getWritePointer (1, startSample + offset) : nullptr, length,
                                     *highPassCoefficients);
    }
}

void PluginAudioProcessor::mixDryAndWet (float* left, float* right, const float* dryLeft, const float* dryRight, int numSamples) noexcept
{
    // left = m·left + (1 − m)·dry, then right = (1 − m)·dry + m·right, each as a whole pass
    // (the same arithmetic whether the mix glides or not). With one channel left and right
    // alias, so the second pass re-mixes the first one's result: the mono output is
    // (1 − m²)·dry + m²·wet.
    const auto gliding = mixGlide.fill (mixRamp, numSamples);
    const auto mix = mixGlide.getTarget();

    for (auto [wet, dry] : { std::pair { left, dryLeft }, std::pair { right, dryRight } })
    {
        blockPasses->mixGliding (wet, dry, mixRamp, gliding);
        blockPasses->mix (wet + gliding, dry + gliding, mix, numSamples - gliding);
    }
}

void PluginAudioProcessor::fadeTowardsInput (float* left, float* right, int numSamples) noexcept
{
    if (! bypassGlide.isGliding() && bypassGlide.getTarget() == 0.0f)
        return;

    const auto gliding = bypassGlide.fill (bypassRamp, numSamples);
    const auto settled = bypassGlide.getTarget();

    for (auto [output, input] : { std::pair { left, dryBuffer.getReadPointer (0) }, std::pair { right, dryBuffer.getReadPointer (1) } })
    {
        if (output == nullptr)
            continue;

        for (int i = 0; i < gliding; ++i)
            output[i] = output[i] * (1.0f - bypassRamp[i]) + input[i] * bypassRamp[i];

        for (int i = gliding; i < numSamples; ++i)
            output[i] = output[i] * (1.0f - settled) + input[i] * settled;
    }
}
