/*
 * Computes transforms by recursion: a plan of radix-4 and radix-2 stages splits the input by
 * stride, and butterflies combine the partial results on the way back. Each direction has its own
 * plan and twiddles. The recursion reads input while writing output, so the two must be distinct,
 * and in-place and real transforms go through scratch. That buffer is shared by the const methods,
 * so concurrent calls on one instance would corrupt each other.
 */
#include "FFTFallback.h"
#include <cmath>

namespace vedra
{
FFTFallback::Config::Config (int fftSize, bool isInverse) : size (fftSize), inverse (isInverse), twiddles ((size_t) fftSize)
{
    const double factor = (inverse ? 2.0 : -2.0) * juce::MathConstants<double>::pi / (double) size;
    for (int i = 0; i < size; ++i)
        twiddles[(size_t) i] = { (float) std::cos (i * factor), (float) std::sin (i * factor) };

    // Radix 4 as long as it divides, then one radix-2 stage for odd orders.
    for (int n = size; n > 1;)
    {
        // Each entry holds the radix and the length of the sub-transforms left after it: size 8
        // gives {4, 2} then {2, 1}, while size 1 gives an empty plan.
        const int radix = (n % 4 == 0) ? 4 : 2;
        n /= radix;
        factors.push_back ({ radix, n });
    }
}

void FFTFallback::Config::perform (const FFT::Complex* input, FFT::Complex* output) const noexcept
{
    // One point is its own transform, and an empty plan has no first factor to read.
    if (factors.empty())
        *output = *input;
    else
        perform (input, output, 1, factors.data());
}

void FFTFallback::Config::perform (const FFT::Complex* input, FFT::Complex* output, int stride, const Factor* factor) const noexcept
{
    const auto [radix, length] = *factor;

    if (length == 1)
    {
        for (int i = 0; i < radix; ++i)
            output[i] = input[i * stride];
    }
    else
    {
        // For size 8 the first level transforms samples {0, 4}, {1, 5}, {2, 6} and {3, 7} into
        // outputs starting at 0, 2, 4 and 6. The plan's last entry has length 1, which ends the
        // recursion before factor runs past it.
        for (int i = 0; i < radix; ++i)
            perform (input + i * stride, output + i * length, stride * radix, factor + 1);
    }

    if (radix == 4)
        butterfly4 (output, stride, length);
    else
        butterfly2 (output, stride, length);
}

void FFTFallback::Config::butterfly2 (FFT::Complex* data, int stride, int length) const noexcept
{
    auto* upper = data + length;
    for (int i = 0; i < length; ++i)
    {
        const auto s = upper[i] * twiddles[(size_t) (i * stride)];
        upper[i] = data[i] - s;
        data[i] += s;
    }
}

void FFTFallback::Config::butterfly4 (FFT::Complex* data, int stride, int length) const noexcept
{
    for (int i = 0; i < length; ++i)
    {
        // stride * 4 * length equals size, so stepping through the full table by stride gives this
        // stage's twiddles, and the largest index, 3 * (length - 1) * stride, stays below size.
        const auto s0 = data[i + length] * twiddles[(size_t) (i * stride)];
        const auto s1 = data[i + 2 * length] * twiddles[(size_t) (2 * i * stride)];
        const auto s2 = data[i + 3 * length] * twiddles[(size_t) (3 * i * stride)];
        const auto s3 = s0 + s2;
        const auto s4 = s0 - s2;
        const auto s5 = data[i] - s1;
        const auto s6 = data[i] + s1;

        data[i] = s6 + s3;
        data[i + 2 * length] = s6 - s3;

        // The direction decides whether s4 is turned by +j or -j; the turn is just a swap of its
        // parts with one sign change.
        if (inverse)
        {
            data[i + length] = { s5.real() - s4.imag(), s5.imag() + s4.real() };
            data[i + 3 * length] = { s5.real() + s4.imag(), s5.imag() - s4.real() };
        }
        else
        {
            data[i + length] = { s5.real() + s4.imag(), s5.imag() - s4.real() };
            data[i + 3 * length] = { s5.real() - s4.imag(), s5.imag() + s4.real() };
        }
    }
}

FFTFallback::FFTFallback (int order)
    : size (1 << order), forwardConfig (size, false), inverseConfig (size, true), scratch ((size_t) size)
{
}

void FFTFallback::transformOutOfPlace (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept
{
    (inverse ? inverseConfig : forwardConfig).perform (input, output);

    if (inverse)
    {
        const float scale = 1.0f / (float) size;
        for (int i = 0; i < size; ++i)
            output[i] *= scale;
    }
}

void FFTFallback::perform (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept
{
    if (input == output)
    {
        std::copy (input, input + size, scratch.begin());
        input = scratch.data();
    }

    transformOutOfPlace (input, output, inverse);
}

void FFTFallback::performRealOnlyForwardTransform (float* data, bool) const noexcept
{
    // The whole spectrum comes out of the complex transform, so the negative frequencies are free.
    for (int i = 0; i < size; ++i)
        scratch[(size_t) i] = { data[i], 0.0f };

    // The samples already sit in scratch, so the spectrum can overwrite all of data.
    transformOutOfPlace (scratch.data(), reinterpret_cast<FFT::Complex*> (data), false);
}

void FFTFallback::performRealOnlyInverseTransform (float* data) const noexcept
{
    auto* bins = reinterpret_cast<FFT::Complex*> (data);
    // The complex inverse needs the full spectrum, so the upper bins are rebuilt and whatever the
    // caller left there is ignored. For size 8, bins 5 to 7 come from 3 to 1.
    for (int i = size / 2 + 1; i < size; ++i)
        bins[i] = std::conj (bins[size - i]);

    transformOutOfPlace (bins, scratch.data(), true);

    for (int i = 0; i < size; ++i)
        data[i] = scratch[(size_t) i].real();
    std::fill (data + size, data + 2 * size, 0.0f);
}
} // namespace vedra
