#pragma once

#include "RenderOptions.h"

#include <optional>

/** The saved state in a .vstpreset file or a raw state file, or nothing with the reason. Only
    a regular file of at most 1 MiB is read; a device, FIFO, socket or folder is refused
    without a byte read from it or a wait for one. */
std::optional<juce::MemoryBlock> readStateFile (const juce::File& file, juce::String& error);

/** The options take the values the plug-in holds after loading the state. */
void takeValuesFromState (RenderOptions& options, const juce::MemoryBlock& state);
