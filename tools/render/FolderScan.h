#pragma once

#include "RenderOptions.h"

/** Adds the audio files directly in a folder (not in its subfolders), by name, to the batch;
    counts what it skips and why. Names are read as bytes: one that is not UTF-8 is refused by
    name, never handed to JUCE. False when the folder cannot be read. */
bool scanFolder (RenderOptions& options, const juce::File& folder);
