#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vedra
{
/** One chunk of a signal's inputs as the chunked ADAA2 passes read them, in double: the two inputs before it and
    up to chunkSize inputs, with the reciprocals of the steps between neighbours and of the half spans between
    inputs two apart, so that the divisions run as vector operations, once for every shape of the signal.
    Optionally the groups of inputs in which such a difference is small, which the analytic pass treats apart.
    Audio thread; never allocates. */
class ADAAInputChunk
{
public:
    /** The most inputs of one chunk, and the size of the groups that loadMarkingNear marks. */
    static constexpr size_t chunkSize = 256, groupSize = 16;

    /** Loads n <= chunkSize samples after the history x2, x1 (x2 the older); marks no group. */
    void load (double x2, double x1, const float* samples, size_t n) noexcept;
    /** load, and marks each group of groupSize inputs (from the first) in which some input lies less than
        epsilon from its predecessor or from the input two before it. */
    void loadMarkingNear (double x2, double x1, const float* samples, size_t n, double epsilon) noexcept;

    /** The number of inputs loaded. */
    size_t size() const noexcept { return numInputs; }
    /** x[0] = x2, x[1] = x1 and x[i + 2] = input i, for i < size(). */
    const double* getInputs() const noexcept { return x.data(); }
    /** [j] = 1 / (x[j + 1] - x[j]) for j <= size(): [0] between the history values, [i + 1] the step to input i. */
    const double* getInverseSteps() const noexcept { return inverseSteps.data(); }
    /** [i] = 2 / (x[i + 2] - x[i]) for i < size(). */
    const double* getInverseSpans() const noexcept { return inverseSpans.data(); }

    /** check (i) for each input i of the groups loadMarkingNear marked. */
    template <typename Check>
    void forEachInNearGroups (Check&& check) const noexcept
    {
        for (size_t start = 0; start < numInputs; start += groupSize)
            if ((nearGroups >> (start / groupSize) & 1u) != 0)
                for (size_t i = start; i < std::min (numInputs, start + groupSize); ++i)
                    check (i);
    }

private:
    /** The loads after the history, written once over the vector type (see simd::dispatch); returns nearGroups. */
    template <bool markNear>
    struct LoadKernel;

    template <bool markNear>
    void load (double x2, double x1, const float* samples, size_t n, double epsilon) noexcept;

    static_assert (chunkSize / groupSize <= 32, "one bit of nearGroups per group");
    std::array<double, chunkSize + 2> x {};
    std::array<double, chunkSize + 1> inverseSteps {};
    std::array<double, chunkSize> inverseSpans {};
    std::uint32_t nearGroups = 0;
    size_t numInputs = 0;
};
} // namespace vedra
