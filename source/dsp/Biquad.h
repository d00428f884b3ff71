#pragma once

/** A second-order section on raw coefficients (b0, b1, b2, a1, a2), stepped with the
    arithmetic of juce::dsp::IIR::Filter (transposed direct form II) in its order of operations,
    so that the result is JUCE's bit for bit. Plain data only: the reverb's kernels, compiled for
    other instruction sets, include it. */
struct Biquad
{
    struct State
    {
        float lv1 = 0.0f, lv2 = 0.0f;
    };

    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    float step (float input, State& state) const noexcept
    {
        const auto output = (input * b0) + state.lv1;
        state.lv1 = (input * b1) - (output * a1) + state.lv2;
        state.lv2 = (input * b2) - (output * a2);
        return output;
    }
};

/** One biquad on two channels, in place: the shared coefficients, each channel's state, and
    the two channels' samples. The recursions of the two channels are independent, so stepping
    them side by side overlaps their latencies. */
struct StereoBiquad
{
    Biquad biquad;
    Biquad::State left, right;

    /** Filters samples [start, end) of both channels in place. */
    void process (float* leftSamples, float* rightSamples, int start, int end) noexcept
    {
        // The states live in locals for the loop, so that they stay in registers.
        auto leftState = left, rightState = right;

        for (int i = start; i < end; ++i)
        {
            leftSamples[i] = biquad.step (leftSamples[i], leftState);
            rightSamples[i] = biquad.step (rightSamples[i], rightState);
        }

        left = leftState;
        right = rightState;
    }
};
