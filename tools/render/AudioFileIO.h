#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/** Audio with the format details that the output keeps. */
struct AudioClip
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 32;
};

/** Reads a mono or stereo WAV, AIFF or FLAC file; nothing, with the reason, otherwise. */
std::optional<AudioClip> readAudioClip (const juce::File& file, juce::String& error);

/** Writes the clip in the format its file name's extension names. The data goes to a temporary
    file beside the target, which replaces the target only once complete: a failed write leaves
    any earlier file as it was. */
bool writeAudioClip (const AudioClip& clip, const juce::File& file, juce::String& error);
