#pragma once

#include "RenderOptions.h"

#include <optional>

/** The saved state in a .vstpreset file or a raw state file, or nothing with the reason. */
std::optional<juce::MemoryBlock> readStateFile (const juce::File& file, juce::String& error);

/** The options take the values the plug-in holds after loading the state. */
void takeValuesFromState (RenderOptions& options, const juce::MemoryBlock& state);
