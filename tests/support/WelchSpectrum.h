#pragma once

#include <vector>

namespace plumora::test
{
/** Averaged power spectrum (Welch: Hann-windowed frames of 2^order samples, half overlap). */
class WelchSpectrum
{
public:
    /** Power per bin 0..2^(order-1) (bin k at k * fs / 2^order), scaled so a white signal of variance
        v reads v in every bin. */
    static std::vector<double> measure (const std::vector<double>& signal, int order);
    /** Mean of the bins whose centre lies in [lowHz, highHz). */
    static double bandPower (const std::vector<double>& spectrum, double sampleRate, double lowHz, double highHz);
};
} // namespace plumora::test
