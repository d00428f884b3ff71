#include "Render.h"

#include "PluginHost.h"
#include "ScratchFiles.h"
#include "editor/PluginEditor.h"
#include "processor/ParameterLayout.h"

#include <cerrno>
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
} // namespace

bool renderThroughPlugin (const RenderOptions& options, const RenderSource& source, AudioOutput& output, juce::String& error,
                          const std::function<void (double)>& progress)
{
    const auto tailLength = (juce::int64) std::round (options.tailSeconds * source.sampleRate);
    const auto total = source.length + tailLength;

    auto hosted = PluginHost::load (options.plugin, source.numChannels, source.sampleRate, options.blockSize, error);

    if (hosted.instance == nullptr)
        return false;

    auto& plugin = *hosted.instance;
    PluginAudioProcessor reference;

    for (const auto& [id, value] : parameterSettings (options))
        if (! setHostedParameter (plugin, reference, id, value, error))
            return false;

    juce::AudioBuffer<float> block (source.numChannels, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 start = 0; start < total; start += options.blockSize)
    {
        const auto length = (int) juce::jmin ((juce::int64) options.blockSize, total - start);
        const auto fromSource = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, source.length - start);
        block.clear();

        if (fromSource > 0 && ! source.read (block, start, fromSource, error))
            return false;

        juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), source.numChannels, 0, length);
        plugin.processBlock (part, midi);

        if (! output.write (part, length))
            return output.commit (error); // says which write failed

        progress ((double) (start + length) / (double) total);
    }

    return true;
}

bool writeWindowSnapshot (const juce::File& png, const RenderOptions& options, const juce::File& rendered, juce::String& error)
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
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (rendered));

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
        error = "cannot encode the snapshot " + png.getFullPathName();
        return false;
    }

    const auto scratch = ScratchFiles::File::create (png, error);

    if (scratch == nullptr)
        return false;

    if (! scratch->write (encoded.getData(), encoded.getDataSize()))
    {
        error = "writing the snapshot " + png.getFullPathName() + " failed: " + juce::String (std::strerror (errno));
        return false;
    }

    return scratch->moveOver (error);
}
