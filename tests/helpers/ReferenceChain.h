#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

/** The plug-in's wet path rebuilt from JUCE's own blocks: a resonant high-pass per channel into
    juce::Reverb with wet 1, dry 0.4. Tests compare the plug-in's output against it. */
struct ReferenceChain
{
    ReferenceChain (double sampleRate, float cutoff, float roomSize = 0.5f, float damping = 0.5f) :
        rate (sampleRate)
    {
        reverb.setSampleRate (sampleRate);
        juce::Reverb::Parameters settings;
        settings.wetLevel = 1.0f;
        settings.roomSize = roomSize;
        settings.damping = damping;
        reverb.setParameters (settings);
        setCutoff (cutoff);

        for (auto& filter : filters)
            filter.reset();
    }

    void setCutoff (float cutoff)
    {
        const auto q = std::pow (10.0f, 0.6f);
        *coefficients = *juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, cutoff, q);
    }

    /** Replaces the buffer's content by the wet signal; one channel is fed to both reverb sides. */
    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);

        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto single = block.getSingleChannelBlock (channel);
            filters[channel].process (juce::dsp::ProcessContextReplacing<float> (single));
        }

        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
        reverb.processStereo (left, right, buffer.getNumSamples());
    }

    double rate;
    juce::Reverb reverb;
    juce::dsp::IIR::Coefficients<float>::Ptr coefficients { new juce::dsp::IIR::Coefficients<float>() };
    juce::dsp::IIR::Filter<float> filters[2] { juce::dsp::IIR::Filter<float> (coefficients), juce::dsp::IIR::Filter<float> (coefficients) };
};
