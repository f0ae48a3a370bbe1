#pragma once

#include "FFT.h"

namespace vedra
{
/** The mixed radix-4/radix-2 decimation-in-time transform of juce::dsp::FFT's fallback engine, with its
    scratch space allocated at construction so that no transform allocates. Serves every order. */
class FFTFallback final : public FFT::Instance
{
public:
    static constexpr int priority = -1;
    static constexpr const char* name = "Fallback";

    explicit FFTFallback (int order);

    void perform (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept override;
    void performRealOnlyForwardTransform (float* data, bool onlyNonNegativeFrequencies) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;

private:
    /** One direction's twiddles and radix plan. */
    struct Config
    {
        Config (int size, bool inverse);
        void perform (const FFT::Complex* input, FFT::Complex* output) const noexcept;

        struct Factor { int radix, length; };

        int size;
        bool inverse;
        std::vector<FFT::Complex> twiddles;
        std::vector<Factor> factors;

    private:
        void perform (const FFT::Complex* input, FFT::Complex* output, int stride, const Factor* factor) const noexcept;
        void butterfly2 (FFT::Complex* data, int stride, int length) const noexcept;
        void butterfly4 (FFT::Complex* data, int stride, int length) const noexcept;
    };

    void transformOutOfPlace (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept;

    int size;
    Config forwardConfig, inverseConfig;
    mutable std::vector<FFT::Complex> scratch;
};
} // namespace vedra
