#include "StereoHighPass.h"

namespace
{
struct Biquad
{
    float b0, b1, b2, a1, a2;

    /** One sample of juce::dsp::IIR::Filter's second-order loop, in its order of operations. */
    float step (float input, float& lv1, float& lv2) const noexcept
    {
        const auto output = (input * b0) + lv1;
        lv1 = (input * b1) - (output * a1) + lv2;
        lv2 = (input * b2) - (output * a2);
        return output;
    }
};
} // namespace

void StereoHighPass::prepare (int channelsToFilter) noexcept
{
    numChannels = juce::jlimit (0, maxChannels, channelsToFilter);
    reset();
}

void StereoHighPass::reset() noexcept { states.fill ({}); }

void StereoHighPass::process (float* left, float* right, int numSamples, const juce::dsp::IIR::Coefficients<float>& coefficients) noexcept
{
    jassert (coefficients.getFilterOrder() == 2);
    const auto* raw = coefficients.getRawCoefficients();
    const Biquad biquad { raw[0], raw[1], raw[2], raw[3], raw[4] };

    // The states live in locals for the loop, so that they stay in registers.
    auto [leftLv1, leftLv2] = states[0];
    auto [rightLv1, rightLv2] = states[1];

    if (right == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = biquad.step (left[i], leftLv1, leftLv2);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = biquad.step (left[i], leftLv1, leftLv2);
            right[i] = biquad.step (right[i], rightLv1, rightLv2);
        }
    }

    const auto keep = [] (State& state, float lv1, float lv2)
    {
        juce::dsp::util::snapToZero (lv1);
        juce::dsp::util::snapToZero (lv2);
        state = { lv1, lv2 };
    };

    keep (states[0], leftLv1, leftLv2);

    if (right != nullptr)
        keep (states[1], rightLv1, rightLv2);
}
