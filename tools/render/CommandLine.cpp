#include "CommandLine.h"

#include "PluginHost.h"
#include "processor/ParameterLayout.h"

#include <cmath>
#include <cstdlib>
#include <functional>

const char* const renderUsage = "usage: vendrill-render [options] [INPUT.wav] OUTPUT.wav\n"
                                "  --room-size 0..100  --dry-wet 0..100  --damping 0..100  --frequency 20..20000\n"
                                "  --theme Vibrato|Crescendo|Rhapsody|Staccato|Tremolo|Arpeggio\n"
                                "  --block-size N      --snapshot WINDOW.png      --tail SECONDS\n"
                                "  --plugin BUNDLE     (.vst3 or .lv2; default: the VST3 this build made)\n"
                                "  --overwrite         (with OUTPUT alone: replace an existing file with the demo)\n";

namespace
{
/** A whole, finite number within [minimum, maximum], or nothing. */
std::optional<double> parseNumber (const juce::String& text, double minimum, double maximum)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (trimmed.toRawUTF8(), &end);

    if (end == nullptr || *end != '\0' || ! std::isfinite (value) || value < minimum || value > maximum)
        return std::nullopt;

    return value;
}

struct NumericOption
{
    const char* name;
    double minimum, maximum;
    bool wholeNumber;
    std::function<void (double)> apply;
};
} // namespace

std::optional<RenderOptions> parseCommandLine (const juce::StringArray& arguments, juce::String& error)
{
    RenderOptions options;
    options.plugin = PluginHost::builtVst3Bundle();
    juce::StringArray files;

    const NumericOption numeric[] {
        { "--room-size", 0.0, 100.0, false, [&] (double v) { options.roomSize = (float) v; } },
        { "--dry-wet", 0.0, 100.0, false, [&] (double v) { options.dryWet = (float) v; } },
        { "--damping", 0.0, 100.0, false, [&] (double v) { options.damping = (float) v; } },
        { "--frequency", 20.0, 20000.0, false, [&] (double v) { options.frequency = (float) v; } },
        { "--block-size", 1.0, 65536.0, true, [&] (double v) { options.blockSize = (int) v; } },
        { "--tail", 0.0, 600.0, false, [&] (double v) { options.tailSeconds = v; } },
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (! argument.startsWith ("--") || argument == "--")
        {
            files.add (argument);
            continue;
        }

        if (argument == "--overwrite")
        {
            options.overwrite = true;
            continue;
        }

        if (i + 1 >= arguments.size())
        {
            error = argument + " needs a value";
            return std::nullopt;
        }

        const auto value = arguments[++i];

        if (argument == "--theme")
        {
            options.theme = themeNames.indexOf (value, true);

            if (options.theme < 0)
            {
                error = "unknown theme \"" + value + "\" (one of " + themeNames.joinIntoString (", ") + ")";
                return std::nullopt;
            }
        }
        else if (argument == "--snapshot")
            options.snapshot = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (argument == "--plugin")
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else
        {
            const auto* option = std::find_if (std::begin (numeric), std::end (numeric), [&] (auto& o) { return argument == o.name; });

            if (option == std::end (numeric))
            {
                error = "unknown option " + argument;
                return std::nullopt;
            }

            const auto number = parseNumber (value, option->minimum, option->maximum);

            if (! number.has_value() || (option->wholeNumber && *number != std::floor (*number)))
            {
                error = juce::String (option->name) + " takes " + (option->wholeNumber ? "a whole number" : "a number") + " from " +
                        juce::String (option->minimum) + " to " + juce::String (option->maximum) + ", not \"" + value + "\"";
                return std::nullopt;
            }

            option->apply (*number);
        }
    }

    if (files.isEmpty() || files.size() > 2)
    {
        error = files.isEmpty() ? "no output file given" : "too many files: " + files.joinIntoString (" ");
        return std::nullopt;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.output = cwd.getChildFile (files[files.size() - 1]);

    if (files.size() == 2)
        options.input = cwd.getChildFile (files[0]);

    const auto sameFile = [] (const juce::File& a, const juce::File& b) { return a == b || a.getLinkedTarget() == b.getLinkedTarget(); };

    if (options.input != juce::File() && sameFile (options.input, options.output))
    {
        error = "the output would overwrite the input: " + options.output.getFullPathName();
        return std::nullopt;
    }

    // "vendrill-render song.wav" most likely meant song.wav as the input: never replace it
    // with the demo unless asked to.
    if (options.input == juce::File() && options.output.exists() && ! options.overwrite)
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

    if (! options.output.getParentDirectory().isDirectory())
    {
        error = "no folder " + options.output.getParentDirectory().getFullPathName() + " for the output";
        return std::nullopt;
    }

    return options;
}
