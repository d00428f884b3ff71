#pragma once

#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <memory>

/** A processor built the way a host builds one, with helpers to set parameters as the host
    does (through the parameter objects, so listeners run) and to process in blocks. */
struct ProcessorFixture
{
    explicit ProcessorFixture (int numChannels = 2, double sampleRate = 48000.0, int blockSize = 512)
    {
        prepare (numChannels, sampleRate, blockSize);
    }

    void prepare (int numChannels, double sampleRate, int blockSize)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        processor->setBusesLayout ({ { set }, { set } });
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        preparedChannels = numChannels;
        preparedRate = sampleRate;
        preparedBlockSize = blockSize;
    }

    /** Prepares again as before, as a host does when playback starts: values set since then
        take effect at once instead of gliding, and the memories start from silence. */
    void prepareAgain() { prepare (preparedChannels, preparedRate, preparedBlockSize); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->parameters.getParameter (id); }

    void setValue (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float value (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); }

    /** Processes the whole buffer in place, in blocks of the prepared size. */
    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < buffer.getNumSamples(); start += preparedBlockSize)
        {
            const auto length = juce::jmin (preparedBlockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            processor->processBlock (block, midi);
        }
    }

    std::unique_ptr<PluginAudioProcessor> processor = std::make_unique<PluginAudioProcessor>();
    int preparedChannels = 0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
};
