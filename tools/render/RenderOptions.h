#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/** The longest tail rendered after the input, asked for or reported by the plug-in. */
constexpr double longestTailSeconds = 600.0;

/** What vendrill-render was asked to do. Values are in the parameters' own units. */
struct RenderOptions
{
    juce::File input; // none: render the built-in demo
    juce::File output;
    juce::File plugin;
    juce::File snapshot; // none: no snapshot

    /** Pixels a point of the window takes in the snapshot (--scale). */
    float snapshotScale = 1.0f;
    float roomSize = 50.0f, dryWet = 50.0f, damping = 50.0f, frequency = 100.0f;
    int theme = 0; // choice index of "backColor"
    int blockSize = 512;
    int bits = 0; // output sample width asked for; 0: the input's where the format holds it, else 24
    /** Seconds rendered after the input; none: until the output falls below what its format
        resolves, at most the tail the plug-in reports (TailEnd). */
    std::optional<double> tailSeconds;
    double gainDecibels = 0.0; // applied to the plug-in's output, before the output's conversion
    bool dither = true;        // TPDF dither when the output is 8 or 16 bits
    bool overwrite = false;    // with no input, an existing output may be replaced by the demo

    /** A batch: each input rendered into outputFolder under its own name, at most `jobs` at once;
        empty for a single render. */
    std::vector<juce::File> batchInputs;
    juce::File outputFolder;
    int jobs = 1;

    /** What the input folders held besides the files to render: audio files whose names are
        not UTF-8 (each shown escaped, refused), and counts of what was skipped and why. */
    std::vector<std::string> unreadableNames;
    int skippedHidden = 0, skippedOtherExtensions = 0, skippedFolders = 0, skippedOther = 0;

    /** The options as given, without the files: what each file of a batch is rendered with. */
    juce::StringArray optionArguments;
};
