#include "CombInputFilter.h"

#include <immintrin.h>

// Built with -mavx512f and called only where the CPU has AVX-512F. All sixteen combs share one
// register: four samples of each are loaded, comb c, c + 4, c + 8 and c + 12 into the four
// 128-bit quarters of row c, and each quarter is transposed as the SSE2 kernel does (the
// shuffles stay within quarters), so that a row holds combs 0…15 at one sample, in order.
// Every lane does juce::Reverb's scalar arithmetic in its order.

namespace
{
inline __m512 undenormalised (__m512 value) noexcept
{
    const auto tenth = _mm512_set1_ps (0.1f);
    return _mm512_sub_ps (_mm512_add_ps (value, tenth), tenth);
}

/** Transposes the 4 × 4 block in each quarter of the four registers. */
inline void transposeQuarters (__m512 (&rows)[4]) noexcept
{
    const auto t0 = _mm512_unpacklo_ps (rows[0], rows[1]), t1 = _mm512_unpackhi_ps (rows[0], rows[1]);
    const auto t2 = _mm512_unpacklo_ps (rows[2], rows[3]), t3 = _mm512_unpackhi_ps (rows[2], rows[3]);
    rows[0] = _mm512_shuffle_ps (t0, t2, 0x44);
    rows[1] = _mm512_shuffle_ps (t0, t2, 0xee);
    rows[2] = _mm512_shuffle_ps (t1, t3, 0x44);
    rows[3] = _mm512_shuffle_ps (t1, t3, 0xee);
}

/** 0 + comb 0 + … + comb 7 of one side, four samples at once, in juce::Reverb's order. */
inline __m128 sideSum (const __m128* combs) noexcept
{
    auto sum = _mm_setzero_ps();

    for (int c = 0; c < CombStretch::numCombs / 2; ++c)
        sum = _mm_add_ps (sum, combs[c]);

    return sum;
}
} // namespace

void processCombsAvx512 (const CombStretch& stretch) noexcept
{
    constexpr int numCombs = CombStretch::numCombs;
    auto last = _mm512_loadu_ps (stretch.last);

    CombInputFilter inputFilter (stretch);

    for (int t = 0; t < stretch.numSamples; t += 4)
    {
        inputFilter.prepareFour (t);

        __m128 loaded[numCombs];

        for (int c = 0; c < numCombs; ++c)
            loaded[c] = _mm_loadu_ps (stretch.lines[c] + t);

        _mm_storeu_ps (stretch.leftSum + t, sideSum (loaded));
        _mm_storeu_ps (stretch.rightSum + t, sideSum (loaded + numCombs / 2));

        __m512 rows[4];

        for (int c = 0; c < 4; ++c)
        {
            rows[c] = _mm512_castps128_ps512 (loaded[c]);
            rows[c] = _mm512_insertf32x4 (rows[c], loaded[c + 4], 1);
            rows[c] = _mm512_insertf32x4 (rows[c], loaded[c + 8], 2);
            rows[c] = _mm512_insertf32x4 (rows[c], loaded[c + 12], 3);
        }

        transposeQuarters (rows);

        for (int k = 0; k < 4; ++k)
        {
            const auto output = rows[k];
            last = undenormalised (_mm512_add_ps (_mm512_mul_ps (output, _mm512_set1_ps (stretch.oneMinusDamping[t + k])),
                                                  _mm512_mul_ps (last, _mm512_set1_ps (stretch.damping[t + k]))));
            rows[k] = undenormalised (
                _mm512_add_ps (_mm512_set1_ps (stretch.input[t + k]), _mm512_mul_ps (last, _mm512_set1_ps (stretch.feedback[t + k]))));
        }

        transposeQuarters (rows);

        for (int c = 0; c < 4; ++c)
        {
            _mm_storeu_ps (stretch.lines[c] + t, _mm512_castps512_ps128 (rows[c]));
            _mm_storeu_ps (stretch.lines[c + 4] + t, _mm512_extractf32x4_ps (rows[c], 1));
            _mm_storeu_ps (stretch.lines[c + 8] + t, _mm512_extractf32x4_ps (rows[c], 2));
            _mm_storeu_ps (stretch.lines[c + 12] + t, _mm512_extractf32x4_ps (rows[c], 3));
        }
    }

    _mm512_storeu_ps (stretch.last, last);
}

void processAllPassesAvx512 (float* const* lines, float* signal, int numSamples) noexcept
{
    constexpr int numAllPasses = 4;
    const auto half = _mm512_set1_ps (0.5f);

    // The last, partial sixteen under a mask: lanes beyond the run neither load nor store.
    for (int i = 0; i < numSamples; i += 16)
    {
        const auto left = numSamples - i;
        const auto mask = left >= 16 ? (__mmask16) 0xffff : (__mmask16) ((1u << left) - 1u);
        auto values = _mm512_maskz_loadu_ps (mask, signal + i);

        for (int j = 0; j < numAllPasses; ++j)
        {
            const auto buffered = _mm512_maskz_loadu_ps (mask, lines[j] + i);
            _mm512_mask_storeu_ps (lines[j] + i, mask, undenormalised (_mm512_add_ps (values, _mm512_mul_ps (buffered, half))));
            values = _mm512_sub_ps (buffered, values);
        }

        _mm512_mask_storeu_ps (signal + i, mask, values);
    }
}
