#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <sys/types.h>

/** Whether two paths name the same file, as the file system says (device and inode, every
    symbolic link followed): path text cannot tell, through links, "..", hard links or bind
    mounts. */
namespace FileIdentity
{
/** A file's device and inode, links followed; nothing when it does not exist. */
std::optional<std::pair<dev_t, ino_t>> of (const juce::File& file);

/** True when both exist and are the same file or folder. */
bool same (const juce::File& a, const juce::File& b);

/** True when the folder is the ancestor or lies anywhere inside it, found by walking the
    folder's real parents (".." as the file system resolves it), not its path's text. */
bool liesInside (const juce::File& folder, const juce::File& ancestor);

/** True when the path exists and is a regular file (links followed): not a folder, FIFO or
    device, which a reader would block on or misread. */
bool isRegularFile (const juce::File& file);
/** True when the name exists in its folder, even as a link to nothing. */
bool nameExists (const juce::File& file);

/** True when the path exists (links followed) as something other than a regular file or a
    folder: a FIFO, device or socket, which an output must never replace. */
bool isSpecialFile (const juce::File& file);
} // namespace FileIdentity
