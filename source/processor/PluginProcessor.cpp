#include "PluginProcessor.h"
#include "BlockSizeRange.h"
#include "ParameterLayout.h"
#include "dsp/ReverbTail.h"

#include "editor/PluginEditor.h"

namespace
{
/** Parameters whose host automation must reach the chain even with no editor open.
    Dry/wet is read at every block and the theme is the editor's alone. */
constexpr const char* chainParameterIds[] { ParameterIds::roomSize, ParameterIds::damping, ParameterIds::frequency };
} // namespace

PluginAudioProcessor::PluginAudioProcessor() :
    AudioProcessor (BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, stateType, createParameterLayout()),
    highPassCoefficients (new juce::dsp::IIR::Coefficients<float>()),
    displayTitle ("V e n d r i l l"),
    editorWidth (580),
    editorHeight (520)
{
    roomSizeParameter = parameters.getRawParameterValue (ParameterIds::roomSize);
    dryWetParameter = parameters.getRawParameterValue (ParameterIds::dryWet);
    dampingParameter = parameters.getRawParameterValue (ParameterIds::damping);
    frequencyParameter = parameters.getRawParameterValue (ParameterIds::frequency);
    backColorParameter = parameters.getRawParameterValue (ParameterIds::backColor);

    themeIndex = (int) (backColorParameter->load() + 1.0f);

    for (auto* id : chainParameterIds)
        parameters.addParameterListener (id, this);
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    for (auto* id : chainParameterIds)
        parameters.removeParameterListener (id, this);
}

const juce::String PluginAudioProcessor::getName() const { return JucePlugin_Name; }

void PluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host may announce any maximum; the scratch buffers hold at most the largest prepared
    // size, and process slices longer blocks.
    const auto maximumBlockSize = BlockSizeRange::prepared (maximumExpectedSamplesPerBlock);

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != maximumBlockSize)
    {
        dryBuffer.setSize (2, maximumBlockSize);
        mixRamp.allocate ((size_t) maximumBlockSize, true);
        bypassRamp.allocate ((size_t) maximumBlockSize, true);
    }

    highPassFilters.prepare (getTotalNumOutputChannels());

    // The levels belong to the message thread, and a host may prepare from any other (an LV2
    // host's activate, a VST3 host's setActive): the message thread clears them.
    spectrumResetPending.store (true, std::memory_order_release);

    // Outside the supported rates the chain is not built at all: processBlock passes the
    // audio through untouched and the tail is 0, whatever rate a host or a file asks for.
    rateSupported = reverb.setSampleRate (sampleRate);
    sampleRateHz = rateSupported ? (int) sampleRate : 0;

    if (rateSupported)
    {
        mixGlide.reset (sampleRate, glideSeconds);
        cutoffGlide.reset (sampleRate, glideSeconds);
        bypassGlide.reset (sampleRate, glideSeconds);
    }

    updateParameters();
    applyPendingParameters();
    snapGlides();
    processedSincePreparation = false;
    bypassStateKnown = false;
    chainAtRest = false;
}

void PluginAudioProcessor::releaseResources() {}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

double PluginAudioProcessor::getTailLengthSeconds() const { return secondsToFall (ReverbTail::reportedFallDecibels); }

double PluginAudioProcessor::secondsToFall (double decibels) const
{
    if (! rateSupported)
        return 0.0;

    const auto rate = getSampleRate();
    const auto cutoff = juce::jlimit (lowestSafeCutoff (rate), highestSafeCutoff (rate), frequencyParameter->load());
    return ReverbTail::seconds (roomSizeParameter->load() / 100.0f, dampingParameter->load() / 100.0f, cutoff, rate, decibels);
}

bool PluginAudioProcessor::acceptsMidi() const { return false; }
bool PluginAudioProcessor::producesMidi() const { return false; }
bool PluginAudioProcessor::isMidiEffect() const { return false; }

bool PluginAudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* PluginAudioProcessor::createEditor() { return new PluginAudioProcessorEditor (*this, parameters); }

int PluginAudioProcessor::getNumPrograms() { return 1; }
int PluginAudioProcessor::getCurrentProgram() { return 0; }
void PluginAudioProcessor::setCurrentProgram (int) {}
const juce::String PluginAudioProcessor::getProgramName (int) { return "Default"; }
void PluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void PluginAudioProcessor::parameterChanged (const juce::String&, float) { updateParameters(); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PluginAudioProcessor(); }
