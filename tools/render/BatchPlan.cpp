/*
 * Expands the given names into one list of inputs, then checks the output path of each input
 * against that whole list. The first check that fails sets the error and returns false, leaving
 * the options partly filled. The output folder is made last, so a batch refused by a check creates
 * nothing.
 */
#include "BatchPlan.h"
#include "AudioFileIO.h"
#include "FileIdentity.h"
#include "FileNames.h"
#include "FolderScan.h"
#include "PathResolution.h"

#include <map>

using PathResolution::fileNamed;

namespace
{
bool refuse (juce::String& error, const juce::String& reason)
{
    error = reason;
    return false;
}
} // namespace

bool planBatch (RenderOptions& options, const juce::StringArray& files, juce::String& error)
{
    if (options.snapshot != juce::File())
        return refuse (error, "--snapshot takes one render, not a batch");

    const auto& out = options.outputFolder;
    auto existingPart = out; // the output folder, or the folder it would be made in

    // For /a/new/out with only /a present this stops at /a; the root is its own parent, which ends
    // the loop.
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

        // Tested on the existing part, so an output folder still to be made inside an input folder
        // is caught too.
        if (FileIdentity::liesInside (existingPart, input))
            return refuse (error, FileIdentity::same (out, input)
                                      ? "the output folder is one of the inputs: " + input.getFullPathName()
                                      : "the output folder " + out.getFullPathName() + " lies inside the input folder " +
                                            input.getFullPathName() + "; give an output folder outside the inputs");

        if (! scanFolder (options, input))
            return refuse (error, "cannot read the folder " + input.getFullPathName());
    }

    // Unreadable names alone still make a batch, because renderBatch() reports each of them as
    // failed.
    if (options.batchInputs.empty() && options.unreadableNames.empty())
        return refuse (error, "no WAV, AIFF or FLAC files to render");

    std::map<juce::String, juce::File> byOutputName;
    std::map<std::pair<dev_t, ino_t>, juce::File> inputsByIdentity;

    // Every identity is gathered before any output is checked, so an output that is a later input,
    // under whatever name, is found as well.
    for (const auto& input : options.batchInputs)
        if (const auto identity = FileIdentity::of (input))
            inputsByIdentity.emplace (*identity, input);

    for (const auto& input : options.batchInputs)
    {
        const auto output = FileNames::childOf (out, input.getFileName());

        // a/song.wav and b/song.wav collide here, and so does one file given twice.
        if (const auto [earlier, added] = byOutputName.emplace (input.getFileName(), input); ! added)
            return refuse (error, earlier->second.getFullPathName() + " and " + input.getFullPathName() + " would both be rendered to " +
                                      output.getFullPathName() + "; render them into different folders");

        if (const auto identity = FileIdentity::of (output); identity && inputsByIdentity.count (*identity) != 0)
            return refuse (error, "rendering " + input.getFullPathName() + " would replace the input " +
                                      inputsByIdentity.at (*identity).getFullPathName());

        if (FileIdentity::isSpecialFile (output))
            return refuse (error, output.getFullPathName() + " is not a regular file; an output replaces only files");

        if (const auto problem = FileNames::nameTooLong (output); out.isDirectory() && problem.has_value())
            return refuse (error, *problem);

        // The inputs are not opened here, so their width is passed as 0 and only a width asked for
        // is checked; bitsFor() sets the error.
        if (options.bits != 0 && ! AudioOutput::bitsFor (output, 0, options.bits, error))
            return false;
    }

    if (! out.isDirectory() && ! out.createDirectory())
        return refuse (error, "cannot make the output folder " + out.getFullPathName());

    return true;
}
