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
        if (! isInRange (x))
            return x < minX ? low.f : high.f;
        const auto& c = cells[cellIndex (x)];
        const FloatType u = x - c.start;
        return c.c0 + u * (c.c1 + u * (c.c2 + u * c.c3));
    }

    FloatType getF1 (FloatType x) const noexcept { return tableF1 (x) + offset1; }
    FloatType getF2 (FloatType x) const noexcept { return tableF2 (x) + offset1 * x + offset2; }

    /** Second-order antiderivative anti-aliasing of the table's shape at the newest input x0 after x1 and x2:
        2 (F2[x0, x1] - F2[x1, x2]) / (x0 - x2) of divided differences, exact up to rounding at any spacing of
        the inputs, coinciding ones included, and so a continuous function of them. The quotients of F2 values
        serve where a bound of their rounding, magnified by the reciprocals of the differences, stays below
        2^-24 of the result; elsewhere the differences are formed without division by close inputs: the
        polynomial of x1's piece (with the jumps of F2 where x0 or x2 lies in a neighbouring piece), or first
        differences around the middle value divided by the widest span. */
    FloatType getADAA2 (FloatType x2, FloatType x1, FloatType x0) const noexcept;

    /** getADAA2 over a chunk: out[i] from x[i], x[i + 1], x[i + 2], for i < n, given inverseSteps[j] =
        1 / (x[j + 1] - x[j]) for j <= n and inverseSpans[i] = 2 / (x[i + 2] - x[i]) (shared by the shapes of one
        signal); in vector lanes where the platform has them, with the bits of getADAA2 one by one. */
    void getADAA2 (const FloatType* x, const FloatType* inverseSteps, const FloatType* inverseSpans, FloatType* out, size_t n) const noexcept;
    /** getADAA2 over a chunk from two tables (two shapes of one signal), in one loop: the same bits as each on its own. */
    static void getADAA2 (const ADAAIntegratedLookupTable& first, const ADAAIntegratedLookupTable& second, const FloatType* x,
                          const FloatType* inverseSteps, const FloatType* inverseSpans, FloatType* firstOut, FloatType* secondOut,
                          size_t n) noexcept;

private:
    /** One cell: the polynomial c0 + c1 u + c2 u^2 + c3 u^3 in u = x - start, F1 and F2 at its start,
        and c2 / 3 for F1 (stored: divisions cost more than the rest of an evaluation). */
    struct Cell
    {
        FloatType start, c0, c1, c2, c3, f1, f2, c2Over3 = 0;
    };
    /** Values at one end of the range, for the linear and quadratic continuation outside it. */
    struct End
    {
        FloatType x = 0, f = 0, f1 = 0, f2 = 0;
    };

    /** A piece of the table for the anti-aliasing: the cells, and before and after them the constant
        continuations beyond the range. Its polynomials in u = x - start hold the offsets and are pre-divided as
        the divided differences use them. The jump of F2 at a start, J(s) = s^2 (j2 + s (j3 + s (j4 + s j5)))
        with s = x - start, is F2 of the piece minus F2 of the previous one (for the cubic types j2 = j3 = 0 up
        to rounding; all four are exactly 0 where the whole difference is rounding). Split by how often the
        anti-aliasing reads the parts: every input its row, the jumps only where one lies between close inputs. */
    struct alignas (64) SegmentRow
    {
        FloatType start, f2, f1, c0Over2, c1Over6, c2Over12, c3Over20;
        FloatType scaleBound; // of the sum of the magnitudes of F2's terms in the piece, carrying its smoothness
    };
    struct alignas (64) SegmentJumps
    {
        FloatType next, startJump[4], endJump[4], unused[7]; // next: the next start; j2 ... j5
    };
    template <size_t numTables>
    struct ADAA2Kernel;

    /** Index of the piece of x: 0 below the range, cells.size() + 1 above it (and for NaN). */
    size_t segmentIndex (FloatType x) const noexcept
    {
        if (! isInRange (x))
            return x < minX ? 0 : cells.size() + 1;
        return cellIndex (x) + 1;
    }
    /** F2 of x in piece k; scale: a bound of the sum of the magnitudes of its terms, for the bound of its rounding. */
    FloatType segmentF2 (size_t k, FloatType x, FloatType& scale) const noexcept;
    FloatType segmentF2 (size_t k, FloatType x) const noexcept;
    /** The pieces, with F1 and F2 integrated outwards from 0, where they take the given values. */
    void buildSegments (FloatType f1AtZero, FloatType f2AtZero);
    /** getADAA2 by the forms that divide by no difference of close inputs: the polynomial of x1's piece with the
        jumps between the inputs' pieces, or first differences around the middle value, formed locally where close. */
    FloatType getExactADAA2 (FloatType x2, FloatType x1, FloatType x0, size_t j2, size_t k, size_t j0) const noexcept;
    /** getADAA2 where the quotient form is in doubt, given the inputs' pieces: x1's polynomial where no jump lies
        between the inputs, else getExactADAA2. */
    FloatType getDoubtfulADAA2 (FloatType x2, FloatType x1, FloatType x0, size_t j2, size_t k, size_t j0) const noexcept;

    /** Whether x lies in the table's range (never for NaN). */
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
        if (! isInRange (x))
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
        if (! isInRange (x))
        {
            const End& e = x < minX ? low : high;
            const FloatType d = x - e.x;
            return e.f2 + e.f1 * d + e.f * d * d / 2;
        }
        const auto& c = cells[cellIndex (x)];
        const FloatType u = x - c.start;
        return c.f2 + u * c.f1 + u * u * (c.c0 / 2 + u * (c.c1 / 6 + u * (c.c2 / 12 + u * c.c3 / 20)));
    }

    std::vector<Cell> cells;
    std::vector<SegmentRow> segmentRows;
    std::vector<SegmentJumps> segmentJumps;
    End low, high;
    FloatType minX = -1, maxX = 1, step = 0, inverseStep = 0, offset1 = 0, offset2 = 0;
    bool nearest = false, built = false;
};
} // namespace vedra
