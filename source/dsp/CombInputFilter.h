#pragma once

#include "ReverbCombKernels.h"

#include <emmintrin.h>

/** The comb kernels' input stage, for x86 kernels only. When the stretch has an input filter,
    it steps the filter over the four samples the kernel is about to take and writes their
    input; without one it does nothing. Both channels run side by side in the two low lanes of
    one register, each lane with Biquad::step's arithmetic in its order, so the result is the
    scalar filter's bit for bit at half the instructions. Coefficients and states stay in
    registers for the kernel's loop and go back to the stretch's filter at the end. */
// In an unnamed namespace: each kernel's file compiles its own copy for its instruction set,
// and the linker must never merge them into one that a CPU without those instructions runs.
namespace
{
class CombInputFilter
{
public:
    explicit CombInputFilter (const CombStretch& combStretch) noexcept : stretch (combStretch)
    {
        if (stretch.inputFilter == nullptr)
            return;

        const auto& filter = *stretch.inputFilter;
        b0 = _mm_set1_ps (filter.biquad.b0);
        b1 = _mm_set1_ps (filter.biquad.b1);
        b2 = _mm_set1_ps (filter.biquad.b2);
        a1 = _mm_set1_ps (filter.biquad.a1);
        a2 = _mm_set1_ps (filter.biquad.a2);
        gain = _mm_set1_ps (stretch.gain);
        lv1 = _mm_setr_ps (filter.left.lv1, filter.right.lv1, 0.0f, 0.0f);
        lv2 = _mm_setr_ps (filter.left.lv2, filter.right.lv2, 0.0f, 0.0f);
    }

    ~CombInputFilter()
    {
        if (stretch.inputFilter == nullptr)
            return;

        float states[2][4];
        _mm_storeu_ps (states[0], lv1);
        _mm_storeu_ps (states[1], lv2);
        stretch.inputFilter->left = { states[0][0], states[1][0] };
        stretch.inputFilter->right = { states[0][1], states[1][1] };
    }

    /** Filters samples t … t + 3 of both channels in place and writes their input. */
    void prepareFour (int t) noexcept
    {
        if (stretch.inputFilter == nullptr)
            return;

        const auto left = _mm_loadu_ps (stretch.left + t), right = _mm_loadu_ps (stretch.right + t);
        const auto pairs01 = _mm_unpacklo_ps (left, right); // l0 r0 l1 r1
        const auto pairs23 = _mm_unpackhi_ps (left, right); // l2 r2 l3 r3
        const auto out0 = step (pairs01);
        const auto out1 = step (_mm_movehl_ps (pairs01, pairs01));
        const auto out2 = step (pairs23);
        const auto out3 = step (_mm_movehl_ps (pairs23, pairs23));

        const auto outs01 = _mm_unpacklo_ps (out0, out1); // l0 l1 r0 r1
        const auto outs23 = _mm_unpacklo_ps (out2, out3); // l2 l3 r2 r3
        const auto filteredLeft = _mm_movelh_ps (outs01, outs23), filteredRight = _mm_movehl_ps (outs23, outs01);
        _mm_storeu_ps (stretch.left + t, filteredLeft);
        _mm_storeu_ps (stretch.right + t, filteredRight);
        _mm_storeu_ps (stretch.input + t, _mm_mul_ps (_mm_add_ps (filteredLeft, filteredRight), gain));
    }

    CombInputFilter (const CombInputFilter&) = delete;
    CombInputFilter& operator= (const CombInputFilter&) = delete;

private:
    /** Biquad::step on the pair in the low two lanes (the high two follow along unused). */
    __m128 step (__m128 input) noexcept
    {
        const auto output = _mm_add_ps (_mm_mul_ps (input, b0), lv1);
        lv1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (input, b1), _mm_mul_ps (output, a1)), lv2);
        lv2 = _mm_sub_ps (_mm_mul_ps (input, b2), _mm_mul_ps (output, a2));
        return output;
    }

    const CombStretch& stretch;
    __m128 b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, gain {}, lv1 {}, lv2 {};
};
} // namespace
