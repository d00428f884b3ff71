#pragma once

/** How long the reverb keeps sounding after its input stops.

    Each of the reverb's comb filters feeds its output back through a one-pole low-pass
    (damping d) with gain g = 0.7 + 0.28 × room size, once per trip round its delay line.
    At ω radians per sample the loop gain per trip is g (1 − d) / |1 − d e^(−jω)|: g itself
    near 0 Hz, less above. What is heard last is the band where that gain stays near g; the
    tail is taken at the top of that band, ω = 0.15 (about 1 kHz at 44.1 kHz: the delays grow
    with the rate, so the band is fixed in ω). Falling 90 dB takes 90 / (−20 log10 gain) trips
    round the longest comb, plus one pass through the all-pass diffusers. Any thread.

    Measured against impulse responses over room sizes, damping and rates, this lies between
    the measured decay and 1.5 × it + 0.5 s. */
namespace ReverbTail
{
/** The top of the band that decays slowest, in radians per sample. */
inline constexpr double slowestBand = 0.15;

/** Seconds for an impulse's output to fall 90 dB below its peak, for room size and damping
    from 0 to 1 as the reverb takes them; 0 for a rate of 0 or less. */
double seconds (float roomSize, float damping, double sampleRate) noexcept;
} // namespace ReverbTail
