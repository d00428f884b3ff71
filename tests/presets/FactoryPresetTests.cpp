/*
 * Checks the factory presets against a processor created directly, with no host in between. The
 * preset list is tested for distinct entries and for lookup by name, then the binary state built
 * from a preset is loaded into a processor and read back. The two helpers work in a parameter's
 * own units, so preset fields can be compared with what the processor holds. Each test that needs
 * a processor makes a fresh one, so no settings carry over.
 */
#include "presets/FactoryPresets.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
float valueOf (PluginAudioProcessor& processor, const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

void setValue (PluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    // The host-facing setter takes a 0 to 1 position, so the plain value is converted through the
    // parameter's own range first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

TEST (FactoryPresets, AboutADozenWithDistinctNamesAndSettings)
{
    const auto& presets = FactoryPresets::all();
    EXPECT_GE (presets.size(), 10u);

    std::set<juce::String> names;
    std::set<std::tuple<float, float, float, float>> settings;

    for (const auto& preset : presets)
    {
        // Lower-casing makes names that differ only in case collapse into one entry, which the
        // size comparison below then reports.
        names.insert (juce::String (preset.name).toLowerCase());
        settings.insert ({ preset.roomSize, preset.damping, preset.dryWet, preset.frequency });
    }

    EXPECT_EQ (names.size(), presets.size());
    EXPECT_EQ (settings.size(), presets.size());
}

TEST (FactoryPresets, AreFoundByNameWhateverTheCase)
{
    const auto& first = FactoryPresets::all().front();

    // Addresses are compared, so the lookup must return the element inside the shared list and not
    // a copy.
    EXPECT_EQ (FactoryPresets::find (first.name), &first);
    EXPECT_EQ (FactoryPresets::find (juce::String (first.name).toUpperCase()), &first);
    EXPECT_EQ (FactoryPresets::find ("No Such Preset"), nullptr);
    EXPECT_EQ (FactoryPresets::find (""), nullptr);
}

TEST (FactoryPresets, EachStateSetsTheFourSoundParametersAndKeepsTheTheme)
{
    for (const auto& preset : FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        const auto state = FactoryPresets::stateOf (preset);

        const auto xml = PluginAudioProcessor::readAcceptedState (state.getData(), (int) state.getSize());
        // A null result ends the whole test here, as the next checks dereference it.
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildByAttribute ("id", ParameterIds::backColor), nullptr) << "a preset holds no theme";
        EXPECT_FALSE (xml->hasAttribute (PluginAudioProcessor::windowSizeAttribute)) << "nor a window size";

        PluginAudioProcessor processor;
        processor.windowSizePercent = 150;
        // Set before the load, so a parameter the state left out would still read 99 afterwards.
        for (auto* id : { ParameterIds::roomSize, ParameterIds::damping, ParameterIds::dryWet })
            setValue (processor, id, 99.0f);
        setValue (processor, ParameterIds::frequency, 15000.0f);
        setValue (processor, ParameterIds::backColor, 4.0f);

        processor.setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_FLOAT_EQ (valueOf (processor, ParameterIds::roomSize), preset.roomSize);
        EXPECT_FLOAT_EQ (valueOf (processor, ParameterIds::damping), preset.damping);
        EXPECT_FLOAT_EQ (valueOf (processor, ParameterIds::dryWet), preset.dryWet);
        // Near 15000 adjacent floats lie about 0.001 apart, so this allows roughly five steps; at
        // lower frequencies it is far looser than the four steps of the checks above.
        EXPECT_NEAR (valueOf (processor, ParameterIds::frequency), preset.frequency, 0.005f);
        EXPECT_EQ (valueOf (processor, ParameterIds::backColor), 4.0f);
        EXPECT_EQ (processor.windowSizePercent, 150);
    }
}

TEST (FactoryPresets, StateIsWhatTheProcessorWritesLessTheThemeAndWindowSize)
{
    const auto& preset = FactoryPresets::all().back();
    PluginAudioProcessor processor;
    processor.setStateInformation (FactoryPresets::stateOf (preset).getData(), (int) FactoryPresets::stateOf (preset).getSize());

    juce::MemoryBlock written;
    processor.getStateInformation (written);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (written.getData(), (int) written.getSize());
    ASSERT_NE (xml, nullptr);
    xml->removeChildElement (xml->getChildByAttribute ("id", ParameterIds::backColor), true);
    xml->removeAttribute (PluginAudioProcessor::windowSizeAttribute);

    juce::MemoryBlock expected;
    juce::AudioProcessor::copyXmlToBinary (*xml, expected);
    // The comparison is byte for byte, so the order of elements and attributes must match too.
    EXPECT_TRUE (FactoryPresets::stateOf (preset) == expected);
}
} // namespace
