#include "OouraFFT.h"
#include <cmath>

namespace vedra
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

OouraFFT::ComplexTransform::ComplexTransform (int numPoints) : points (numPoints)
{
    int bits = 0;
    while ((1 << bits) < points)
        ++bits;

    tableStart.assign ((size_t) bits + 1, 0);
    for (int log2m = bits; log2m >= 2; --log2m)
    {
        const int m = 1 << log2m;
        tableStart[(size_t) log2m] = (int) cos1.size();
        for (int j = 0; j < m / 4; ++j)
        {
            const double a = twoPi * j / m;
            cos1.push_back ((float) std::cos (a));
            sin1.push_back ((float) std::sin (a));
            cos3.push_back ((float) std::cos (3.0 * a));
            sin3.push_back ((float) std::sin (3.0 * a));
        }
    }

    for (std::uint32_t i = 0; i < (std::uint32_t) points; ++i)
    {
        std::uint32_t r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        if (i < r)
        {
            swaps.push_back (i);
            swaps.push_back (r);
        }
    }
}

void OouraFFT::ComplexTransform::splitRadix (float* data, int m, int log2m) const noexcept
{
    if (m == 2)
    {
        const float r = data[0], s = data[1];
        data[0] = r + data[2];
        data[1] = s + data[3];
        data[2] = r - data[2];
        data[3] = s - data[3];
        return;
    }

    if (m < 2)
        return;

    // The even outputs come from the sum of the halves; outputs 4k + 1 and 4k + 3 from the
    // difference, rotated by -j and twisted by w^j and w^3j.
    const int n4 = m / 4;
    const auto t = (size_t) tableStart[(size_t) log2m];
    float* x0 = data;
    float* x1 = data + 2 * n4;
    float* x2 = data + 4 * n4;
    float* x3 = data + 6 * n4;

    for (int j = 0; j < n4; ++j)
    {
        const int re = 2 * j, im = 2 * j + 1;

        float r1 = x0[re] - x2[re];
        x0[re] += x2[re];
        float r2 = x1[re] - x3[re];
        x1[re] += x3[re];
        const float s1 = x0[im] - x2[im];
        x0[im] += x2[im];
        float s2 = x1[im] - x3[im];
        x1[im] += x3[im];

        const float s3 = r1 - s2;
        r1 += s2;
        s2 = r2 - s1;
        r2 += s1;

        const float cc1 = cos1[t + (size_t) j], ss1 = sin1[t + (size_t) j];
        const float cc3 = cos3[t + (size_t) j], ss3 = sin3[t + (size_t) j];
        x2[re] = r1 * cc1 - s2 * ss1;
        x2[im] = -s2 * cc1 - r1 * ss1;
        x3[re] = s3 * cc3 + r2 * ss3;
        x3[im] = r2 * cc3 - s3 * ss3;
    }

    splitRadix (data, m / 2, log2m - 1);
    splitRadix (x2, m / 4, log2m - 2);
    splitRadix (x3, m / 4, log2m - 2);
}

void OouraFFT::ComplexTransform::forward (float* data) const noexcept
{
    int log2n = 0;
    while ((1 << log2n) < points)
        ++log2n;

    splitRadix (data, points, log2n);

    auto* c = reinterpret_cast<FFT::Complex*> (data);
    for (size_t p = 0; p < swaps.size(); p += 2)
        std::swap (c[swaps[p]], c[swaps[p + 1]]);
}

OouraFFT::OouraFFT (int order)
    : size (1 << order), full (size), half (std::max (1, size / 2))
{
    for (int k = 0; k <= size / 4; ++k)
    {
        const double a = twoPi * k / size;
        realCos.push_back ((float) std::cos (a));
        realSin.push_back ((float) -std::sin (a));
    }
}

void OouraFFT::conjugate (float* data, int points) noexcept
{
    for (int i = 0; i < points; ++i)
        data[2 * i + 1] = -data[2 * i + 1];
}

void OouraFFT::perform (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept
{
    auto* out = reinterpret_cast<float*> (output);

    if (output != input)
        std::copy (input, input + size, output);

    if (! inverse)
    {
        full.forward (out);
        return;
    }

    // The inverse is the conjugate of the forward transform of the conjugate.
    conjugate (out, size);
    full.forward (out);

    const float scale = 1.0f / (float) size;
    for (int i = 0; i < size; ++i)
    {
        out[2 * i] *= scale;
        out[2 * i + 1] *= -scale;
    }
}

void OouraFFT::performRealOnlyForwardTransform (float* data, bool onlyNonNegativeFrequencies) const noexcept
{
    if (size == 1)
    {
        data[1] = 0.0f;
        return;
    }

    // The even and odd samples form the real and imaginary parts of a half-size complex sequence z.
    const int m = size / 2;
    half.forward (data);

    auto* x = reinterpret_cast<FFT::Complex*> (data);
    const auto z0 = x[0];
    x[0] = { z0.real() + z0.imag(), 0.0f };
    x[m] = { z0.real() - z0.imag(), 0.0f };

    // X[k] = E[k] + W^k O[k] with E = (Z[k] + Z*[m-k]) / 2 and O = -j (Z[k] - Z*[m-k]) / 2,
    // done for k and m - k together so that the transform stays in place.
    for (int k = 1; k <= m / 2; ++k)
    {
        const auto zk = x[k], zmk = std::conj (x[m - k]);
        const FFT::Complex w (realCos[(size_t) k], realSin[(size_t) k]);
        const auto even = 0.5f * (zk + zmk);
        const auto diff = 0.5f * (zk - zmk);
        const FFT::Complex odd (diff.imag(), -diff.real());
        x[k] = even + w * odd;
        // For m - k: E' = conj(even), O' = conj(odd), W^(m-k) = -conj(w).
        x[m - k] = std::conj (even - w * odd);
    }

    if (! onlyNonNegativeFrequencies)
        for (int k = m + 1; k < size; ++k)
            x[k] = std::conj (x[size - k]);
}

void OouraFFT::performRealOnlyInverseTransform (float* data) const noexcept
{
    if (size == 1)
    {
        data[1] = 0.0f;
        return;
    }

    const int m = size / 2;
    auto* x = reinterpret_cast<FFT::Complex*> (data);

    // Rebuild Z[k] = E[k] + j O[k] with E = (X[k] + X*[m-k]) / 2 and O = W^-k (X[k] - X*[m-k]) / 2.
    const float dc = x[0].real(), nyquist = x[m].real();
    x[0] = { 0.5f * (dc + nyquist), 0.5f * (dc - nyquist) };

    for (int k = 1; k <= m / 2; ++k)
    {
        const auto xk = x[k], xmk = std::conj (x[m - k]);
        const FFT::Complex wConj (realCos[(size_t) k], -realSin[(size_t) k]);
        const auto even = 0.5f * (xk + xmk);
        const auto odd = wConj * (0.5f * (xk - xmk));
        x[k] = { even.real() - odd.imag(), even.imag() + odd.real() };
        // For m - k: E' = conj(even) and O' = conj(odd), so Z[m-k] = conj(even) + j conj(odd).
        x[m - k] = { even.real() + odd.imag(), odd.real() - even.imag() };
    }

    conjugate (data, m);
    half.forward (data);

    const float scale = 1.0f / (float) m;
    for (int i = 0; i < m; ++i)
    {
        data[2 * i] *= scale;
        data[2 * i + 1] *= -scale;
    }

    std::fill (data + size, data + 2 * size, 0.0f);
}
} // namespace vedra
