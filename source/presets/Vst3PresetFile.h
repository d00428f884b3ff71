#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The VST3 preset file (.vstpreset): a 48-byte header naming the component class, the
    chunks, and a list of where each chunk lies. Vendrill's files hold the component state
    ("Comp") and a description for preset browsers ("Info"). */
namespace Vst3PresetFile
{
/** A preset file for Vendrill's component holding that state, named in its description. */
juce::MemoryBlock write (const juce::MemoryBlock& componentState, const juce::String& presetName);

/** The component state inside a preset file made for Vendrill's component, or nothing when
    the bytes are not such a file (another class, a chunk or list out of bounds, no state). */
std::optional<juce::MemoryBlock> readComponentState (const juce::MemoryBlock& file);

/** Whether the bytes begin like a preset file, whatever they hold after. */
bool looksLikePresetFile (const juce::MemoryBlock& bytes);
} // namespace Vst3PresetFile
