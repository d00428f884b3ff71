/*
 * Filters one or two channels in place: startRun copies the stored states into a run, the run is
 * stepped over the samples, and finishRun stores its states back. Until finishRun, the stored
 * states stay as they were, so a dropped run loses its progress.
 */
#include "StereoHighPass.h"
#include "ExactZeros.h"

void StereoHighPass::prepare (int channelsToFilter) noexcept
{
    numChannels = juce::jlimit (0, maxChannels, channelsToFilter);
    reset();
}

void StereoHighPass::reset() noexcept { states.fill ({}); }

bool StereoHighPass::isAtRest() const noexcept
{
    // A mono run after reset leaves the second state at +0, so it cannot hold up the answer.
    return std::all_of (states.begin(), states.end(),
                        [] (const Biquad::State& state) { return holdsOnlyZeros (&state.lv1, 1) && holdsOnlyZeros (&state.lv2, 1); });
}

StereoBiquad StereoHighPass::startRun (const juce::dsp::IIR::Coefficients<float>& coefficients) const noexcept
{
    // A first-order set has only three raw values, so raw[3] and raw[4] would read past its end.
    jassert (coefficients.getFilterOrder() == 2);
    const auto* raw = coefficients.getRawCoefficients();
    return { { raw[0], raw[1], raw[2], raw[3], raw[4] }, states[0], states[1] };
}

void StereoHighPass::finishRun (const StereoBiquad& run) noexcept
{
    // A state that was not stepped was snapped when it was last kept, and snapping is
    // idempotent, so both are kept.
    const auto keep = [] (Biquad::State& state, Biquad::State stepped)
    {
        juce::dsp::util::snapToZero (stepped.lv1);
        juce::dsp::util::snapToZero (stepped.lv2);
        state = stepped;
    };

    keep (states[0], run.left);
    keep (states[1], run.right);
}

void StereoHighPass::process (float* left, float* right, int numSamples, const juce::dsp::IIR::Coefficients<float>& coefficients) noexcept
{
    auto run = startRun (coefficients);

    if (right != nullptr)
    {
        run.process (left, right, 0, numSamples);
    }
    else
    {
        auto state = run.left;

        for (int i = 0; i < numSamples; ++i)
            left[i] = run.biquad.step (left[i], state);

        // Must precede finishRun, which would otherwise keep the state from before the loop.
        run.left = state;
    }

    finishRun (run);
}
