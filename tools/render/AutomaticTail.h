#pragma once

#include "AudioFileIO.h"

/** Where a render's tail ends when --tail is not given: once the output has stayed below what
    its format resolves (bar()) for quietSeconds, the render stops, and the output ends with the
    last block that held a sample at or above the bar (or with the input, when none did). The
    quiet frames are held back, not written, until a louder frame after them shows they belong
    to the tail: the output then ends at a block boundary with nothing audible cut, and memory
    stays that of one quiet stretch whatever the length. The caller stops at the tail the
    plug-in reports (stretched for a positive gain), whatever this says. Called on the render's thread only. */
class AutomaticTail
{
public:
    /** The output stays below the bar this long before the tail ends: more than twice the
        reverb's longest path (its longest comb and its diffusers, 75 ms at every rate), so a
        quiet stretch is the reverb's end, not a gap between its echoes. */
    static constexpr double quietSeconds = 0.2;

    AutomaticTail (int numChannels, int blockSize, double sampleRate, float barMagnitude);

    /** The smallest magnitude an output of that width resolves: half a step of an integer
        width (less rounds to 0), -150 dBFS for 32-bit float (below half a 24-bit step, so a
        float render converted to 24 bits later loses nothing; a float output that only ended
        at exact zero would always run to the reported tail). */
    static float bar (int bitsPerSample, bool isFloat) noexcept;

    /** Takes the rendered frames of one block that follow the input: writes them, with the
        quiet frames held before them, when one reaches the bar; holds them otherwise. False
        when a write failed. */
    bool take (const juce::AudioBuffer<float>& frames, AudioOutput& output);

    /** True once the output has stayed below the bar for quietSeconds. */
    bool ended() const noexcept { return heldFrames >= quietFrames; }

    /** Frames of the tail written so far. */
    juce::int64 writtenFrames() const noexcept { return written; }

private:
    const float barMagnitude;
    const int quietFrames;
    juce::AudioBuffer<float> held;
    int heldFrames = 0;
    juce::int64 written = 0;
};
