#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/** File names from the command line resolved as the file system resolves them: relative to the
    working folder, ".." taken as the real parent of the folder it follows (through links), and
    names whose bytes are not UTF-8 refused rather than handed to JUCE. */
namespace PathResolution
{
/** Why a file name among the arguments (an option's value that names a file included) cannot
    be read, shown escaped; nothing when every one can. A relative name needs a working folder
    whose name is UTF-8; a name with ".." needs the folder it leads to named in UTF-8. */
std::optional<std::string> unreadableName (const juce::StringArray& arguments);

/** The file a name that unreadableName() accepted names, as the file system resolves it. */
juce::File fileNamed (const juce::String& path);
} // namespace PathResolution
