#include "ReverbTail.h"
#include "SampleRateRange.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ReverbTail
{
namespace
{
// The reverb's own constants: its longest comb and all-pass delays at 44.1 kHz, the spread
// added on the right channel, and how room size and damping become feedback and damping.
constexpr int longestCombAt44k = 1617;
constexpr int allPassDelaysAt44k = 556 + 441 + 341 + 225;
constexpr int stereoSpread = 23;
constexpr float roomScale = 0.28f, roomOffset = 0.7f, dampScale = 0.4f;

/** The chain's high-pass resonance, as the processor designs it. */
const double highPassQ = std::pow (10.0, 0.6);

constexpr double twoPi = 6.283185307179586;

/** Delay lengths are whole samples, rounded down as the reverb sizes them. */
double delaySeconds (int samplesAt44k, double sampleRate)
{
    const auto rate = (int) sampleRate;
    return (double) ((rate * samplesAt44k) / 44100) / sampleRate;
}

/** How far below its pass band the second-order high-pass leaves a frequency, in dB (0 in the
    pass band, where its resonance would only lift the band), for the ratio of the frequency to
    the cut-off as the bilinear design warps both. */
double highPassAttenuation (double frequencyRatio)
{
    const auto square = frequencyRatio * frequencyRatio;
    const auto magnitude = square / std::hypot (1.0 - square, frequencyRatio / highPassQ);
    return std::max (0.0, -20.0 * std::log10 (magnitude));
}

/** Any one band starts at least this far below the output's peak, which all bands make
    together; measured, not derived (see the header). */
constexpr double bandHeadroomDecibels = 5.0;

/** Covers the spread of the combs' and diffusers' delays around the longest comb. */
constexpr double spreadSeconds = 0.1;
} // namespace

double seconds (float roomSize, float damping, float cutoffHz, double sampleRate, double fallDecibels) noexcept
{
    if (! SampleRateRange::contains (sampleRate) || ! (cutoffHz > 0.0f))
        return 0.0;

    const auto feedback = (double) (roomSize * roomScale + roomOffset);
    const auto damp = (double) (damping * dampScale);

    if (! (feedback > 0.0 && feedback < 1.0))
        return 0.0;

    // Bands from four octaves below the cut-off up to Nyquist, 24 to the octave: finer than
    // the loop gain or the high-pass change.
    const auto cutoff = (double) cutoffHz;
    const auto cutoffOmega = twoPi * cutoff / sampleRate;
    double trips = 0.0;

    for (auto frequency = cutoff / 16.0; frequency < sampleRate / 2.0; frequency *= std::exp2 (1.0 / 24.0))
    {
        const auto omega = twoPi * frequency / sampleRate;
        const auto loopGain = feedback * (1.0 - damp) / std::abs (1.0 - damp * std::polar (1.0, -omega));
        const auto remaining =
            fallDecibels - bandHeadroomDecibels - highPassAttenuation (std::tan (omega / 2.0) / std::tan (cutoffOmega / 2.0));

        if (remaining > 0.0)
            trips = std::max (trips, remaining / (-20.0 * std::log10 (loopGain)));
    }

    return trips * delaySeconds (longestCombAt44k + stereoSpread, sampleRate) +
           delaySeconds (allPassDelaysAt44k + 4 * stereoSpread, sampleRate) + spreadSeconds;
}
} // namespace ReverbTail
