/*
 * Sorts the directory's entries into skip counts, unreadable names and found files, working on raw
 * bytes until a name proves to be UTF-8, then appends the found files to the batch in sorted
 * order, as readdir() promises none.
 */
#include "FolderScan.h"
#include "FileNames.h"

#include <cctype>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace
{
bool hasAudioExtension (std::string_view name)
{
    const auto dot = name.rfind ('.');

    if (dot == std::string_view::npos)
        return false;

    auto extension = std::string (name.substr (dot + 1));
    // The cast matters: tolower() is undefined for negative char values, which UTF-8 bytes can be.
    for (auto& c : extension)
        c = (char) std::tolower ((unsigned char) c);

    return extension == "wav" || extension == "aif" || extension == "aiff" || extension == "flac";
}
} // namespace

bool scanFolder (RenderOptions& options, const juce::File& folder)
{
    auto* directory = opendir (folder.getFullPathName().toRawUTF8());

    if (directory == nullptr)
        return false;

    juce::Array<juce::File> found;

    while (const auto* entry = readdir (directory))
    {
        const std::string_view name (entry->d_name);

        // Dropped before the hidden check, which would count them.
        if (name == "." || name == "..")
            continue;

        if (name[0] == '.')
        {
            ++options.skippedHidden;
            continue;
        }

        const auto path = folder.getFullPathName().toStdString() + "/" + std::string (name);
        struct stat info;

        // stat() follows links, so a dangling link fails here and counts as other.
        if (stat (path.c_str(), &info) != 0 || ! (S_ISREG (info.st_mode) || S_ISDIR (info.st_mode)))
            ++options.skippedOther;
        else if (S_ISDIR (info.st_mode))
            ++options.skippedFolders;
        else if (! hasAudioExtension (name))
            ++options.skippedOtherExtensions;
        else if (const auto text = FileNames::fromBytes (name))
            found.add (FileNames::childOf (folder, *text));
        else
            options.unreadableNames.push_back (FileNames::escaped (path));
    }

    closedir (directory);
    found.sort();

    // Sorted apart, so entries already in the batch keep their places.
    for (const auto& file : found)
        options.batchInputs.push_back (file);

    return true;
}
