/*
 * Fits a polynomial to a shape on each cell of a grid, integrates it twice in closed form, and
 * evaluates the second antiderivative for whole arrays. build samples the shape, fills cells,
 * accumulates F1 and F2 from the lower end, copies what F2 needs into f2Cells and then fixes the
 * end values and offsets. F2Kernel reads those compact cells, in vector lanes while the inputs are
 * inside the range of every table and one by one otherwise. The evaluations do not check built, so
 * build must have succeeded before.
 */
#include "vedra/saturation/ADAAIntegratedLookupTable.h"

#include "vedra/util/DoubleLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vedra
{
template <typename FloatType>
bool ADAAIntegratedLookupTable<FloatType>::build (int type, int numPoints, FloatType newMinX, FloatType newMaxX, const Shape& shape)
{
    // Cleared first, so a build that is refused or fails leaves isBuilt false even when an earlier
    // one succeeded.
    built = false;
    // Written as ! (min < max) so that a NaN bound is refused too; two points are needed because
    // step divides by n - 1.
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
        // On -1 to 1 with 3 points the cells start at -1, -0.5 and 0.5 with lengths 0.5, 1 and
        // 0.5, which matches the extra 0.5 that cellIndex adds.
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
            // At u = step the curvature terms cancel and the cubic reaches f[k + 1]; the slopes of
            // neighbouring cells are not forced to agree.
            const FloatType secant = (f[k + 1] - f[k]) / step;
            cells[k] = { x[k], f[k], secant - step * (2 * curvature[k] + curvature[k + 1]) / 6, curvature[k] / 2,
                         (curvature[k + 1] - curvature[k]) / (6 * step), 0, 0 };
        }
    }
    else
    {
        std::vector<FloatType> slope (n);
        // Type 3 without a second derivative also gets here and takes the differences below.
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
            // c2 and c3 are solved so that at u = step the cubic has value f[k + 1] and slope
            // slope[k + 1], which joins the cells without a kink.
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
        // Measured to the next start rather than taken as step, because the first and last nearest
        // cells are half as long.
        const FloatType length = (k + 1 < cells.size() ? cells[k + 1].start : maxX) - c.start;
        const FloatType l = length;
        const FloatType integral = l * (c.c0 + l * (c.c1 / 2 + l * (c.c2 / 3 + l * c.c3 / 4)));
        const FloatType doubleIntegral = l * l * (c.c0 / 2 + l * (c.c1 / 6 + l * (c.c2 / 12 + l * c.c3 / 20)));
        // f2 must advance before f1, since it needs F1 at the start of the cell. For f = 1 and
        // cells of length 1, f1 runs 0, 1, 2 and f2 runs 0, 0.5, 2.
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
    // At maxX the scaled position in a cubic table is cells.size(), one past the last cell; the
    // copy has the same start, so u is then the full step.
    f2Cells.back() = f2Cells[cells.size() - 1];

    offset1 = 0;
    offset2 = 0;
    // Both ends must be set before the offsets: when 0 lies outside the range, tableF1 (0) and
    // tableF2 (0) continue from them.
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

template <typename FloatType>
template <size_t numTables>
struct ADAAIntegratedLookupTable<FloatType>::F2Kernel
{
    using Table = ADAAIntegratedLookupTable;

#if VEDRA_DOUBLE_LANES
    /** The evaluation of F2 in numLanes lanes from each table, for inputs inside all their ranges. */
    template <size_t numLanes>
    struct InLanes
    {
        using Doubles = typename lanes::Vectors<numLanes>::Doubles;
        // The seven members of F2Cell fill only 56 bytes; the alignment pads them to the eight
        // doubles that evaluate gathers per lane.
        static_assert (std::is_same_v<FloatType, double> && sizeof (F2Cell) == 8 * sizeof (double), "a cell is 8 lanes of doubles");

        explicit InLanes (const Table* const (&tables)[numTables]) noexcept
        {
            FloatType lowest = tables[0]->minX, highest = tables[0]->maxX;
            for (size_t t = 0; t < numTables; ++t)
            {
                const Table& table = *tables[t];
                // The common range is the intersection: -1 to 1 and -4 to 2 give -1 to 1.
                lowest = std::max (lowest, table.minX);
                highest = std::min (highest, table.maxX);
                lanes::fill (rangeLow[t], table.minX);
                lanes::fill (scale[t], table.inverseStep);
                lanes::fill (shift[t], table.nearest ? 0.5 : 0.0);
                lanes::fill (o1[t], table.offset1);
                lanes::fill (o2[t], table.offset2);
                cells[t] = table.f2Cells.data();
            }
            lanes::fill (low, lowest);
            lanes::fill (high, highest);
        }

        bool contains (const Doubles& x) const noexcept { return lanes::allWithin (x, low, high); }

        /** getF2 of table t in every lane, in the operation order of tableF2 and getF2. */
        VEDRA_LANES_INLINE void evaluate (size_t t, const Doubles& x, Doubles& f2) const noexcept
        {
            // cellIndex: inside the range the position is below 2^31, so 32-bit truncation agrees and is not
            // negative; at maxX it reaches the repeated last cell.
            int index[numLanes];
            lanes::truncate ((x - rangeLow[t]) * scale[t] + shift[t], index);
            const void* rows[numLanes];
#pragma GCC unroll 4
            for (size_t k = 0; k < numLanes; ++k)
                rows[k] = &cells[t][static_cast<std::uint32_t> (index[k])];
            Doubles field[8]; // field[f] holds field f (in F2Cell order) of every lane's cell
            lanes::gather (rows, field);
            const Doubles u = x - field[0];           // start
            Doubles p = u * field[6];                 // c3Over20
            p = u * (field[5] + p);                   // c2Over12
            p = u * (field[4] + p);                   // c1Over6
            p = field[3] + p;                         // c0Over2
            Doubles sum = field[1] + u * field[2];    // f2 + u f1
            sum = sum + (u * u) * p;
            // Grouped as in getF2; another grouping could round differently, and lanes and single
            // inputs would no longer agree.
            f2 = (sum + o1[t] * x) + o2[t];
        }

        Doubles low, high, rangeLow[numTables], scale[numTables], shift[numTables], o1[numTables], o2[numTables];
        const F2Cell* cells[numTables];
    };
#endif

    template <size_t numLanes>
    static void run (const Table* const (&tables)[numTables], const FloatType* x, FloatType* const (&outs)[numTables], size_t n) noexcept
    {
        FloatType* out[numTables]; // a copy that the stores of the values cannot alias
        std::copy (outs, outs + numTables, out);
        // x[i] is read again for each table, so with two tables the first output must not share
        // storage with x.
        const auto atInput = [&] (size_t i)
        {
            for (size_t t = 0; t < numTables; ++t)
                out[t][i] = tables[t]->getF2 (x[i]);
        };
        size_t i = 0;
#if VEDRA_DOUBLE_LANES
        if constexpr (numLanes > 1)
        {
            using Doubles = typename InLanes<numLanes>::Doubles;
            const InLanes<numLanes> f2 (tables);
            // With 10 values and 4 lanes, 8 go through here and the last 2 through the loop at the
            // end.
            for (const size_t lanesEnd = n - n % numLanes; i < lanesEnd; i += numLanes)
            {
                Doubles xv;
                lanes::load (xv, x + i);
                // One input outside the common range sends its whole group to the single getF2,
                // which continues past the ends; evaluate has no such branch.
                if (! f2.contains (xv))
                {
                    for (size_t k = i; k < i + numLanes; ++k)
                        atInput (k);
                    continue;
                }
#pragma GCC unroll 2
                for (size_t t = 0; t < numTables; ++t)
                {
                    Doubles y;
                    f2.evaluate (t, xv, y);
                    lanes::store (out[t] + i, y);
                }
            }
        }
#endif
        for (; i < n; ++i)
            atInput (i);
    }
};

template <typename FloatType>
void ADAAIntegratedLookupTable<FloatType>::getF2 (const FloatType* x, FloatType* out, size_t n) const noexcept
{
    const ADAAIntegratedLookupTable* tables[] = { this };
    FloatType* outs[] = { out };
    lanes::run<F2Kernel<1>> (tables, x, outs, n);
}

template <typename FloatType>
void ADAAIntegratedLookupTable<FloatType>::getF2 (const ADAAIntegratedLookupTable& first, const ADAAIntegratedLookupTable& second,
                                                  const FloatType* x, FloatType* firstOut, FloatType* secondOut, size_t n) noexcept
{
    // The two tables may differ in grid and type, since the lanes keep range, scale and shift per
    // table.
    const ADAAIntegratedLookupTable* tables[] = { &first, &second };
    FloatType* outs[] = { firstOut, secondOut };
    lanes::run<F2Kernel<2>> (tables, x, outs, n);
}

template class ADAAIntegratedLookupTable<double>;
} // namespace vedra
