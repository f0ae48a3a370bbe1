/*
 * Widens float samples to double behind two history values and fills in the reciprocals of their
 * differences. Both public loads go through the private template, which writes the history and the
 * first reciprocal, then dispatches LoadKernel for the rest. The kernel works in whole vectors and
 * finishes the remainder singly through the same reciprocals code; with markNear it also gathers
 * one bit for each group holding a small difference.
 */
#include "vedra/saturation/ADAAInputChunk.h"

#include <juce_core/juce_core.h>

#include "vedra/util/Simd.h"

namespace vedra
{
template <bool markNear>
struct ADAAInputChunk::LoadKernel
{
    using Lane = double;

    template <typename V>
    static std::uint32_t run (ADAAInputChunk& chunk, const float* samples, size_t n, double epsilon) noexcept
    {
        constexpr size_t numLanes = sizeof (V) / sizeof (double);
        using Mask = decltype (V {} < V {});
        double* x = chunk.x.data();
        double* inverseStep = chunk.inverseSteps.data() + 1; // [0]: from x2 to x1, set by load
        double* inverseSpan = chunk.inverseSpans.data();
        std::uint32_t nearGroups = 0;
        size_t i = 0;
        V before; // x2 and x1 of the first input in its last two lanes
        simd::splat (x[1], before);
        before[numLanes - 2] = x[0];
        // With 4 lanes and n = 21, the vectors take inputs 0 to 19 and the scalar loop input 20,
        // which adds to bit 20 / 16 = 1, the group the vectors had begun.
        const size_t lanesEnd = n - n % numLanes;
        for (size_t group = 0; i < lanesEnd; ++group)
        {
            Mask near {};
            for (const size_t end = std::min (lanesEnd, i + groupSize); i < end; i += numLanes)
            {
                V now, previous, twoBefore;
                simd::loadWidened (samples + i, now);
                simd::store (x + i + 2, now);
                // With 4 lanes, previous is the last lane of before and the first three of now;
                // twoBefore takes two lanes from each.
                simd::window<numLanes - 1> (before, now, previous);
                simd::window<numLanes - 2> (before, now, twoBefore);
                reciprocals (now, previous, twoBefore, inverseStep + i, inverseSpan + i, epsilon, near);
                before = now;
            }
            if constexpr (markNear)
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

    /** The reciprocals of the step from previous and the half span from twoBefore, marking near (when markNear)
        where either difference is below epsilon; T is a vector or one double. */
    template <typename T, typename Mask>
    static VEDRA_SIMD_INLINE void reciprocals (const T& now, const T& previous, const T& twoBefore, double* inverseStep,
                                               double* inverseSpan, double epsilon, Mask& near) noexcept
    {
        const T step = now - previous, span = now - twoBefore;
        T one, two;
        simd::splat (1.0, one);
        simd::splat (2.0, two);
        // Equal neighbours give an infinite reciprocal; their zero difference is below any
        // positive epsilon, so markNear marks their group.
        simd::store (inverseStep, one / step);
        simd::store (inverseSpan, two / span);
        if constexpr (markNear)
        {
            T limit, magnitude;
            simd::splat (epsilon, limit);
            simd::abs (step, magnitude);
            simd::orLess (near, magnitude, limit);
            simd::abs (span, magnitude);
            simd::orLess (near, magnitude, limit);
        }
    }
};

template <bool markNear>
void ADAAInputChunk::load (double x2, double x1, const float* samples, size_t n, double epsilon) noexcept
{
    jassert (n <= chunkSize);
    // The history must be stored before the dispatch: the kernel reads x[0] and x[1] for the first
    // differences.
    x[0] = x2;
    x[1] = x1;
    inverseSteps[0] = 1.0 / (x1 - x2);
    nearGroups = simd::dispatch<LoadKernel<markNear>> (*this, samples, n, epsilon);
    numInputs = n;
}

void ADAAInputChunk::load (double x2, double x1, const float* samples, size_t n) noexcept
{
    // Without marking the kernel returns 0, which also clears the marks of an earlier load;
    // epsilon is then not used.
    load<false> (x2, x1, samples, n, 0.0);
}

void ADAAInputChunk::loadMarkingNear (double x2, double x1, const float* samples, size_t n, double epsilon) noexcept
{
    load<true> (x2, x1, samples, n, epsilon);
}
} // namespace vedra
