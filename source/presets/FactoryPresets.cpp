/*
 * Serves the built-in presets from a compiled-in table and turns one into a loadable state. The
 * values pass through a temporary processor, so the state's format follows the processor's own.
 */
#include "FactoryPresets.h"

#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

namespace FactoryPresets
{
const std::vector<FactoryPreset>& all()
{
    // Built on the first call and kept until exit, so pointers from find stay valid.
    static const std::vector<FactoryPreset> presets {
#include "FactoryPresetTable.inc"
    };
    return presets;
}

const FactoryPreset* find (const juce::String& name)
{
    for (const auto& preset : all())
        if (name.equalsIgnoreCase (preset.name))
            return &preset;

    return nullptr;
}

juce::MemoryBlock stateOf (const FactoryPreset& preset)
{
    PluginAudioProcessor processor;
    const std::pair<const char*, float> values[] { { ParameterIds::roomSize, preset.roomSize },
                                                   { ParameterIds::damping, preset.damping },
                                                   { ParameterIds::dryWet, preset.dryWet },
                                                   { ParameterIds::frequency, preset.frequency } };

    for (const auto& [id, value] : values)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // The table holds plain units, but the setter takes 0 to 1.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::MemoryBlock written;
    processor.getStateInformation (written);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (written.getData(), (int) written.getSize());
    jassert (xml != nullptr);
    // The temporary processor writes its own colour and window size, which would otherwise replace
    // the user's on loading.
    xml->removeChildElement (xml->getChildByAttribute ("id", ParameterIds::backColor), true);
    xml->removeAttribute (PluginAudioProcessor::windowSizeAttribute);

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    return state;
}
} // namespace FactoryPresets
