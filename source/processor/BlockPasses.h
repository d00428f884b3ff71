#pragma once

/** The chain's own per-sample passes over a block (the checks for samples that are not
    finite and for silence, the dry/wet mix, the analyser's mean), built three times from the same loops
    (BlockPassLoops.h): for the baseline instruction set, for AVX and for AVX-512, up to four,
    eight and sixteen samples to an instruction (AVX's integer work, the finiteness and silence
    scans, stays four wide). Each pass is per-sample arithmetic without fused multiply-adds, so every build
    gives the same bits for every input, except the payload of a NaN where both terms of a sum
    are NaN (which build keeps which differs); the chain silences any block that is not finite,
    so that never reaches the output. Plain functions: any thread, no allocation, no lock. Plain
    data only: the wider builds include no other header. */
struct BlockPasses
{
    /** Whether any of the samples is NaN or infinite. */
    bool (*containsNonFinite) (const float* samples, int numSamples) noexcept;

    /** holdsOnlyZeros (dsp/ExactZeros.h): whether every sample is +0. */
    bool (*holdsOnlyZeros) (const float* samples, int numSamples) noexcept;

    /** wet[i] = wet[i] × mix + dry[i] × (1 − mix). */
    void (*mix) (float* wet, const float* dry, float mix, int numSamples) noexcept;

    /** wet[i] = wet[i] × mix[i] + dry[i] × (1 − mix[i]). */
    void (*mixGliding) (float* wet, const float* dry, const float* mix, int numSamples) noexcept;

    /** destination[i] = (right[i] + left[i]) × 0.5. */
    void (*mean) (float* destination, const float* left, const float* right, int numSamples) noexcept;
};

/** The baseline build, for every CPU. */
extern const BlockPasses baselineBlockPasses;

/** The AVX and AVX-512F builds: only where the reverb's AVX kernels are built
    (VENDRILL_REVERB_AVX), and only for a CPU that StereoReverb::canUse finds able to take the
    reverb's path of the same name. */
extern const BlockPasses avxBlockPasses;
extern const BlockPasses avx512BlockPasses;
