/*
 * Turns the argument list into a RenderOptions, or into nothing with the reason in error, and
 * holds the usage text. A single pass sorts the arguments into file names, flags and options with
 * a value; theme and number settings are queued as closures instead of being stored at once. When
 * the pass ends, a preset or state fills in its values first and the queue then runs over them, so
 * options win wherever they stand on the line. The remaining file names decide between a batch and
 * a single render, and the matching planner has the last word. Numbers are checked against their
 * ranges as decimal text, digit by digit, before their double is used.
 */
#include "OptionParsing.h"
#include "BatchPlan.h"
#include "DefaultPlugin.h"
#include "PathResolution.h"
#include "SingleRenderPlan.h"
#include "StateFiles.h"

#include "presets/FactoryPresets.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>

using PathResolution::fileNamed;

// Printed for --help and after a parse error. The ranges are plain text here and are enforced by
// the numeric table in parseCommandLine, so a changed range has to be edited in both places.
const char* const renderUsage =
    "usage: vendrill-render [options] [INPUT.wav] OUTPUT.wav\n"
    "       vendrill-render [options] INPUT... OUTPUT_FOLDER/   (files, or folders of WAV, AIFF and FLAC files)\n"
    "       vendrill-render --list-presets\n"
    "  --room-size 0..100  --dry-wet 0..100  --damping 0..100  --frequency 20..20000\n"
    "  --theme Vibrato|Crescendo|Rhapsody|Staccato|Tremolo|Arpeggio\n"
    "  --preset NAME       (a factory preset; --list-presets names them)\n"
    "  --state FILE        (a .vstpreset or a saved state; options given override its values)\n"
    "  --block-size N\n"
    "  --tail SECONDS      (after the input; default: until the reverb falls below the output's resolution)\n"
    "  --gain -60..24      (dB, on the plug-in's output before the output's conversion; default 0)\n"
    "  --no-dither         (16 and 8-bit outputs are rounded without TPDF dither)\n"
    "  --snapshot WINDOW.png (one render: the window as PNG; an existing file needs --overwrite)\n"
    "  --scale 0.5..4      (the snapshot's screen scale: 2 draws the window 1160 x 1040; default 1)\n"
    "  --bits 8|16|24|32   (output sample width; default: the input's where the format holds it, else 24)\n"
    "  --plugin BUNDLE     (.vst3 or .lv2; default: the VST3 installed with the tool, or this build's)\n"
    "  --overwrite         (replace an existing snapshot, or with OUTPUT alone an existing file, with the demo)\n"
    "  --jobs N            (a batch: files rendered at once; default: the number of cores)\n"
    "  --                  (ends the options: what follows are file names)\n";

// Shared by the scans in main, unreadableName and parseCommandLine, which have to agree on which
// argument is a value. A new flag missing from this list would swallow the argument after it:
// "--flag in.wav" would lose in.wav as a file.
bool takesNoValue (const juce::String& option) { return option == "--overwrite" || option == "--no-dither" || option == "--list-presets"; }

namespace
{
/** The longest number text read: more digits than a double holds are no use. */
constexpr size_t longestNumber = 32;

/** Unsigned decimal digits with at most one point, split at it: the integer digits without
    leading zeros, the fraction digits without trailing zeros. */
std::pair<std::string, std::string> splitDigits (const std::string& digits)
{
    // With no point, find gives npos and substr takes the whole text as integer digits.
    const auto point = digits.find ('.');
    auto integerDigits = digits.substr (0, point);
    auto fractionDigits = point == std::string::npos ? std::string() : digits.substr (point + 1);
    // Digits that are all zeros are erased completely, so zero is the empty string: "007.50" gives
    // "7" and "5", "0.0" gives two empty strings.
    integerDigits.erase (0, integerDigits.find_first_not_of ('0') == std::string::npos ? integerDigits.size()
                                                                                       : integerDigits.find_first_not_of ('0'));
    // When there is no digit but zeros, npos + 1 wraps to 0 and the whole fraction is erased.
    fractionDigits.erase (fractionDigits.find_last_not_of ('0') + 1);
    return { integerDigits, fractionDigits };
}

/** The digits of a bound's shortest decimal text that reads back exactly (0.5, 600), split. */
std::pair<std::string, std::string> boundDigits (double bound)
{
    char text[64] {};
    // The sign is dropped here and handled by compareWithBound: -60 becomes "60". Fixed notation
    // keeps an exponent out of the text, which splitDigits could not split.
    const auto written = std::to_chars (text, text + sizeof (text), std::abs (bound), std::chars_format::fixed);
    // to_chars writes no terminating null, so the end comes from the pointer it returns.
    return splitDigits (std::string (text, written.ptr));
}

/** How the decimal number with those integer digits (no leading zeros) and fraction digits (no
    trailing zeros), negative or not, compares with a bound (whole or not: 0.5): -1, 0 or 1. On
    the text itself, so that no digit is lost to rounding (600.000…0001 is more than 600, and
    0.4999999999 less than 0.5). */
int compareWithBound (bool negative, const std::string& integerDigits, const std::string& fractionDigits, double bound)
{
    const auto [boundInteger, boundFraction] = boundDigits (bound);
    // Without leading zeros the longer integer part is the larger number (9 against 100), and at
    // equal length the order of the characters is the order of the numbers (30 against 24).
    auto magnitude = integerDigits.size() != boundInteger.size() ? (integerDigits.size() < boundInteger.size() ? -1 : 1)
                                                                 : integerDigits.compare (boundInteger);
    // Fractions compare from the left whatever their length: "4999999999" is below "5", and "25"
    // is above an empty fraction.
    magnitude = magnitude != 0 ? magnitude : fractionDigits.compare (boundFraction); // trailing zeros gone: by digit
    // compare promises just the sign of its result, so it is reduced to -1, 0 or 1.
    magnitude = magnitude == 0 ? 0 : (magnitude < 0 ? -1 : 1);

    // "-0" counts as zero, not as a negative number; otherwise it would rank below a bound of 0.
    const auto valueNegative = negative && ! (integerDigits.empty() && fractionDigits.empty());

    // Different signs settle the order without the magnitudes. A bound of 0 counts as not
    // negative.
    if (valueNegative != (bound < 0.0))
        return valueNegative ? -1 : 1;

    // Below zero the larger magnitude is the smaller number: -61 against -60 has magnitude 1 and
    // gives -1, so it is under the minimum.
    return valueNegative ? -magnitude : magnitude;
}

/** A plain decimal number (digits with at most one point, a sign only where the range holds
    negative numbers; no exponent, hex, spaces or other text): its value, and whether its text
    is a whole number and lies within [minimum, maximum], compared exactly. */
struct DecimalText
{
    double value;
    // whole goes by the value, not the spelling: "24.0" is whole because its fraction digits are
    // all zeros.
    bool whole, inRange;
};

std::optional<DecimalText> parseNumber (const juce::String& text, double minimum, double maximum)
{
    const auto bytes = text.toStdString();
    // Where the minimum is not negative, a "-" stays among the digits and fails the digit test
    // below, so "-0" is refused for --tail but accepted for --gain.
    const auto signLength = ! bytes.empty() && (bytes[0] == '+' || (bytes[0] == '-' && minimum < 0.0)) ? 1u : 0u;
    const auto digits = bytes.substr (signLength);
    const auto point = digits.find ('.');
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto hasDigit = std::any_of (digits.begin(), digits.end(), isDigit);
    const auto onlyDigitsAndOnePoint = std::all_of (digits.begin(), digits.end(), [&] (char c) { return isDigit (c) || c == '.'; }) &&
                                       (point == std::string::npos || digits.find ('.', point + 1) == std::string::npos);

    // ".5" and "5." pass; a lone "." has no digit and does not. The length limit leaves out the
    // sign.
    if (! hasDigit || ! onlyDigitsAndOnePoint || digits.size() > longestNumber)
        return std::nullopt;

    const auto [integerDigits, fractionDigits] = splitDigits (digits);
    const auto negative = signLength == 1 && bytes[0] == '-';
    const auto inRange = compareWithBound (negative, integerDigits, fractionDigits, minimum) >= 0 &&
                         compareWithBound (negative, integerDigits, fractionDigits, maximum) <= 0;
    // The double may be rounded, which is why whole and inRange come from the text instead.
    return DecimalText { std::strtod (bytes.c_str(), nullptr), fractionDigits.empty(), inRange };
}

struct NumericOption
{
    const char* name;
    double minimum, maximum; // short decimals, which the text is compared with exactly
    bool wholeNumber;
    // Stores an accepted value in the options; called from the override queue, after a state's
    // values are in.
    std::function<void (double)> apply;
};
} // namespace

std::optional<RenderOptions> parseCommandLine (const juce::StringArray& arguments, juce::String& error)
{
    RenderOptions options;
    options.plugin = DefaultPlugin::vst3Bundle();
    juce::StringArray files;
    std::optional<juce::MemoryBlock> baseState;
    std::vector<std::function<void()>> overrides; // applied after the state, whatever their order

    // The closures refer to the local options, so they have to run before this function returns.
    const NumericOption numeric[] {
        { "--room-size", 0.0, 100.0, false, [&] (double v) { options.roomSize = (float) v; } },
        { "--dry-wet", 0.0, 100.0, false, [&] (double v) { options.dryWet = (float) v; } },
        { "--damping", 0.0, 100.0, false, [&] (double v) { options.damping = (float) v; } },
        { "--frequency", 20.0, 20000.0, false, [&] (double v) { options.frequency = (float) v; } },
        { "--block-size", 1.0, 65536.0, true, [&] (double v) { options.blockSize = (int) v; } },
        { "--tail", 0.0, longestTailSeconds, false, [&] (double v) { options.tailSeconds = v; } },
        { "--gain", -60.0, 24.0, false, [&] (double v) { options.gainDecibels = v; } },
        { "--jobs", 1.0, 256.0, true, [&] (double v) { options.jobs = (int) v; } },
        { "--bits", 8.0, 32.0, true, [&] (double v) { options.bits = (int) v; } },
        { "--scale", 0.5, 4.0, false, [&] (double v) { options.snapshotScale = (float) v; } },
    };
    // The default is held to the same range as --jobs; a given --jobs replaces it when the
    // overrides run.
    options.jobs = juce::jlimit (1, 256, juce::SystemStats::getNumCpus());

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument == "--") // the end of the options: all that follows are files
        {
            // Takes everything left, so names that begin with "--" can be files.
            for (++i; i < arguments.size(); ++i)
                files.add (arguments[i]);
            break;
        }

        // A single dash does not make an option: "-x" is a file name.
        if (! argument.startsWith ("--"))
        {
            files.add (argument);
            continue;
        }

        if (takesNoValue (argument))
        {
            options.overwrite = options.overwrite || argument == "--overwrite";
            options.dither = options.dither && argument != "--no-dither";
            options.optionArguments.add (argument);
            continue;
        }

        if (i + 1 >= arguments.size())
        {
            error = argument + " needs a value";
            return std::nullopt;
        }

        // The next argument is the value even when it begins with "--".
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
            // The second argument ignores case, so "vibrato" finds Vibrato.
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
            // Both options supply the whole base state, so a second one is an error even when it
            // repeats the first.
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

            const auto text = parseNumber (value, option->minimum, option->maximum);
            const auto number = text.has_value() && text->inRange ? std::optional<double> (text->value) : std::nullopt;

            // The range alone would let 12 through.
            if (argument == "--bits" && number.has_value() && *number != 8 && *number != 16 && *number != 24 && *number != 32)
            {
                error = "--bits takes 8, 16, 24 or 32, not \"" + value + "\"";
                return std::nullopt;
            }

            // Tested before the range message, which would otherwise quote the overlong text in
            // full.
            if (! number.has_value() && value.getNumBytesAsUTF8() > longestNumber)
            {
                error = juce::String (option->name) + " takes at most " + juce::String (longestNumber) + " characters, not " +
                        juce::String (value.getNumBytesAsUTF8()) + ": too many digits";
                return std::nullopt;
            }

            if (! number.has_value() || (option->wholeNumber && ! text->whole))
            {
                error = juce::String (option->name) + " takes " + (option->wholeNumber ? "a whole number" : "a number") + " from " +
                        juce::String (option->minimum) + " to " + juce::String (option->maximum) + ", not \"" + value + "\"";
                return std::nullopt;
            }

            // The number is copied, since it belongs to this pass of the loop and the closure runs
            // later.
            overrides.push_back ([apply = option->apply, number = *number] { apply (number); });
        }
    }

    if (baseState.has_value())
        takeValuesFromState (options, *baseState);

    // They run in command-line order, so the last of a repeated option counts: "--gain 3 --gain 6"
    // gives 6.
    for (const auto& applyOverride : overrides)
        applyOverride();

    // Has to follow the overrides, as --scale reaches the options through them.
    if (options.snapshotScale != 1.0f && options.snapshot == juce::File())
    {
        error = "--scale is the snapshot's: give --snapshot WINDOW.png too";
        return std::nullopt;
    }

    // A trailing slash names an output folder even if it does not exist yet. With one name there
    // would be no input left, so it goes to the single render's planner.
    if (files.size() >= 2 && (files[files.size() - 1].endsWithChar ('/') || fileNamed (files[files.size() - 1]).isDirectory()))
    {
        options.outputFolder = fileNamed (files[files.size() - 1]);
        files.remove (files.size() - 1);
    }

    if (options.outputFolder != juce::File())
        return planBatch (options, files, error) ? std::optional<RenderOptions> (options) : std::nullopt;

    return planSingleRender (options, files, error) ? std::optional<RenderOptions> (options) : std::nullopt;
}
