/*
 * Picks a parent folder from TMPDIR or /tmp, checks it, makes a uniquely named folder in it and
 * registers that with ScratchFiles. The object then owns both the folder and its registration, and
 * its destructor gives up both. A failed check or step sets error and returns null.
 */
#include "TemporaryFolder.h"

#include "FileNames.h"
#include "ScratchFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<TemporaryFolder> TemporaryFolder::create (juce::String& error)
{
    const auto* variable = std::getenv ("TMPDIR");
    // Never empty, so parent[0] and parent.back() below have a character to read.
    const std::string parent = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    const auto named = variable != nullptr && *variable != '\0';
    const auto refuse = [&] (const std::string& why)
    {
        error = "cannot make a temporary folder for the LV2 bundle: " + juce::String (named ? "TMPDIR names " : "") +
                juce::String (parent) + ", " + why;
        return nullptr;
    };
    struct stat info;

    if (! FileNames::fromBytes (parent))
    {
        error = "cannot make a temporary folder for the LV2 bundle: TMPDIR is not a UTF-8 name; set TMPDIR to a folder named in UTF-8";
        return nullptr;
    }

    if (parent[0] != '/')
        return refuse ("which is not an absolute name; set TMPDIR to one");

    if (stat (parent.c_str(), &info) != 0)
        return refuse ("which cannot be used: " + std::string (std::strerror (errno)) + "; make it, or set TMPDIR to an existing folder");

    if (! S_ISDIR (info.st_mode))
        return refuse ("which is not a folder; set TMPDIR to a folder");

    const ScratchFiles::SignalsBlocked blocked; // made and registered at once
    // A parent of "/var/tmp/" gains no second slash; mkdtemp then overwrites the six X's in this
    // string, so path holds the real name.
    std::string path = parent + (parent.back() == '/' ? "" : "/") + "vendrill-render-XXXXXX";

    if (mkdtemp (path.data()) == nullptr)
        return refuse ("in which no folder can be made: " + std::string (std::strerror (errno)));

    const auto registration = ScratchFiles::rememberFolder (path);

    if (registration < 0)
    {
        // Nothing has been put in the folder yet, so rmdir is enough.
        rmdir (path.c_str());
        return refuse ("whose name is too long");
    }

    // The dereference relies on the UTF-8 check of parent above; the suffix added is plain ASCII.
    return std::unique_ptr<TemporaryFolder> (new TemporaryFolder (juce::File (*FileNames::fromBytes (path)), registration));
}

TemporaryFolder::TemporaryFolder (const juce::File& made, int slot) :
    folder (made),
    registration (slot)
{
}

TemporaryFolder::~TemporaryFolder()
{
    // Deletion comes before forget, so the folder is still registered if a signal interrupts it.
    folder.deleteRecursively (false); // links (the search folder's link to the bundle) are removed, not followed
    ScratchFiles::forget (registration);
}
