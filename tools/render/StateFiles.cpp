#include "StateFiles.h"

#include "presets/Vst3PresetFile.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

std::optional<juce::MemoryBlock> readStateFile (const juce::File& file, juce::String& error)
{
    constexpr juce::int64 largestState = 1 << 20; // states are a few hundred bytes

    if (! file.existsAsFile() || file.getSize() > largestState)
    {
        error =
            file.existsAsFile() ? file.getFullPathName() + " is too large to be a saved state" : "no state file " + file.getFullPathName();
        return std::nullopt;
    }

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
    {
        error = "cannot read " + file.getFullPathName();
        return std::nullopt;
    }

    auto state =
        Vst3PresetFile::looksLikePresetFile (bytes) ? Vst3PresetFile::readComponentState (bytes) : std::optional<juce::MemoryBlock> (bytes);

    if (! state.has_value() || PluginAudioProcessor::readAcceptedState (state->getData(), (int) state->getSize()) == nullptr)
    {
        error = file.getFullPathName() + " is not a " JucePlugin_Name " preset or saved state";
        return std::nullopt;
    }

    return state;
}

void takeValuesFromState (RenderOptions& options, const juce::MemoryBlock& state)
{
    PluginAudioProcessor plugin;
    plugin.setStateInformation (state.getData(), (int) state.getSize());

    const auto value = [&] (const char* id) { return plugin.parameters.getRawParameterValue (id)->load(); };
    options.roomSize = value (ParameterIds::roomSize);
    options.dryWet = value (ParameterIds::dryWet);
    options.damping = value (ParameterIds::damping);
    options.frequency = value (ParameterIds::frequency);
    options.theme = juce::roundToInt (value (ParameterIds::backColor));
}
