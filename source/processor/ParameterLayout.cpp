/*
 * Builds the parameter set that the processor's constructor hands to its value tree, with a skewed
 * range so that the cut-off knob spreads low frequencies out.
 */
#include "ParameterLayout.h"
#include "PluginProcessor.h"

#include <cmath>

float geometricMidpointSkew (float minimum, float maximum)
{
    const auto ratioRoot = std::sqrt (maximum / minimum);
    // With r the root above, the geometric mean lies at 1 / (1 + r) of the range, and this
    // exponent takes it to 0.5. For 20 to 20000, r is about 31.6 and the skew about 0.199,
    // centring 632 Hz. Needs 0 < minimum < maximum.
    return 1.0f / std::log2 (1.0f + ratioRoot);
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginAudioProcessor::createParameterLayout()
{
    constexpr float lowestFrequency = 20.0f, highestFrequency = 20000.0f;
    const juce::NormalisableRange<float> frequencyRange { lowestFrequency, highestFrequency, 0.01f,
                                                          geometricMidpointSkew (lowestFrequency, highestFrequency), false };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The percentages are divided by 100 where the chain reads them.
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterIds::roomSize, "RoomSize", 0.0f, 100.0f, 50.0f),
                std::make_unique<juce::AudioParameterFloat> (ParameterIds::dryWet, "Dry/Wet", 0.0f, 100.0f, 50.0f),
                std::make_unique<juce::AudioParameterFloat> (ParameterIds::damping, "Damping", 0.0f, 100.0f, 50.0f),
                std::make_unique<juce::AudioParameterFloat> (ParameterIds::frequency, "Frequency", frequencyRange, 100.0f),
                std::make_unique<juce::AudioParameterChoice> (ParameterIds::backColor, "BackColor", themeNames, 0));
    return layout;
}
