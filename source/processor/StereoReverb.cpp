/*
 * Turns a stereo block into reverb: both inputs are summed to one scaled signal and fed to
 * parallel combs for each channel, whose sum then runs through all-passes in series before wet and
 * dry are mixed. Parameter changes set targets that the sample loop glides to, except the input
 * gain, which jumps. Delay memory and ramp lengths come from setSampleRate, which the constructor
 * runs once so that processing can follow. Delay contents and ramps carry over between blocks.
 */
#include "StereoReverb.h"

namespace
{
// The reverb's tunings at 44.1 kHz and the right channel's spread, as juce::Reverb has them.
constexpr short combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr short allPassTunings[] { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;

/** juce::Reverb's JUCE_UNDENORMALISE on x86; a no-op elsewhere, as there. */
inline void undenormalise (float& value) noexcept
{
#if JUCE_INTEL
    // A value far below the float spacing near 0.1, such as 1e-20, is lost in the sum and comes
    // back as exactly 0. Larger values lose low bits too, so these steps shape the output.
    value += 0.1f;
    value -= 0.1f;
#else
    juce::ignoreUnused (value);
#endif
}
} // namespace

void StereoReverb::DelayLine::setSize (int newSize)
{
    if (newSize != size)
    {
        // The old position could lie beyond a shorter line.
        index = 0;
        samples.malloc ((size_t) newSize);
        size = newSize;
    }

    clear();
}

void StereoReverb::DelayLine::clear() noexcept { samples.clear ((size_t) size); }

StereoReverb::StereoReverb()
{
    // No ramp length is set yet, so these targets take effect at once instead of gliding from
    // zero.
    setParameters ({});
    setSampleRate (44100.0);
}

void StereoReverb::setParameters (const juce::Reverb::Parameters& newParameters) noexcept
{
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;

    const float wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    // Width 1 gives wet and 0, keeping the channels apart; width 0 gives half of wet to both, so
    // the two outputs get the same reverb.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    const auto frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    // Stored first because updateDamping reads the member.
    parameters = newParameters;
    updateDamping();
}

void StereoReverb::updateDamping() noexcept
{
    const float roomScaleFactor = 0.28f;
    const float roomOffset = 0.7f;
    const float dampScaleFactor = 0.4f;

    if (parameters.freezeMode >= 0.5f)
    {
        // Full feedback without damping keeps the tail circulating undiminished, while the zero
        // input gain lets nothing new in.
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * dampScaleFactor);
        // Room size 0 to 1 maps to 0.7 to 0.98, below 1, so the tail decays.
        feedback.setTargetValue (parameters.roomSize * roomScaleFactor + roomOffset);
    }
}

void StereoReverb::setSampleRate (double sampleRate)
{
    const auto intSampleRate = (int) sampleRate;

    for (int i = 0; i < numCombs; ++i)
    {
        // Integer division rounds down: at 48000 Hz, 1116 becomes 1214 samples on the left and
        // 1139 becomes 1239 on the right.
        combs[0][i].line.setSize ((intSampleRate * combTunings[i]) / 44100);
        combs[1][i].line.setSize ((intSampleRate * (combTunings[i] + stereoSpread)) / 44100);
        combs[0][i].last = combs[1][i].last = 0.0f;
    }

    for (int i = 0; i < numAllPasses; ++i)
    {
        allPasses[0][i].setSize ((intSampleRate * allPassTunings[i]) / 44100);
        allPasses[1][i].setSize ((intSampleRate * (allPassTunings[i] + stereoSpread)) / 44100);
    }

    const double smoothTime = 0.01;
    damping.reset (sampleRate, smoothTime);
    feedback.reset (sampleRate, smoothTime);
    dryGain.reset (sampleRate, smoothTime);
    wetGain1.reset (sampleRate, smoothTime);
    wetGain2.reset (sampleRate, smoothTime);
}

void StereoReverb::reset() noexcept
{
    for (auto& channel : combs)
        for (auto& comb : channel)
        {
            comb.line.clear();
            comb.last = 0.0f;
        }

    for (auto& channel : allPasses)
        for (auto& allPass : channel)
            allPass.clear();
}

namespace
{
inline float processComb (float* buffer, int& index, int size, float& last, float input, float damp, float feedbackLevel) noexcept
{
    // Read before the slot is overwritten, so the delay is exactly size samples; size must be at
    // least 1.
    const float output = buffer[index];
    last = (output * (1.0f - damp)) + (last * damp);
    undenormalise (last);

    float temp = input + (last * feedbackLevel);
    undenormalise (temp);
    buffer[index] = temp;

    if (++index == size)
        index = 0;

    return output;
}

inline float processAllPass (float* buffer, int& index, int size, float input) noexcept
{
    const float bufferedValue = buffer[index];
    float temp = input + (bufferedValue * 0.5f);
    undenormalise (temp);
    buffer[index] = temp;

    if (++index == size)
        index = 0;

    return bufferedValue - input;
}
} // namespace

void StereoReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = (left[i] + right[i]) * gain;
        float outL = 0, outR = 0;

        // Advanced once per sample and shared by all combs; a call per comb would shorten the
        // ramp.
        const float damp = damping.getNextValue();
        const float feedbackLevel = feedback.getNextValue();

        for (int j = 0; j < numCombs; ++j)
        {
            auto& combL = combs[0][j];
            auto& combR = combs[1][j];
            outL += processComb (combL.line.samples, combL.line.index, combL.line.size, combL.last, input, damp, feedbackLevel);
            outR += processComb (combR.line.samples, combR.line.index, combR.line.size, combR.last, input, damp, feedbackLevel);
        }

        for (int j = 0; j < numAllPasses; ++j)
        {
            auto& allPassL = allPasses[0][j];
            auto& allPassR = allPasses[1][j];
            outL = processAllPass (allPassL.samples, allPassL.index, allPassL.size, outL);
            outR = processAllPass (allPassR.samples, allPassR.index, allPassR.size, outR);
        }

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();

        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}
