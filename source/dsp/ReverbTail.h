#pragma once

/** How long the reverb keeps sounding after its input stops, behind the chain's high-pass.

    Each of the reverb's comb filters feeds its output back through a one-pole low-pass
    (damping d) with gain g = 0.7 + 0.28 × room size, once per trip round its delay line.
    At ω radians per sample the loop gain per trip is G(ω) = g (1 − d) / |1 − d e^(−jω)|: g
    itself near 0 Hz, less above. So the lowest frequencies ring longest, and how low the
    signal reaches is set by the high-pass in front: a band the high-pass attenuates by A(ω) dB
    starts that much nearer the end, and any one band starts some way (5 dB) below the peak
    that all bands make together. The tail is the longest over ω of the trips a band needs to
    fall the rest of the way, (90 − 5 − A(ω)) / (−20 log10 G(ω)), times the longest comb, plus
    one pass through the all-pass diffusers and 0.1 s for the spread of the delays. Any thread.

    The 5 dB and the 0.1 s are measured, not derived: against the responses to impulses and to
    bursts of noise over room sizes, damping, cut-offs from 20 Hz to 20 kHz and rates from 8 to
    768 kHz, the tail lies between the measured decay and 1.5 × it + 0.5 s, by at least 0.06 s
    either way. */
namespace ReverbTail
{
/** How far below its peak the output has fallen at the tail the plug-in reports. */
constexpr double reportedFallDecibels = 90.0;

/** Seconds for the output to fall that many dB below its peak once the input stops, for room
    size and damping from 0 to 1 as the reverb takes them and the high-pass cut-off in Hz; 0
    for a rate outside SampleRateRange. */
double seconds (float roomSize, float damping, float cutoffHz, double sampleRate, double fallDecibels = reportedFallDecibels) noexcept;
} // namespace ReverbTail
