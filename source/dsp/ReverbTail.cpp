#include "ReverbTail.h"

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

constexpr double decayDecibels = 90.0;

/** Delay lengths are whole samples, rounded down as the reverb sizes them. */
double delaySeconds (int samplesAt44k, double sampleRate)
{
    const auto rate = (int) sampleRate;
    return (double) ((rate * samplesAt44k) / 44100) / sampleRate;
}
} // namespace

double seconds (float roomSize, float damping, double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        return 0.0;

    const auto feedback = (double) (roomSize * roomScale + roomOffset);
    const auto damp = (double) (damping * dampScale);
    const auto loopGain = feedback * (1.0 - damp) / std::abs (1.0 - damp * std::polar (1.0, -slowestBand));

    if (! (loopGain > 0.0 && loopGain < 1.0))
        return 0.0;

    const auto trips = decayDecibels / (-20.0 * std::log10 (loopGain));
    return trips * delaySeconds (longestCombAt44k + stereoSpread, sampleRate) +
           delaySeconds (allPassDelaysAt44k + 4 * stereoSpread, sampleRate);
}
} // namespace ReverbTail
