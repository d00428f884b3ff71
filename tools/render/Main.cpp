#include "Batch.h"
#include "DemoSignal.h"
#include "FileNames.h"
#include "OptionParsing.h"
#include "PathResolution.h"
#include "Render.h"
#include "ScratchFiles.h"
#include "presets/FactoryPresets.h"

#include <juce_events/juce_events.h>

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

        if (arguments[i].startsWith ("--") && arguments[i] != "--overwrite" && arguments[i] != "--list-presets")
            ++i; // its value
    }

    return false;
}

/** A bar on stderr for renders that take more than a second; silent when stderr is no terminal. */
struct ProgressBar
{
    /** Ends a bar drawn part of the way, so that a message printed next starts its own line. */
    void endLine()
    {
        if (lastDrawn != 0 && ! finished)
            std::cerr << "\n";
    }

    void operator() (double fraction)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (! enabled || now - started < 1000 || (now - lastDrawn < 100 && fraction < 1.0))
            return;

        lastDrawn = now;
        finished = fraction >= 1.0;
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
    // target only once all are complete: a snapshot that cannot be written leaves the earlier
    // audio output as it was.
    const auto bits = AudioOutput::bitsFor (options->output, source.bitsPerSample, options->bits, error);
    auto output = bits ? AudioOutput::create (options->output, source.sampleRate, source.numChannels, *bits, error) : nullptr;
    const auto wantsSnapshot = options->snapshot != juce::File();
    const auto snapshot = output != nullptr && wantsSnapshot ? ScratchFiles::File::create (options->snapshot, error) : nullptr;

    if (output == nullptr || (wantsSnapshot && snapshot == nullptr))
        return fail (error);

    ProgressBar progress;

    if (! renderThroughPlugin (*options, source, *output, error, std::ref (progress)) || ! output->finish (error))
    {
        progress.endLine();
        return fail (error);
    }

    if ((wantsSnapshot && ! writeWindowSnapshot (*snapshot, *options, output->written(), error)) || ! output->commit (error) ||
        (wantsSnapshot && ! snapshot->moveOver (error)))
        return fail (error);

    std::cout << "plug-in: " << FileNames::shown (options->plugin) << "\n"
              << "audio: " << FileNames::shown (options->output) << std::endl;

    if (wantsSnapshot)
        std::cout << "window: " << FileNames::shown (options->snapshot) << std::endl;

    return 0;
}
