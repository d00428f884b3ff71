#include "DefaultPlugin.h"

#include <filesystem>
#include <system_error>

namespace DefaultPlugin
{
juce::File runningExecutable()
{
#if JUCE_LINUX
    std::error_code error;
    const auto resolved = std::filesystem::canonical ("/proc/self/exe", error);

    if (! error)
        return juce::File (juce::String::fromUTF8 (resolved.c_str()));
#endif

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getLinkedTarget();
}

juce::File vst3Bundle()
{
    const auto folder = runningExecutable().getParentDirectory();
    const auto installed = folder.getSiblingFile ("lib/vst3").getChildFile ("Vendrill.vst3");

    if (installed.isDirectory())
        return installed;

    // The build tree's own layout, relative to the tool: no path of the machine that built it.
    const auto built = folder.getChildFile (VENDRILL_VST3_FROM_BUILT_TOOL);
    return built.isDirectory() ? built : installed;
}
} // namespace DefaultPlugin
