/*
 * Computes a moving average in place with one addition and one subtraction per value, whatever the
 * length. Each new value replaces the oldest in the ring, and their difference updates a running
 * sum that is scaled by the inverse length. Room must be prepared before a length is filled in;
 * filling resets ring, sum and position together, which keeps them consistent.
 */
#include "BoxFilter.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define BRICKWALL_BOX_FILTER_SSE2 1
#endif

namespace brickwall
{
void BoxFilter::prepare (int maxLength)
{
    // At least one slot, so the clamp in fill has a valid range. A length set earlier survives if
    // it still fits.
    ring.assign (static_cast<size_t> (std::max (1, maxLength)), 0.0f);
    fill (std::min (length, static_cast<int> (ring.size())), 1.0f);
}

void BoxFilter::fill (int newLength, float value) noexcept
{
    length = std::clamp (newLength, 1, static_cast<int> (ring.size()));
    std::fill (ring.begin(), ring.begin() + length, value);
    inverseLength = 1.0 / length;
    sum = static_cast<double> (length) * static_cast<double> (value);
    position = 0;
}

void BoxFilter::process (float* values, int n) noexcept
{
    // The sum stays in a register, and runs up to the end of the ring need no wrap check per value.
    auto total = sum;
    while (n > 0)
    {
        // A run stops at the ring's end: with length 5, position 3 and n = 4, it handles 2 values,
        // wraps, then handles 2 more. Position stays below length, so each run advances.
        const auto run = std::min (n, length - position);
        auto* slot = ring.data() + position;
        auto i = 0;
#if BRICKWALL_BOX_FILTER_SSE2
        // Four at a time: conversions, differences and averages in vectors, the sum value by value as below.
        const auto scale = _mm_set1_pd (inverseLength);
        for (; i + 4 <= run; i += 4)
        {
            // Both loads must precede the stores, which overwrite the ring slots here and the
            // input further down.
            const auto in = _mm_loadu_ps (values + i);
            const auto out = _mm_loadu_ps (slot + i);
            _mm_storeu_ps (slot + i, in);
            const auto low = _mm_sub_pd (_mm_cvtps_pd (in), _mm_cvtps_pd (out));
            const auto high = _mm_sub_pd (_mm_cvtps_pd (_mm_movehl_ps (in, in)), _mm_cvtps_pd (_mm_movehl_ps (out, out)));
            // Adding the differences one after another keeps the scalar loop's order, and so its
            // rounding.
            const auto first = total + _mm_cvtsd_f64 (low);
            const auto second = first + _mm_cvtsd_f64 (_mm_unpackhi_pd (low, low));
            const auto third = second + _mm_cvtsd_f64 (high);
            total = third + _mm_cvtsd_f64 (_mm_unpackhi_pd (high, high));
            const auto averages = _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (_mm_set_pd (second, first), scale)),
                                                 _mm_cvtpd_ps (_mm_mul_pd (_mm_set_pd (total, third), scale)));
            _mm_storeu_ps (values + i, averages);
        }
#endif
        for (; i < run; ++i)
        {
            const auto value = values[i];
            // For length 4 filled with 1, an input of 0.5 takes the sum from 4 to 3.5 and gives
            // 0.875.
            total += static_cast<double> (value) - static_cast<double> (slot[i]);
            slot[i] = value;
            values[i] = static_cast<float> (total * inverseLength);
        }
        values += run;
        n -= run;
        position += run;
        if (position == length)
            position = 0;
    }
    sum = total;
}
} // namespace brickwall
