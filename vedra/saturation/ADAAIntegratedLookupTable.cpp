#include "vedra/saturation/ADAAIntegratedLookupTable.h"

#include "vedra/util/Simd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vedra
{
template <typename FloatType>
bool ADAAIntegratedLookupTable<FloatType>::build (int type, int numPoints, FloatType newMinX, FloatType newMaxX, const Shape& shape)
{
    built = false;
    if (type < 0 || type > 3 || numPoints < 2 || ! (newMinX < newMaxX) || ! shape.f)
        return false;

    const auto n = static_cast<size_t> (numPoints);
    minX = newMinX;
    maxX = newMaxX;
    step = (maxX - minX) / static_cast<FloatType> (n - 1);
    inverseStep = FloatType (1) / step;
    nearest = type == 0;

    std::vector<FloatType> x (n), f (n);
    for (size_t k = 0; k < n; ++k)
    {
        x[k] = minX + static_cast<FloatType> (k) * step;
        f[k] = shape.f (x[k]);
    }

    cells.clear();
    if (nearest)
    {
        // Each grid point owns the half-steps around it, clipped to the range at both ends.
        cells.resize (n);
        for (size_t k = 0; k < n; ++k)
            cells[k] = { k == 0 ? minX : x[k] - step / 2, f[k], 0, 0, 0, 0, 0 };
    }
    else if (type == 3 && shape.secondDerivative)
    {
        // The cubic through both end values with the given curvature at each end (spline form).
        std::vector<FloatType> curvature (n);
        for (size_t k = 0; k < n; ++k)
            curvature[k] = shape.secondDerivative (x[k]);
        cells.resize (n - 1);
        for (size_t k = 0; k + 1 < n; ++k)
        {
            const FloatType secant = (f[k + 1] - f[k]) / step;
            cells[k] = { x[k], f[k], secant - step * (2 * curvature[k] + curvature[k + 1]) / 6, curvature[k] / 2,
                         (curvature[k + 1] - curvature[k]) / (6 * step), 0, 0 };
        }
    }
    else
    {
        std::vector<FloatType> slope (n);
        if (type == 2 && shape.derivative)
        {
            for (size_t k = 0; k < n; ++k)
                slope[k] = shape.derivative (x[k]);
        }
        else
        {
            slope[0] = (f[1] - f[0]) / step;
            slope[n - 1] = (f[n - 1] - f[n - 2]) / step;
            for (size_t k = 1; k + 1 < n; ++k)
                slope[k] = (f[k + 1] - f[k - 1]) / (2 * step);
        }
        cells.resize (n - 1);
        for (size_t k = 0; k + 1 < n; ++k)
        {
            const FloatType secant = (f[k + 1] - f[k]) / step;
            cells[k] = { x[k], f[k], slope[k], (3 * secant - 2 * slope[k] - slope[k + 1]) / step,
                         (slope[k] + slope[k + 1] - 2 * secant) / (step * step), 0, 0 };
        }
    }

    // Exact integration of every cell from F1(min) = F2(min) = 0.
    FloatType f1 = 0, f2 = 0;
    for (size_t k = 0; k < cells.size(); ++k)
    {
        auto& c = cells[k];
        c.f1 = f1;
        c.f2 = f2;
        const FloatType length = (k + 1 < cells.size() ? cells[k + 1].start : maxX) - c.start;
        const FloatType l = length;
        const FloatType integral = l * (c.c0 + l * (c.c1 / 2 + l * (c.c2 / 3 + l * c.c3 / 4)));
        const FloatType doubleIntegral = l * l * (c.c0 / 2 + l * (c.c1 / 6 + l * (c.c2 / 12 + l * c.c3 / 20)));
        f2 += l * f1 + doubleIntegral;
        f1 += integral;
        c.c2Over3 = c.c2 / 3;
    }

    offset1 = 0;
    offset2 = 0;
    low = { minX, f[0], 0, 0 };
    high = { maxX, f[n - 1], tableF1 (maxX), tableF2 (maxX) };
    offset1 = shape.f1AtZero - tableF1 (0);
    offset2 = shape.f2AtZero - tableF2 (0);

    buildSegments (shape.f1AtZero, shape.f2AtZero);

    bool finite = std::isfinite (offset1) && std::isfinite (offset2) && std::isfinite (high.f1) && std::isfinite (high.f2);
    for (const auto& c : cells)
        finite = finite && std::isfinite (c.c0) && std::isfinite (c.c1) && std::isfinite (c.c2) && std::isfinite (c.c3)
                 && std::isfinite (c.f1) && std::isfinite (c.f2);
    built = finite;
    return built;
}

namespace
{
/** The exact forms of the anti-aliasing, for the few outputs the quotient form cannot give: over T, one double
    (masks bool) and, for x1's polynomial and the test that it serves, vectors of lanes. */
inline double pick (bool m, double a, double b) noexcept { return m ? a : b; }

template <typename T>
struct Row
{
    T start, f1, c0Over2, c1Over6, c2Over12, c3Over20;
};

template <typename T>
struct Jumps
{
    T next, startJump[4], endJump[4];
};

/** The parts of a SegmentRow and a SegmentJumps (S, J) that the forms read. */
template <typename S>
inline auto rowOf (const S& s) noexcept
{
    return Row<decltype (s.start)> { s.start, s.f1, s.c0Over2, s.c1Over6, s.c2Over12, s.c3Over20 };
}

template <typename J>
inline auto jumpsOf (const J& j) noexcept
{
    return Jumps<decltype (j.next)> { j.next, { j.startJump[0], j.startJump[1], j.startJump[2], j.startJump[3] },
                                      { j.endJump[0], j.endJump[1], j.endJump[2], j.endJump[3] } };
}

/** 2 F2[x0, x1, x2] of the piece: the power u^m gives the sum of the monomials of degree m - 2 in the offsets. */
template <typename T>
VEDRA_SIMD_INLINE void polynomialADAA2 (const Row<T>& r, const T& x2, const T& x1, const T& x0, T& y) noexcept
{
    const T two = T {} + 2.0;
    const T u0 = x0 - r.start, u1 = x1 - r.start, u2 = x2 - r.start;
    const T b1 = u0 + u1;
    const T b2 = u0 * u0 + u1 * b1;
    const T b3 = u0 * u0 * u0 + u1 * b2;
    const T h1 = b1 + u2;
    const T h2 = b2 + u2 * h1;
    const T h3 = b3 + u2 * h2;
    y = two * r.c0Over2 + (two * r.c1Over6) * h1 + (two * r.c2Over12) * h2 + (two * r.c3Over20) * h3;
}

/** 2 J[x0, x1, x2] of the jumps between x1's piece and those of x0 and x2, which lie d0 and d2 (-1, 0 or 1) away.
    J vanishes at x1, so this is 2 (J(x0) / ((x0 - x1) (x0 - x2)) + J(x2) / ((x2 - x1) (x2 - x0))), each point
    beyond a boundary being at least as far from the others as from the boundary; with x0 and x2 beyond the same
    boundary the difference of the two quotients divides out, leaving sums of like-signed terms. */
template <typename T>
inline T jumpADAA2 (const Row<T>& r, const Jumps<T>& d, const T& x2, const T& x1, const T& x0, const T& d2, const T& d0) noexcept
{
    const T zero {};
    const T two = zero + 2.0;
    const auto right0 = d0 > zero, right2 = d2 > zero;
    const T b0 = pick (right0, d.next, r.start), b2 = pick (right2, d.next, r.start);
    T j0[4], j2[4];
    for (int m = 0; m < 4; ++m)
    {
        j0[m] = pick (right0, d.endJump[m], d.startJump[m]);
        j2[m] = pick (right2, d.endJump[m], d.startJump[m]);
    }
    const T t0 = x0 - b0, t2 = x2 - b2;
    T single0 = (t0 / (x0 - x1)) * (t0 / (x0 - x2)) * (j0[0] + t0 * (j0[1] + t0 * (j0[2] + t0 * j0[3])));
    T single2 = (t2 / (x2 - x1)) * (t2 / (x2 - x0)) * (j2[0] + t2 * (j2[1] + t2 * (j2[2] + t2 * j2[3])));
    single0 = pick (d0 == zero, zero, pick (right0, single0, -single0));
    single2 = pick (d2 == zero, zero, pick (right2, single2, -single2));
    const T separate = (single0 + single2) * two;

    const T p = t0, q = t2, e = x1 - b0;
    const T h1 = p + q;
    const T h2 = p * h1 + q * q;
    const T h3 = p * h2 + q * q * q;
    const T h4 = p * h3 + q * q * q * q;
    const T numerator = p * q * (j0[0] + j0[1] * h1 + j0[2] * h2 + j0[3] * h3) - e * (j0[0] * h1 + j0[1] * h2 + j0[2] * h3 + j0[3] * h4);
    T together = numerator * two / ((p - e) * (q - e));
    together = pick (right0, together, -together);
    return pick ((d0 == d2) & (d0 != zero), together, separate);
}

/** F2[a, b] from b's piece, a lying d (-1, 0 or 1) pieces away: the power u^m gives the sum of the monomials of
    degree m - 1 in the offsets, and a jump between them adds J(a) / (a - b), with |a - boundary| <= |a - b|. */
template <typename T>
inline T localDifference (const Row<T>& r, const Jumps<T>& d, const T& a, const T& b, const T& da) noexcept
{
    const T zero {};
    const T ua = a - r.start, ub = b - r.start;
    const T h1 = ua + ub;
    const T h2 = ua * ua + ub * h1;
    const T h3 = ua * ua * ua + ub * h2;
    const T h4 = ua * ua * ua * ua + ub * h3;
    const T difference = r.f1 + r.c0Over2 * h1 + r.c1Over6 * h2 + r.c2Over12 * h3 + r.c3Over20 * h4;
    const auto right = da > zero;
    T j[4];
    for (int m = 0; m < 4; ++m)
        j[m] = pick (right, d.endJump[m], d.startJump[m]);
    const T t = a - pick (right, d.next, r.start);
    const T jump = t * (t / (a - b)) * (j[0] + t * (j[1] + t * (j[2] + t * j[3])));
    return pick (da == zero, difference, difference + pick (right, jump, -jump));
}

/** An input with its piece (as a number) and its F2. */
template <typename T>
struct Point
{
    T x, segment, f2;
};

/** Orders a and b by value, moving their pieces and F2 values with them. */
template <typename T>
inline void order (Point<T>& a, Point<T>& b) noexcept
{
    const auto swap = b.x < a.x;
    const Point<T> low { pick (swap, b.x, a.x), pick (swap, b.segment, a.segment), pick (swap, b.f2, a.f2) };
    b = { pick (swap, a.x, b.x), pick (swap, a.segment, b.segment), pick (swap, a.f2, b.f2) };
    a = low;
}

/** |a - b| <= 1 for pieces: inputs in the same or neighbouring pieces. */
template <typename T>
inline auto neighbours (const T& a, const T& b) noexcept
{
    const T one = T {} + 1.0;
    const T d = a - b;
    return (d <= one) & (d >= -one);
}

/** F2[hi, mid] or F2[mid, lo] from the F2 values, for inputs in pieces at least two apart (a whole cell or more). */
template <typename T>
inline T quotient (const Point<T>& a, const Point<T>& b) noexcept
{
    return (a.f2 - b.f2) / (a.x - b.x);
}

/** 2 F2[x0, x1, x2] from its first differences around the middle value, divided by the widest span. */
template <typename T>
inline T orderedADAA2 (const T& high, const T& low, const Point<T>& lo, const Point<T>& hi) noexcept
{
    const T two = T {} + 2.0;
    return (high - low) * two / (hi.x - lo.x);
}

/** Relative accuracy asked of the quotient form, against the rounding of its F2 values (8 of their last places)
    magnified by the reciprocals: outputs whose bound exceeds it take the exact forms. Half a float step of the
    result, so the choice of form moves no output by more than its own rounding to float. */
constexpr double quotientTolerance = 1.0 / (1 << 24);
constexpr double errorFactor = 8 * std::numeric_limits<double>::epsilon() / quotientTolerance;

/** A positive finite bound with a piece's smoothness (1 if no jump at its start, + 2 if none at its end) in the
    two lowest bits of its pattern, so that the exact forms find it in the row the quotient form reads: the
    bound is first rounded up past them, so it stays a bound. */
inline double withSmoothness (double bound, unsigned smoothness) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &bound, sizeof (bits));
    bits = std::min (bits + 3, std::uint64_t (0x7fefffffffffffff)) & ~std::uint64_t (3);
    bits |= smoothness & 3u;
    std::memcpy (&bound, &bits, sizeof (bound));
    return bound;
}

/** The smoothness withSmoothness packed into a bound: whether the piece has no jump at its start, at its end;
    over one double (bools) or a vector of lanes (masks). */
template <typename T, typename Mask>
VEDRA_SIMD_INLINE void smoothEnds (const T& packedBound, Mask& startSmooth, Mask& endSmooth) noexcept
{
    if constexpr (std::is_same_v<T, double>)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &packedBound, sizeof (bits));
        startSmooth = (bits & 1u) != 0;
        endSmooth = (bits & 2u) != 0;
    }
    else
    {
        const Mask bits = (Mask) packedBound;
        Mask one, two;
        simd::splat (1, one);
        simd::splat (2, two);
        startSmooth = (Mask) ((bits & one) != 0);
        endSmooth = (Mask) ((bits & two) != 0);
    }
}

// The quotient form, written once over T, one double or a vector of lanes (whose results go out through
// references: 256-bit vectors cannot cross a call compiled without AVX).

/** F2 of x in the piece whose row r holds (a SegmentRow, or its fields in lanes), and in scale a bound of the sum
    of the magnitudes of its terms, for the bound of its rounding: the piece's own bound where x lies in the
    table's range (inner: a mask of lanes, or a bool), the sum itself beyond it, where the continuations grow
    without bound. allInner: inner holds for every lane, as it mostly does. */
template <typename R, typename T, typename Mask>
VEDRA_SIMD_INLINE void pieceF2 (const R& r, const T& x, bool allInner, const Mask& inner, T& f2, T& scale) noexcept
{
    const T u = x - r.start;
    T p = u * r.c3Over20;
    p = u * (r.c2Over12 + p);
    p = u * (r.c1Over6 + p);
    p = r.c0Over2 + p;
    const T linear = u * r.f1, rest = (u * u) * p;
    f2 = (r.f2 + linear) + rest;
    if (allInner)
    {
        scale = r.scaleBound;
        return;
    }
    T a, b, c;
    simd::abs (r.f2, a);
    simd::abs (linear, b);
    simd::abs (rest, c);
    const T terms = (a + b) + c;
    scale = inner ? r.scaleBound : terms;
}

/** 2 (F2[x0, x1] - F2[x1, x2]) / (x0 - x2) from F2 of the inputs (g) and the reciprocals of their differences. */
template <typename T>
VEDRA_SIMD_INLINE void quotientADAA2 (const T& g2, const T& g1, const T& g0, const T& r12, const T& r01, const T& rs, T& y) noexcept
{
    y = ((g0 - g1) * r01 - (g1 - g2) * r12) * rs;
}

/** The lanes (bits from lane 0 up; for one value 0 or 1) where the quotient form's output y may be further from
    the exact value than quotientTolerance of it (also where it is not finite, from coinciding inputs): the F2
    values rounded to 8 last places of the sums of the magnitudes of their terms, s0, s1, s2, magnified by the
    reciprocals of the inputs' differences. */
template <typename T>
VEDRA_SIMD_INLINE std::uint32_t doubtfulLanes (const T& y, const T& s0, const T& s1, const T& s2, const T& r12, const T& r01,
                                              const T& rs) noexcept
{
    T a, b, c, factor, m01, m;
    simd::abs (r01, a);
    simd::abs (r12, b);
    simd::abs (rs, c);
    simd::splat (errorFactor, factor);
    const T gain = (a + b) * c * factor;
    simd::max (s1, s0, m01);
    simd::max (s2, m01, m);
    simd::abs (y, a);
    constexpr std::uint32_t allLanes = (1u << (sizeof (T) / sizeof (double))) - 1;
    return simd::laneBits (m * gain <= a) ^ allLanes;
}

/** Whether x0 and x2 lie in x1's piece or a neighbour (d0, d2 pieces away) with no jump between: then the
    polynomial of x1's piece is the whole result. startSmooth, endSmooth: no jump at the piece's start, at its end. */
template <typename T, typename Mask>
VEDRA_SIMD_INLINE void smoothlyNear (const T& d0, const T& d2, const Mask& startSmooth, const Mask& endSmooth, Mask& near) noexcept
{
    const T zero {};
    const T one = zero + 1.0;
    const Mask fits0 = (d0 == zero) | ((d0 == one) & endSmooth) | ((d0 == -one) & startSmooth);
    const Mask fits2 = (d2 == zero) | ((d2 == one) & endSmooth) | ((d2 == -one) & startSmooth);
    near = fits0 & fits2;
}
} // namespace

template <typename FloatType>
void ADAAIntegratedLookupTable<FloatType>::buildSegments (FloatType f1AtZero, FloatType f2AtZero)
{
    struct Cubic
    {
        FloatType start, c0, c1, c2, c3;
    };
    std::vector<Cubic> pieces;
    pieces.push_back ({ minX, low.f, 0, 0, 0 });
    for (const auto& c : cells)
        pieces.push_back ({ c.start, c.c0, c.c1, c.c2, c.c3 });
    pieces.push_back ({ maxX, high.f, 0, 0, 0 });
    const size_t count = pieces.size();

    // F1 and F2 at the starts, integrated outwards from 0, where they take the shape's values: near 0, where
    // quiet signals are, they are then as small and as exact as the antiderivatives themselves.
    const auto f1Over = [] (const Cubic& c, FloatType u) { return u * (c.c0 + u * (c.c1 / 2 + u * (c.c2 / 3 + u * c.c3 / 4))); };
    const auto f2Over = [] (const Cubic& c, FloatType u) { return u * u * (c.c0 / 2 + u * (c.c1 / 6 + u * (c.c2 / 12 + u * c.c3 / 20))); };
    std::vector<FloatType> f1 (count), f2 (count);
    const size_t origin = segmentIndex (0);
    const FloatType u0 = -pieces[origin].start;
    f1[origin] = f1AtZero - f1Over (pieces[origin], u0);
    f2[origin] = f2AtZero - f1[origin] * u0 - f2Over (pieces[origin], u0);
    for (size_t k = origin + 1; k < count; ++k)
    {
        const FloatType l = pieces[k].start - pieces[k - 1].start;
        f1[k] = f1[k - 1] + f1Over (pieces[k - 1], l);
        f2[k] = f2[k - 1] + f1[k - 1] * l + f2Over (pieces[k - 1], l);
    }
    for (size_t k = origin; k-- > 0;)
    {
        const FloatType l = pieces[k + 1].start - pieces[k].start;
        f1[k] = f1[k + 1] - f1Over (pieces[k], l);
        f2[k] = f2[k + 1] - f1[k] * l - f2Over (pieces[k], l);
    }

    // The jump at each start: the previous piece re-expanded there, subtracted, integrated twice. Below
    // `negligible` over a cell it is rounding of the grid and of the coefficients, and counts as none.
    FloatType scale = std::max (std::abs (minX), std::abs (maxX));
    for (const auto& c : pieces)
        scale = std::max (scale, std::abs (c.c0));
    const FloatType negligible = 64 * std::numeric_limits<FloatType>::epsilon() * scale;
    std::vector<std::array<FloatType, 4>> jumps (count + 1, { 0, 0, 0, 0 });
    for (size_t k = 1; k < count; ++k)
    {
        const auto& c = pieces[k];
        const auto& p = pieces[k - 1];
        const FloatType l = c.start - p.start;
        const FloatType a0 = c.c0 - (p.c0 + l * (p.c1 + l * (p.c2 + l * p.c3)));
        const FloatType a1 = c.c1 - (p.c1 + l * (2 * p.c2 + 3 * l * p.c3));
        const FloatType a2 = c.c2 - (p.c2 + 3 * l * p.c3);
        const FloatType a3 = c.c3 - p.c3;
        const FloatType h = k + 1 < count ? pieces[k + 1].start - c.start : step;
        if (std::abs (a0) + h * (std::abs (a1) + h * (std::abs (a2) + h * std::abs (a3))) > negligible)
            jumps[k] = { a0 / 2, a1 / 6, a2 / 12, a3 / 20 };
    }

    segmentRows.assign (count, SegmentRow {});
    segmentJumps.assign (count, SegmentJumps {});
    const auto smooth = [&jumps] (size_t k) { return jumps[k] == std::array<FloatType, 4> { 0, 0, 0, 0 }; };
    for (size_t k = 0; k < count; ++k)
    {
        const auto& c = pieces[k];
        auto& j = segmentJumps[k];
        j.next = k + 1 < count ? pieces[k + 1].start : maxX;
        // Each term at most its coefficient's magnitude times the piece's length to its power; widened by a few
        // last places for the rounding of the bound itself.
        const FloatType l = j.next - c.start;
        const FloatType terms = std::abs (f2[k]) + l * (std::abs (f1[k]) + l * (std::abs (c.c0 / 2) + l * (std::abs (c.c1 / 6)
                                                                   + l * (std::abs (c.c2 / 12) + l * std::abs (c.c3 / 20)))));
        // Beyond the range the terms' own magnitudes serve: no bound is read there, the largest number stands in.
        const bool inner = k > 0 && k + 1 < count;
        const FloatType bound = inner ? terms * (1 + 16 * std::numeric_limits<FloatType>::epsilon()) : std::numeric_limits<FloatType>::max();
        segmentRows[k] = { c.start, f2[k], f1[k], c.c0 / 2, c.c1 / 6, c.c2 / 12, c.c3 / 20,
                           withSmoothness (bound, (smooth (k) ? 1u : 0u) + (smooth (k + 1) ? 2u : 0u)) };
        for (size_t m = 0; m < 4; ++m)
        {
            j.startJump[m] = jumps[k][m];
            j.endJump[m] = jumps[k + 1][m];
        }
    }
}

template <typename FloatType>
FloatType ADAAIntegratedLookupTable<FloatType>::segmentF2 (size_t k, FloatType x, FloatType& scale) const noexcept
{
    FloatType f2;
    const bool inner = k > 0 && k <= cells.size();
    pieceF2 (segmentRows[k], x, inner, inner, f2, scale);
    return f2;
}

template <typename FloatType>
FloatType ADAAIntegratedLookupTable<FloatType>::segmentF2 (size_t k, FloatType x) const noexcept
{
    FloatType scale;
    return segmentF2 (k, x, scale);
}

template <typename FloatType>
FloatType ADAAIntegratedLookupTable<FloatType>::getADAA2 (FloatType x2, FloatType x1, FloatType x0) const noexcept
{
    // The kernel's operations for one output.
    FloatType s0, s1, s2, y;
    const size_t j2 = segmentIndex (x2), k = segmentIndex (x1), j0 = segmentIndex (x0);
    const FloatType g0 = segmentF2 (j0, x0, s0), g1 = segmentF2 (k, x1, s1), g2 = segmentF2 (j2, x2, s2);
    const FloatType r12 = 1 / (x1 - x2), r01 = 1 / (x0 - x1), rs = 2 / (x0 - x2);
    quotientADAA2 (g2, g1, g0, r12, r01, rs, y);
    return doubtfulLanes (y, s0, s1, s2, r12, r01, rs) != 0 ? getDoubtfulADAA2 (x2, x1, x0, j2, k, j0) : y;
}

template <typename FloatType>
FloatType ADAAIntegratedLookupTable<FloatType>::getDoubtfulADAA2 (FloatType x2, FloatType x1, FloatType x0, size_t j2, size_t k,
                                                                    size_t j0) const noexcept
{
    const FloatType d0 = static_cast<FloatType> (j0) - static_cast<FloatType> (k);
    const FloatType d2 = static_cast<FloatType> (j2) - static_cast<FloatType> (k);
    const auto& row = segmentRows[k];
    bool startSmooth = false, endSmooth = false, near = false;
    smoothEnds (row.scaleBound, startSmooth, endSmooth);
    smoothlyNear (d0, d2, startSmooth, endSmooth, near);
    if (! near)
        return getExactADAA2 (x2, x1, x0, j2, k, j0);
    FloatType y;
    polynomialADAA2 (rowOf (row), x2, x1, x0, y);
    return y;
}

template <typename FloatType>
FloatType ADAAIntegratedLookupTable<FloatType>::getExactADAA2 (FloatType x2, FloatType x1, FloatType x0, size_t j2, size_t k,
                                                                 size_t j0) const noexcept
{
    // The classes and forms of the kernel, one value at a time.
    const FloatType d0 = static_cast<FloatType> (j0) - static_cast<FloatType> (k);
    const FloatType d2 = static_cast<FloatType> (j2) - static_cast<FloatType> (k);
    if (std::abs (d0) <= 1 && std::abs (d2) <= 1)
    {
        const auto r = rowOf (segmentRows[k]);
        FloatType y;
        polynomialADAA2 (r, x2, x1, x0, y);
        bool startSmooth = false, endSmooth = false;
        smoothEnds (segmentRows[k].scaleBound, startSmooth, endSmooth);
        const auto crossesJump = [=] (FloatType dj) { return (dj == 1 && ! endSmooth) || (dj == -1 && ! startSmooth); };
        return crossesJump (d0) || crossesJump (d2) ? y + jumpADAA2 (r, jumpsOf (segmentJumps[k]), x2, x1, x0, d2, d0) : y;
    }
    // Some input two pieces or more from x1: around the middle value, whose piece gives the local differences.
    Point<FloatType> lo { x2, static_cast<FloatType> (j2), segmentF2 (j2, x2) }, mid { x1, static_cast<FloatType> (k), segmentF2 (k, x1) },
                     hi { x0, static_cast<FloatType> (j0), segmentF2 (j0, x0) };
    order (lo, mid);
    order (mid, hi);
    order (lo, mid);
    const auto m = static_cast<size_t> (mid.segment);
    const auto rm = rowOf (segmentRows[m]);
    const auto dm = jumpsOf (segmentJumps[m]);
    const FloatType upper = neighbours (hi.segment, mid.segment) ? localDifference (rm, dm, hi.x, mid.x, hi.segment - mid.segment) : quotient (hi, mid);
    const FloatType lower = neighbours (lo.segment, mid.segment) ? localDifference (rm, dm, lo.x, mid.x, lo.segment - mid.segment) : quotient (mid, lo);
    return orderedADAA2 (upper, lower, lo, hi);
}

template <typename FloatType>
template <size_t numTables>
struct ADAAIntegratedLookupTable<FloatType>::ADAA2Kernel
{
    using Table = ADAAIntegratedLookupTable;
    using Lane = FloatType;
    static constexpr size_t maxChunk = 256;
    static_assert (std::is_same_v<FloatType, double> && sizeof (SegmentRow) == 8 * sizeof (double), "rows of 8 lanes");

    /** The fields of a SegmentRow, each in lanes. */
    template <typename Doubles>
    struct RowLanes
    {
        Doubles start, f2, f1, c0Over2, c1Over6, c2Over12, c3Over20, scaleBound;
    };

    /** segmentIndex in lanes, and the rows of the pieces, with the table's constants held in registers. */
    template <typename Doubles>
    struct Pieces
    {
        static constexpr size_t numLanes = sizeof (Doubles) / sizeof (double);
        using Ints = simd::Vector<std::int32_t, static_cast<int> (numLanes)>;

        explicit Pieces (const Table& t) noexcept : table (t), firstField (&t.segmentRows.data()->start)
        {
            simd::splat (t.minX, low);
            simd::splat (t.maxX, high);
            simd::splat (t.inverseStep, cellsPerUnit);
            simd::splat (t.nearest ? 0.5 : 0.0, shift);
            simd::splat (static_cast<std::int32_t> (t.cells.size() - 1), lastCell);
            simd::splat (1, one);
        }

        /** The pieces as 32-bit integers (they are far fewer): the direct conversion to size_t takes branches.
            inside: whether all lanes lie inside the range; if not (rare) all are found one by one. */
        VEDRA_SIMD_INLINE Ints of (const Doubles& x, bool inside) const noexcept
        {
            if (! inside)
            {
                Ints outside;
#pragma GCC unroll 4
                for (size_t l = 0; l < numLanes; ++l)
                    outside[l] = static_cast<int> (table.segmentIndex (x[l]));
                return outside;
            }
            const Ints cells = __builtin_convertvector ((x - low) * cellsPerUnit + shift, Ints);
            return (cells > lastCell ? lastCell : cells) + one;
        }

        /** The SegmentRow of each lane's piece. */
        VEDRA_SIMD_INLINE void gather (const Ints& index, RowLanes<Doubles>& row) const noexcept
        {
            // Offsets in doubles, so that each address is one scaled-index addressing of the lane's offset.
            const Ints offset = index << 3;
            const void* at[numLanes];
#pragma GCC unroll 4
            for (size_t l = 0; l < numLanes; ++l)
                at[l] = firstField + static_cast<std::uint32_t> (offset[l]);
            Doubles field[8];
            simd::gather (at, field);
            row = { field[0], field[1], field[2], field[3], field[4], field[5], field[6], field[7] };
        }

        const Table& table;
        const FloatType* firstField; // of the first row
        Doubles low, high, cellsPerUnit, shift;
        Ints lastCell, one;
    };

    template <typename V>
    static void run (const Table* const (&tables)[numTables], const FloatType* x, const FloatType* inverseStep, const FloatType* inverseSpan,
                     FloatType* const (&outs)[numTables], size_t n) noexcept
    {
        for (size_t start = 0; start < n; start += maxChunk)
        {
            FloatType* out[numTables];
            for (size_t t = 0; t < numTables; ++t)
                out[t] = outs[t] + start;
            runChunk<V> (tables, x + start, inverseStep + start, inverseSpan + start, out, std::min (maxChunk, n - start));
        }
    }

    /** What each table needs of a chunk's inputs: F2 of each input, with the bound of the magnitude of its terms,
        and its piece; a bit for each output whose quotient form is in doubt. */
    struct Scratch
    {
        FloatType f2[maxChunk + 2], scale[maxChunk + 2];
        std::int32_t piece[maxChunk + 2];
        std::uint64_t doubtful[maxChunk / 64];
    };

    /** For each table (in one loop, so that their table reads overlap): F2 of every input; the quotient form of
        every output, marking those in doubt; then the exact forms of those. */
    template <typename Doubles>
    static void runChunk (const Table* const (&tables)[numTables], const FloatType* x, const FloatType* inverseStep,
                          const FloatType* inverseSpan, FloatType* const (&out)[numTables], size_t n) noexcept
    {
        Scratch scratch[numTables];
        const size_t numInputs = n + 2;
        constexpr size_t numLanes = sizeof (Doubles) / sizeof (double);
        using Mask = decltype (Doubles {} < Doubles {});
        size_t i = 0;
        {
            // With one table, it is both entries.
            const Pieces<Doubles> pieces[] = { Pieces<Doubles> (*tables[0]), Pieces<Doubles> (*tables[numTables - 1]) };
            Doubles low = pieces[0].low, high = pieces[0].high; // the ranges' intersection, to test them at once
            for (const auto& p : pieces)
            {
                simd::max (p.low, low, low);
                simd::min (p.high, high, high);
            }
            for (; i + numLanes <= numInputs; i += numLanes)
            {
                Doubles xv;
                simd::load (x + i, xv);
                const bool inside = simd::allWithin (xv, low, high);
#pragma GCC unroll 2
                for (size_t t = 0; t < numTables; ++t)
                {
                    const auto& p = pieces[t];
                    const bool allInner = inside || simd::allWithin (xv, p.low, p.high);
                    const auto piece = p.of (xv, allInner);
                    RowLanes<Doubles> row;
                    p.gather (piece, row);
                    Mask inner {};
                    if (! allInner)
                        inner = (xv >= p.low) & (xv <= p.high);
                    Doubles f2, scale;
                    pieceF2 (row, xv, allInner, inner, f2, scale);
                    simd::store (scratch[t].f2 + i, f2);
                    simd::store (scratch[t].scale + i, scale);
                    simd::store (scratch[t].piece + i, piece);
                }
            }
        }
        for (; i < numInputs; ++i)
            for (size_t t = 0; t < numTables; ++t)
            {
                const size_t k = tables[t]->segmentIndex (x[i]);
                scratch[t].piece[i] = static_cast<std::int32_t> (k);
                scratch[t].f2[i] = tables[t]->segmentF2 (k, x[i], scratch[t].scale[i]);
            }

        // The marks of 64 outputs at a time gather in registers.
        i = 0;
        for (size_t word = 0; i < n; ++word)
        {
            std::uint64_t doubtful[numTables] = {};
            const size_t wordEnd = std::min (n, i + 64);
            for (const size_t lanesEnd = wordEnd - (wordEnd - i) % numLanes; i < lanesEnd; i += numLanes)
                quotientOutputs<Doubles> (scratch, inverseStep, inverseSpan, out, i, doubtful);
            for (; i < wordEnd; ++i)
                quotientOutputs<FloatType> (scratch, inverseStep, inverseSpan, out, i, doubtful);
            for (size_t t = 0; t < numTables; ++t)
                scratch[t].doubtful[word] = doubtful[t];
        }

        // Runs of outputs in doubt (the slow peaks of a bass) go in lanes, the rest one by one.
        constexpr std::uint64_t group = (std::uint64_t (1) << numLanes) - 1;
        for (size_t t = 0; t < numTables; ++t)
        {
            const Pieces<Doubles> pieces (*tables[t]);
            for (size_t word = 0; word * 64 < n; ++word)
                for (std::uint64_t bits = scratch[t].doubtful[word]; bits != 0;)
                {
                    const auto bit = static_cast<size_t> (__builtin_ctzll (bits));
                    const size_t j = word * 64 + bit;
                    const std::int32_t* piece = scratch[t].piece + j;
                    if (bit % numLanes == 0 && (bits >> bit & group) == group)
                    {
                        doubtfulInLanes (pieces, x + j, piece, out[t] + j);
                        bits &= ~(group << bit);
                    }
                    else
                    {
                        out[t][j] = tables[t]->getDoubtfulADAA2 (x[j], x[j + 1], x[j + 2], static_cast<size_t> (piece[0]),
                                                                 static_cast<size_t> (piece[1]), static_cast<size_t> (piece[2]));
                        bits &= bits - 1;
                    }
                }
        }
    }

    /** getDoubtfulADAA2 of the outputs from x on, as many as Doubles has lanes, given their inputs' pieces:
        x1's polynomial in lanes, the exact forms for the lanes it does not serve. */
    template <typename Doubles>
    static VEDRA_SIMD_INLINE void doubtfulInLanes (const Pieces<Doubles>& pieces, const FloatType* x, const std::int32_t* piece,
                                                   FloatType* out) noexcept
    {
        using Ints = typename Pieces<Doubles>::Ints;
        using Mask = decltype (Doubles {} < Doubles {});
        constexpr size_t numLanes = sizeof (Doubles) / sizeof (double);
        Ints j0, k, j2;
        loadThree (piece, j0, k, j2);
        RowLanes<Doubles> row;
        pieces.gather (k, row);
        Doubles x0, x1, x2, y;
        loadThree (x, x0, x1, x2);
        const Doubles middle = __builtin_convertvector (k, Doubles);
        const Doubles d0 = __builtin_convertvector (j0, Doubles) - middle, d2 = __builtin_convertvector (j2, Doubles) - middle;
        Mask startSmooth, endSmooth, near;
        smoothEnds (row.scaleBound, startSmooth, endSmooth);
        smoothlyNear (d0, d2, startSmooth, endSmooth, near);
        polynomialADAA2 (rowOf (row), x2, x1, x0, y);
        simd::store (out, y);
        if (! simd::allOf (near))
            for (size_t l = 0; l < numLanes; ++l)
                if (near[l] == 0)
                    out[l] = pieces.table.getExactADAA2 (x[l], x[l + 1], x[l + 2], static_cast<size_t> (piece[l]),
                                                         static_cast<size_t> (piece[l + 1]), static_cast<size_t> (piece[l + 2]));
    }

    /** The quotient form of the outputs from i on, as many as T (a vector or one double) has lanes, for each
        table, marking those in doubt in its bits of 64 outputs. */
    template <typename T>
    static VEDRA_SIMD_INLINE void quotientOutputs (const Scratch (&scratch)[numTables], const FloatType* inverseStep, const FloatType* inverseSpan,
                                                   FloatType* const (&out)[numTables], size_t i, std::uint64_t (&doubtful)[numTables]) noexcept
    {
        T r01, r12, rs;
        simd::load (inverseStep + i + 1, r01);
        simd::load (inverseStep + i, r12);
        simd::load (inverseSpan + i, rs);
#pragma GCC unroll 2
        for (size_t t = 0; t < numTables; ++t)
        {
            const Scratch& c = scratch[t];
            T g0, g1, g2, s0, s1, s2, y;
            loadThree (c.f2 + i, g0, g1, g2);
            loadThree (c.scale + i, s0, s1, s2);
            quotientADAA2 (g2, g1, g0, r12, r01, rs, y);
            simd::store (out[t] + i, y);
            doubtful[t] |= std::uint64_t (doubtfulLanes (y, s0, s1, s2, r12, r01, rs)) << (i % 64);
        }
    }

    /** The lanes of what outputs read of a column as x0, x1 and x2: from 2, 1 and 0 places on. */
    template <typename Column, typename T>
    static VEDRA_SIMD_INLINE void loadThree (const Column* column, T& at0, T& at1, T& at2) noexcept
    {
        simd::load (column + 2, at0);
        simd::load (column + 1, at1);
        simd::load (column, at2);
    }
};

template <typename FloatType>
void ADAAIntegratedLookupTable<FloatType>::getADAA2 (const FloatType* x, const FloatType* inverseSteps, const FloatType* inverseSpans,
                                                       FloatType* out, size_t n) const noexcept
{
    const ADAAIntegratedLookupTable* tables[] = { this };
    FloatType* outs[] = { out };
    simd::dispatch<ADAA2Kernel<1>> (tables, x, inverseSteps, inverseSpans, outs, n);
}

template <typename FloatType>
void ADAAIntegratedLookupTable<FloatType>::getADAA2 (const ADAAIntegratedLookupTable& first, const ADAAIntegratedLookupTable& second,
                                                       const FloatType* x, const FloatType* inverseSteps, const FloatType* inverseSpans,
                                                       FloatType* firstOut, FloatType* secondOut, size_t n) noexcept
{
    const ADAAIntegratedLookupTable* tables[] = { &first, &second };
    FloatType* outs[] = { firstOut, secondOut };
    simd::dispatch<ADAA2Kernel<2>> (tables, x, inverseSteps, inverseSpans, outs, n);
}

template class ADAAIntegratedLookupTable<double>;
} // namespace vedra
