#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Parameter IDs, in the order the host lists them. They name the parameters in saved
    projects and in host automation, so they never change. */
namespace ParameterIds
{
inline constexpr auto roomSize = "topValue";
inline constexpr auto dryWet = "midValue";
inline constexpr auto damping = "lowValue";
inline constexpr auto frequency = "gain";
inline constexpr auto backColor = "backColor";
} // namespace ParameterIds

/** The six background themes, in choice-index order. */
inline const juce::StringArray themeNames { "Vibrato", "Crescendo", "Rhapsody", "Staccato", "Tremolo", "Arpeggio" };

/** Skew that puts the geometric mean of a range at the knob's centre position. */
float geometricMidpointSkew (float minimum, float maximum);
