#include "PluginHost.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace PluginHost
{
namespace
{
/** The URI of the first lv2:Plugin that a bundle's manifest declares. */
juce::String pluginUriOf (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    const auto declaration = manifest.indexOf ("a lv2:Plugin");

    if (declaration < 0)
        return {};

    // Searches backwards from the declaration for the nearest <...>. In "<urn:x> a lv2:Plugin" the
    // declaration is at 8, close is 6 and open is 0, which gives "urn:x".
    const auto close = manifest.substring (0, declaration).lastIndexOfChar ('>');
    const auto open = manifest.substring (0, close).lastIndexOfChar ('<');
    return open >= 0 && close > open ? manifest.substring (open + 1, close) : juce::String();
}

/** Sets an environment variable for its lifetime, then puts back what it was (set or not). */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* variableName, const juce::String& value) :
        name (variableName)
    {
        if (const auto* original = std::getenv (name))
            saved = std::string (original);

        setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (saved.has_value())
            setenv (name, saved->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> saved; // bytes, which need not be UTF-8
};

/** The build's JUCE searches LV2_PATH alone when it is set (see cmake/JuceLv2HostingPatch.cmake);
    while the format is made, LV2_PATH names a folder that holds only the requested bundle, so
    that an installed plug-in with the same URI is never read, and TMPDIR names the folder
    where JUCE's LV2 hosting makes its resource folder, when one is given. */
std::unique_ptr<juce::AudioPluginFormat> makeLv2FormatSeeingOnly (const juce::File& bundle, const juce::File& searchFolder,
                                                                  const juce::File& temporaryFolder)
{
    searchFolder.createDirectory();
    // A symbolic link to the bundle itself keeps the requested copy in use.
    // Joined as text: getChildFile() would take a name starting with '~' as the home folder.
    bundle.createSymbolicLink (juce::File (searchFolder.getFullPathName() + "/" + bundle.getFileName()), true);

    const ScopedEnvironmentVariable searchPath ("LV2_PATH", searchFolder.getFullPathName());
    std::optional<ScopedEnvironmentVariable> resources;

    if (temporaryFolder != juce::File())
        resources.emplace ("TMPDIR", temporaryFolder.getFullPathName());

    return std::make_unique<juce::LV2PluginFormat>();
}
} // namespace

HostedPlugin::~HostedPlugin()
{
    // Members are destroyed only after this body, so both are reset here to be gone before the
    // folder is deleted.
    instance.reset();
    format.reset();

    if (lv2SearchFolder != juce::File())
        lv2SearchFolder.deleteRecursively();
}

HostedPlugin load (const juce::File& bundle, int numChannels, double sampleRate, int blockSize, juce::String& error,
                   const juce::File& lv2TemporaryFolder)
{
    HostedPlugin hosted;
    juce::String identifier;

    if (! bundle.isDirectory())
    {
        error = "no plug-in bundle at " + bundle.getFullPathName();
        return hosted;
    }

    if (bundle.hasFileExtension ("vst3"))
    {
        hosted.format = std::make_unique<juce::VST3PluginFormat>();
        identifier = bundle.getFullPathName();
    }
    else if (bundle.hasFileExtension ("lv2"))
    {
        hosted.lv2SearchFolder = lv2TemporaryFolder != juce::File() ? lv2TemporaryFolder.getChildFile ("lv2-path")
                                                                    : juce::File::createTempFile ("vendrill-lv2-path");
        hosted.format = makeLv2FormatSeeingOnly (bundle, hosted.lv2SearchFolder, lv2TemporaryFolder);
        identifier = pluginUriOf (bundle);
    }
    else
    {
        error = "not a .vst3 or .lv2 bundle: " + bundle.getFullPathName();
        return hosted;
    }

    juce::OwnedArray<juce::PluginDescription> descriptions;
    hosted.format->findAllTypesForFile (descriptions, identifier);

    if (descriptions.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return hosted;
    }

    hosted.instance = hosted.format->createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);

    if (hosted.instance == nullptr)
    {
        error = "the plug-in in " + bundle.getFullPathName() + " could not be created" + (error.isEmpty() ? "" : ": " + error);
        return hosted;
    }

    const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    if (! hosted.instance->setBusesLayout ({ { channels }, { channels } }))
    {
        error = "the plug-in does not accept " + channels.getDescription() + " in and out";
        hosted.instance.reset();
        return hosted;
    }

    hosted.instance->prepareToPlay (sampleRate, blockSize);
    return hosted;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    // The match is exact and case-sensitive, on names cut at 100 characters; the first match wins.
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}
} // namespace PluginHost
