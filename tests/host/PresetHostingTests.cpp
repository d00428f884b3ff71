#include "PluginHost.h"
#include "helpers/MessagePump.h"
#include "helpers/SignalHelpers.h"
#include "presets/FactoryPresets.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const char* const soundParameterNames[] { "RoomSize", "Damping", "Dry/Wet", "Frequency" };

float presetValue (const FactoryPreset& preset, int index)
{
    const float values[] { preset.roomSize, preset.damping, preset.dryWet, preset.frequency };
    return values[index];
}

juce::File vst3PresetFile (const FactoryPreset& preset)
{
    return juce::File (VENDRILL_BUILT_VST3_PRESETS).getChildFile (juce::String (preset.name) + ".vstpreset");
}

/** A hosted instance with the theme set away from its default, so a preset that touched the
    theme would show. */
PluginHost::HostedPlugin loadWithTheme (const juce::File& bundle, const juce::String& theme)
{
    juce::String error;
    auto hosted = PluginHost::load (bundle, 2, rate, blockSize, error);
    EXPECT_NE (hosted.instance, nullptr) << error;

    if (hosted.instance != nullptr)
    {
        auto* themeParameter = PluginHost::findParameter (*hosted.instance, "BackColor");
        themeParameter->setValueNotifyingHost (themeParameter->getValueForText (theme));

        // As in a session, the instance has run before a preset is chosen; JUCE's LV2 host
        // sends its parameter values to the plug-in with the first block.
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        hosted.instance->processBlock (block, midi);
    }

    return hosted;
}

void processNoise (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio)
{
    audio = signals::noise (2, 8 * blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, blockSize);
        processor.processBlock (block, midi);
    }
}

/** The instance sounds like one whose four parameters were set to the preset's values the way
    a host sets them from text, both as from their first block; after that block (an LV2 plug-in
    reports parameter changes while it runs) the host sees those values and the theme is still
    "Staccato". */
void expectPresetApplied (const juce::File& bundle, juce::AudioPluginInstance& instance, const FactoryPreset& preset)
{
    auto expected = loadWithTheme (bundle, "Staccato");
    ASSERT_NE (expected.instance, nullptr);

    for (int i = 0; i < 4; ++i)
    {
        auto* parameter = PluginHost::findParameter (*expected.instance, soundParameterNames[i]);
        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (presetValue (preset, i))));
    }

    juce::AudioBuffer<float> output, expectedOutput;
    processNoise (instance, output);
    processNoise (*expected.instance, expectedOutput);

    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (PluginHost::findParameter (instance, soundParameterNames[i])->getValue(),
                     PluginHost::findParameter (*expected.instance, soundParameterNames[i])->getValue(), 1e-5f)
            << soundParameterNames[i];

    EXPECT_EQ (PluginHost::findParameter (instance, "BackColor")->getCurrentValueAsText(), "Staccato");

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), expectedOutput.getSample (channel, i)) << channel << ":" << i;
}

/** A preset that changed nothing would pass as the defaults: every preset differs from them. */
TEST (FactoryPresetFiles, NoPresetIsTheDefaultSetting)
{
    PluginAudioProcessor defaults;
    const auto value = [&] (const char* id) { return defaults.parameters.getRawParameterValue (id)->load(); };

    for (const auto& preset : FactoryPresets::all())
        EXPECT_NE (std::tuple (preset.roomSize, preset.damping, preset.dryWet, preset.frequency),
                   std::tuple (value (ParameterIds::roomSize), value (ParameterIds::damping), value (ParameterIds::dryWet),
                               value (ParameterIds::frequency)))
            << preset.name;
}

TEST (FactoryPresetFiles, Vst3FolderHoldsOneFilePerPreset)
{
    juce::StringArray expected, found;

    for (const auto& preset : FactoryPresets::all())
        expected.add (juce::String (preset.name) + ".vstpreset");

    for (const auto& file : juce::File (VENDRILL_BUILT_VST3_PRESETS).findChildFiles (juce::File::findFilesAndDirectories, false))
        found.add (file.getFileName());

    expected.sort (false);
    found.sort (false);
    EXPECT_EQ (found, expected);
}

TEST (FactoryPresetFiles, EachVst3PresetLoadsThroughJuceHosting)
{
    for (const auto& preset : FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        auto hosted = loadWithTheme (PluginHost::builtVst3Bundle(), "Staccato");
        ASSERT_NE (hosted.instance, nullptr);

        const auto hostValues = [&]
        {
            std::array<float, 4> values {};
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = PluginHost::findParameter (*hosted.instance, soundParameterNames[i])->getValue();
            return values;
        };
        const auto before = hostValues();

        juce::MemoryBlock file;
        ASSERT_TRUE (vst3PresetFile (preset).loadFileAsData (file));
        ASSERT_TRUE (juce::VST3PluginFormat::setStateFromVSTPresetFile (hosted.instance.get(), file));

        // The plug-in asks the host to read the new values from the message thread once the
        // load has returned; the host's message loop delivers that (every preset differs from
        // the defaults somewhere).
        EXPECT_TRUE (pumpMessagesUntil ([&] { return hostValues() != before; }, 5000));

        expectPresetApplied (PluginHost::builtVst3Bundle(), *hosted.instance, preset);
    }
}

TEST (FactoryPresetFiles, AVst3PresetForAnotherPlugInIsRefused)
{
    auto hosted = loadWithTheme (PluginHost::builtVst3Bundle(), "Staccato");
    ASSERT_NE (hosted.instance, nullptr);
    auto* roomSize = PluginHost::findParameter (*hosted.instance, "RoomSize");
    const auto before = roomSize->getValue();

    juce::MemoryBlock file;
    ASSERT_TRUE (vst3PresetFile (FactoryPresets::all().front()).loadFileAsData (file));
    static_cast<char*> (file.getData())[8] ^= 1; // another class ID

    EXPECT_FALSE (juce::VST3PluginFormat::setStateFromVSTPresetFile (hosted.instance.get(), file));
    EXPECT_EQ (roomSize->getValue(), before);
}

/** The index of the program with that name, which may differ between instances. */
int programNamed (juce::AudioProcessor& instance, const juce::String& name)
{
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        if (instance.getProgramName (i) == name)
            return i;

    return -1;
}

TEST (FactoryPresetFiles, EachLv2PresetIsAProgramOfTheHostedBundleAndLoads)
{
    for (const auto& preset : FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        auto hosted = loadWithTheme (PluginHost::builtLv2Bundle(), "Staccato");
        ASSERT_NE (hosted.instance, nullptr);

        const auto program = programNamed (*hosted.instance, preset.name);
        ASSERT_GE (program, 0);
        hosted.instance->setCurrentProgram (program);

        expectPresetApplied (PluginHost::builtLv2Bundle(), *hosted.instance, preset);
    }
}
} // namespace
