#pragma once

#include "FFT.h"
#include <cstdint>

namespace vedra
{
/** Split-radix FFT in the manner of Ooura's package: in place on interleaved floats, twiddles and the
    bit-reversal permutation tabulated at construction, and the real transforms done by a half-size
    complex transform with the twiddle pre- and post-processing of the real-FFT scheme. */
class OouraFFT final : public FFT::Instance
{
public:
    static constexpr int priority = 2;
    static constexpr const char* name = "Ooura split-radix";

    explicit OouraFFT (int order);

    void perform (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept override;
    void performRealOnlyForwardTransform (float* data, bool onlyNonNegativeFrequencies) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;

private:
    /** The tables of one in-place forward complex transform of `points` points. */
    struct ComplexTransform
    {
        explicit ComplexTransform (int points);
        /** Forward transform, e^(-j...), in place on `points` interleaved complex values. */
        void forward (float* data) const noexcept;

    private:
        /** Split-radix decimation in frequency of m points at data, depth first for locality;
            leaves the result in bit-reversed order. */
        void splitRadix (float* data, int m, int log2m) const noexcept;

        int points;
        // For every sub-transform size m = points, points / 2, .. 4: cos and sin of a and 3a,
        // a = 2 pi j / m, for j < m / 4, stored size after size from tableStart[log2 m].
        std::vector<float> cos1, sin1, cos3, sin3;
        std::vector<int> tableStart;
        std::vector<std::uint32_t> swaps; // index pairs of the bit-reversal permutation
    };

    static void conjugate (float* data, int points) noexcept;

    int size;
    ComplexTransform full, half;
    std::vector<float> realCos, realSin; // e^(-j2pi k/N) for k = 0 .. N/4
};
} // namespace vedra
