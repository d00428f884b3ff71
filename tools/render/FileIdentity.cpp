/*
 * Answers questions about paths from what the file system reports, device and inode for identity
 * and the mode for the kind of file, so the spelling of a path does not matter. A path that cannot
 * be examined gives false or an empty result, not an error.
 */
#include "FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool statOf (const juce::File& file, struct stat& info) { return stat (file.getFullPathName().toRawUTF8(), &info) == 0; }

bool sameIdentity (const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
} // namespace

namespace FileIdentity
{
std::optional<std::pair<dev_t, ino_t>> of (const juce::File& file)
{
    struct stat info;
    return statOf (file, info) ? std::optional (std::pair (info.st_dev, info.st_ino)) : std::nullopt;
}

bool same (const juce::File& a, const juce::File& b)
{
    struct stat first, second;
    return statOf (a, first) && statOf (b, second) && sameIdentity (first, second);
}

bool liesInside (const juce::File& folder, const juce::File& ancestor)
{
    struct stat wanted;

    if (! statOf (ancestor, wanted))
        return false;

    // The walk climbs through open descriptors; each round closes the current folder and hands its
    // parent on, so at most two are open at once.
    auto current = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    while (current >= 0)
    {
        struct stat here, parent;
        const auto parentFd = openat (current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const auto found = fstat (current, &here) == 0 && sameIdentity (here, wanted);
        // The root's ".." is the root itself, so equal identities end the walk; so does a parent
        // that cannot be opened.
        const auto atRoot = parentFd < 0 || fstat (parentFd, &parent) != 0 || sameIdentity (here, parent);
        close (current);

        if (found || atRoot)
        {
            if (parentFd >= 0)
                close (parentFd);

            return found;
        }

        current = parentFd;
    }

    return false;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info;
    return statOf (file, info) && S_ISREG (info.st_mode);
}

bool nameExists (const juce::File& file)
{
    struct stat info;
    // lstat examines the link itself, where stat would fail on a dangling one.
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

bool isSpecialFile (const juce::File& file)
{
    struct stat info;
    return statOf (file, info) && ! S_ISREG (info.st_mode) && ! S_ISDIR (info.st_mode);
}
} // namespace FileIdentity
