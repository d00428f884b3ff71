#include "Batch.h"
#include "DemoSignal.h"
#include "FileNames.h"
#include "OptionParsing.h"
#include "PathResolution.h"
#include "Render.h"
#include "ScratchFiles.h"
#include "presets/FactoryPresets.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "vendrill-render: " << FileNames::escaped (message.toStdString()) << std::endl; // names may hold controls
    return 1;
}

/** Whether one of the names is given as an option: before "--", and not as another option's
    value (a file may be named "-h"). */
bool givesOption (const juce::StringArray& arguments, std::initializer_list<const char*> names)
{
    for (int i = 0; i < arguments.size() && arguments[i] != "--"; ++i)
    {
        for (const auto* name : names)
            if (arguments[i] == name)
                return true;

        if (arguments[i].startsWith ("--") && ! takesNoValue (arguments[i]))
            ++i; // its value
    }

    return false;
}

/** How many samples an integer output clipped and its highest peak, as the warning says it. */
std::string oversSummary (const AudioOutput& output)
{
    const auto peak = juce::Decibels::gainToDecibels (output.peak(), -1000.0f);
    return std::to_string (output.clippedSamples()) + (output.clippedSamples() == 1 ? " sample" : " samples") + " clipped, peak " +
           (peak >= 0.0f ? "+" : "") + juce::String (peak, 1).toStdString() + " dBFS";
}

/** A bar on stderr for renders that take more than a second; silent when stderr is no terminal. */
struct ProgressBar
{
    /** Ends a bar drawn part of the way, so that a message printed next starts its own line. */
    void endLine()
    {
        // A lastDrawn of 0 means nothing was drawn, and a finished bar has already printed its
        // newline.
        if (lastDrawn != 0 && ! finished)
            std::cerr << "\n";
    }

    void operator() (double fraction)
    {
        const auto now = juce::Time::getMillisecondCounter();

        // Nothing shows in the first second; after that, redraws are at least 100 ms apart, except
        // the final one. Unsigned subtraction keeps the intervals right when the millisecond
        // counter wraps.
        if (! enabled || now - started < 1000 || (now - lastDrawn < 100 && fraction < 1.0))
            return;

        lastDrawn = now;
        finished = fraction >= 1.0;
        // The fraction must stay within 0 to 1, since both lengths below come from it: 0.5 gives
        // 20 marks and 20 spaces.
        const auto filled = (int) (fraction * 40.0);
        std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), ' ') << "] "
                  << (int) (fraction * 100.0) << "%" << (fraction >= 1.0 ? "\n" : "") << std::flush;
    }

    bool enabled = isatty (STDERR_FILENO) != 0;
    juce::uint32 started = juce::Time::getMillisecondCounter(), lastDrawn = 0;
    bool finished = false;
};
} // namespace

int main (int argc, char** argv)
{
    ScratchFiles::removeOnSignals();
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
    {
        const auto argument = FileNames::fromBytes (argv[i]);

        if (! argument.has_value())
        {
            std::cerr << "vendrill-render: not a UTF-8 name, cannot be read: " << FileNames::escaped (argv[i]) << std::endl;
            return 2;
        }

        arguments.add (*argument);
    }

    // Only a snapshot needs an X server. The plug-in's JUCE connects to one as it loads (to
    // $DISPLAY, or :0.0 when that is unset), and Xlib ends the process when that connection
    // breaks, mid-render too: without --snapshot the tool and the plug-in it hosts (and each
    // render of a batch) get a display name that no server answers and nothing connects to.
    if (! givesOption (arguments, { "--snapshot" }))
        setenv ("DISPLAY", "/dev/null/no-display:0", 1);

    if (givesOption (arguments, { "--help", "-h" }))
    {
        std::cout << renderUsage;
        return 0;
    }

    if (const auto problem = PathResolution::unreadableName (arguments))
    {
        std::cerr << "vendrill-render: " << *problem << std::endl; // already escaped
        return 2;
    }

    if (givesOption (arguments, { "--list-presets" }))
    {
        for (const auto& preset : FactoryPresets::all())
            std::cout << preset.name << "\n";
        return 0;
    }

    juce::String error;
    const auto options = parseCommandLine (arguments, error);

    if (! options.has_value())
    {
        std::cerr << "vendrill-render: " << FileNames::escaped (error.toStdString()) << "\n" << renderUsage;
        return 2;
    }

    if (! options->batchInputs.empty())
        return renderBatch (*options);

    // The demo is made in memory; a file is read block by block as it is rendered.
    std::optional<AudioInput> input;
    juce::AudioBuffer<float> demo;
    RenderSource source;

    if (options->input == juce::File())
    {
        demo = makeDemoSignal (demoSampleRate);
        source = { demoSampleRate, demo.getNumChannels(), 32, demo.getNumSamples(),
                   [&demo] (juce::AudioBuffer<float>& block, juce::int64 start, int numSamples, juce::String&)
                   {
                       for (int channel = 0; channel < demo.getNumChannels(); ++channel)
                           block.copyFrom (channel, 0, demo, channel, (int) start, numSamples);
                       return true;
                   } };
    }
    else if ((input = AudioInput::open (options->input, error)))
    {
        source = { input->getSampleRate(), input->getNumChannels(), input->getBitsPerSample(), input->getLength(),
                   [&input] (juce::AudioBuffer<float>& block, juce::int64 start, int numSamples, juce::String& readError)
                   { return input->read (block, start, numSamples, readError); } };
    }
    else
        return fail (error);

    // Every output's scratch file is made before anything is rendered, and each replaces its
    // target only once all are complete, the snapshot first: a snapshot that cannot be written
    // or cannot replace its target leaves the earlier audio output as it was.
    const auto bits = AudioOutput::bitsFor (options->output, source.bitsPerSample, options->bits, error);
    // The dither's seed comes from the input's name: the same command gives the same bytes,
    // and stems rendered to be mixed get dither independent of each other's.
    const auto ditherSeed = (juce::uint64) options->input.getFileName().hashCode64();
    auto output =
        bits ? AudioOutput::create (options->output, source.sampleRate, source.numChannels, *bits, options->dither, ditherSeed, error)
             : nullptr;
    const auto wantsSnapshot = options->snapshot != juce::File();
    const auto snapshot = output != nullptr && wantsSnapshot ? ScratchFiles::File::create (options->snapshot, error) : nullptr;

    if (output == nullptr || (wantsSnapshot && snapshot == nullptr))
        return fail (error);

    ProgressBar progress;

    const auto tailFrames = renderThroughPlugin (*options, source, *output, error, std::ref (progress));

    if (! tailFrames.has_value() || ! output->finish (error))
    {
        progress.endLine();
        return fail (error);
    }

    if (wantsSnapshot && (! writeWindowSnapshot (*snapshot, *options, output->written(), error) || ! snapshot->moveOver (error)))
        return fail (error);

    if (! output->commit (error))
        return fail (error);

    if (output->clippedSamples() > 0)
        std::cerr << "vendrill-render: warning: " << FileNames::shown (options->output) << ": " << oversSummary (*output)
                  << " (lower --gain; a 32-bit float output keeps the overs)" << std::endl;

    std::cout << "plug-in: " << FileNames::shown (options->plugin) << "\n"
              << "audio: " << FileNames::shown (options->output) << " (tail " << juce::String ((double) *tailFrames / source.sampleRate, 1)
              << " s)" << std::endl;

    if (wantsSnapshot)
        std::cout << "window: " << FileNames::shown (options->snapshot) << std::endl;

    return 0;
}
