/*
 * Gathers audio samples into blocks and turns each accepted block into levels for a spectrum
 * display. The push methods fill sampleFifo from fifoWritePos on; a full block is copied to
 * fftBuffer and announced through fftBlockReady. computeSpectrumFrame then transforms that buffer
 * in place and writes scopeLevels, without clearing the flag itself, so later blocks are dropped
 * until it is cleared elsewhere.
 */
#include "PluginProcessor.h"

#include <cmath>

void PluginAudioProcessor::handOverFullFifo() noexcept
{
    // Blocks are never queued: while the message thread still holds the last one, the
    // gathered samples are dropped and gathering starts again.
    if (! fftBlockReady.load (std::memory_order_acquire))
    {
        std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
        std::copy (sampleFifo.begin(), sampleFifo.end(), fftBuffer.begin());
        // Set last, with release order, so that a reader acquiring the flag sees the finished
        // copy.
        fftBlockReady.store (true, std::memory_order_release);
    }

    fifoWritePos = 0;
}

void PluginAudioProcessor::pushSampleToFifo (float sample) noexcept
{
    // A full block is handed over only when the next sample arrives, which keeps the write below
    // inside the array.
    if (fifoWritePos == fftSize)
        handOverFullFifo();

    sampleFifo[(size_t) fifoWritePos++] = sample;
    fifoZeroRun = 0;
}

template <typename WriteRun>
void PluginAudioProcessor::pushRunsToFifo (int numSamples, WriteRun&& writeRun) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        if (fifoWritePos == fftSize)
            handOverFullFifo();

        // A run stops at the end of the block: 256 samples with 100 slots left give a run of 100,
        // and the rest start at slot 0.
        const auto count = juce::jmin (numSamples - done, fftSize - fifoWritePos);
        writeRun (sampleFifo.data() + fifoWritePos, done, count);
        fifoWritePos += count;
        done += count;
    }
}

void PluginAudioProcessor::pushMeanToFifo (const float* left, const float* right, int numSamples) noexcept
{
    // pushSampleToFifo ((right[i] + left[i]) * 0.5f) for each i, a run at a time.
    pushRunsToFifo (numSamples, [&] (float* destination, int offset, int count)
                    { blockPasses->mean (destination, left + offset, right + offset, count); });
    fifoZeroRun = 0;
}

void PluginAudioProcessor::pushSilenceToFifo (int numSamples) noexcept
{
    // After fftSize zeros in a row every slot already holds zero, so only the position moves and
    // full blocks are still handed over.
    if (fifoZeroRun < fftSize)
        pushRunsToFifo (numSamples, [] (float* destination, int, int count) { std::fill_n (destination, count, 0.0f); });
    else
        pushRunsToFifo (numSamples, [] (float*, int, int) {});

    fifoZeroRun = juce::jmin (fftSize, fifoZeroRun + numSamples);
}

int PluginAudioProcessor::spectrumBinForPoint (int point) noexcept
{
    // The mixed single and double precision steps are part of the map: they decide which
    // neighbouring points share a bin.
    const float proportion = (float) point * 0.001953125f * 0.67f + 0.3f;
    // Point 0 gives about 0.3 / 0.1 - 10 = -7, so a ratio near 1/128 and a bin near fftSize / 256.
    const double exponent = (double) (proportion / 0.1f - 10.0f) * std::log (2.0);
    const auto ratio = (float) std::exp (exponent);
    const auto bin = (int) ((double) (ratio * (float) PluginAudioProcessor::fftSize) * 0.5);
    return juce::jlimit (0, PluginAudioProcessor::fftSize / 2, bin);
}

void PluginAudioProcessor::computeSpectrumFrame()
{
    static const auto pointToBin = []
    {
        std::array<int, scopePoints> bins {};

        for (int point = 0; point < scopePoints; ++point)
            bins[(size_t) point] = spectrumBinForPoint (point);

        return bins;
    }();

    spectrumWindow.multiplyWithWindowingTable (fftBuffer.data(), (size_t) fftSize);
    spectrumFft.performFrequencyOnlyForwardTransform (fftBuffer.data());

    constexpr float floorDecibels = -100.0f;
    const auto fftNormalisation = juce::Decibels::gainToDecibels ((float) fftSize, floorDecibels);

    for (int point = 0; point < scopePoints; ++point)
    {
        const auto magnitude = fftBuffer[(size_t) pointToBin[(size_t) point]];
        // A magnitude of fftSize reads as 0 dB and maps to 1; -50 dB maps to 0.5.
        const auto decibels = juce::Decibels::gainToDecibels (magnitude, floorDecibels) - fftNormalisation;
        scopeLevels[(size_t) point] = juce::jmap (juce::jlimit (floorDecibels, 0.0f, decibels), floorDecibels, 0.0f, 0.0f, 1.0f);
    }
}

void PluginAudioProcessor::applyPendingSpectrumReset() noexcept
{
    // The exchange takes the request as it reads it, so several requests made before this call
    // cause one clearing.
    if (spectrumResetPending.exchange (false, std::memory_order_acq_rel))
        scopeLevels.fill (0.0f);
}
