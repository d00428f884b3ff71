#include "CombInputFilter.h"

#include <emmintrin.h>

// Four combs share a register: four samples of each are loaded, transposed so that a register
// holds the four combs at one sample, run through the one-pole recursion sample by sample, and
// transposed back to be stored. Every lane does juce::Reverb's scalar arithmetic in its order.

namespace
{
inline __m128 undenormalised (__m128 value) noexcept
{
    const auto tenth = _mm_set1_ps (0.1f);
    return _mm_sub_ps (_mm_add_ps (value, tenth), tenth);
}
} // namespace

void processCombsSse2 (const CombStretch& stretch) noexcept
{
    constexpr int groups = CombStretch::numCombs / 4;
    __m128 last[groups];

    for (int g = 0; g < groups; ++g)
        last[g] = _mm_loadu_ps (stretch.last + 4 * g);

    CombInputFilter inputFilter (stretch);

    for (int t = 0; t < stretch.numSamples; t += 4)
    {
        inputFilter.prepareFour (t);

        auto leftSum = _mm_setzero_ps(), rightSum = _mm_setzero_ps();

        for (int g = 0; g < groups; ++g)
        {
            float* const* lines = stretch.lines + 4 * g;
            __m128 rows[4] { _mm_loadu_ps (lines[0] + t), _mm_loadu_ps (lines[1] + t), _mm_loadu_ps (lines[2] + t),
                             _mm_loadu_ps (lines[3] + t) };

            auto& sum = g < groups / 2 ? leftSum : rightSum;
            for (auto& row : rows)
                sum = _mm_add_ps (sum, row);

            _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);

            for (int k = 0; k < 4; ++k)
            {
                const auto output = rows[k];
                last[g] = undenormalised (_mm_add_ps (_mm_mul_ps (output, _mm_set1_ps (stretch.oneMinusDamping[t + k])),
                                                      _mm_mul_ps (last[g], _mm_set1_ps (stretch.damping[t + k]))));
                rows[k] = undenormalised (_mm_add_ps (_mm_set1_ps (stretch.input[t + k]), _mm_mul_ps (last[g], _mm_set1_ps (stretch.feedback[t + k]))));
            }

            _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);

            for (int c = 0; c < 4; ++c)
                _mm_storeu_ps (lines[c] + t, rows[c]);
        }

        _mm_storeu_ps (stretch.leftSum + t, leftSum);
        _mm_storeu_ps (stretch.rightSum + t, rightSum);
    }

    for (int g = 0; g < groups; ++g)
        _mm_storeu_ps (stretch.last + 4 * g, last[g]);
}
