#pragma once

#include "Biquad.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The input high-pass of one or two channels: a biquad per channel on one shared set of
    coefficients, each with the arithmetic of juce::dsp::IIR::Filter (transposed direct form II,
    the state snapped to zero at the end of every call), bit for bit. Two channels run side by
    side in one loop, so that the latencies of their recursions overlap instead of adding up.

    Threads: prepare on a host thread outside the audio path; reset, isAtRest, process, startRun
    and finishRun on the audio thread (none allocates). */
class StereoHighPass
{
public:
    static constexpr int maxChannels = 2;

    /** Filters the first numChannels channels (at most two) from silence. */
    void prepare (int numChannels) noexcept;

    int getNumChannels() const noexcept { return numChannels; }

    /** Clears both recursions, as a new filter starts. */
    void reset() noexcept;

    /** Whether both recursions hold +0 (every bit clear): then +0 input filters to +0 and leaves
        them so, whatever the coefficients. */
    bool isAtRest() const noexcept;

    /** Filters in place: left, and right unless it is nullptr. The coefficients are a
        second-order juce::dsp::IIR::Coefficients's raw ones (b0, b1, b2, a1, a2). */
    void process (float* left, float* right, int numSamples, const juce::dsp::IIR::Coefficients<float>& coefficients) noexcept;

    /** For a loop that steps both channels itself, between other work (the reverb's combs):
        the coefficients and both states. finishRun takes the states back as process does at
        the end of its call, so that startRun, any number of steps and finishRun equal one
        process call on those samples. */
    StereoBiquad startRun (const juce::dsp::IIR::Coefficients<float>& coefficients) const noexcept;
    void finishRun (const StereoBiquad& run) noexcept;

private:
    std::array<Biquad::State, maxChannels> states {};
    int numChannels = 0;
};
