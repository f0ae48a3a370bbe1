#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

// The one vocabulary of vector code in the DSP library: vectors of the compiler's vector extensions (GCC and
// Clang lower their operators to SSE2, AVX2 or NEON, or to scalar code where there is no vector unit) and the
// helpers below. The raw intrinsics of the library live here and nowhere else; a portable build
// (VEDRA_SIMD_PORTABLE, as on ARM) leaves them out and runs the lane-wise forms, which give the same bits.
#if (defined(__SSE2__) || defined(_M_X64)) && ! defined(VEDRA_SIMD_PORTABLE)
 #include <emmintrin.h>
 #define VEDRA_SIMD_SSE2 1
#else
 #define VEDRA_SIMD_SSE2 0
#endif
#if defined(__x86_64__) && (defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12)) && ! defined(VEDRA_SIMD_PORTABLE)
 #define VEDRA_SIMD_AVX2 1
#else
 #define VEDRA_SIMD_AVX2 0
#endif

namespace vedra::simd
{
/** Vectors of N lanes of T: 128 bits, or 256 for the kernels compiled for AVX2. A comparison gives an integer
    mask of the same width (all bits set where true) and mask ? a : b picks lane by lane; casting between
    vectors of the same size keeps the bits. Functions written for any width take vectors by reference and
    give results through a reference: by value, a 256-bit vector in code not compiled for AVX takes another ABI. */
template <typename T, int N>
struct VectorOf;

template <> struct VectorOf<float, 4> { using Type = float __attribute__ ((vector_size (16))); };
template <> struct VectorOf<float, 8> { using Type = float __attribute__ ((vector_size (32))); };
template <> struct VectorOf<float, 2> { using Type = float __attribute__ ((vector_size (8))); };
template <> struct VectorOf<double, 2> { using Type = double __attribute__ ((vector_size (16))); };
template <> struct VectorOf<double, 4> { using Type = double __attribute__ ((vector_size (32))); };
template <> struct VectorOf<std::int32_t, 2> { using Type = std::int32_t __attribute__ ((vector_size (8))); };
template <> struct VectorOf<std::int32_t, 4> { using Type = std::int32_t __attribute__ ((vector_size (16))); };
template <> struct VectorOf<std::int32_t, 8> { using Type = std::int32_t __attribute__ ((vector_size (32))); };
template <> struct VectorOf<std::int64_t, 2> { using Type = std::int64_t __attribute__ ((vector_size (16))); };
template <> struct VectorOf<std::uint64_t, 2> { using Type = std::uint64_t __attribute__ ((vector_size (16))); };

template <typename T, int N>
using Vector = typename VectorOf<T, N>::Type;

using Float4 = Vector<float, 4>;
using Float8 = Vector<float, 8>;
using Double2 = Vector<double, 2>;
using Int4 = Vector<std::int32_t, 4>;

/** The 128-bit vector of T, and the 256-bit one that kernels compiled for AVX2 use. */
template <typename T>
using Narrow = Vector<T, 16 / sizeof (T)>;
template <typename T>
using Wide = Vector<T, 32 / sizeof (T)>;

/** Whether dispatch picks the 256-bit versions: the CPU has AVX2 and the build is not portable. */
bool wideEnabled() noexcept;
/** For tests: false makes dispatch pick the 128-bit versions, true the 256-bit ones where the CPU has AVX2;
    returns wideEnabled(). Not while processing. */
bool setWideEnabled (bool wanted) noexcept;

#if VEDRA_SIMD_AVX2
// AVX2 alone gives the compiler no FMA to fuse products with sums; flatten compiles all the kernel calls for AVX2.
template <typename Kernel, typename... Args>
__attribute__ ((target ("avx2"), flatten)) auto runWide (Args&... args) noexcept
{
    return Kernel::template run<Wide<typename Kernel::Lane>> (args...);
}
#endif

/** Kernel::run<V> (args...), the kernel written once over its vector type V: V holds Kernel::Lane values,
    256 bits compiled for AVX2 when wideEnabled(), else 128 bits. Lane for lane the same IEEE operations in the
    same order, so both give the same bits. */
template <typename Kernel, typename... Args>
auto dispatch (Args&&... args) noexcept
{
#if VEDRA_SIMD_AVX2
    if (wideEnabled())
        return runWide<Kernel> (args...);
#endif
    return Kernel::template run<Narrow<typename Kernel::Lane>> (args...);
}

// Lane-wise helpers and functions; none allocates, all are safe on the audio thread.

/** Always inlined: for the small functions of kernels over 256-bit vectors, whose calls must not cross an ABI. */
#define VEDRA_SIMD_INLINE inline __attribute__ ((always_inline))

template <typename V, typename = void>
struct LaneTypeOf
{
    using Type = V; // a scalar, as kernels' tails use
};

template <typename V>
struct LaneTypeOf<V, std::void_t<decltype (std::declval<V>()[0])>>
{
    using Type = std::remove_cv_t<std::remove_reference_t<decltype (std::declval<V>()[0])>>;
};

/** The type of one lane of V; V itself for a scalar, so that a kernel's tail can run its body with one value. */
template <typename V>
using LaneOf = typename LaneTypeOf<V>::Type;

/** x in every lane of V (also -0, which V {} + x would turn into +0). */
template <typename V>
constexpr V splat (LaneOf<V> x) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        return x;
    else
    {
        V v {};
        for (size_t k = 0; k < sizeof (V) / sizeof (x); ++k)
            v[k] = x;
        return v;
    }
}

/** splat through a reference, as 256-bit vectors must go (see VectorOf). */
template <typename V>
VEDRA_SIMD_INLINE void splat (LaneOf<V> x, V& out) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        out = x;
    else
        for (size_t k = 0; k < sizeof (V) / sizeof (x); ++k)
            out[k] = x;
}

/** x in every lane. Constants in vector arithmetic are written with it: a plain float operand would be
    broadcast again at each use. */
constexpr Float4 broadcast (float x) noexcept { return splat<Float4> (x); }

/** A vector V from as many lanes at source (any alignment). */
template <typename V>
inline void load (const LaneOf<V>* source, V& out) noexcept
{
    std::memcpy (&out, source, sizeof (out));
}

template <typename V>
inline V load (const LaneOf<V>* source) noexcept
{
    V v;
    load (source, v);
    return v;
}

inline Float4 load (const float* source) noexcept { return load<Float4> (source); }

/** The lanes of v to destination (any alignment). */
template <typename V>
inline void store (LaneOf<V>* destination, const V& v) noexcept
{
    std::memcpy (destination, &v, sizeof (v));
}

/** Whether every lane of a mask of 128 or 256 bits (from a comparison, lanes of any width) is set. */
template <typename Mask>
inline bool allOf (const Mask& mask) noexcept
{
    if constexpr (sizeof (Mask) == 32)
    {
        const auto m = reinterpret_cast<Vector<std::int32_t, 8>> (mask);
        return allOf (Int4 (__builtin_shufflevector (m, m, 0, 1, 2, 3) & __builtin_shufflevector (m, m, 4, 5, 6, 7)));
    }
    else
    {
#if VEDRA_SIMD_SSE2
        return _mm_movemask_ps (_mm_castsi128_ps (reinterpret_cast<__m128i> (mask))) == 15;
#else
        const auto m = reinterpret_cast<Int4> (mask);
        return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
    }
}

/** Whether any lane of a mask of 128 or 256 bits (from a comparison, lanes of any width) is set. */
template <typename Mask>
inline bool anyOf (const Mask& mask) noexcept
{
    if constexpr (sizeof (Mask) == 32)
    {
        const auto m = reinterpret_cast<Vector<std::int32_t, 8>> (mask);
        return anyOf (Int4 (__builtin_shufflevector (m, m, 0, 1, 2, 3) | __builtin_shufflevector (m, m, 4, 5, 6, 7)));
    }
    else
    {
#if VEDRA_SIMD_SSE2
        return _mm_movemask_ps (_mm_castsi128_ps (reinterpret_cast<__m128i> (mask))) != 0;
#else
        const auto m = reinterpret_cast<Int4> (mask);
        return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
    }
}

/** The lanes of a mask (from a comparison; for one value a bool) as bits, lane 0 the lowest. */
template <typename Mask>
inline std::uint32_t laneBits (const Mask& mask) noexcept
{
    if constexpr (std::is_same_v<Mask, bool>)
        return mask ? 1u : 0u;
#if VEDRA_SIMD_AVX2
    // Only 256-bit kernels, compiled for AVX2 (see runWide), have 256-bit masks.
    else if constexpr (sizeof (Mask) == 32 && sizeof (mask[0]) == 8)
        return static_cast<std::uint32_t> (__builtin_ia32_movmskpd256 (reinterpret_cast<Vector<double, 4>> (mask)));
#endif
#if VEDRA_SIMD_SSE2
    else if constexpr (sizeof (Mask) == 16 && sizeof (mask[0]) == 8)
        return static_cast<std::uint32_t> (_mm_movemask_pd (_mm_castsi128_pd (reinterpret_cast<__m128i> (mask))));
#endif
    else
    {
        std::uint32_t bits = 0;
        for (size_t l = 0; l < sizeof (Mask) / sizeof (mask[0]); ++l)
            bits |= (mask[l] != 0 ? 1u : 0u) << l;
        return bits;
    }
}

// For kernels over doubles of 2 or 4 lanes (Narrow<double>, Wide<double>). Where GCC would make the 128-bit
// case value by value (SSE2 lacks the 64-bit integer compares its vector comparisons go through) or with extra
// moves, that case is written with SSE2's own instructions.

/** Whether low <= x <= high in every lane. */
template <typename V>
VEDRA_SIMD_INLINE bool allWithin (const V& x, const V& low, const V& high) noexcept
{
#if VEDRA_SIMD_SSE2
    if constexpr (std::is_same_v<V, Double2>)
        return _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (reinterpret_cast<__m128d> (x), reinterpret_cast<__m128d> (low)),
                                            _mm_cmple_pd (reinterpret_cast<__m128d> (x), reinterpret_cast<__m128d> (high))))
               == 3;
    else
#endif
        return allOf ((x >= low) & (x <= high));
}

/** Sets all bits of the lanes of mask where a < b (for one double, mask is a bool). */
template <typename Mask, typename V>
VEDRA_SIMD_INLINE void orLess (Mask& mask, const V& a, const V& b) noexcept
{
#if VEDRA_SIMD_SSE2
    if constexpr (std::is_same_v<V, Double2>)
        mask |= reinterpret_cast<Mask> (_mm_cmplt_pd (reinterpret_cast<__m128d> (a), reinterpret_cast<__m128d> (b)));
    else
#endif
        mask |= a < b;
}

/** The lanes of a from lane `first` on, then those of b: a window into a followed by b. */
template <size_t first, typename V>
VEDRA_SIMD_INLINE void window (const V& a, const V& b, V& out) noexcept
{
    if constexpr (sizeof (V) / sizeof (a[0]) == 2)
        out = __builtin_shufflevector (a, b, first, first + 1);
    else
        out = __builtin_shufflevector (a, b, first, first + 1, first + 2, first + 3);
}

/** Doubles from as many floats at source (exactly). */
template <typename V>
VEDRA_SIMD_INLINE void loadWidened (const float* source, V& out) noexcept
{
    if constexpr (std::is_floating_point_v<V>)
        out = *source;
#if VEDRA_SIMD_SSE2
    else if constexpr (std::is_same_v<V, Double2>)
        out = reinterpret_cast<V> (_mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (source)))));
#endif
    else
    {
        Vector<float, sizeof (V) / sizeof (double)> f;
        load (source, f);
        out = __builtin_convertvector (f, V);
    }
}

/** The lanes of v rounded to floats, to destination. */
template <typename V>
VEDRA_SIMD_INLINE void storeNarrowed (float* destination, const V& v) noexcept
{
    if constexpr (std::is_floating_point_v<V>)
        *destination = static_cast<float> (v);
#if VEDRA_SIMD_SSE2
    else if constexpr (std::is_same_v<V, Double2>)
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (destination), _mm_castps_si128 (_mm_cvtpd_ps (reinterpret_cast<__m128d> (v))));
#endif
    else
    {
        using Floats = Vector<float, sizeof (V) / sizeof (double)>;
        store (destination, __builtin_convertvector (v, Floats));
    }
}

/** Lane k of columns[f] = double f of rows[k], for every f: values at as many places as V has lanes gathered by
    their position. */
template <typename V, size_t numLanes, size_t numColumns>
VEDRA_SIMD_INLINE void gather (const void* const (&rows)[numLanes], V (&columns)[numColumns]) noexcept
{
    static_assert (sizeof (V) == numLanes * sizeof (double) && numColumns % numLanes == 0, "whole squares");
    const auto at = [&rows] (size_t k, size_t f)
    {
        double value;
        std::memcpy (&value, static_cast<const char*> (rows[k]) + f * sizeof (double), sizeof (value));
        return value;
    };
    if constexpr (numLanes == 2)
    {
        // A load and a load into the high lane for each column: fewer instructions than a transposition in SSE2.
#pragma GCC unroll 8
        for (size_t f = 0; f < numColumns; ++f)
            columns[f] = V { at (0, f), at (1, f) };
    }
    else
    {
        // Squares of four rows by four columns, loaded as rows and transposed.
#pragma GCC unroll 2
        for (size_t first = 0; first < numColumns; first += 4)
        {
            V r[4];
#pragma GCC unroll 4
            for (size_t k = 0; k < 4; ++k)
                std::memcpy (&r[k], static_cast<const char*> (rows[k]) + first * sizeof (double), sizeof (V));
            const V even01 = __builtin_shufflevector (r[0], r[1], 0, 4, 2, 6);
            const V odd01 = __builtin_shufflevector (r[0], r[1], 1, 5, 3, 7);
            const V even23 = __builtin_shufflevector (r[2], r[3], 0, 4, 2, 6);
            const V odd23 = __builtin_shufflevector (r[2], r[3], 1, 5, 3, 7);
            columns[first] = __builtin_shufflevector (even01, even23, 0, 1, 4, 5);
            columns[first + 1] = __builtin_shufflevector (odd01, odd23, 0, 1, 4, 5);
            columns[first + 2] = __builtin_shufflevector (even01, even23, 2, 3, 6, 7);
            columns[first + 3] = __builtin_shufflevector (odd01, odd23, 2, 3, 6, 7);
        }
    }
}

/** Lanes 0 and 1, and 2 and 3, as doubles (exactly). */
// GCC converts half vectors lane by lane, through memory.
inline Double2 lowToDouble (const Float4& v) noexcept
{
#if VEDRA_SIMD_SSE2
    return reinterpret_cast<Double2> (_mm_cvtps_pd (reinterpret_cast<__m128> (v)));
#else
    return __builtin_convertvector (__builtin_shufflevector (v, v, 0, 1), Double2);
#endif
}

inline Double2 highToDouble (const Float4& v) noexcept
{
#if VEDRA_SIMD_SSE2
    return reinterpret_cast<Double2> (_mm_cvtps_pd (_mm_movehl_ps (reinterpret_cast<__m128> (v), reinterpret_cast<__m128> (v))));
#else
    return __builtin_convertvector (__builtin_shufflevector (v, v, 2, 3), Double2);
#endif
}

/** (a0, a1, b0, b1) rounded to floats. */
inline Float4 toFloat (const Double2& a, const Double2& b) noexcept
{
#if VEDRA_SIMD_SSE2
    return reinterpret_cast<Float4> (_mm_movelh_ps (_mm_cvtpd_ps (reinterpret_cast<__m128d> (a)), _mm_cvtpd_ps (reinterpret_cast<__m128d> (b))));
#else
    using Float2 = Vector<float, 2>;
    return __builtin_shufflevector (__builtin_convertvector (a, Float2), __builtin_convertvector (b, Float2), 0, 1, 2, 3);
#endif
}

/** (a0, b0, a1, b1) and (a2, b2, a3, b3). */
inline Float4 zipLow (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 0, 4, 1, 5); }
inline Float4 zipHigh (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 2, 6, 3, 7); }
/** (a0, a1, b0, b1) and (a2, a3, b2, b3). */
inline Float4 lowHalves (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 4, 5); }
inline Float4 highHalves (Float4 a, Float4 b) noexcept { return __builtin_shufflevector (a, b, 2, 3, 6, 7); }

/** f (v) on the vectors of V (Float4 or Float8) that data[0..n) makes, in place; the last n % lanes through a
    zero-padded vector. */
template <typename V, typename Function>
void transformInPlace (float* data, int n, Function&& f) noexcept
{
    constexpr int numLanes = sizeof (V) / sizeof (float);
    const auto apply = [&f] (float* at)
    {
        V v;
        std::memcpy (&v, at, sizeof (v));
        f (v);
        std::memcpy (at, &v, sizeof (v));
    };
    int i = 0;
    for (; i + numLanes <= n; i += numLanes)
        apply (data + i);
    if (i < n)
    {
        float rest[sizeof (V) / sizeof (float)] {};
        std::copy (data + i, data + n, rest);
        apply (rest);
        std::copy (rest, rest + (n - i), data + i);
    }
}

/** data[i] = f (data[i]) for i < n, four at a time; the last n % 4 through a zero-padded vector. */
template <typename Function>
void transform (float* data, int n, Function&& f) noexcept
{
    transformInPlace<Float4> (data, n, [&f] (Float4& v) { v = f (v); });
}

/** Lane-wise a < b ? a : b and a > b ? a : b, like minps and maxps: where a lane holds NaN, b. */
template <typename V>
inline void min (const V& a, const V& b, V& out) noexcept
{
#if VEDRA_SIMD_SSE2
    if constexpr (std::is_same_v<V, Float4>)
        out = reinterpret_cast<V> (_mm_min_ps (reinterpret_cast<__m128> (a), reinterpret_cast<__m128> (b)));
    else if constexpr (std::is_same_v<V, Double2>)
        out = reinterpret_cast<V> (_mm_min_pd (reinterpret_cast<__m128d> (a), reinterpret_cast<__m128d> (b)));
    else
#endif
        out = a < b ? a : b;
}

template <typename V>
inline void max (const V& a, const V& b, V& out) noexcept
{
#if VEDRA_SIMD_SSE2
    if constexpr (std::is_same_v<V, Float4>)
        out = reinterpret_cast<V> (_mm_max_ps (reinterpret_cast<__m128> (a), reinterpret_cast<__m128> (b)));
    else if constexpr (std::is_same_v<V, Double2>)
        out = reinterpret_cast<V> (_mm_max_pd (reinterpret_cast<__m128d> (a), reinterpret_cast<__m128d> (b)));
    else
#endif
        out = a > b ? a : b;
}

inline Float4 min (Float4 a, Float4 b) noexcept
{
    min (a, b, a);
    return a;
}

inline Float4 max (Float4 a, Float4 b) noexcept
{
    max (a, b, a);
    return a;
}

/** Lane-wise |x|: the sign bit cleared, as std::abs does (NaN keeps its payload). */
template <typename V>
inline void abs (const V& x, V& out) noexcept
{
    if constexpr (std::is_floating_point_v<V>)
        out = std::abs (x);
    else
    {
        using Ints = decltype (x < x);
        out = reinterpret_cast<V> (reinterpret_cast<Ints> (x) & std::numeric_limits<LaneOf<Ints>>::max());
    }
}

template <typename V>
inline V abs (const V& x) noexcept
{
    V out;
    abs (x, out);
    return out;
}

/** Lane-wise juce::jlimit (lower, upper, value): a NaN value passes through. */
template <typename V>
inline V limit (const V& lower, const V& upper, const V& value) noexcept
{
    // max and min give their second operand unless the first wins the comparison.
    V out;
    max (lower, value, out);
    min (upper, out, out);
    return out;
}

template <typename V>
inline V limit (LaneOf<V> lower, LaneOf<V> upper, const V& value) noexcept
{
    return limit (splat<V> (lower), splat<V> (upper), value);
}

/** Correctly rounded, like std::sqrt. */
inline Float4 sqrt (Float4 x) noexcept
{
#if VEDRA_SIMD_SSE2
    return reinterpret_cast<Float4> (_mm_sqrt_ps (reinterpret_cast<__m128> (x)));
#else
    return Float4 { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
#endif
}

/** Base-2 logarithm of positive normal floats and +inf, within 1.5 ulp of the exact value (measured over all
    of them: 1.50; so within 2 ulp of std::log2); NaN stays NaN. A subnormal or zero x gives a value in [-127, -126], at most the logarithm of
    the smallest normal float. */
template <typename V>
inline void log2 (const V& x, V& out) noexcept
{
    // x = 2^e * m with m in [sqrt(1/2), sqrt(2)); log2(m) = log2(1 + f) from the minimax polynomial of
    // log(1 + f) - f + f^2 / 2, scaled by log2(e) in two parts so that the result keeps its precision near 1.
    // Constants are plain floats: the compiler makes each a vector constant once.
    using Ints = decltype (x < x);
    const Ints bits = reinterpret_cast<Ints> (x);
    const V mantissa = reinterpret_cast<V> ((bits & 0x007fffff) | 0x3f800000);
    const Ints high = mantissa > 1.41421356f;
    const V f = (high ? mantissa * 0.5f : mantissa) - 1.0f;
    const V exponent = __builtin_convertvector ((bits >> 23) - 127 - high, V);

    // The polynomial in Estrin's scheme, whose short dependency chains let the loops around overlap more
    // iterations than Horner's rule would; its rounding is damped by the f^3 it is scaled with.
    const V z = f * f, z2 = z * z;
    const V c01 = 3.3333331174e-1f + -2.4999993993e-1f * f;
    const V c23 = 2.0000714765e-1f + -1.6668057665e-1f * f;
    const V c45 = 1.4249322787e-1f + -1.2420140846e-1f * f;
    const V c67 = 1.1676998740e-1f + -1.1514610310e-1f * f;
    const V p = (c01 + z * c23) + z2 * ((c45 + z * c67) + z2 * 7.0376836292e-2f);
    const V y = f * (z * p) - 0.5f * z;

    constexpr float log2eMinusOne = 0.44269504088896340736f;
    const V result = y * log2eMinusOne + f * log2eMinusOne + y + f + exponent;
    out = x < std::numeric_limits<float>::infinity() ? result : x;
}

inline Float4 log2 (Float4 x) noexcept
{
    log2 (x, x);
    return x;
}

/** e^x within 1 ulp of the exact value (measured: 0.99) for x from -87.33 to 88.37 (results from 2^-126 to 2^127.5); larger x give
    +inf (std::exp overflows from 88.72 on), smaller ones subnormal results and 0 below -87.68. NaN stays NaN. */
template <typename V>
inline void exp (const V& x, V& out) noexcept
{
    // x = n ln 2 + r with n the nearest integer (rounded by adding 1.5 * 2^23, whose last bits then hold n)
    // and |r| <= ln(2) / 2; ln 2 in two parts keeps r exact; e^r from its minimax polynomial. The clamp keeps
    // n within [-127, 128], where the exponent bits of 2^n make 0 and +inf at the ends. NaN passes the clamp.
    using Ints = decltype (x < x);
    const V low = V {} + -88.0f, high = V {} + 88.7f;
    V clamped;
    max (low, x, clamped);
    min (high, clamped, clamped);
    constexpr float shifter = 12582912.0f;
    const V shifted = clamped * 1.44269504088896341f + shifter;
    const V n = shifted - shifter;
    const V r = (clamped - n * 0.693359375f) - n * -2.12194440e-4f;

    V p = 1.9875691500e-4f * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const V er = p * (r * r) + r + 1.0f;

    const V twoToTheN = reinterpret_cast<V> ((reinterpret_cast<Ints> (shifted) - (0x4b400000 - 127)) << 23);
    out = er * twoToTheN;
}

inline Float4 exp (Float4 x) noexcept
{
    exp (x, x);
    return x;
}

namespace detail
{
/** 2^(j/32) = hi + lo for j = 0..31; lo holds what hi's rounding left out. */
inline constexpr double exp2Table[32][2] = {
    { 0x1.0000000000000p+0, 0x0.0p+0 },
    { 0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55 },
    { 0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54 },
    { 0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54 },
    { 0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55 },
    { 0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54 },
    { 0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54 },
    { 0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55 },
    { 0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55 },
    { 0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54 },
    { 0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55 },
    { 0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59 },
    { 0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56 },
    { 0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55 },
    { 0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54 },
    { 0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54 },
    { 0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54 },
    { 0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55 },
    { 0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55 },
    { 0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54 },
    { 0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54 },
    { 0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57 },
    { 0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56 },
    { 0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54 },
    { 0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54 },
    { 0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56 },
    { 0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55 },
    { 0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56 },
    { 0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55 },
    { 0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54 },
    { 0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54 },
    { 0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54 },
};
} // namespace detail

/** e^x per lane for |x| <= 700: within 0.63 units in the last place of the exact value (one of the two doubles
    around e^x), the same bits on every platform. */
inline Double2 exp (const Double2& x) noexcept
{
    // e^x = 2^k 2^(j/32) e^r with x = (32k + j) ln2/32 + r, |r| <= ln2/64. ln2/32 is split so that the product
    // with a whole number below 2^17 is exact, and the degree-6 Taylor polynomial leaves below 2^-58 of e^r - 1
    // out. Summing the table's hi last, every other rounding is below 2^-56 of the result.
    using Bits = Vector<std::uint64_t, 2>; // unsigned: the shift into the exponent field is defined
    const double shift = 0x1.8p52; // adding it rounds to a whole number in the low bits
    const Double2 t = x * 0x1.71547652b82fep+5 + shift;
    const Double2 n = t - shift;
    const Double2 r = (x - n * 0x1.62e42fefa0000p-6) - n * 0x1.cf79abc9e3b3ap-45;

    // 2^k from n = 32k + j: clear j, move k into the exponent field and add the bias. Scaling the table
    // entries by it is exact and takes the scaling off the end of the chain.
    const auto bits = reinterpret_cast<Bits> (t);
    const auto scale = reinterpret_cast<Double2> (((bits & ~Bits { 31, 31 }) << 47) + 0x3ff0000000000000u);
    const auto j0 = static_cast<size_t> (bits[0] & 31), j1 = static_cast<size_t> (bits[1] & 31);
    const Double2 hi = Double2 { detail::exp2Table[j0][0], detail::exp2Table[j1][0] } * scale;
    const Double2 lo = Double2 { detail::exp2Table[j0][1], detail::exp2Table[j1][1] } * scale;

    // hi e^r = hi + (hi r + lo) + hi (r^2 (c2 + c3 r) + r^4 (c4 + c5 r + c6 r^2)), in short chains.
    const Double2 r2 = r * r, r4 = r2 * r2;
    const Double2 c23 = 0x1.0p-1 + r * 0x1.5555555555555p-3;
    const Double2 c45 = 0x1.5555555555555p-5 + r * 0x1.1111111111111p-7;
    const Double2 c456 = c45 + r2 * 0x1.6c16c16c16c17p-10;
    const Double2 higher = hi * (r2 * c23 + r4 * c456);
    return hi + ((hi * r + lo) + higher);
}
} // namespace vedra::simd
