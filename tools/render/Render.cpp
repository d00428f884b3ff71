#include "Render.h"

#include "AutomaticTail.h"
#include "PluginHost.h"
#include "ScratchFiles.h"
#include "TemporaryFolder.h"
#include "dsp/ReverbTail.h"
#include "editor/PluginEditor.h"
#include "processor/ParameterLayout.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace
{
/** The options' parameter values by parameter ID, as the parameters' own texts. Texts, not
    normalised values, are what every format converts the same way: JUCE's LV2 hosting maps
    normalised values linearly, ignoring the frequency range's skew. */
std::vector<std::pair<const char*, juce::String>> parameterSettings (const RenderOptions& options)
{
    return { { ParameterIds::roomSize, juce::String (options.roomSize) },
             { ParameterIds::dryWet, juce::String (options.dryWet) },
             { ParameterIds::damping, juce::String (options.damping) },
             { ParameterIds::frequency, juce::String (options.frequency) },
             { ParameterIds::backColor, themeNames[options.theme] } };
}

void setFromText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    parameter.setValueNotifyingHost (parameter.getValueForText (text));
}

/** Sets the hosted parameter named like the in-process parameter with that ID. */
bool setHostedParameter (juce::AudioProcessor& hosted, PluginAudioProcessor& reference, const char* id, const juce::String& value,
                         juce::String& error)
{
    auto* local = reference.parameters.getParameter (id);
    auto* remote = PluginHost::findParameter (hosted, local->getName (100));

    if (remote == nullptr)
    {
        error = "the plug-in has no parameter \"" + local->getName (100) + "\"";
        return false;
    }

    setFromText (*remote, value);
    return true;
}

/** Start of the fftSize-sample stretch with the most energy (stretches start every half a
    stretch), so the snapshot shows the render at its fullest rather than the silence of a tail;
    read from the file in passes of one stretch, so memory does not grow with it. */
juce::int64 loudestStretch (juce::AudioFormatReader& reader, int length)
{
    juce::int64 best = 0;
    float bestLevel = -1.0f;
    juce::AudioBuffer<float> stretch ((int) reader.numChannels, length);

    for (juce::int64 start = 0; start + length <= reader.lengthInSamples; start += juce::jmax (1, length / 2))
    {
        reader.read (&stretch, 0, length, start, true, true);
        float level = 0.0f;

        for (int channel = 0; channel < stretch.getNumChannels(); ++channel)
            level += stretch.getRMSLevel (channel, 0, length);

        if (level > bestLevel)
            std::tie (best, bestLevel) = std::tuple (start, level);
    }

    return best;
}

/** The tail the automatic tail may not pass, in seconds, at most the longest --tail: the tail
    the plug-in reports to hosts for the options' settings at the source's rate (JUCE's LV2
    hosting does not pass the report on: it answers 0, and then the plug-in's own code answers
    for the same settings and rate).

    The report is where the reverb has fallen 90 dB below its peak. A positive --gain lifts the
    output by that much against the bar the automatic tail ends at, so the report is stretched
    by the ratio of the plug-in's own times for a fall of 90 + gain dB and of 90 dB (its decay
    slows as its lowest bands are left, so the stretch is not (90 + gain) / 90). */
double automaticTailCapSeconds (juce::AudioProcessor& hosted, const RenderOptions& options, const RenderSource& source)
{
    PluginAudioProcessor local;
    for (const auto& [id, value] : parameterSettings (options))
        setFromText (*local.parameters.getParameter (id), value);

    local.setRateAndBufferSizeDetails (source.sampleRate, options.blockSize); // as a host does before preparing
    local.prepareToPlay (source.sampleRate, options.blockSize);
    const auto reported = local.getTailLengthSeconds();
    const auto lifted = local.secondsToFall (ReverbTail::reportedFallDecibels + juce::jmax (0.0, options.gainDecibels));
    local.releaseResources();

    const auto hostedReport = hosted.getTailLengthSeconds();
    const auto seconds = hostedReport > 0.0 ? hostedReport * (reported > 0.0 ? lifted / reported : 1.0) : lifted;
    return juce::jlimit (0.0, longestTailSeconds, seconds);
}

/** Writes a rendered block: the frames from the input as they are, the tail's through the
    automatic tail when there is one. False when a write failed. */
bool writeBlock (AudioOutput& output, juce::AudioBuffer<float>& block, int fromSource, std::optional<AutomaticTail>& automaticTail)
{
    const auto length = block.getNumSamples();

    if (! automaticTail.has_value() || fromSource == length)
        return output.write (block, length);

    if (fromSource > 0 && ! output.write (block, fromSource))
        return false;

    const juce::AudioBuffer<float> tail (block.getArrayOfWritePointers(), block.getNumChannels(), fromSource, length - fromSource);
    return automaticTail->take (tail, output);
}
} // namespace

std::optional<juce::int64> renderThroughPlugin (const RenderOptions& options, const RenderSource& source, AudioOutput& output,
                                                juce::String& error, const std::function<void (double)>& progress)
{
    // Made before the plug-in is hosted and removed after it is released.
    std::unique_ptr<TemporaryFolder> lv2Folder;

    if (options.plugin.hasFileExtension ("lv2") && (lv2Folder = TemporaryFolder::create (error)) == nullptr)
        return std::nullopt;

    auto hosted = PluginHost::load (options.plugin, source.numChannels, source.sampleRate, options.blockSize, error,
                                    lv2Folder != nullptr ? lv2Folder->getFolder() : juce::File());

    if (hosted.instance == nullptr)
        return std::nullopt;

    auto& plugin = *hosted.instance;
    PluginAudioProcessor reference;

    for (const auto& [id, value] : parameterSettings (options))
        if (! setHostedParameter (plugin, reference, id, value, error))
            return std::nullopt;

    const auto tailSeconds = options.tailSeconds ? *options.tailSeconds : automaticTailCapSeconds (plugin, options, source);
    // In whole frames, as a VST3 reports it.
    const auto tailLength = (juce::int64) std::round (tailSeconds * source.sampleRate);
    const auto total = source.length + tailLength;
    const auto gain = juce::Decibels::decibelsToGain ((float) options.gainDecibels, -1000.0f);

    std::optional<AutomaticTail> automaticTail;
    if (! options.tailSeconds.has_value())
        automaticTail.emplace (source.numChannels, options.blockSize, source.sampleRate,
                               AutomaticTail::bar (output.bitsPerSample(), ! output.isInteger()));

    juce::AudioBuffer<float> block (source.numChannels, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 start = 0; start < total && ! (automaticTail && automaticTail->ended()); start += options.blockSize)
    {
        const auto length = (int) juce::jmin ((juce::int64) options.blockSize, total - start);
        const auto fromSource = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, source.length - start);
        block.clear();

        if (fromSource > 0 && ! source.read (block, start, fromSource, error))
            return std::nullopt;

        juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), source.numChannels, 0, length);
        plugin.processBlock (part, midi);

        if (gain != 1.0f)
            part.applyGain (gain);

        if (! writeBlock (output, part, fromSource, automaticTail))
        {
            output.commit (error); // says which write failed
            return std::nullopt;
        }

        progress ((double) (start + length) / (double) total);
    }

    if (automaticTail && automaticTail->ended())
        progress (1.0);

    return automaticTail ? automaticTail->writtenFrames() : tailLength;
}

bool writeWindowSnapshot (ScratchFiles::File& png, const RenderOptions& options, const juce::File& rendered, juce::String& error)
{
    PluginAudioProcessor processor;

    for (const auto& [id, value] : parameterSettings (options))
        setFromText (*processor.parameters.getParameter (id), value);

    // An empty address: the off-screen window never asks the network for updates.
    PluginAudioProcessorEditor editor (processor, processor.parameters, juce::URL());

    // Feed the analyser as the audio thread would, with the frames leading up to the loudest
    // stretch, and repaint after each like the timer does: the picture then shows the curve
    // with its decay, as a user watching the window sees it.
    constexpr int fftSize = PluginAudioProcessor::fftSize, frames = 8;
    juce::AudioFormatManager formats;
    registerRenderFormats (formats);
    // Read by its contents: the scratch file's name has no audio extension.
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (rendered.createInputStream()));

    if (reader == nullptr)
    {
        error = "cannot read back " + rendered.getFullPathName() + " for the snapshot";
        return false;
    }

    const auto loudest = loudestStretch (*reader, (int) juce::jmin ((juce::int64) fftSize, reader->lengthInSamples));
    const auto first = juce::jmax ((juce::int64) 0, loudest - (frames - 1) * fftSize);
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) (loudest + fftSize + 1 - first));
    reader->read (&audio, 0, audio.getNumSamples(), first, true, true);
    const auto* left = audio.getReadPointer (0);
    const auto* right = audio.getReadPointer (audio.getNumChannels() - 1);
    juce::Image image;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        processor.pushSampleToFifo ((left[i] + right[i]) * 0.5f);

        if (processor.fftBlockReady)
        {
            processor.blockProcessed = true;
            editor.timerCallback();
            image = editor.createComponentSnapshot (editor.getLocalBounds(), true, options.snapshotScale);
        }
    }

    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat format;

    if (! format.writeImageToStream (image, encoded))
    {
        error = "cannot encode the snapshot " + png.getTarget().getFullPathName();
        return false;
    }

    if (! png.write (encoded.getData(), encoded.getDataSize()))
    {
        error =
            "writing the snapshot " + png.getTarget().getFullPathName() + " failed: " + juce::String (std::strerror (png.failureReason()));
        return false;
    }

    return true;
}
