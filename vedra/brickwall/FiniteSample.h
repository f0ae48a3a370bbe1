#pragma once

#include <cmath>
#include <limits>

namespace brickwall
{
/** NaN and infinities become silence; every finite value passes unchanged. The limiters apply it to
    their input so that one bad sample cannot poison a running sum or a gain recursion for good. */
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}

/** finiteOrZero on n values in place. */
inline void zeroNonFinite (float* values, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        values[i] = finiteOrZero (values[i]);
}
} // namespace brickwall
