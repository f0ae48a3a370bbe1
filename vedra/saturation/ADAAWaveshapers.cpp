#include "vedra/saturation/ADAAWaveshapers.h"

#include <type_traits>

#include "vedra/util/Simd.h"

namespace vedra
{
void ADAAWaveshapers::prepare (double sampleRate, int, int)
{
    envelopeDecay = std::exp (-1.0 / (0.1 * sampleRate));
    reset();
}

void ADAAWaveshapers::reset()
{
    for (auto& s : state)
        s = { 0.0, 0.0, getF1 (0.0), linearThreshold, 0.0, false, false };
}

void ADAAWaveshapers::initLookupTable (int tableType, int numPoints, float minX, float maxX)
{
    if (tableType < 0 || tableType > 3 || numPoints <= 1 || ! (minX < maxX))
        return;

    tableEnabled = false;
    const double step = (static_cast<double> (maxX) - minX) / (numPoints - 1);
    epsilonTable = epsilonDirect;
    bypassFloor = 0.0;
    if (tableType == 0)
    {
        // A step function has no slope inside a cell: differences below one step carry no information.
        epsilonTable = juce::jmax (step, epsilonDirect);
        bypassFloor = 2.0 * step;
    }
    else if (tableType == 1)
    {
        bypassFloor = juce::jmin (2.5 * step, 0.05);
    }

    ADAAIntegratedLookupTable<double>::Shape shape;
    shape.f = [this] (double x) { return getWaveshaper (x); };
    if (tableType == 2)
        shape.derivative = [this] (double x) { return getD1 (x); };
    if (tableType == 3)
        shape.secondDerivative = [this] (double x) { return getD2 (x); };
    shape.f1AtZero = getF1 (0.0);
    shape.f2AtZero = getF2 (0.0);

    auto newTable = std::make_unique<ADAAIntegratedLookupTable<double>>();
    if (newTable->build (tableType, numPoints, static_cast<double> (minX), static_cast<double> (maxX), shape))
    {
        table = std::move (newTable);
        tableEnabled = true;
    }
    // The table's pass keeps only the inputs: the analytic pass, should it run again, needs its own terms.
    for (auto& s : state)
    {
        s.f2OfX1Valid = false;
        s.previousTerm = std::abs (s.x1 - s.x2) < epsilonDirect ? getF1 (0.5 * (s.x1 + s.x2)) : (getF2 (s.x1) - getF2 (s.x2)) / (s.x1 - s.x2);
    }
}

void ADAAWaveshapers::processSamplesADAA2LUT (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! tableEnabled)
    {
        processSamplesADAA2Direct (block, linearThreshold);
        return;
    }
    const double threshold = linearThreshold > 0.0 ? juce::jmax (bypassFloor, linearThreshold) : 0.0;
    processADAA2 (block, *table, epsilonTable, threshold);
}

void ADAAWaveshapers::shapeTableChunk (const ADAAWaveshapers& source, double* out, size_t n, ChannelState& s) const noexcept
{
    table->getADAA2 (source.chunkX.data(), source.chunkInverseStep.data(), source.chunkInverseSpan.data(), out, n);
    source.advanceTable (s, n);
}

void ADAAWaveshapers::advanceTable (ChannelState& s, size_t n) const noexcept
{
    s.x2 = chunkX[n];
    s.x1 = chunkX[n + 1];
    s.f2OfX1Valid = false;
}

struct ADAAWaveshapers::Kernels
{
    /** loadChunk after x2 and x1; returns nearGroups. */
    struct LoadChunk
    {
        using Lane = double;

        template <typename V>
        static std::uint32_t run (ADAAWaveshapers& shaper, const float* samples, size_t n, double epsilon) noexcept
        {
            constexpr size_t numLanes = sizeof (V) / sizeof (double);
            using Mask = decltype (V {} < V {});
            double* x = shaper.chunkX.data();
            double* inverseStep = shaper.chunkInverseStep.data() + 1; // [0]: from x2 to x1, set by loadChunk
            double* inverseSpan = shaper.chunkInverseSpan.data();
            std::uint32_t nearGroups = 0;
            size_t i = 0;
            V before; // x2 and x1 of the first input in its last two lanes
            simd::splat (x[1], before);
            before[numLanes - 2] = x[0];
            const size_t lanesEnd = n - n % numLanes;
            for (size_t group = 0; i < lanesEnd; ++group)
            {
                Mask near {};
                for (const size_t end = juce::jmin (lanesEnd, i + groupSize); i < end; i += numLanes)
                {
                    V now, previous, twoBefore;
                    simd::loadWidened (samples + i, now);
                    simd::store (x + i + 2, now);
                    simd::window<numLanes - 1> (before, now, previous);
                    simd::window<numLanes - 2> (before, now, twoBefore);
                    reciprocals (now, previous, twoBefore, inverseStep + i, inverseSpan + i, epsilon, near);
                    before = now;
                }
                if (simd::anyOf (near))
                    nearGroups |= 1u << group;
            }
            for (; i < n; ++i)
            {
                x[i + 2] = samples[i];
                bool near = false;
                reciprocals (x[i + 2], x[i + 1], x[i], inverseStep + i, inverseSpan + i, epsilon, near);
                if (near)
                    nearGroups |= 1u << (i / groupSize);
            }
            return nearGroups;
        }

        /** The reciprocals of the step from previous and the half span from twoBefore, marking near where either
            difference is below epsilon; T is a vector or one double. */
        template <typename T, typename Mask>
        static VEDRA_SIMD_INLINE void reciprocals (const T& now, const T& previous, const T& twoBefore, double* inverseStep,
                                                   double* inverseSpan, double epsilon, Mask& near) noexcept
        {
            const T step = now - previous, span = now - twoBefore;
            T one, two, limit, magnitude;
            simd::splat (1.0, one);
            simd::splat (2.0, two);
            simd::splat (epsilon, limit);
            simd::store (inverseStep, one / step);
            simd::store (inverseSpan, two / span);
            simd::abs (step, magnitude);
            simd::orLess (near, magnitude, limit);
            simd::abs (span, magnitude);
            simd::orLess (near, magnitude, limit);
        }
    };

    /** out[i] = (values[i + 1] - values[i]) * inverse[i], kept in double or rounded to float. */
    struct Quotients
    {
        using Lane = double;

        template <typename V, typename Out>
        static void run (const double* values, const double* inverse, Out* out, size_t n) noexcept
        {
            constexpr size_t numLanes = sizeof (V) / sizeof (double);
            size_t i = 0;
            for (; i + numLanes <= n; i += numLanes)
                quotient<V> (values + i, inverse + i, out + i);
            for (; i < n; ++i)
                quotient<double> (values + i, inverse + i, out + i);
        }

        template <typename T, typename Out>
        static VEDRA_SIMD_INLINE void quotient (const double* values, const double* inverse, Out* out) noexcept
        {
            T next, now, r;
            simd::load (values + 1, next);
            simd::load (values, now);
            simd::load (inverse, r);
            if constexpr (std::is_same_v<Out, float>)
                simd::storeNarrowed (out, (next - now) * r);
            else
                simd::store (out, (next - now) * r);
        }
    };
};

void ADAAWaveshapers::loadChunk (const float* samples, size_t n, const ChannelState& s, double epsilon) noexcept
{
    chunkX[0] = s.x2;
    chunkX[1] = s.x1;
    chunkInverseStep[0] = 1.0 / (s.x1 - s.x2);
    nearGroups = simd::dispatch<Kernels::LoadChunk> (*this, samples, n, epsilon);
}

void ADAAWaveshapers::quotientTerms (const double* f2, const double* inverseStep, double* term, size_t n) noexcept
{
    simd::dispatch<Kernels::Quotients> (f2, inverseStep, term, n);
}

void ADAAWaveshapers::quotientOutputs (const double* term, const double* inverseSpan, float* out, size_t n) noexcept
{
    simd::dispatch<Kernels::Quotients> (term, inverseSpan, out, n);
}
} // namespace vedra
