#pragma once

#include "FFT.h"

#if JUCE_MAC || JUCE_IOS
 #include <Accelerate/Accelerate.h>

namespace vedra
{
/** Accelerate's vDSP radix-2 transforms with the scaling and bin layout of the FFT contract: the
    platform's real FFT returns twice the DFT and packs the Nyquist bin into the imaginary part of
    bin 0, both undone here. Only where Accelerate exists. */
class AppleFFT final : public FFT::Instance
{
public:
    static constexpr int priority = 5;
    static constexpr const char* name = "Accelerate vDSP";

    explicit AppleFFT (int order);
    ~AppleFFT() override;
    AppleFFT (const AppleFFT&) = delete;
    AppleFFT& operator= (const AppleFFT&) = delete;

    void perform (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept override;
    void performRealOnlyForwardTransform (float* data, bool onlyNonNegativeFrequencies) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;

private:
    static DSPSplitComplex toSplitComplex (FFT::Complex* data) noexcept;

    vDSP_Length order;
    int size;
    FFTSetup setup;
    float inverseScale;
};
} // namespace vedra
#endif
