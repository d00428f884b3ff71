#include "StereoReverb.h"
#include "ReverbCombKernels.h"
#include "SampleRateRange.h"

#include <algorithm>
#include <iterator>

#if JUCE_INTEL
#if ! defined(__GNUC__)
#include <immintrin.h>
#include <intrin.h>
#endif
#endif

namespace
{
// The reverb's tunings at 44.1 kHz and the right channel's spread, as juce::Reverb has them.
constexpr short combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr short allPassTunings[] { 556, 441, 341, 225 };
constexpr int numAllPassesPerSide = (int) std::size (allPassTunings);
static_assert (numAllPassesPerSide == 4, "the AVX-512 kernel passes a side's four all-passes");
constexpr int stereoSpread = 23;

/** juce::Reverb's JUCE_UNDENORMALISE on x86; a no-op elsewhere, as there. */
inline void undenormalise (float& value) noexcept
{
#if JUCE_INTEL
    value += 0.1f;
    value -= 0.1f;
#else
    juce::ignoreUnused (value);
#endif
}
} // namespace

int StereoReverb::SmoothedStretch::fill (juce::SmoothedValue<float>& value, int numSamples) noexcept
{
    if (value.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            values[i] = value.getNextValue();

        holdsSteadyValue = false;
        return numSamples;
    }

    // Compared as bits: +0 and −0 are equal numbers but not the same arithmetic.
    const auto steady = value.getTargetValue();
    const auto steadyBits = juce::readUnaligned<std::uint32_t> (&steady);

    if (holdsSteadyValue && steadyBits == heldBits)
        return 0;

    std::fill_n (values, longestStretch, steady);
    heldBits = steadyBits;
    holdsSteadyValue = true;
    return longestStretch;
}

void StereoReverb::DelayLine::setSize (int newSize)
{
    if (newSize != size)
    {
        index = 0;
        samples.malloc ((size_t) (newSize + overhang));
        size = newSize;
    }

    clear();
}

void StereoReverb::DelayLine::clear() noexcept { samples.clear ((size_t) size); }

StereoReverb::StereoReverb()
{
    setParameters ({});
    setSampleRate (44100.0);
}

void StereoReverb::setParameters (const juce::Reverb::Parameters& newParameters) noexcept
{
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;

    const float wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    const auto frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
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
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * dampScaleFactor);
        feedback.setTargetValue (parameters.roomSize * roomScaleFactor + roomOffset);
    }
}

bool StereoReverb::setSampleRate (double sampleRate)
{
    if (! SampleRateRange::contains (sampleRate))
        return false;

    const auto intSampleRate = (int) sampleRate;

    for (int i = 0; i < numCombs; ++i)
    {
        combLines[0][i].setSize ((intSampleRate * combTunings[i]) / 44100);
        combLines[1][i].setSize ((intSampleRate * (combTunings[i] + stereoSpread)) / 44100);
        combLast[0][i] = combLast[1][i] = 0.0f;
    }

    shortestCombLine = combLines[0][0].size;
    numFoundAtRest = numRestChecks;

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
    return true;
}

void StereoReverb::reset() noexcept
{
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < numCombs; ++i)
        {
            combLines[side][i].clear();
            combLast[side][i] = 0.0f;
        }

    for (auto& channel : allPasses)
        for (auto& allPass : channel)
            allPass.clear();

    numFoundAtRest = numRestChecks;
}

namespace
{
/** Whether the CPU runs AVX and the system saves its registers. */
bool cpuHasAvx() noexcept
{
#if JUCE_INTEL && VENDRILL_REVERB_AVX && defined(__GNUC__)
    return __builtin_cpu_supports ("avx");
#elif JUCE_INTEL && VENDRILL_REVERB_AVX
    int registers[4] {};
    __cpuid (registers, 1);
    const auto osSavesVectors = (registers[2] & (1 << 27)) != 0, hasAvx = (registers[2] & (1 << 28)) != 0;
    return osSavesVectors && hasAvx && (_xgetbv (0) & 6) == 6;
#else
    return false;
#endif
}

/** Whether the CPU runs AVX-512F with its 128- and 256-bit forms (VL, which give the
    kernels' narrower work all 32 registers) and the system saves its registers (the opmask and
    all 32 wide registers as well as AVX's). */
bool cpuHasAvx512() noexcept
{
#if JUCE_INTEL && VENDRILL_REVERB_AVX && defined(__GNUC__)
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
#elif JUCE_INTEL && VENDRILL_REVERB_AVX
    if (! cpuHasAvx())
        return false;

    int registers[4] {};
    __cpuidex (registers, 7, 0);
    const auto foundation = (registers[1] & (1 << 16)) != 0, vectorLengths = (registers[1] & (1u << 31)) != 0;
    return foundation && vectorLengths && (_xgetbv (0) & 0xe6) == 0xe6;
#else
    return false;
#endif
}
} // namespace

bool StereoReverb::canUse (Path candidate) noexcept
{
#if JUCE_INTEL
    switch (candidate)
    {
    case Path::avx512:
        return cpuHasAvx512();
    case Path::avx:
        return cpuHasAvx();
    case Path::sse2:
    case Path::scalar:
        return true;
    }

    return false;
#else
    return candidate == Path::scalar;
#endif
}

const char* StereoReverb::getName (Path candidate) noexcept
{
    switch (candidate)
    {
    case Path::scalar:
        return "Scalar";
    case Path::sse2:
        return "Sse2";
    case Path::avx:
        return "Avx";
    case Path::avx512:
        return "Avx512";
    }

    return "Unknown";
}

StereoReverb::Path StereoReverb::fastestPath() noexcept
{
    // Both wide kernels are bound by the combs' one-pole recursion, so sixteen lanes gain little
    // over eight: measured a few per cent on the reverb alone and on small blocks, equal at 512.
    for (auto candidate : { Path::avx512, Path::avx, Path::sse2 })
        if (canUse (candidate))
            return candidate;

    return Path::scalar;
}

void StereoReverb::usePath (Path newPath) noexcept
{
    if (canUse (newPath))
        path = newPath;
}

namespace
{
/** One comb at one sample, reading and writing at position. */
inline float processComb (float* position, float& last, float input, float damp, float feedbackLevel) noexcept
{
    const float output = *position;
    last = (output * (1.0f - damp)) + (last * damp);
    undenormalise (last);

    float temp = input + (last * feedbackLevel);
    undenormalise (temp);
    *position = temp;

    return output;
}

inline float processAllPass (float* position, float input) noexcept
{
    const float bufferedValue = *position;
    float temp = input + (bufferedValue * 0.5f);
    undenormalise (temp);
    *position = temp;

    return bufferedValue - input;
}

/** The four all-passes of one side, one after the other, over a run that crosses none of their
    lines' ends (so no longer than any delay): sixteen samples at a time through all four on the
    AVX-512 path, else each all-pass over the run as the compiler vectorises the loop. */
void passAllPassRun (StereoReverb::Path path, float* const* lines, float* values, int length) noexcept
{
#if JUCE_INTEL && VENDRILL_REVERB_AVX
    if (path == StereoReverb::Path::avx512)
    {
        processAllPassesAvx512 (lines, values, length);
        return;
    }
#else
    juce::ignoreUnused (path);
#endif

    for (int j = 0; j < numAllPassesPerSide; ++j)
        for (int i = 0; i < length; ++i)
            values[i] = processAllPass (lines[j] + i, values[i]);
}

inline void advance (int& index, int size, int numSamples) noexcept
{
    index += numSamples;

    if (index == size)
        index = 0;
}
} // namespace

void StereoReverb::processStereo (float* left, float* right, int numSamples, StereoBiquad* inputFilter) noexcept
{
    jassert (inputFilter == nullptr || left != right);

    if (path == Path::scalar)
    {
        if (inputFilter != nullptr)
            inputFilter->process (left, right, 0, numSamples);

        processSampleBySample (left, right, numSamples);
        return;
    }

    for (int done = 0; done < numSamples; done += longestStretch)
        processStretch (left + done, right + done, std::min (numSamples - done, (int) longestStretch), inputFilter);
}

void StereoReverb::processSampleBySample (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = (left[i] + right[i]) * gain;
        float outL = 0, outR = 0;

        const float damp = damping.getNextValue();
        const float feedbackLevel = feedback.getNextValue();

        for (int j = 0; j < numCombs; ++j)
        {
            auto& lineL = combLines[0][j];
            auto& lineR = combLines[1][j];
            outL += processComb (lineL.samples + lineL.index, combLast[0][j], input, damp, feedbackLevel);
            outR += processComb (lineR.samples + lineR.index, combLast[1][j], input, damp, feedbackLevel);
            advance (lineL.index, lineL.size, 1);
            advance (lineR.index, lineR.size, 1);
        }

        for (int j = 0; j < numAllPasses; ++j)
        {
            auto& allPassL = allPasses[0][j];
            auto& allPassR = allPasses[1][j];
            outL = processAllPass (allPassL.samples + allPassL.index, outL);
            outR = processAllPass (allPassR.samples + allPassR.index, outR);
            advance (allPassL.index, allPassL.size, 1);
            advance (allPassR.index, allPassR.size, 1);
        }

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();

        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

/** As long as possible without any comb's delay line wrapping inside: then every position a
    run reads was written before it began, and each line is one run of memory. */
int StereoReverb::combRunLength (int remaining) const noexcept
{
    auto length = remaining;

    for (const auto& side : combLines)
        for (const auto& line : side)
            length = std::min (length, line.size - line.index);

    // The kernels take whole groups of four: a run that would end inside a group goes on to
    // its end, through the overhangs of the lines it crosses the end of. It must stay within
    // the stretch and no longer than any line, so that it never meets its own writes.
    const auto wholeGroups = (length + 3) & ~3;
    return path != Path::scalar && wholeGroups <= remaining && wholeGroups <= shortestCombLine ? wholeGroups : length;
}

void StereoReverb::enterCombOverhangs (int numSamples) noexcept
{
    for (auto& side : combLines)
        for (auto& line : side)
            if (const auto beyondEnd = line.index + numSamples - line.size; beyondEnd > 0)
                std::copy_n (line.samples.get(), beyondEnd, line.samples + line.size);
}

void StereoReverb::leaveCombOverhangs (int numSamples) noexcept
{
    for (auto& side : combLines)
    {
        for (auto& line : side)
        {
            line.index += numSamples;

            if (line.index >= line.size)
            {
                line.index -= line.size;
                std::copy_n (line.samples + line.size, line.index, line.samples.get());
            }
        }
    }
}

void StereoReverb::processStretch (float* left, float* right, int numSamples, StereoBiquad* inputFilter) noexcept
{
    auto& s = stretch;

    // The input and the smoothed values, as the scalar path takes them sample by sample (an
    // input filter writes the input as the combs go).
    if (inputFilter == nullptr)
        for (int i = 0; i < numSamples; ++i)
            s.input[i] = (left[i] + right[i]) * gain;

    const auto newDampings = s.damping.fill (damping, numSamples);
    s.feedback.fill (feedback, numSamples);
    s.dry.fill (dryGain, numSamples);
    s.wet1.fill (wetGain1, numSamples);
    s.wet2.fill (wetGain2, numSamples);

    for (int i = 0; i < newDampings; ++i)
        s.oneMinusDamping[i] = 1.0f - s.damping.values[i];

    // The combs, in runs that end where a comb's line wraps.
    for (int done = 0; done < numSamples;)
    {
        const auto length = combRunLength (numSamples - done);
        processCombRun (done, length, left, right, inputFilter);
        done += length;
    }

    // The all-passes of each side, in runs that end where one of their lines wraps.
    for (auto [side, signal] : { std::pair (0, s.left), std::pair (1, s.right) })
    {
        auto& lines = allPasses[side];

        for (int done = 0; done < numSamples;)
        {
            auto length = numSamples - done;
            float* starts[numAllPasses];

            for (int j = 0; j < numAllPasses; ++j)
            {
                length = std::min (length, lines[j].size - lines[j].index);
                starts[j] = lines[j].samples + lines[j].index;
            }

            passAllPassRun (path, starts, signal + done, length);

            for (auto& line : lines)
                advance (line.index, line.size, length);

            done += length;
        }
    }

    const auto *wet1 = s.wet1.values, *wet2 = s.wet2.values, *dry = s.dry.values;

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = s.left[i] * wet1[i] + s.right[i] * wet2[i] + left[i] * dry[i];
        right[i] = s.right[i] * wet1[i] + s.left[i] * wet2[i] + right[i] * dry[i];
    }
}

void StereoReverb::processCombRun (int offset, int numSamples, float* left, float* right, StereoBiquad* inputFilter) noexcept
{
    auto& s = stretch;
    enterCombOverhangs (numSamples);

    CombStretch combs;

    for (int side = 0; side < 2; ++side)
        for (int j = 0; j < numCombs; ++j)
            combs.lines[side * numCombs + j] = combLines[side][j].samples + combLines[side][j].index;

    combs.last = &combLast[0][0];
    combs.input = s.input + offset;
    combs.damping = s.damping.values + offset;
    combs.oneMinusDamping = s.oneMinusDamping + offset;
    combs.feedback = s.feedback.values + offset;
    combs.leftSum = s.left + offset;
    combs.rightSum = s.right + offset;
    combs.inputFilter = inputFilter;
    combs.left = left + offset;
    combs.right = right + offset;
    combs.gain = gain;

    // Whole groups of four samples in vector lanes, the rest one by one.
#if JUCE_INTEL
    combs.numSamples = numSamples & ~3;

    if (combs.numSamples > 0)
    {
#if VENDRILL_REVERB_AVX
        if (path == Path::avx512)
            processCombsAvx512 (combs);
        else if (path == Path::avx)
            processCombsAvx (combs);
        else
#endif
            processCombsSse2 (combs);
    }
#else
    combs.numSamples = 0;
#endif

    if (inputFilter != nullptr)
    {
        inputFilter->process (combs.left, combs.right, combs.numSamples, numSamples);

        for (int i = combs.numSamples; i < numSamples; ++i)
            combs.input[i] = (combs.left[i] + combs.right[i]) * gain;
    }

    for (int i = combs.numSamples; i < numSamples; ++i)
    {
        float outL = 0, outR = 0;

        for (int j = 0; j < numCombs; ++j)
        {
            outL += processComb (combs.lines[j] + i, combLast[0][j], combs.input[i], combs.damping[i], combs.feedback[i]);
            outR += processComb (combs.lines[numCombs + j] + i, combLast[1][j], combs.input[i], combs.damping[i], combs.feedback[i]);
        }

        combs.leftSum[i] = outL;
        combs.rightSum[i] = outR;
    }

    leaveCombOverhangs (numSamples);
}
