#include "CombInputFilter.h"

#include <immintrin.h>

// Built with -mavx and called only where the CPU has AVX. Eight combs share a register: the
// low half holds combs 0…3 of a side and the high half combs 4…7, each half transposed as the
// SSE2 kernel does (AVX shuffles stay within halves). Every lane does juce::Reverb's scalar
// arithmetic in its order.

namespace
{
inline __m256 undenormalised (__m256 value) noexcept
{
    const auto tenth = _mm256_set1_ps (0.1f);
    return _mm256_sub_ps (_mm256_add_ps (value, tenth), tenth);
}

/** Transposes the 4 × 4 block in each half of the four registers. */
inline void transposeHalves (__m256 (&rows)[4]) noexcept
{
    const auto t0 = _mm256_unpacklo_ps (rows[0], rows[1]), t1 = _mm256_unpackhi_ps (rows[0], rows[1]);
    const auto t2 = _mm256_unpacklo_ps (rows[2], rows[3]), t3 = _mm256_unpackhi_ps (rows[2], rows[3]);
    rows[0] = _mm256_shuffle_ps (t0, t2, 0x44);
    rows[1] = _mm256_shuffle_ps (t0, t2, 0xee);
    rows[2] = _mm256_shuffle_ps (t1, t3, 0x44);
    rows[3] = _mm256_shuffle_ps (t1, t3, 0xee);
}
} // namespace

void processCombsAvx (const CombStretch& stretch) noexcept
{
    constexpr int sides = 2, combsPerSide = CombStretch::numCombs / sides;
    __m256 last[sides];

    for (int s = 0; s < sides; ++s)
        last[s] = _mm256_loadu_ps (stretch.last + combsPerSide * s);

    CombInputFilter inputFilter (stretch);

    for (int t = 0; t < stretch.numSamples; t += 4)
    {
        inputFilter.prepareFour (t);

        for (int s = 0; s < sides; ++s)
        {
            float* const* lines = stretch.lines + combsPerSide * s;
            __m128 loaded[combsPerSide];
            auto sum = _mm_setzero_ps();

            for (int c = 0; c < combsPerSide; ++c)
            {
                loaded[c] = _mm_loadu_ps (lines[c] + t);
                sum = _mm_add_ps (sum, loaded[c]);
            }

            _mm_storeu_ps ((s == 0 ? stretch.leftSum : stretch.rightSum) + t, sum);

            __m256 rows[4];
            for (int c = 0; c < 4; ++c)
                rows[c] = _mm256_insertf128_ps (_mm256_castps128_ps256 (loaded[c]), loaded[c + 4], 1);

            transposeHalves (rows);

            for (int k = 0; k < 4; ++k)
            {
                const auto output = rows[k];
                last[s] = undenormalised (_mm256_add_ps (_mm256_mul_ps (output, _mm256_set1_ps (stretch.oneMinusDamping[t + k])),
                                                         _mm256_mul_ps (last[s], _mm256_set1_ps (stretch.damping[t + k]))));
                rows[k] = undenormalised (
                    _mm256_add_ps (_mm256_set1_ps (stretch.input[t + k]), _mm256_mul_ps (last[s], _mm256_set1_ps (stretch.feedback[t + k]))));
            }

            transposeHalves (rows);

            for (int c = 0; c < 4; ++c)
            {
                _mm_storeu_ps (lines[c] + t, _mm256_castps256_ps128 (rows[c]));
                _mm_storeu_ps (lines[c + 4] + t, _mm256_extractf128_ps (rows[c], 1));
            }
        }
    }

    for (int s = 0; s < sides; ++s)
        _mm256_storeu_ps (stretch.last + combsPerSide * s, last[s]);
}
