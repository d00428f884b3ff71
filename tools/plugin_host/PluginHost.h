#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Loads a built plug-in bundle through JUCE's own hosting, the path a DAW takes. */
namespace PluginHost
{
#if defined(VENDRILL_BUILT_VST3)
/** The bundles this build produced; only for programs that link VendrillBuildTree. */
inline juce::File builtVst3Bundle() { return juce::File (VENDRILL_BUILT_VST3); }
inline juce::File builtLv2Bundle() { return juce::File (VENDRILL_BUILT_LV2); }
#endif

/** A hosted instance with the format that made it; the instance is released first. */
struct HostedPlugin
{
    HostedPlugin() = default;
    HostedPlugin (HostedPlugin&&) = default;
    ~HostedPlugin();

    /** The LV2 search folder, holding only the requested bundle, while an LV2 bundle is hosted. */
    juce::File lv2SearchFolder;
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

/** Loads the first plug-in of a .vst3 or .lv2 bundle and prepares it for one or two channels
    at the given rate and block size. On failure the instance is null and error says why. An
    LV2 bundle is loaded on its own, even where a plug-in with its URI is installed too; what it
    needs on disk while it is hosted (its search folder, JUCE's copies of its own LV2 resources)
    is made in lv2TemporaryFolder, an existing folder, when one is given, else in the system's
    temporary folder. */
HostedPlugin load (const juce::File& bundle, int numChannels, double sampleRate, int blockSize, juce::String& error,
                   const juce::File& lv2TemporaryFolder = {});

/** The hosted parameter with that name (hosts see names, not IDs, for VST3), or nullptr. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);
} // namespace PluginHost
