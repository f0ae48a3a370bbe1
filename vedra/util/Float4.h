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
/** x in every lane. Constants in vector arithmetic are written with it: a plain float operand would be
    broadcast again at each use. */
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

inline bool anyOf (Int4 mask) noexcept
{
#if VEDRA_FLOAT4_SSE2
    return _mm_movemask_ps (_mm_castsi128_ps (reinterpret_cast<__m128i> (mask))) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

/** (a0, b0, a1, b1) and (a2, b2, a3, b3). */
inline Float4 zipLow (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 0, 4, 1, 5); }
inline Float4 zipHigh (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 2, 6, 3, 7); }
/** (a0, a1, b0, b1) and (a2, a3, b2, b3). */
inline Float4 lowHalves (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 4, 5); }
inline Float4 highHalves (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 2, 3, 6, 7); }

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
inline Float4 min (Float4 a, Float4 b) noexcept
{
#if VEDRA_FLOAT4_SSE2
    return reinterpret_cast<Float4> (_mm_min_ps (reinterpret_cast<__m128> (a), reinterpret_cast<__m128> (b)));
#else
    return a < b ? a : b;
#endif
}

inline Float4 max (Float4 a, Float4 b) noexcept
{
#if VEDRA_FLOAT4_SSE2
    return reinterpret_cast<Float4> (_mm_max_ps (reinterpret_cast<__m128> (a), reinterpret_cast<__m128> (b)));
#else
    return a > b ? a : b;
#endif
}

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

/** Base-2 logarithm of positive normal floats and +inf, within 1.5 ulp of the exact value (measured over all
    of them: 1.50; so within 2 ulp of std::log2); NaN stays NaN. A subnormal or zero x gives a value in [-127, -126], at most the logarithm of
    the smallest normal float. */
inline Float4 log2 (Float4 x) noexcept
{
    // x = 2^e * m with m in [sqrt(1/2), sqrt(2)); log2(m) = log2(1 + f) from the minimax polynomial of
    // log(1 + f) - f + f^2 / 2, scaled by log2(e) in two parts so that the result keeps its precision near 1.
    const Int4 bits = reinterpret_cast<Int4> (x);
    const Float4 mantissa = reinterpret_cast<Float4> ((bits & 0x007fffff) | 0x3f800000);
    const Int4 high = mantissa > broadcast (1.41421356f);
    const Float4 f = (high ? mantissa * broadcast (0.5f) : mantissa) - broadcast (1.0f);
    const Float4 exponent = __builtin_convertvector ((bits >> 23) - 127 - high, Float4);

    // The polynomial in Estrin's scheme, whose short dependency chains let the loops around overlap more
    // iterations than Horner's rule would; its rounding is damped by the f^3 it is scaled with.
    const Float4 z = f * f, z2 = z * z;
    const Float4 c01 = broadcast (3.3333331174e-1f) + broadcast (-2.4999993993e-1f) * f;
    const Float4 c23 = broadcast (2.0000714765e-1f) + broadcast (-1.6668057665e-1f) * f;
    const Float4 c45 = broadcast (1.4249322787e-1f) + broadcast (-1.2420140846e-1f) * f;
    const Float4 c67 = broadcast (1.1676998740e-1f) + broadcast (-1.1514610310e-1f) * f;
    const Float4 p = (c01 + z * c23) + z2 * ((c45 + z * c67) + z2 * broadcast (7.0376836292e-2f));
    const Float4 y = f * (z * p) - broadcast (0.5f) * z;

    constexpr Float4 log2eMinusOne = broadcast (0.44269504088896340736f);
    const Float4 result = y * log2eMinusOne + f * log2eMinusOne + y + f + exponent;
    return x < broadcast (std::numeric_limits<float>::infinity()) ? result : x;
}

/** e^x within 1 ulp of the exact value (measured: 0.99) for x from -87.33 to 88.37 (results from 2^-126 to 2^127.5); larger x give
    +inf (std::exp overflows from 88.72 on), smaller ones subnormal results and 0 below -87.68. NaN stays NaN. */
inline Float4 exp (Float4 x) noexcept
{
    // x = n ln 2 + r with n the nearest integer (rounded by adding 1.5 * 2^23, whose last bits then hold n)
    // and |r| <= ln(2) / 2; ln 2 in two parts keeps r exact; e^r from its minimax polynomial. The clamp keeps
    // n within [-127, 128], where the exponent bits of 2^n make 0 and +inf at the ends. NaN passes the clamp.
    const Float4 clamped = min (broadcast (88.7f), max (broadcast (-88.0f), x));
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
    return er * twoToTheN;
}
} // namespace Float4Ops
} // namespace vedra
