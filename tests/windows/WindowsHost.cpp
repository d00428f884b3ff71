// vendrill_windows_host: the Windows test host, built with the plug-in's own toolchain and run
// under wine. It loads the Windows VST3 through JUCE's hosting as a Windows DAW would and checks
// it, one line per check on stdout ("ok ..." or "FAIL ..."); the exit status counts failures.
//   vendrill_windows_host PLUGIN.vst3 INPUT.wav OUTPUT.wav SHOWN
// OUTPUT.wav is INPUT.wav through the plug-in at room size 70, damping 30, dry/wet 60 and a
// 1 kHz cut-off, in 512-sample blocks; then the plug-in's window stays open until a file SHOWN
// appears.
//   vendrill_windows_host --unload-during-lookup PLUGIN.vst3 LOOKUP_LOG SECONDS
// Creates an instance and its window (whose update check starts a name lookup that takes
// SECONDS and notes its start in LOOKUP_LOG), destroys both once the lookup has started, frees
// the DLL, then waits past the lookup's end: the host must live on.

#include <juce_audio_utils/juce_audio_utils.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <thread>

namespace
{
int failures = 0;

void check (bool passed, const juce::String& what)
{
    std::cout << (passed ? "ok " : "FAIL ") << what << std::endl;
    failures += passed ? 0 : 1;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

const std::pair<const char*, const char*> settings[] { { "RoomSize", "70" }, { "Damping", "30" }, { "Dry/Wet", "60" }, { "Frequency", "1000" } };

std::unique_ptr<juce::AudioPluginInstance> load (juce::VST3PluginFormat& format, const juce::PluginDescription& description)
{
    juce::String error;
    auto plugin = format.createInstanceFromDescription (description, 48000.0, 512, error);
    check (plugin != nullptr, "the plug-in loads" + (error.isEmpty() ? juce::String() : ": " + error));

    if (plugin != nullptr)
    {
        plugin->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
        plugin->prepareToPlay (48000.0, 512);
    }

    return plugin;
}

void checkIdentity (const juce::PluginDescription& description, juce::AudioProcessor& plugin)
{
    check (description.name == "Vendrill", "name: " + description.name);
    check (description.manufacturerName == "Ostrelle Audio", "maker: " + description.manufacturerName);
    check (description.version == "2.5.0", "version: " + description.version);

    juce::StringArray names;
    for (auto* parameter : plugin.getParameters())
        names.add (parameter->getName (100));

    const juce::StringArray expected { "RoomSize", "Dry/Wet", "Damping", "Frequency", "BackColor" };
    bool listed = names.size() >= expected.size();
    for (int i = 0; listed && i < expected.size(); ++i)
        listed = names[i] == expected[i];
    check (listed, "parameters: " + names.joinIntoString (", "));
}

bool process (juce::AudioProcessor& plugin, const juce::File& input, const juce::File& output)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (input.createInputStream().release(), true));

    if (reader == nullptr)
        return false;

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    juce::MidiBuffer midi;

    for (int start = 0; start + 512 <= audio.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, 512);
        plugin.processBlock (block, midi);
    }

    output.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (output.createOutputStream().release(), 48000.0, (unsigned) audio.getNumChannels(), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

void checkStateTravels (juce::VST3PluginFormat& format, const juce::PluginDescription& description, juce::AudioProcessor& source)
{
    juce::MemoryBlock state;
    source.getStateInformation (state);
    auto restored = load (format, description);

    if (restored == nullptr)
        return;

    restored->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [name, value] : settings)
        check (std::abs (parameterNamed (*restored, name)->getValue() - parameterNamed (source, name)->getValue()) < 1e-5f,
               juce::String ("state restores ") + name + " " + value);
}

/** Opens the plug-in's window at the screen's top left corner, says so on stdout, and keeps it
    open, dispatching messages, until the file named "shown" appears (the test has taken its
    screenshot: the plug-in draws into a window of its own, which no host-side snapshot holds). */
std::unique_ptr<juce::AudioProcessorEditor> showEditor (juce::AudioProcessor& plugin, const juce::File& shown)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    check (editor != nullptr && editor->getWidth() == 580 && editor->getHeight() == 520,
           "the window opens at 580 x 520" + (editor != nullptr ? " (" + editor->getBounds().toString() + ")" : juce::String()));

    if (editor == nullptr)
        return editor;

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    std::cout << "window shown" << std::endl;

    for (int waited = 0; ! shown.existsAsFile() && waited < 60000; waited += 100)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    check (shown.existsAsFile(), "the test saw the window");
    return editor;
}

juce::File pluginDll (const juce::File& bundle)
{
    // JUCE's Windows VST3 hosting takes the DLL inside the bundle.
    return bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileNameWithoutExtension() + ".vst3");
}

/** The instance and its window, until the window's update check has started its name lookup;
    false when it never started. JUCE frees the DLL as it shuts down, after this returns. */
bool openAndCloseDuringLookup (const juce::File& dll, const juce::File& lookupLog)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, dll.getFullPathName());

    if (descriptions.size() != 1)
        return false;

    auto plugin = load (format, *descriptions[0]);

    if (plugin == nullptr)
        return false;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    auto started = false;

    for (int waited = 0; ! started && waited < 10000; waited += 50)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        started = lookupLog.existsAsFile() && lookupLog.getSize() > 0;
    }

    check (started, "the window's update check looks the maker's name up");
    editor.reset();
    plugin.reset();
    return started;
}

int unloadDuringLookup (const juce::StringArray& arguments)
{
    const auto dll = pluginDll (juce::File (arguments[1]));

    if (! openAndCloseDuringLookup (dll, juce::File (arguments[2])))
        return 1;

    std::cout << "the plug-in is gone, its DLL "
              << (GetModuleHandleW (dll.getFileName().toWideCharPointer()) == nullptr ? "unloaded" : "still mapped") << std::endl;

    // WinINet ends the lookup after the plug-in has gone; a callback into an unloaded DLL would
    // end this process here.
    std::this_thread::sleep_for (std::chrono::seconds (arguments[3].getIntValue() + 3));
    std::cout << "the host lived past the lookup" << std::endl;
    std::cout << failures << " failed" << std::endl;
    return failures == 0 ? 0 : 1;
}

int run (const juce::StringArray& arguments)
{
    if (arguments.size() != 4)
    {
        std::cerr << "usage: vendrill_windows_host PLUGIN.vst3 INPUT.wav OUTPUT.wav SHOWN\n";
        return 2;
    }

    const auto dll = pluginDll (juce::File (arguments[0]));
    check (dll.existsAsFile(), "the bundle holds " + dll.getFullPathName());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, dll.getFullPathName());
    check (descriptions.size() == 1, "one plug-in in the DLL");

    if (descriptions.isEmpty())
        return 1;

    auto plugin = load (format, *descriptions[0]);

    if (plugin == nullptr)
        return 1;

    checkIdentity (*descriptions[0], *plugin);

    for (const auto& [name, value] : settings)
        if (auto* parameter = parameterNamed (*plugin, name))
            parameter->setValueNotifyingHost (parameter->getValueForText (value));

    check (process (*plugin, juce::File (arguments[1]), juce::File (arguments[2])), "processed " + arguments[1] + " into " + arguments[2]);
    checkStateTravels (format, *descriptions[0], *plugin);
    const auto editor = showEditor (*plugin, juce::File (arguments[3]));

    std::cout << failures << " failed" << std::endl;

    // Under wine, closing a host-side window crashes in JUCE 7.0.5's Windows peer, which asks
    // DXGI for the displays again as it goes and gets no factory there; the host therefore
    // ends with the window still open, its results already written.
    std::_Exit (failures == 0 ? 0 : 1);
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    if (arguments.size() == 4 && arguments[0] == "--unload-during-lookup")
        return unloadDuringLookup (arguments);

    juce::ScopedJuceInitialiser_GUI juce;
    return run (arguments);
}
