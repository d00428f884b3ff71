#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A named setting of the four sound parameters, in the parameters' own units. A preset has no
    theme and no window size: loading one leaves the window's colours and size as they are. */
struct FactoryPreset
{
    const char* name;
    float roomSize, damping, dryWet, frequency;
};

namespace FactoryPresets
{
/** Every factory preset, in the order hosts list them. */
const std::vector<FactoryPreset>& all();

/** The preset with that name, compared without regard to case, or nullptr. */
const FactoryPreset* find (const juce::String& name);

/** The preset as a saved state: what the plug-in's getStateInformation writes for these
    values, less the theme and the window size. */
juce::MemoryBlock stateOf (const FactoryPreset& preset);
} // namespace FactoryPresets
