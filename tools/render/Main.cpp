#include "CommandLine.h"
#include "DemoSignal.h"
#include "Render.h"
#include "presets/FactoryPresets.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "vendrill-render: " << message << std::endl;
    return 1;
}

/** A bar on stderr for renders that take more than a second; silent when stderr is no terminal. */
struct ProgressBar
{
    void operator() (double fraction)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (! enabled || now - started < 1000 || (now - lastDrawn < 100 && fraction < 1.0))
            return;

        lastDrawn = now;
        const auto filled = (int) (fraction * 40.0);
        std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), ' ') << "] "
                  << (int) (fraction * 100.0) << "%" << (fraction >= 1.0 ? "\n" : "") << std::flush;
    }

    bool enabled = isatty (STDERR_FILENO) != 0;
    juce::uint32 started = juce::Time::getMillisecondCounter(), lastDrawn = 0;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    if (arguments.contains ("--help") || arguments.contains ("-h"))
    {
        std::cout << renderUsage;
        return 0;
    }

    if (arguments.contains ("--list-presets"))
    {
        for (const auto& preset : FactoryPresets::all())
            std::cout << preset.name << "\n";
        return 0;
    }

    juce::String error;
    const auto options = parseCommandLine (arguments, error);

    if (! options.has_value())
    {
        std::cerr << "vendrill-render: " << error << "\n" << renderUsage;
        return 2;
    }

    AudioClip clip;

    if (options->input == juce::File())
    {
        clip.samples = makeDemoSignal (demoSampleRate);
        clip.sampleRate = demoSampleRate;
    }
    else if (auto input = readAudioClip (options->input, error))
        clip = std::move (*input);
    else
        return fail (error);

    ProgressBar progress;

    if (! renderThroughPlugin (*options, clip, error, std::ref (progress)))
        return fail (error);

    if (! writeAudioClip (clip, options->output, error))
        return fail (error);

    std::cout << "plug-in: " << options->plugin.getFullPathName() << "\n"
              << "audio: " << options->output.getFullPathName() << std::endl;

    if (options->snapshot != juce::File())
    {
        if (! writeWindowSnapshot (options->snapshot, *options, clip, error))
            return fail (error);

        std::cout << "window: " << options->snapshot.getFullPathName() << std::endl;
    }

    return 0;
}
