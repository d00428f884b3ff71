#include "DefaultPlugin.h"

#include "FileNames.h"

#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace DefaultPlugin
{
namespace
{
constexpr const char* bundleName = "Vendrill.vst3";

/** The bundle in the folder (bytes) as a file JUCE can be given. */
juce::File bundleIn (const std::filesystem::path& folder)
{
    const auto path = folder / bundleName;

    if (const auto text = FileNames::fromBytes (path.native()))
        return juce::File (*text);

    // Opened once per process and kept: the name stands for it as long as the tool runs.
    const auto descriptor = open (folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return descriptor >= 0 ? juce::File ("/proc/self/fd/" + juce::String (descriptor) + "/" + bundleName) : juce::File();
}
} // namespace

std::string runningExecutable()
{
    std::error_code error;
    const auto resolved = std::filesystem::canonical ("/proc/self/exe", error);
    return error ? std::string ("/proc/self/exe") : resolved.native();
}

juce::File vst3Bundle()
{
    const auto folder = std::filesystem::path (runningExecutable()).parent_path();
    std::error_code error;
    const auto installed = (folder.parent_path() / "lib/vst3").lexically_normal();

    if (std::filesystem::is_directory (installed / bundleName, error))
        return bundleIn (installed);

    // The build tree's own layout, relative to the tool: no path of the machine that built it.
    const auto built = (folder / VENDRILL_VST3_FROM_BUILT_TOOL).lexically_normal();
    return std::filesystem::is_directory (built, error) ? bundleIn (built.parent_path()) : bundleIn (installed);
}
} // namespace DefaultPlugin
