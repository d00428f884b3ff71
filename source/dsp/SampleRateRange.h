#pragma once

/** The sample rates the signal chain is built for: 8 kHz (telephone audio) to 768 kHz (the
    highest rate audio interfaces offer). Below the range the reverb's shortest delay line would
    shrink towards nothing; far above it its sizes overflow. Code that takes a rate from outside
    (a host, a file header) checks it here first. */
namespace SampleRateRange
{
inline constexpr double lowest = 8000.0;
inline constexpr double highest = 768000.0;

/** False for NaN and infinities too. */
constexpr bool contains (double sampleRate) noexcept { return sampleRate >= lowest && sampleRate <= highest; }
} // namespace SampleRateRange
