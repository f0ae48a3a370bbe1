#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vedra
{
/** A waveshaper f and its first two antiderivatives F1, F2 from one piecewise polynomial, so that
    anti-aliasing needs no transcendental function per sample. Each cell holds a polynomial of f that is
    integrated exactly; F1 and F2 are shifted to agree with the analytic antiderivatives at 0, and beyond the
    range f is held at its end value (F1 linear, F2 quadratic).
    Built once off the audio thread; the evaluations are real-time safe. */
template <typename FloatType>
class ADAAIntegratedLookupTable
{
public:
    /** What a table is built from. Missing derivatives are replaced by central differences. */
    struct Shape
    {
        std::function<FloatType (FloatType)> f, derivative, secondDerivative;
        FloatType f1AtZero = 0, f2AtZero = 0;
    };

    /** Table types: 0 nearest point (step function), 1 cubic Hermite from f alone, 2 cubic Hermite from f and
        f', 3 cubic from f and f''. Returns false and leaves the table unbuilt when the type is unknown,
        numPoints < 2, minX >= maxX or the shape gives a value that is not finite. Allocates. */
    bool build (int type, int numPoints, FloatType minX, FloatType maxX, const Shape& shape);

    bool isBuilt() const noexcept { return built; }
    /** Distance between grid points. */
    FloatType getStep() const noexcept { return step; }

    FloatType getWaveshaper (FloatType x) const noexcept
    {
        if (! (x >= minX && x <= maxX))
            return x < minX ? low.f : high.f;
        const auto& c = cells[cellIndex (x)];
        const FloatType u = x - c.start;
        return c.c0 + u * (c.c1 + u * (c.c2 + u * c.c3));
    }

    FloatType getF1 (FloatType x) const noexcept { return tableF1 (x) + offset1; }
    FloatType getF2 (FloatType x) const noexcept { return tableF2 (x) + offset1 * x + offset2; }

    /** getF2 of n values into out, several at a time in vector registers where the platform has them;
        the same arithmetic as one by one. */
    void getF2 (const FloatType* x, FloatType* out, size_t n) const noexcept;

    /** getF2 of n values from two tables, into firstOut and secondOut, reading both in one loop (for two shapes
        of one signal); the same arithmetic as one by one. */
    static void getF2 (const ADAAIntegratedLookupTable& first, const ADAAIntegratedLookupTable& second, const FloatType* x,
                       FloatType* firstOut, FloatType* secondOut, size_t n) noexcept;

private:
    /** getF2 of n values from each of numTables tables, in vector lanes where they lie inside every range. */
    template <size_t numTables>
    struct F2Kernel;

    /** One cell: the polynomial c0 + c1 u + c2 u^2 + c3 u^3 in u = x - start, F1 and F2 at its start,
        and c2 / 3 for F1 (stored: divisions cost more than the rest of an evaluation). */
    struct Cell
    {
        FloatType start, c0, c1, c2, c3, f1, f2, c2Over3 = 0;
    };
    /** What F2, read for every sample, needs of a cell, with its quotients, in one cache line. f2Cells
        repeats the last cell once more, so that the vector path needs no clamp of the index at maxX. */
    struct alignas (64) F2Cell
    {
        FloatType start, f2, f1, c0Over2, c1Over6, c2Over12, c3Over20;
    };
    /** Values at one end of the range, for the linear and quadratic continuation outside it. */
    struct End
    {
        FloatType x = 0, f = 0, f1 = 0, f2 = 0;
    };

    bool isInRange (FloatType x) const noexcept { return x >= minX && x <= maxX; }

    size_t cellIndex (FloatType x) const noexcept
    {
        // Only called inside the range, so the scaled position is finite and not negative.
        const FloatType position = (x - minX) * inverseStep + (nearest ? FloatType (0.5) : FloatType (0));
        // Through a signed integer: the direct conversion to an unsigned one takes a branch on x86-64.
        const auto index = static_cast<size_t> (static_cast<std::int64_t> (position));
        return index < cells.size() ? index : cells.size() - 1;
    }

    FloatType tableF1 (FloatType x) const noexcept
    {
        if (! (x >= minX && x <= maxX))
        {
            const End& e = x < minX ? low : high;
            return e.f1 + e.f * (x - e.x);
        }
        const auto& c = cells[cellIndex (x)];
        const FloatType u = x - c.start;
        return c.f1 + u * (c.c0 + u * (c.c1 / 2 + u * (c.c2Over3 + u * c.c3 / 4)));
    }

    FloatType tableF2 (FloatType x) const noexcept
    {
        if (! (x >= minX && x <= maxX))
        {
            const End& e = x < minX ? low : high;
            const FloatType d = x - e.x;
            return e.f2 + e.f1 * d + e.f * d * d / 2;
        }
        const auto& c = f2Cells[cellIndex (x)];
        const FloatType u = x - c.start;
        return c.f2 + u * c.f1 + u * u * (c.c0Over2 + u * (c.c1Over6 + u * (c.c2Over12 + u * c.c3Over20)));
    }

    std::vector<Cell> cells;
    std::vector<F2Cell> f2Cells;
    End low, high;
    FloatType minX = -1, maxX = 1, step = 0, inverseStep = 0, offset1 = 0, offset2 = 0;
    bool nearest = false, built = false;
};
} // namespace vedra
