#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VEDRA_FLOAT4_SSE2 1
#endif

namespace vedra
{
/** Four floats in one vector register (SSE2, NEON), or four scalars where there is none. The compiler's
    vector extension gives the lane-wise operators; a comparison gives an Int4 mask (all bits set where
    true) and mask ? a : b picks lane by lane. Casting between Float4 and Int4 keeps the bits. */
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));

/** Lane-wise helpers and functions on Float4; none allocates, all are safe on the audio thread. */
namespace Float4Ops
{
/** x in every lane; also the way to write vector constants, which the compiler then loads whole. */
constexpr Float4 broadcast (float x) noexcept { return Float4 { x, x, x, x }; }

inline Float4 load (const float* source) noexcept
{
    Float4 v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

inline void store (float* destination, Float4 v) noexcept { std::memcpy (destination, &v, sizeof (v)); }

inline bool allOf (Int4 mask) noexcept
{
#if VEDRA_FLOAT4_SSE2
    return _mm_movemask_ps (_mm_castsi128_ps (reinterpret_cast<__m128i> (mask))) == 15;
#else
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

/** data[i] = f (data[i]) for i < n, four at a time; the last n % 4 through a zero-padded vector. */
template <typename Function>
void transform (float* data, int n, Function&& f) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        store (data + i, f (load (data + i)));
    if (i < n)
    {
        float rest[4] {};
        std::copy (data + i, data + n, rest);
        store (rest, f (load (rest)));
        std::copy (rest, rest + (n - i), data + i);
    }
}

/** Lane-wise a < b ? a : b and a > b ? a : b, like minps and maxps: where a lane holds NaN, b. */
inline Float4 min (Float4 a, Float4 b) noexcept { return a < b ? a : b; }
inline Float4 max (Float4 a, Float4 b) noexcept { return a > b ? a : b; }

inline Float4 abs (Float4 x) noexcept { return reinterpret_cast<Float4> (reinterpret_cast<Int4> (x) & 0x7fffffff); }

/** Correctly rounded, like std::sqrt. */
inline Float4 sqrt (Float4 x) noexcept
{
#if VEDRA_FLOAT4_SSE2
    return reinterpret_cast<Float4> (_mm_sqrt_ps (reinterpret_cast<__m128> (x)));
#else
    return Float4 { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
#endif
}

/** Base-2 logarithm of positive normal floats and +inf, within 2 ulp of std::log2 (NaN stays NaN).
    A subnormal or zero x gives a value in [-127, -126), below the logarithm of every normal float. */
inline Float4 log2 (Float4 x) noexcept
{
    // x = 2^e * m with m in [sqrt(1/2), sqrt(2)); log2(m) = log2(1 + f) from the minimax polynomial of
    // log(1 + f) - f + f^2 / 2, scaled by log2(e) in two parts so that the result keeps its precision near 1.
    const Int4 bits = reinterpret_cast<Int4> (x);
    const Float4 mantissa = reinterpret_cast<Float4> ((bits & 0x007fffff) | 0x3f800000);
    const Int4 high = mantissa > broadcast (1.41421356f);
    const Float4 f = (high ? mantissa * broadcast (0.5f) : mantissa) - broadcast (1.0f);
    const Float4 exponent = __builtin_convertvector ((bits >> 23) - 127 - high, Float4);

    const Float4 z = f * f;
    Float4 p = broadcast (7.0376836292e-2f) * f - broadcast (1.1514610310e-1f);
    p = p * f + broadcast (1.1676998740e-1f);
    p = p * f - broadcast (1.2420140846e-1f);
    p = p * f + broadcast (1.4249322787e-1f);
    p = p * f - broadcast (1.6668057665e-1f);
    p = p * f + broadcast (2.0000714765e-1f);
    p = p * f - broadcast (2.4999993993e-1f);
    p = p * f + broadcast (3.3333331174e-1f);
    const Float4 y = f * (z * p) - broadcast (0.5f) * z;

    constexpr Float4 log2eMinusOne = broadcast (0.44269504088896340736f);
    const Float4 result = y * log2eMinusOne + f * log2eMinusOne + y + f + exponent;
    return x < broadcast (std::numeric_limits<float>::infinity()) ? result : x;
}

/** e^x within 2 ulp of std::exp for x in [-87.33, 88.37] (the results from 2^-126 up to 2.4e38); above that
    range the result is +inf and below it 0 (std::exp gives subnormals down to -103.9). NaN stays NaN. */
inline Float4 exp (Float4 x) noexcept
{
    constexpr Float4 highest = broadcast (88.3762626647949f), lowest = broadcast (-87.3365447505531f);
    const Float4 clamped = min (highest, max (lowest, x));

    // x = n ln 2 + r with n the nearest integer (rounded by adding 1.5 * 2^23, whose last bits then hold n)
    // and |r| <= ln(2) / 2; ln 2 in two parts keeps r exact; e^r from its minimax polynomial.
    constexpr Float4 shifter = broadcast (12582912.0f);
    const Float4 shifted = clamped * broadcast (1.44269504088896341f) + shifter;
    const Float4 n = shifted - shifter;
    const Float4 r = (clamped - n * broadcast (0.693359375f)) - n * broadcast (-2.12194440e-4f);

    Float4 p = broadcast (1.9875691500e-4f) * r + broadcast (1.3981999507e-3f);
    p = p * r + broadcast (8.3334519073e-3f);
    p = p * r + broadcast (4.1665795894e-2f);
    p = p * r + broadcast (1.6666665459e-1f);
    p = p * r + broadcast (5.0000001201e-1f);
    const Float4 er = p * (r * r) + r + broadcast (1.0f);

    const Float4 twoToTheN = reinterpret_cast<Float4> ((reinterpret_cast<Int4> (shifted) - (0x4b400000 - 127)) << 23);
    const Float4 result = er * twoToTheN;
    return x > highest ? broadcast (std::numeric_limits<float>::infinity()) : (x < lowest ? Float4 {} : result);
}
} // namespace Float4Ops
} // namespace vedra
