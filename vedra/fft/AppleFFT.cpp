/*
 * Runs the transforms through vDSP directly on interleaved data, then corrects scale and bin
 * packing in place. The constructor builds one setup for the order, the transforms share it, and
 * the destructor frees it. Real transforms of size 1 bypass vDSP, since a single sample is its own
 * spectrum and just the imaginary part needs clearing.
 */
#include "AppleFFT.h"

#if JUCE_MAC || JUCE_IOS
namespace vedra
{
// Members initialise in declaration order, so order and size are already set when setup and
// inverseScale read them.
AppleFFT::AppleFFT (int orderToUse)
    : order ((vDSP_Length) orderToUse), size (1 << orderToUse), setup (vDSP_create_fftsetup (order, kFFTRadix2)),
      inverseScale (1.0f / (float) size)
{
}

AppleFFT::~AppleFFT()
{
    if (setup != nullptr)
        vDSP_destroy_fftsetup (setup);
}

DSPSplitComplex AppleFFT::toSplitComplex (FFT::Complex* data) noexcept
{
    // Interleaved complex values seen as split arrays with a stride of 2.
    return { reinterpret_cast<float*> (data), reinterpret_cast<float*> (data) + 1 };
}

void AppleFFT::perform (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept
{
    const auto direction = inverse ? kFFTDirection_Inverse : kFFTDirection_Forward;
    auto out = toSplitComplex (output);

    if (input == output)
    {
        vDSP_fft_zip (setup, &out, 2, order, direction);
    }
    else
    {
        auto in = toSplitComplex (const_cast<FFT::Complex*> (input));
        vDSP_fft_zop (setup, &in, 2, &out, 2, order, direction);
    }

    if (inverse)
        vDSP_vsmul (reinterpret_cast<float*> (output), 1, &inverseScale, reinterpret_cast<float*> (output), 1, (vDSP_Length) (2 * size));
}

void AppleFFT::performRealOnlyForwardTransform (float* data, bool onlyNonNegativeFrequencies) const noexcept
{
    if (size == 1)
    {
        data[1] = 0.0f;
        return;
    }

    auto* bins = reinterpret_cast<FFT::Complex*> (data);
    auto split = toSplitComplex (bins);
    // Seen with stride 2, even samples are real parts and odd samples imaginary parts, which is
    // the packing this call expects, so no separate repacking is needed.
    vDSP_fft_zrip (setup, &split, 2, order, kFFTDirection_Forward);

    const float half = 0.5f;
    vDSP_vsmul (data, 1, &half, data, 1, (vDSP_Length) size);

    const int m = size / 2;
    // Bin m must be written before bin 0, whose imaginary part still holds the Nyquist value. For
    // size 8, m is 4, and the mirror loop then fills bins 5, 6 and 7 from 3, 2 and 1.
    bins[m] = { bins[0].imag(), 0.0f };
    bins[0] = { bins[0].real(), 0.0f };

    if (! onlyNonNegativeFrequencies)
        for (int k = m + 1; k < size; ++k)
            bins[k] = std::conj (bins[size - k]);
}

void AppleFFT::performRealOnlyInverseTransform (float* data) const noexcept
{
    if (size == 1)
    {
        data[1] = 0.0f;
        return;
    }

    auto* bins = reinterpret_cast<FFT::Complex*> (data);
    // Repacks the Nyquist value beside DC; bins from size / 2 upward are not read after this.
    bins[0] = { bins[0].real(), bins[size / 2].real() };

    auto split = toSplitComplex (bins);
    vDSP_fft_zrip (setup, &split, 2, order, kFFTDirection_Inverse);

    // On the true bins (the forward result halved) the platform's inverse returns N times the samples.
    vDSP_vsmul (data, 1, &inverseScale, data, 1, (vDSP_Length) size);
    vDSP_vclr (data + size, 1, (vDSP_Length) size);
}
} // namespace vedra
#endif
