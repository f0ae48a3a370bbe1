#include "vedra/saturation/ADAAIntegratedLookupTable.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VEDRA_ADAA_TABLE_SSE2 1
#endif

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
    f2Cells.resize (cells.size() + 1);
    for (size_t k = 0; k < cells.size(); ++k)
    {
        const auto& c = cells[k];
        f2Cells[k] = { c.start, c.f2, c.f1, c.c0 / 2, c.c1 / 6, c.c2 / 12, c.c3 / 20 };
    }
    f2Cells.back() = f2Cells[cells.size() - 1];

    offset1 = 0;
    offset2 = 0;
    low = { minX, f[0], 0, 0 };
    high = { maxX, f[n - 1], tableF1 (maxX), tableF2 (maxX) };
    offset1 = shape.f1AtZero - tableF1 (0);
    offset2 = shape.f2AtZero - tableF2 (0);

    bool finite = std::isfinite (offset1) && std::isfinite (offset2) && std::isfinite (high.f1) && std::isfinite (high.f2);
    for (const auto& c : cells)
        finite = finite && std::isfinite (c.c0) && std::isfinite (c.c1) && std::isfinite (c.c2) && std::isfinite (c.c3)
                 && std::isfinite (c.f1) && std::isfinite (c.f2);
    built = finite;
    return built;
}

#if VEDRA_ADAA_TABLE_SSE2
template <typename FloatType>
struct ADAAIntegratedLookupTable<FloatType>::PairF2
{
    static_assert (std::is_same_v<FloatType, double>, "two values to a register");

    explicit PairF2 (const ADAAIntegratedLookupTable& table)
        : rangeLow (_mm_set1_pd (table.minX)), rangeHigh (_mm_set1_pd (table.maxX)), scale (_mm_set1_pd (table.inverseStep)),
          shift (_mm_set1_pd (table.nearest ? 0.5 : 0.0)), o1 (_mm_set1_pd (table.offset1)), o2 (_mm_set1_pd (table.offset2)),
          cells (table.f2Cells.data())
    {
    }

    /** Both lanes of x lie inside low..high. */
    static bool within (__m128d x, __m128d low, __m128d high) noexcept
    {
        return _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (x, low), _mm_cmple_pd (x, high))) == 3;
    }
    bool contains (__m128d x) const noexcept { return within (x, rangeLow, rangeHigh); }

    /** getF2 of both lanes, in the operation order of tableF2 and getF2. */
    __m128d operator() (__m128d x) const noexcept
    {
        // cellIndex of both: inside the range the position is below 2^31, so 32-bit truncation agrees and is
        // not negative; at maxX it reaches the repeated last cell.
        const auto index = _mm_cvttpd_epi32 (_mm_add_pd (_mm_mul_pd (_mm_sub_pd (x, rangeLow), scale), shift));
        const auto& a = cells[static_cast<std::uint32_t> (_mm_cvtsi128_si32 (index))];
        const auto& b = cells[static_cast<std::uint32_t> (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1)))];
        const auto u = _mm_sub_pd (x, _mm_set_pd (b.start, a.start));
        auto p = _mm_mul_pd (u, _mm_set_pd (b.c3Over20, a.c3Over20));
        p = _mm_mul_pd (u, _mm_add_pd (_mm_set_pd (b.c2Over12, a.c2Over12), p));
        p = _mm_mul_pd (u, _mm_add_pd (_mm_set_pd (b.c1Over6, a.c1Over6), p));
        p = _mm_add_pd (_mm_set_pd (b.c0Over2, a.c0Over2), p);
        auto t = _mm_add_pd (_mm_set_pd (b.f2, a.f2), _mm_mul_pd (u, _mm_set_pd (b.f1, a.f1)));
        t = _mm_add_pd (t, _mm_mul_pd (_mm_mul_pd (u, u), p));
        return _mm_add_pd (_mm_add_pd (t, _mm_mul_pd (o1, x)), o2);
    }

    __m128d rangeLow, rangeHigh, scale, shift, o1, o2;
    const F2Cell* cells;
};
#endif

template <typename FloatType>
void ADAAIntegratedLookupTable<FloatType>::getF2 (const FloatType* x, FloatType* out, size_t n) const noexcept
{
    size_t i = 0;
#if VEDRA_ADAA_TABLE_SSE2
    if constexpr (std::is_same_v<FloatType, double>)
    {
        const PairF2 f2 (*this);
        for (; i + 1 < n; i += 2)
        {
            const auto xv = _mm_loadu_pd (x + i);
            if (f2.contains (xv))
            {
                _mm_storeu_pd (out + i, f2 (xv));
                continue;
            }
            out[i] = getF2 (x[i]);
            out[i + 1] = getF2 (x[i + 1]);
        }
    }
#endif
    for (; i < n; ++i)
        out[i] = getF2 (x[i]);
}

template <typename FloatType>
void ADAAIntegratedLookupTable<FloatType>::getF2 (const ADAAIntegratedLookupTable& first, const ADAAIntegratedLookupTable& second,
                                                  const FloatType* x, FloatType* firstOut, FloatType* secondOut, size_t n) noexcept
{
    size_t i = 0;
#if VEDRA_ADAA_TABLE_SSE2
    if constexpr (std::is_same_v<FloatType, double>)
    {
        const PairF2 f2First (first), f2Second (second);
        const auto low = _mm_max_pd (f2First.rangeLow, f2Second.rangeLow), high = _mm_min_pd (f2First.rangeHigh, f2Second.rangeHigh);
        for (; i + 1 < n; i += 2)
        {
            const auto xv = _mm_loadu_pd (x + i);
            if (PairF2::within (xv, low, high))
            {
                _mm_storeu_pd (firstOut + i, f2First (xv));
                _mm_storeu_pd (secondOut + i, f2Second (xv));
                continue;
            }
            for (const size_t k : { i, i + 1 })
            {
                firstOut[k] = first.getF2 (x[k]);
                secondOut[k] = second.getF2 (x[k]);
            }
        }
    }
#endif
    for (; i < n; ++i)
    {
        firstOut[i] = first.getF2 (x[i]);
        secondOut[i] = second.getF2 (x[i]);
    }
}

template class ADAAIntegratedLookupTable<double>;
} // namespace vedra
