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

/** Applies a .vstpreset to a hosted VST3 as a host's preset browser does, through the VST3
    client that JUCE's hosting hands its extensions visitor; false when the instance is no VST3
    or the plug-in refuses the file. */
bool loadVst3Preset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    struct PresetLoader : juce::ExtensionsVisitor
    {
        explicit PresetLoader (const juce::MemoryBlock& presetFile) : bytes (presetFile) {}

        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (bytes); }

        const juce::MemoryBlock& bytes;
        bool loaded = false;
    };

    PresetLoader loader { file };
    instance.getExtensions (loader);
    return loader.loaded;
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

/** Counts the restarts JUCE's VST3 host makes of the hosted instance (each tells its listeners
    of a program and parameter-info change), apart by whether they came while a load was under
    way. JUCE's host restarts at once when the plug-in asks on the host's message thread, and
    only later, from its message loop, when it asks from any other thread. */
struct RestartRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged && details.parameterInfoChanged)
            ++(loading ? duringLoad : afterLoad);
    }

    bool loading = false;
    int duringLoad = 0, afterLoad = 0;
};

/** The four sound parameters as the host lists them now. */
std::array<float, 4> hostValues (juce::AudioProcessor& instance)
{
    std::array<float, 4> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = PluginHost::findParameter (instance, soundParameterNames[i])->getValue();
    return values;
}

/** The preset's four values as the hosted instance's parameters read them from text. */
std::array<float, 4> presetValues (juce::AudioProcessor& instance, const FactoryPreset& preset)
{
    std::array<float, 4> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = PluginHost::findParameter (instance, soundParameterNames[i])->getValueForText (juce::String (presetValue (preset, (int) i)));
    return values;
}

/** Lets the host's message loop run for a while, as a host's does after a load returns. */
void runMessageLoopFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

void expectValuesNear (const std::array<float, 4>& actual, const std::array<float, 4>& expected)
{
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-5f) << soundParameterNames[i];
}

TEST (FactoryPresetFiles, EachVst3PresetLoadsThroughJuceHosting)
{
    for (const auto& preset : FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        auto hosted = loadWithTheme (PluginHost::builtVst3Bundle(), "Staccato");
        ASSERT_NE (hosted.instance, nullptr);

        juce::MemoryBlock file;
        ASSERT_TRUE (vst3PresetFile (preset).loadFileAsData (file));
        ASSERT_TRUE (loadVst3Preset (*hosted.instance, file));

        // JUCE's preset loader reads no values itself: the plug-in's restart, made within the
        // load, is what brings them to the host.
        expectValuesNear (hostValues (*hosted.instance), presetValues (*hosted.instance, preset));

        expectPresetApplied (PluginHost::builtVst3Bundle(), *hosted.instance, preset);
    }
}

/** Every restart the plug-in asks for during a preset load or a session load reaches the host on
    the thread that called it (the host's message thread), within the load; none comes later from
    a thread of the plug-in's own. The host's values are the loaded ones when the load returns. */
TEST (FactoryPresetFiles, Vst3RestartsComeOnTheHostsThreadWithinTheLoad)
{
    const auto& hall = FactoryPresets::all()[2];
    ASSERT_STREQ (hall.name, "Large Hall");

    auto hosted = loadWithTheme (PluginHost::builtVst3Bundle(), "Staccato");
    ASSERT_NE (hosted.instance, nullptr);
    runMessageLoopFor (200);

    RestartRecorder restarts;
    hosted.instance->addListener (&restarts);

    juce::MemoryBlock file;
    ASSERT_TRUE (vst3PresetFile (hall).loadFileAsData (file));
    restarts.loading = true;
    ASSERT_TRUE (loadVst3Preset (*hosted.instance, file));
    restarts.loading = false;
    expectValuesNear (hostValues (*hosted.instance), presetValues (*hosted.instance, hall));
    runMessageLoopFor (500);

    EXPECT_GE (restarts.duringLoad, 1) << "preset";
    EXPECT_EQ (restarts.afterLoad, 0) << "preset";

    // A session load: the state saved with the preset, into an instance at its defaults.
    juce::MemoryBlock session;
    hosted.instance->getStateInformation (session);
    auto reopened = loadWithTheme (PluginHost::builtVst3Bundle(), "Staccato");
    ASSERT_NE (reopened.instance, nullptr);
    runMessageLoopFor (200);

    RestartRecorder sessionRestarts;
    reopened.instance->addListener (&sessionRestarts);
    sessionRestarts.loading = true;
    reopened.instance->setStateInformation (session.getData(), (int) session.getSize());
    sessionRestarts.loading = false;
    expectValuesNear (hostValues (*reopened.instance), presetValues (*reopened.instance, hall));
    runMessageLoopFor (500);

    EXPECT_GE (sessionRestarts.duringLoad, 1) << "session";
    EXPECT_EQ (sessionRestarts.afterLoad, 0) << "session";

    reopened.instance->removeListener (&sessionRestarts);
    hosted.instance->removeListener (&restarts);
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

    EXPECT_FALSE (loadVst3Preset (*hosted.instance, file));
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
