#include "StateFiles.h"

#include "presets/Vst3PresetFile.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<juce::MemoryBlock> readStateFile (const juce::File& file, juce::String& error)
{
    constexpr juce::int64 largestState = 1 << 20; // states are a few hundred bytes

    // Opened without waiting (a FIFO with no writer would block the open) and checked through
    // the descriptor itself, so that what is read is the regular file that was checked: a
    // device such as /dev/zero never ends, and a FIFO waits for ever.
    const auto descriptor = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;

    if (descriptor < 0)
    {
        error = errno == ENOENT ? "no state file " + file.getFullPathName()
                                : "cannot read " + file.getFullPathName() + ": " + juce::String (std::strerror (errno));
        return std::nullopt;
    }

    const auto refuse = [&] (const juce::String& reason)
    {
        close (descriptor);
        error = file.getFullPathName() + reason;
        return std::nullopt;
    };

    if (fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
        return refuse (" is not a regular file; a state is a .vstpreset or saved state file");

    if (info.st_size > largestState)
        return refuse (" is too large to be a saved state");

    // One more byte than the largest state is asked for: a file that grew since it was checked
    // is refused too.
    juce::MemoryBlock bytes ((size_t) largestState + 1);
    size_t held = 0;

    for (ssize_t count;
         held < bytes.getSize() && (count = read (descriptor, static_cast<char*> (bytes.getData()) + held, bytes.getSize() - held)) != 0;)
    {
        if (count < 0 && errno == EINTR)
            continue;

        if (count < 0)
            return refuse (": cannot be read: " + juce::String (std::strerror (errno)));

        held += (size_t) count;
    }

    close (descriptor);

    if (held > (size_t) largestState)
    {
        error = file.getFullPathName() + " is too large to be a saved state";
        return std::nullopt;
    }

    bytes.setSize (held);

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
