// Times Vendrill beside the reverb plug-ins of Debian's LV2 packages that are installed, all
// hosted through JUCE the same way, on the same 20 s of stereo noise, in one run.
// Installs nothing: a package that is missing is reported as skipped.
#include "PluginHost.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Every hosted plug-in and the bare reverb run at this rate and block size, so their rows compare.
// 20 s at 48000 Hz is 960000 samples, exactly 1875 blocks of 512, so the timing loops, which take
// whole blocks only, cover the full signal.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Debian packages with LV2 reverbs, and a word their plug-ins' names or URIs carry. */
struct PeerPackage
{
    const char* package;
    // Matched as a case-insensitive substring of the plug-in's URI; one marker can match several
    // URIs, and each match is then tried on its own.
    const char* marker;
};

constexpr PeerPackage peerPackages[] { { "mda-lv2", "mda/Ambience" },
                                       { "calf-plugins", "calf.sourceforge.net/plugins/Reverb" },
                                       { "dragonfly-reverb-lv2", "dragonfly" } };

bool isInstalled (const char* package)
{
    // The arguments go as an array with no shell in between, so ${Status} reaches dpkg-query
    // unexpanded. A package removed with its configuration kept has a different status text and
    // counts as not installed, as does a query that fails to run.
    juce::ChildProcess query;
    return query.start (juce::StringArray { "dpkg-query", "-W", "-f=${Status}", package }) &&
           query.readAllProcessOutput().contains ("install ok installed");
}

/** The floor: juce::Reverb::processStereo in-process on the same signal and blocks. */
double secondsForBareReverb (const juce::AudioBuffer<float>& signal)
{
    juce::Reverb reverb;
    reverb.setSampleRate (sampleRate);
    juce::Reverb::Parameters settings;
    settings.wetLevel = 1.0f;
    reverb.setParameters (settings);
    // The reverb works in place, so it gets a copy, made before the clock starts; the caller's
    // signal stays intact for the next run.
    juce::AudioBuffer<float> work (signal);

    const auto start = juce::Time::getHighResolutionTicks();

    for (int offset = 0; offset + blockSize <= work.getNumSamples(); offset += blockSize)
        reverb.processStereo (work.getWritePointer (0, offset), work.getWritePointer (1, offset), blockSize);

    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
}

/** Seconds of processing time for the whole signal, in blocks, after one warm-up block. */
double secondsToProcess (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& signal)
{
    juce::AudioBuffer<float> work (signal);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> warmUp (2, blockSize);
    warmUp.clear();
    // Silence goes through untimed, so work a plug-in puts off until its first block stays out of
    // the figure. The plug-in must already be prepared.
    plugin.processBlock (warmUp, midi);

    const auto start = juce::Time::getHighResolutionTicks();

    for (int offset = 0; offset + blockSize <= work.getNumSamples(); offset += blockSize)
    {
        // Refers to work's own memory from offset on, so no samples are copied inside the timed
        // loop.
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, offset, blockSize);
        plugin.processBlock (block, midi);
    }

    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
}

// Prints one Markdown row in the column order of the header in main. For example, 0.05 s for a 20
// s signal against a reference of 0.025 s gives 50.0 ms, 400 times real time and ratio 2.00; above
// 1 means slower than the reference.
void report (const juce::String& name, double seconds, double vendrillSeconds, double signalSeconds)
{
    std::cout << "| " << name << " | " << juce::String (seconds * 1000.0, 1) << " | " << juce::roundToInt (signalSeconds / seconds) << " | "
              << juce::String (seconds / vendrillSeconds, 2) << " |" << std::endl;
}
} // namespace

int main()
{
    // Declared first so that it is destroyed last, after every plug-in instance and the LV2
    // format.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::AudioBuffer<float> signal (2, (int) (sampleRate * 20.0));
    // The fixed seed gives the same noise on every run.
    juce::Random random (20);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (channel, i, random.nextFloat() - 0.5f);

    juce::String error;
    auto vendrill = PluginHost::load (PluginHost::builtVst3Bundle(), 2, sampleRate, blockSize, error);

    // Without this plug-in there is no divisor for the ratio column, so the run ends with 1; a
    // peer that fails to load is only listed as skipped.
    if (vendrill.instance == nullptr)
    {
        std::cerr << "peer comparison: " << error << std::endl;
        return 1;
    }

    const auto vendrillSeconds = secondsToProcess (*vendrill.instance, signal);
    std::cout << "| plug-in (hosted through JUCE) | ms for 20 s of stereo noise | × real time | ratio to Vendrill |\n|---|---|---|---|"
              << std::endl;
    report ("Vendrill (VST3)", vendrillSeconds, vendrillSeconds, 20.0);
    report ("bare juce::Reverb, in-process (the floor)", secondsForBareReverb (signal), vendrillSeconds, 20.0);

    // The format loads the default LV2 folders itself; an empty search adds nothing and lists them.
    juce::LV2PluginFormat lv2;
    const auto uris = lv2.searchPathsForPlugins ({}, true, false);
    juce::StringArray skipped;

    for (const auto& peer : peerPackages)
    {
        if (! isInstalled (peer.package))
        {
            skipped.add (juce::String (peer.package) + " (not installed)");
            continue;
        }

        for (const auto& uri : uris)
        {
            if (! uri.containsIgnoreCase (peer.marker))
                continue;

            juce::OwnedArray<juce::PluginDescription> descriptions;
            lv2.findAllTypesForFile (descriptions, uri);
            std::unique_ptr<juce::AudioPluginInstance> instance;

            if (! descriptions.isEmpty())
                instance = lv2.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);

            // The null test comes first, so the layout is requested only from a real instance.
            // Stereo is required because the timing passes two-channel buffers, and it is set
            // before prepareToPlay.
            if (instance == nullptr ||
                ! instance->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }))
            {
                skipped.add (uri + " (not stereo in and out, or not loadable)");
                continue;
            }

            instance->prepareToPlay (sampleRate, blockSize);
            // A non-null instance implies that descriptions was not empty, so element 0 exists
            // here.
            report (descriptions[0]->name + " (" + peer.package + ")", secondsToProcess (*instance, signal), vendrillSeconds, 20.0);
        }
    }

    // Printed last so that these lines don't break up the table's rows.
    for (const auto& line : skipped)
        std::cout << "skipped: " << line << std::endl;

    return 0;
}
