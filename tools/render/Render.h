#pragma once

#include "AudioFileIO.h"
#include "CommandLine.h"

#include <functional>

/** Runs a clip through the hosted plug-in with the options' settings, in blocks of the
    options' size, after appending the tail's silence. Reports progress from 0 to 1. On success
    the clip holds the result. */
bool renderThroughPlugin (const RenderOptions& options, AudioClip& clip, juce::String& error, const std::function<void (double)>& progress);

/** Opens the plug-in's own editor off screen with the options' settings, lets its timer compute
    spectrum frames of the rendered audio up to its loudest stretch, and writes the window as PNG. */
bool writeWindowSnapshot (const juce::File& png, const RenderOptions& options, const AudioClip& rendered, juce::String& error);
