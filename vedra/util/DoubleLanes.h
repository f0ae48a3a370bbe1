#pragma once

#include <cstddef>

#if defined(__x86_64__) && (defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12))
 #include <emmintrin.h>
 #define VEDRA_DOUBLE_LANES 1
#endif

namespace vedra
{
/** Kernels over doubles written once for a number of lanes with the GCC/Clang vector extensions: 2 lanes (SSE2,
    the compiled baseline), or 4 in code compiled for AVX2 when the CPU has it, chosen once. Lane for lane they are
    the same IEEE operations in the same order (AVX2 without FMA), so both give the same bits. Where the extensions
    are missing, kernels run one value at a time. */
namespace lanes
{
/** Whether run picks the 4-lane versions. */
bool useFour() noexcept;
/** For tests: false makes run pick the 2-lane versions, true the 4-lane ones where the CPU has AVX2; returns
    useFour(). Not while processing. */
bool setUseFour (bool wanted) noexcept;

#if VEDRA_DOUBLE_LANES
template <size_t numLanes>
struct Vectors;

template <>
struct Vectors<2>
{
    typedef double Doubles __attribute__ ((vector_size (16)));
    typedef float Floats __attribute__ ((vector_size (8)));
    typedef int Ints __attribute__ ((vector_size (8)));
};

template <>
struct Vectors<4>
{
    typedef double Doubles __attribute__ ((vector_size (32)));
    typedef float Floats __attribute__ ((vector_size (16)));
    typedef int Ints __attribute__ ((vector_size (16)));
};

// Vectors pass by reference: by value, a 4-lane vector in code not compiled for AVX takes another ABI.
#define VEDRA_LANES_INLINE inline __attribute__ ((always_inline))

template <typename Vector>
VEDRA_LANES_INLINE void load (Vector& v, const void* source) noexcept
{
    __builtin_memcpy (&v, source, sizeof (v));
}

template <typename Vector>
VEDRA_LANES_INLINE void store (void* destination, const Vector& v) noexcept
{
    __builtin_memcpy (destination, &v, sizeof (v));
}

template <typename Vector, typename Value>
VEDRA_LANES_INLINE void fill (Vector& v, Value value) noexcept
{
    for (size_t k = 0; k < sizeof (v) / sizeof (v[0]); ++k)
        v[k] = value;
}

/** The lanes of a from lane first on, then those of b: a window into a followed by b. */
template <size_t first, typename Vector>
VEDRA_LANES_INLINE void window (const Vector& a, const Vector& b, Vector& out) noexcept
{
    if constexpr (sizeof (Vector) == 16)
        out = __builtin_shufflevector (a, b, first, first + 1);
    else
        out = __builtin_shufflevector (a, b, first, first + 1, first + 2, first + 3);
}

/** Lane k of columns[f] = double f of rows[k], for every f: values at numLanes places gathered by their position. */
template <typename Vector, size_t numLanes, size_t numColumns>
VEDRA_LANES_INLINE void gather (const void* const (&rows)[numLanes], Vector (&columns)[numColumns]) noexcept
{
    static_assert (sizeof (Vector) == numLanes * sizeof (double) && numColumns % numLanes == 0, "whole squares");
    const auto at = [&rows] (size_t k, size_t f)
    {
        double value;
        __builtin_memcpy (&value, static_cast<const char*> (rows[k]) + f * sizeof (double), sizeof (value));
        return value;
    };
    if constexpr (numLanes == 2)
    {
        // A load and a load into the high lane for each column: fewer instructions than a transposition in SSE2.
#pragma GCC unroll 8
        for (size_t f = 0; f < numColumns; ++f)
            columns[f] = Vector { at (0, f), at (1, f) };
    }
    else
    {
        // Squares of four rows by four columns, loaded as rows and transposed.
#pragma GCC unroll 2
        for (size_t first = 0; first < numColumns; first += 4)
        {
            Vector r[4];
#pragma GCC unroll 4
            for (size_t k = 0; k < 4; ++k)
                load (r[k], static_cast<const char*> (rows[k]) + first * sizeof (double));
            const Vector even01 = __builtin_shufflevector (r[0], r[1], 0, 4, 2, 6);
            const Vector odd01 = __builtin_shufflevector (r[0], r[1], 1, 5, 3, 7);
            const Vector even23 = __builtin_shufflevector (r[2], r[3], 0, 4, 2, 6);
            const Vector odd23 = __builtin_shufflevector (r[2], r[3], 1, 5, 3, 7);
            columns[first] = __builtin_shufflevector (even01, even23, 0, 1, 4, 5);
            columns[first + 1] = __builtin_shufflevector (odd01, odd23, 0, 1, 4, 5);
            columns[first + 2] = __builtin_shufflevector (even01, even23, 2, 3, 6, 7);
            columns[first + 3] = __builtin_shufflevector (odd01, odd23, 2, 3, 6, 7);
        }
    }
}

/** Whether any lane of a comparison of doubles holds. */
template <typename Mask>
VEDRA_LANES_INLINE bool any (const Mask& m) noexcept
{
    if constexpr (sizeof (Mask) == 16)
        return _mm_movemask_pd ((__m128d) m) != 0;
    else
        return any (__builtin_shufflevector (m, m, 0, 1) | __builtin_shufflevector (m, m, 2, 3));
}

// Where GCC would make the two-lane case value by value (SSE2 lacks the 64-bit integer compares its vector
// comparisons go through) or with extra moves, that case is written with SSE2's own instructions.

/** Whether low <= x <= high in every lane. */
template <typename Vector>
VEDRA_LANES_INLINE bool allWithin (const Vector& x, const Vector& low, const Vector& high) noexcept
{
    if constexpr (sizeof (Vector) == 16)
        return _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (x, low), _mm_cmple_pd (x, high))) == 3;
    else
    {
        const auto inside = (x >= low) & (x <= high);
        return _mm_movemask_pd ((__m128d) (__builtin_shufflevector (inside, inside, 0, 1) & __builtin_shufflevector (inside, inside, 2, 3))) == 3;
    }
}

/** Sets all bits of the lanes of m where a < b. */
template <typename Mask, typename Vector>
VEDRA_LANES_INLINE void orLess (Mask& m, const Vector& a, const Vector& b) noexcept
{
    if constexpr (sizeof (Vector) == 16)
        m |= (Mask) _mm_cmplt_pd (a, b);
    else
        m |= a < b;
}

/** The lanes truncated to 32-bit integers (they must fit). */
template <typename Vector, size_t numLanes>
VEDRA_LANES_INLINE void truncate (const Vector& v, int (&out)[numLanes]) noexcept
{
    static_assert (sizeof (Vector) == numLanes * sizeof (double), "one integer a lane");
    if constexpr (numLanes == 2)
    {
        const auto integers = _mm_cvttpd_epi32 (v);
        out[0] = _mm_cvtsi128_si32 (integers);
        out[1] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (integers, 1));
    }
    else
    {
        const auto integers = __builtin_convertvector (v, typename Vectors<numLanes>::Ints);
#pragma GCC unroll 4
        for (size_t k = 0; k < numLanes; ++k)
            out[k] = integers[k];
    }
}

/** Lanes of doubles from as many floats. */
template <typename Vector>
VEDRA_LANES_INLINE void loadFloats (Vector& v, const float* source) noexcept
{
    if constexpr (sizeof (Vector) == 16)
        v = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (source))));
    else
    {
        typename Vectors<sizeof (Vector) / sizeof (double)>::Floats f;
        load (f, source);
        v = __builtin_convertvector (f, Vector);
    }
}

/** The lanes rounded to floats. */
template <typename Vector>
VEDRA_LANES_INLINE void storeFloats (float* destination, const Vector& v) noexcept
{
    if constexpr (sizeof (Vector) == 16)
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (destination), _mm_castps_si128 (_mm_cvtpd_ps (v)));
    else
        store (destination, __builtin_convertvector (v, typename Vectors<sizeof (Vector) / sizeof (double)>::Floats));
}

// AVX2 alone gives the compiler no FMA to fuse products with sums; flatten compiles all that the kernel calls for AVX2.
template <typename Kernel, typename... Args>
__attribute__ ((target ("avx2"), flatten)) auto runInFour (Args&&... args) noexcept
{
    return Kernel::template run<4> (args...);
}
#endif

/** Kernel::run<numLanes> (args...): 4 lanes compiled for AVX2 when useFour, else 2 (1 without vector extensions). */
template <typename Kernel, typename... Args>
auto run (Args&&... args) noexcept
{
#if VEDRA_DOUBLE_LANES
    return useFour() ? runInFour<Kernel> (args...) : Kernel::template run<2> (args...);
#else
    return Kernel::template run<1> (args...);
#endif
}
} // namespace lanes
} // namespace vedra
