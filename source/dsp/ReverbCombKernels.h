#pragma once

#include "Biquad.h"

/** One stretch of the reverb's sixteen comb filters, for the vectorised kernels. Plain data
    only: the kernels' files are compiled for other instruction sets and include only plain
    headers.

    Each comb reads its delay line at the stretch's samples, one-pole filters what it read and
    writes the input plus the filtered feedback back, exactly as juce::Reverb's comb does per
    sample. Each line is contiguous memory for the stretch (past a line's end lies a copy of its
    start), and the stretch is at most as long as the shortest line, so everything read was
    written before it began. */
struct CombStretch
{
    static constexpr int numCombs = 16; // left 0…7, then right 0…7

    float* lines[numCombs]; // each comb's delay line at the stretch's first sample
    float* last;            // [numCombs] the one-pole states, updated
    float* input;           // per sample: (left + right) × gain, written here with an input filter
    const float* damping;   // per sample: the damping, and 1 − damping
    const float* oneMinusDamping;
    const float* feedback;
    float* leftSum; // per sample: 0 + comb 0 + … + comb 7 of each side, in that order
    float* rightSum;
    int numSamples; // a multiple of 4 for the kernels

    // Optional: the high-pass in front of the reverb. With it, the stretch's samples of left and
    // right are filtered in place as the combs go and input is written from them (see
    // CombInputFilter.h), so that the filter's recursion overlaps the combs' own instead of
    // running before them.
    StereoBiquad* inputFilter;
    float* left;
    float* right;
    float gain;
};

/** SSE2, every x86-64 CPU: four combs to a register. */
void processCombsSse2 (const CombStretch& stretch) noexcept;

/** AVX, eight combs to a register; call only where the CPU has AVX. */
void processCombsAvx (const CombStretch& stretch) noexcept;

/** AVX-512F, all sixteen combs in one register; call only where the CPU has AVX-512F. */
void processCombsAvx512 (const CombStretch& stretch) noexcept;

/** AVX-512F: a side's four all-passes over a run of samples, sixteen at a time: signal[i]
    passes the all-pass at lines[0][i], then lines[1][i], … with juce::Reverb's arithmetic.
    The run must not cross any line's end; it is then no longer than any delay, so no sample
    reads what another of the run writes and the lanes are independent. */
void processAllPassesAvx512 (float* const* lines, float* signal, int numSamples) noexcept;
