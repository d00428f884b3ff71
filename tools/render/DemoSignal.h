#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A few seconds of stereo material that shows what the plug-in does: plucked notes from low
    to high (the high-pass thins the low ones) and sharp clicks (the reverb's tail follows them). */
juce::AudioBuffer<float> makeDemoSignal (double sampleRate);

inline constexpr double demoSampleRate = 48000.0;
