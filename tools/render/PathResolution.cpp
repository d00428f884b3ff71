#include "PathResolution.h"
#include "FileNames.h"
#include "OptionParsing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{
/** The real path of an existing path, in bytes; nothing when it cannot be resolved. */
std::optional<std::string> realPathOf (const std::string& path)
{
    char* resolved = realpath (path.c_str(), nullptr);
    std::optional<std::string> real;

    if (resolved != nullptr)
        real = resolved;

    std::free (resolved);
    return real;
}

/** A path with "." and ".." resolved as the file system does, in bytes (which need not be
    UTF-8 on the way: a link's target may be any bytes): each folder that exists is replaced by
    its real path, links followed, so a ".." after it is its real parent; past the first name
    that does not exist (a folder still to be made, which is no link) ".." drops the name before
    it. The last name is kept as it is, a link not followed: it is what gets replaced. */
std::string resolvedPath (const std::string& path)
{
    std::string result; // "" is the root

    if (path.empty() || path[0] != '/')
        result = realPathOf (".").value_or ("");

    std::vector<std::string> names;
    for (size_t start = 0, end; start <= path.size(); start = end + 1)
    {
        end = std::min (path.find ('/', start), path.size());
        if (end > start)
            names.push_back (path.substr (start, end - start));
    }

    auto existing = true;

    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        const auto last = i + 1 == names.size();

        if (name == ".")
            continue;

        if (name == ".." && existing)
            result = realPathOf ((result.empty() ? "/" : result) + "/..").value_or (result);
        else if (name == "..")
            result = result.substr (0, result.rfind ('/'));
        else if (! existing || last)
            result += "/" + name;
        else if (const auto real = realPathOf (result + "/" + name))
            result = *real == "/" ? "" : *real;
        else
            std::tie (existing, result) = std::tuple (false, result + "/" + name);

        if (result == "/")
            result.clear();
    }

    return result.empty() ? "/" : result;
}

/** The file a path names, as the file system resolves it: relative to the working folder, and
    with ".." taken as the parent of the folder it follows, links resolved (JUCE drops a ".." with
    the name before it, which through a link is another folder). Nothing, with the reason, when
    the folder it resolves to is named in bytes that are not UTF-8. */
std::optional<juce::File> resolvedFile (const juce::String& path, std::string& error)
{
    const auto components = juce::StringArray::fromTokens (path, "/", "");

    // JUCE reads the working folder's name unchecked: only a relative name, after main() found
    // that name UTF-8, asks for it.
    if (! components.contains (".."))
        return path.startsWithChar ('/') ? juce::File (path) : FileNames::childOf (juce::File::getCurrentWorkingDirectory(), path);

    const auto real = resolvedPath (path.toStdString());

    if (const auto text = FileNames::fromBytes (real))
        return juce::File (*text);

    error = FileNames::escaped (path.toStdString()) +
            " leads to a folder whose name is not UTF-8, so it cannot be read: " + FileNames::escaped (real);
    return std::nullopt;
}

/** Whether the working folder's name can be read; the reason otherwise. */
bool workingFolderReadable (std::string& error)
{
    std::string workingFolder (PATH_MAX, '\0');

    if (getcwd (workingFolder.data(), workingFolder.size()) == nullptr)
    {
        error = "cannot read the working folder's name: " + std::string (std::strerror (errno));
        return false;
    }

    if (! FileNames::fromBytes (workingFolder.c_str()))
    {
        error = "the working folder's name is not UTF-8, so names relative to it cannot be read: " +
                FileNames::escaped (workingFolder.c_str()) + "; give absolute names";
        return false;
    }

    return true;
}
} // namespace

namespace PathResolution
{
std::optional<std::string> unreadableName (const juce::StringArray& arguments)
{
    std::string error;
    auto optionsEnded = false;
    const auto readable = [&] (const juce::String& name)
    { return (name.startsWithChar ('/') || workingFolderReadable (error)) && resolvedFile (name, error).has_value(); };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        const auto isPathOption = argument == "--state" || argument == "--plugin" || argument == "--snapshot";

        if (! optionsEnded && argument == "--")
            optionsEnded = true;
        else if (optionsEnded || ! argument.startsWith ("--"))
        {
            if (! readable (argument))
                return error;
        }
        else if (isPathOption && i + 1 < arguments.size())
        {
            if (! readable (arguments[++i]))
                return error;
        }
        else if (! takesNoValue (argument))
            ++i; // a value that is no file
    }

    return std::nullopt;
}

juce::File fileNamed (const juce::String& path)
{
    std::string unused;
    return resolvedFile (path, unused).value_or (juce::File());
}
} // namespace PathResolution
