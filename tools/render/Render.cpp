#include "Render.h"

#include "PluginHost.h"
#include "dsp/SampleRateRange.h"
#include "editor/PluginEditor.h"
#include "processor/ParameterLayout.h"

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

/** Start of the fftSize-sample stretch with the most energy, so the snapshot shows the render
    at its fullest rather than the silence of a tail. */
int loudestStretch (const juce::AudioBuffer<float>& audio, int length)
{
    int best = 0;
    float bestLevel = -1.0f;

    for (int start = 0; start + length <= audio.getNumSamples(); start += length / 2)
    {
        float level = 0.0f;
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            level += audio.getRMSLevel (channel, start, length);

        if (level > bestLevel)
            std::tie (best, bestLevel) = std::tuple (start, level);
    }

    return best;
}
} // namespace

bool renderThroughPlugin (const RenderOptions& options, AudioClip& clip, juce::String& error, const std::function<void (double)>& progress)
{
    auto& audio = clip.samples;
    const auto inputLength = audio.getNumSamples();
    const auto totalLength = (double) inputLength + std::round (options.tailSeconds * clip.sampleRate);

    if (! SampleRateRange::contains (clip.sampleRate) || ! (totalLength <= (double) std::numeric_limits<int>::max()))
    {
        error = "the input and its tail are too long to render at once";
        return false;
    }

    audio.setSize (audio.getNumChannels(), (int) totalLength, true, true);

    auto hosted = PluginHost::load (options.plugin, audio.getNumChannels(), clip.sampleRate, options.blockSize, error);

    if (hosted.instance == nullptr)
        return false;

    auto& plugin = *hosted.instance;
    PluginAudioProcessor reference;

    for (const auto& [id, value] : parameterSettings (options))
        if (! setHostedParameter (plugin, reference, id, value, error))
            return false;

    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += options.blockSize)
    {
        const auto length = juce::jmin (options.blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        plugin.processBlock (block, midi);
        progress ((double) (start + length) / audio.getNumSamples());
    }

    return true;
}

bool writeWindowSnapshot (const juce::File& png, const RenderOptions& options, const AudioClip& rendered, juce::String& error)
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
    const auto& audio = rendered.samples;
    const auto loudest = loudestStretch (audio, juce::jmin (fftSize, audio.getNumSamples()));
    const auto first = juce::jmax (0, loudest - (frames - 1) * fftSize);
    const auto* left = audio.getReadPointer (0);
    const auto* right = audio.getReadPointer (audio.getNumChannels() - 1);
    juce::Image image;

    for (int i = first; i <= loudest + fftSize; ++i)
    {
        processor.pushSampleToFifo (i < audio.getNumSamples() ? (left[i] + right[i]) * 0.5f : 0.0f);

        if (processor.fftBlockReady)
        {
            processor.blockProcessed = true;
            editor.timerCallback();
            image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        }
    }

    juce::TemporaryFile temporary (png);
    {
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat format;

        if (! stream.openedOk() || ! format.writeImageToStream (image, stream))
        {
            error = "cannot write the snapshot " + png.getFullPathName();
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + png.getFullPathName();
        return false;
    }

    return true;
}
