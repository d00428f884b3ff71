#include "SingleRenderPlan.h"
#include "AudioFileIO.h"
#include "FileIdentity.h"
#include "FileNames.h"
#include "PathResolution.h"

using PathResolution::fileNamed;

bool planSingleRender (RenderOptions& options, const juce::StringArray& files, juce::String& error)
{
    if (files.isEmpty() || files.size() > 2)
    {
        error = files.isEmpty() ? "no output file given" : "too many files: " + files.joinIntoString (" ");
        return false;
    }

    options.output = fileNamed (files[files.size() - 1]);

    if (files.size() == 2)
        options.input = fileNamed (files[0]);

    if (options.input != juce::File() && FileIdentity::same (options.input, options.output))
    {
        error = "the output would overwrite the input: " + options.output.getFullPathName();
        return false;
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
            return false;
        }

        // A folder (or a link to one) is refused here, before its audio output is replaced.
        if (png.isDirectory())
        {
            error = "the snapshot is a folder: " + png.getFullPathName();
            return false;
        }

        if (FileIdentity::isSpecialFile (png))
        {
            error = png.getFullPathName() + " is not a regular file; --snapshot replaces only files";
            return false;
        }

        if (FileIdentity::nameExists (png) && ! options.overwrite)
        {
            error = png.getFullPathName() + " already exists; to replace the snapshot add --overwrite";
            return false;
        }

        // Checked with the output's before anything is rendered: a render whose snapshot
        // cannot be written leaves no output either.
        if (! png.getParentDirectory().isDirectory())
        {
            error = "no folder " + png.getParentDirectory().getFullPathName() + " for the snapshot";
            return false;
        }
    }

    for (const auto* named : { &options.output, &options.snapshot })
    {
        const auto problem = *named != juce::File() ? FileNames::nameTooLong (*named) : std::nullopt;

        if (problem.has_value())
        {
            error = *problem;
            return false;
        }
    }

    // The format too (an extension the tool does not write is refused here, not after the render).
    if (! AudioOutput::bitsFor (options.output, 0, options.bits, error))
        return false;

    // "vendrill-render song.wav" most likely meant song.wav as the input: never replace it
    // with the demo unless asked to.
    if (options.input == juce::File() && FileIdentity::nameExists (options.output) && ! options.overwrite)
    {
        error = options.output.getFullPathName() + " already exists; to render an input give INPUT and OUTPUT, "
                                                   "to replace it with the demo add --overwrite";
        return false;
    }

    if (options.output.isDirectory())
    {
        error = "the output is a folder: " + options.output.getFullPathName();
        return false;
    }

    if (FileIdentity::isSpecialFile (options.output))
    {
        error = options.output.getFullPathName() + " is not a regular file; an output replaces only files";
        return false;
    }

    if (! options.output.getParentDirectory().isDirectory())
    {
        error = "no folder " + options.output.getParentDirectory().getFullPathName() + " for the output";
        return false;
    }

    return true;
}
