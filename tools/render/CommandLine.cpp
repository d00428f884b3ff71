#include "CommandLine.h"
#include "AudioFileIO.h"
#include "DefaultPlugin.h"
#include "FileIdentity.h"
#include "FileNames.h"

#include "presets/FactoryPresets.h"
#include "presets/Vst3PresetFile.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

const char* const renderUsage =
    "usage: vendrill-render [options] [INPUT.wav] OUTPUT.wav\n"
    "       vendrill-render [options] INPUT... OUTPUT_FOLDER/   (files, or folders of WAV, AIFF and FLAC files)\n"
    "       vendrill-render --list-presets\n"
    "  --room-size 0..100  --dry-wet 0..100  --damping 0..100  --frequency 20..20000\n"
    "  --theme Vibrato|Crescendo|Rhapsody|Staccato|Tremolo|Arpeggio\n"
    "  --preset NAME       (a factory preset; --list-presets names them)\n"
    "  --state FILE        (a .vstpreset or a saved state; options given override its values)\n"
    "  --block-size N      --tail SECONDS\n"
    "  --snapshot WINDOW.png (one render: the window as PNG; an existing file needs --overwrite)\n"
    "  --bits 16|24|32     (output sample width; default: the input's where the format holds it, else 24)\n"
    "  --plugin BUNDLE     (.vst3 or .lv2; default: the VST3 installed with the tool, or this build's)\n"
    "  --overwrite         (replace an existing snapshot, or with OUTPUT alone an existing file, with the demo)\n"
    "  --jobs N            (a batch: files rendered at once; default: the number of cores)\n"
    "  --                  (ends the options: what follows are file names)\n";

namespace
{
/** The longest number text read: more digits than a double holds are no use. */
constexpr size_t longestNumber = 32;

/** A plain decimal number within [minimum, maximum] (digits with at most one point, a sign
    only where the range holds negative numbers; no exponent, hex, spaces or other text), or
    nothing. */
std::optional<double> parseNumber (const juce::String& text, double minimum, double maximum)
{
    const auto bytes = text.toStdString();
    const auto signLength = ! bytes.empty() && (bytes[0] == '+' || (bytes[0] == '-' && minimum < 0.0)) ? 1u : 0u;
    const auto digits = bytes.substr (signLength);
    const auto point = digits.find ('.');
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto hasDigit = std::any_of (digits.begin(), digits.end(), isDigit);
    const auto onlyDigitsAndOnePoint = std::all_of (digits.begin(), digits.end(), [&] (char c) { return isDigit (c) || c == '.'; }) &&
                                       (point == std::string::npos || digits.find ('.', point + 1) == std::string::npos);

    if (! hasDigit || ! onlyDigitsAndOnePoint || digits.size() > longestNumber)
        return std::nullopt;

    const auto value = std::strtod (bytes.c_str(), nullptr);

    if (! std::isfinite (value) || value < minimum || value > maximum)
        return std::nullopt;

    return value;
}

/** The saved state in a .vstpreset file or a raw state file, or nothing with the reason. */
std::optional<juce::MemoryBlock> readStateFile (const juce::File& file, juce::String& error)
{
    constexpr juce::int64 largestState = 1 << 20; // states are a few hundred bytes

    if (! file.existsAsFile() || file.getSize() > largestState)
    {
        error =
            file.existsAsFile() ? file.getFullPathName() + " is too large to be a saved state" : "no state file " + file.getFullPathName();
        return std::nullopt;
    }

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
    {
        error = "cannot read " + file.getFullPathName();
        return std::nullopt;
    }

    auto state =
        Vst3PresetFile::looksLikePresetFile (bytes) ? Vst3PresetFile::readComponentState (bytes) : std::optional<juce::MemoryBlock> (bytes);

    if (! state.has_value() || PluginAudioProcessor::readAcceptedState (state->getData(), (int) state->getSize()) == nullptr)
    {
        error = file.getFullPathName() + " is not a " JucePlugin_Name " preset or saved state";
        return std::nullopt;
    }

    return state;
}

/** The options take the values the plug-in holds after loading the state. */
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
        return path.startsWithChar ('/') ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);

    const auto real = resolvedPath (path.toStdString());

    if (const auto text = FileNames::fromBytes (real))
        return juce::File (*text);

    error = FileNames::escaped (path.toStdString()) + " leads to a folder whose name is not UTF-8, so it cannot be read: " +
            FileNames::escaped (real);
    return std::nullopt;
}

/** resolvedFile() of a name unreadableName() accepted. */
juce::File fileNamed (const juce::String& path)
{
    std::string unused;
    return resolvedFile (path, unused).value_or (juce::File());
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

bool hasAudioExtension (std::string_view name)
{
    const auto dot = name.rfind ('.');

    if (dot == std::string_view::npos)
        return false;

    auto extension = std::string (name.substr (dot + 1));
    for (auto& c : extension)
        c = (char) std::tolower ((unsigned char) c);

    return extension == "wav" || extension == "aif" || extension == "aiff" || extension == "flac";
}

/** Adds the audio files directly in a folder (not in its subfolders), by name, to the batch;
    counts what it skips and why. Names are read as bytes: one that is not UTF-8 is refused by
    name, never handed to JUCE. False when the folder cannot be read. */
bool scanFolder (RenderOptions& options, const juce::File& folder)
{
    auto* directory = opendir (folder.getFullPathName().toRawUTF8());

    if (directory == nullptr)
        return false;

    juce::Array<juce::File> found;

    while (const auto* entry = readdir (directory))
    {
        const std::string_view name (entry->d_name);

        if (name == "." || name == "..")
            continue;

        if (name[0] == '.')
        {
            ++options.skippedHidden;
            continue;
        }

        const auto path = folder.getFullPathName().toStdString() + "/" + std::string (name);
        struct stat info;

        if (stat (path.c_str(), &info) != 0 || ! (S_ISREG (info.st_mode) || S_ISDIR (info.st_mode)))
            ++options.skippedOther;
        else if (S_ISDIR (info.st_mode))
            ++options.skippedFolders;
        else if (! hasAudioExtension (name))
            ++options.skippedOtherExtensions;
        else if (const auto text = FileNames::fromBytes (name))
            found.add (folder.getChildFile (*text));
        else
            options.unreadableNames.push_back (FileNames::escaped (path));
    }

    closedir (directory);
    found.sort();

    for (const auto& file : found)
        options.batchInputs.push_back (file);

    return true;
}

bool refuse (juce::String& error, const juce::String& reason)
{
    error = reason;
    return false;
}

/** Fills in a batch's inputs (files as given, folders as the audio files in them) and refuses,
    before anything is rendered, a batch that would replace an input or write two inputs to one
    output name. */
bool planBatch (RenderOptions& options, const juce::StringArray& files, juce::String& error)
{
    if (options.snapshot != juce::File())
        return refuse (error, "--snapshot takes one render, not a batch");

    const auto& out = options.outputFolder;
    auto existingPart = out; // the output folder, or the folder it would be made in

    while (! existingPart.isDirectory() && existingPart != existingPart.getParentDirectory())
        existingPart = existingPart.getParentDirectory();

    for (const auto& name : files)
    {
        const auto input = fileNamed (name);

        if (! input.isDirectory())
        {
            options.batchInputs.push_back (input);
            continue;
        }

        if (FileIdentity::liesInside (existingPart, input))
            return refuse (error, FileIdentity::same (out, input)
                                      ? "the output folder is one of the inputs: " + input.getFullPathName()
                                      : "the output folder " + out.getFullPathName() + " lies inside the input folder " +
                                            input.getFullPathName() + "; give an output folder outside the inputs");

        if (! scanFolder (options, input))
            return refuse (error, "cannot read the folder " + input.getFullPathName());
    }

    if (options.batchInputs.empty() && options.unreadableNames.empty())
        return refuse (error, "no WAV, AIFF or FLAC files to render");

    std::map<juce::String, juce::File> byOutputName;
    std::map<std::pair<dev_t, ino_t>, juce::File> inputsByIdentity;

    for (const auto& input : options.batchInputs)
        if (const auto identity = FileIdentity::of (input))
            inputsByIdentity.emplace (*identity, input);

    for (const auto& input : options.batchInputs)
    {
        const auto output = out.getChildFile (input.getFileName());

        if (const auto [earlier, added] = byOutputName.emplace (input.getFileName(), input); ! added)
            return refuse (error, earlier->second.getFullPathName() + " and " + input.getFullPathName() + " would both be rendered to " +
                                      output.getFullPathName() + "; render them into different folders");

        if (const auto identity = FileIdentity::of (output); identity && inputsByIdentity.count (*identity) != 0)
            return refuse (error, "rendering " + input.getFullPathName() + " would replace the input " +
                                      inputsByIdentity.at (*identity).getFullPathName());

        if (FileIdentity::isSpecialFile (output))
            return refuse (error, output.getFullPathName() + " is not a regular file; an output replaces only files");

        if (options.bits != 0 && ! AudioOutput::bitsFor (output, 0, options.bits, error))
            return false;
    }

    if (! out.isDirectory() && ! out.createDirectory())
        return refuse (error, "cannot make the output folder " + out.getFullPathName());

    return true;
}

struct NumericOption
{
    const char* name;
    double minimum, maximum;
    bool wholeNumber;
    std::function<void (double)> apply;
};
} // namespace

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
        else if (argument != "--overwrite" && argument != "--list-presets")
            ++i; // a value that is no file
    }

    return std::nullopt;
}

std::optional<RenderOptions> parseCommandLine (const juce::StringArray& arguments, juce::String& error)
{
    RenderOptions options;
    options.plugin = DefaultPlugin::vst3Bundle();
    juce::StringArray files;
    std::optional<juce::MemoryBlock> baseState;
    std::vector<std::function<void()>> overrides; // applied after the state, whatever their order

    const NumericOption numeric[] {
        { "--room-size", 0.0, 100.0, false, [&] (double v) { options.roomSize = (float) v; } },
        { "--dry-wet", 0.0, 100.0, false, [&] (double v) { options.dryWet = (float) v; } },
        { "--damping", 0.0, 100.0, false, [&] (double v) { options.damping = (float) v; } },
        { "--frequency", 20.0, 20000.0, false, [&] (double v) { options.frequency = (float) v; } },
        { "--block-size", 1.0, 65536.0, true, [&] (double v) { options.blockSize = (int) v; } },
        { "--tail", 0.0, 600.0, false, [&] (double v) { options.tailSeconds = v; } },
        { "--jobs", 1.0, 256.0, true, [&] (double v) { options.jobs = (int) v; } },
        { "--bits", 16.0, 32.0, true, [&] (double v) { options.bits = (int) v; } },
    };
    options.jobs = juce::jlimit (1, 256, juce::SystemStats::getNumCpus());


    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument == "--") // the end of the options: all that follows are files
        {
            for (++i; i < arguments.size(); ++i)
                files.add (arguments[i]);
            break;
        }

        if (! argument.startsWith ("--"))
        {
            files.add (argument);
            continue;
        }

        if (argument == "--overwrite")
        {
            options.overwrite = true;
            options.optionArguments.add (argument);
            continue;
        }

        if (i + 1 >= arguments.size())
        {
            error = argument + " needs a value";
            return std::nullopt;
        }

        const auto value = arguments[++i];

        // Each file of a batch gets the options as given, files made absolute; --jobs is the batch's.
        if (argument != "--jobs")
        {
            const auto isPath = argument == "--state" || argument == "--plugin" || argument == "--snapshot";
            options.optionArguments.add (argument);
            options.optionArguments.add (isPath ? fileNamed (value).getFullPathName() : value);
        }

        if (argument == "--theme")
        {
            const auto theme = themeNames.indexOf (value, true);

            if (theme < 0)
            {
                error = "unknown theme \"" + value + "\" (one of " + themeNames.joinIntoString (", ") + ")";
                return std::nullopt;
            }

            overrides.push_back ([&options, theme] { options.theme = theme; });
        }
        else if (argument == "--preset" || argument == "--state")
        {
            if (baseState.has_value())
            {
                error = "give one --preset or --state";
                return std::nullopt;
            }

            if (argument == "--preset")
            {
                const auto* preset = FactoryPresets::find (value);

                if (preset == nullptr)
                {
                    error = "unknown preset \"" + value + "\" (vendrill-render --list-presets names them)";
                    return std::nullopt;
                }

                baseState = FactoryPresets::stateOf (*preset);
            }
            else if (! (baseState = readStateFile (fileNamed (value), error)))
                return std::nullopt;
        }
        else if (argument == "--snapshot")
            options.snapshot = fileNamed (value);
        else if (argument == "--plugin")
            options.plugin = fileNamed (value);
        else
        {
            const auto* option = std::find_if (std::begin (numeric), std::end (numeric), [&] (auto& o) { return argument == o.name; });

            if (option == std::end (numeric))
            {
                error = "unknown option " + argument;
                return std::nullopt;
            }

            const auto number = parseNumber (value, option->minimum, option->maximum);

            if (argument == "--bits" && number.has_value() && *number != 16 && *number != 24 && *number != 32)
            {
                error = "--bits takes 16, 24 or 32, not \"" + value + "\"";
                return std::nullopt;
            }

            if (! number.has_value() && value.getNumBytesAsUTF8() > longestNumber)
            {
                error = juce::String (option->name) + " takes at most " + juce::String (longestNumber) + " characters, not " +
                        juce::String (value.getNumBytesAsUTF8()) + ": too many digits";
                return std::nullopt;
            }

            if (! number.has_value() || (option->wholeNumber && *number != std::floor (*number)))
            {
                error = juce::String (option->name) + " takes " + (option->wholeNumber ? "a whole number" : "a number") + " from " +
                        juce::String (option->minimum) + " to " + juce::String (option->maximum) + ", not \"" + value + "\"";
                return std::nullopt;
            }

            overrides.push_back ([apply = option->apply, number = *number] { apply (number); });
        }
    }

    if (baseState.has_value())
        takeValuesFromState (options, *baseState);

    for (const auto& applyOverride : overrides)
        applyOverride();

    if (files.size() >= 2 && (files[files.size() - 1].endsWithChar ('/') || fileNamed (files[files.size() - 1]).isDirectory()))
    {
        options.outputFolder = fileNamed (files[files.size() - 1]);
        files.remove (files.size() - 1);
    }

    if (options.outputFolder != juce::File())
        return planBatch (options, files, error) ? std::optional<RenderOptions> (options) : std::nullopt;

    if (files.isEmpty() || files.size() > 2)
    {
        error = files.isEmpty() ? "no output file given" : "too many files: " + files.joinIntoString (" ");
        return std::nullopt;
    }

    options.output = fileNamed (files[files.size() - 1]);

    if (files.size() == 2)
        options.input = fileNamed (files[0]);

    if (options.input != juce::File() && FileIdentity::same (options.input, options.output))
    {
        error = "the output would overwrite the input: " + options.output.getFullPathName();
        return std::nullopt;
    }

    if (options.snapshot != juce::File())
    {
        const auto& png = options.snapshot;
        // The output names audio, so a .png is the input or the output only through a link or
        // a hard link: the file system tells.
        const auto isInputOrOutput = FileIdentity::same (png, options.output) || FileIdentity::same (png, options.input);

        if (! png.hasFileExtension ("png") || isInputOrOutput)
        {
            error =
                "--snapshot takes a new .png file, not " + png.getFullPathName() + (isInputOrOutput ? " (the input or the output)" : "");
            return std::nullopt;
        }

        if (FileIdentity::isSpecialFile (png))
        {
            error = png.getFullPathName() + " is not a regular file; --snapshot replaces only files";
            return std::nullopt;
        }

        if (FileIdentity::nameExists (png) && ! options.overwrite)
        {
            error = png.getFullPathName() + " already exists; to replace the snapshot add --overwrite";
            return std::nullopt;
        }
    }

    if (options.bits != 0 && ! AudioOutput::bitsFor (options.output, 0, options.bits, error))
        return std::nullopt;

    // "vendrill-render song.wav" most likely meant song.wav as the input: never replace it
    // with the demo unless asked to.
    if (options.input == juce::File() && FileIdentity::nameExists (options.output) && ! options.overwrite)
    {
        error = options.output.getFullPathName() + " already exists; to render an input give INPUT and OUTPUT, "
                                                   "to replace it with the demo add --overwrite";
        return std::nullopt;
    }

    if (options.output.isDirectory())
    {
        error = "the output is a folder: " + options.output.getFullPathName();
        return std::nullopt;
    }

    if (FileIdentity::isSpecialFile (options.output))
    {
        error = options.output.getFullPathName() + " is not a regular file; an output replaces only files";
        return std::nullopt;
    }

    if (! options.output.getParentDirectory().isDirectory())
    {
        error = "no folder " + options.output.getParentDirectory().getFullPathName() + " for the output";
        return std::nullopt;
    }

    return options;
}
