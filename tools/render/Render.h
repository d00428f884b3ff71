#pragma once

#include "AudioFileIO.h"
#include "RenderOptions.h"
#include "ScratchFiles.h"

#include <functional>
#include <optional>

/** Where a render's audio comes from: an opened file, or the demo held in memory. */
struct RenderSource
{
    double sampleRate = 0.0;
    int numChannels = 0, bitsPerSample = 32;
    juce::int64 length = 0;

    /** Fills the buffer's first numSamples samples with frames [start, start + numSamples);
        false, with the reason, when the source cannot. */
    std::function<bool (juce::AudioBuffer<float>&, juce::int64 start, int numSamples, juce::String& error)> read;
};

/** Runs the source through the hosted plug-in with the options' settings, block by block in
    blocks of the options' size, followed by the tail's silence, applies the gain and writes each
    block to the output as it is rendered: memory stays the same whatever the length. The tail
    is --tail's, or without it the automatic one (AutomaticTail), never longer than the tail the
    plug-in reports. Reports progress from 0 to 1. Returns the frames of tail written, or
    nothing with the reason. */
std::optional<juce::int64> renderThroughPlugin (const RenderOptions& options, const RenderSource& source, AudioOutput& output,
                                                juce::String& error, const std::function<void (double)>& progress);

/** Opens the plug-in's own editor off screen with the options' settings, lets its timer compute
    spectrum frames of the rendered file up to its loudest stretch, and writes the window as PNG
    into the scratch file, which the caller moves over its target once every output is written. */
bool writeWindowSnapshot (ScratchFiles::File& png, const RenderOptions& options, const juce::File& rendered, juce::String& error);
