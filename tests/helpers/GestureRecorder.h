#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Counts the host-facing gestures and values of one parameter, as a host's automation sees them. */
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    explicit GestureRecorder (juce::AudioProcessorParameter& watched) :
        parameter (watched)
    {
        parameter.addListener (this);
    }
    ~GestureRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }

    juce::AudioProcessorParameter& parameter;
    int changes = 0, begun = 0, ended = 0;
};
