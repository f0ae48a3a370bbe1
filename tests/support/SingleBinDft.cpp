#include "support/SingleBinDft.h"

#include <cmath>
#include <complex>

namespace plumora::test
{
double singleBinAmplitude (const float* signal, int n, double frequencyHz, double sampleRate)
{
    // The rotating phasor is renormalised from the exact angle every 1024 samples so the error stays at rounding level.
    const double omega = 2.0 * 3.141592653589793 * frequencyHz / sampleRate;
    const std::complex<double> rotation (std::cos (-omega), std::sin (-omega));
    std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);
    for (int i = 0; i < n; ++i)
    {
        if (i % 1024 == 0)
            phasor = std::polar (1.0, -omega * i);
        sum += static_cast<double> (signal[i]) * phasor;
        phasor *= rotation;
    }
    const double scale = (frequencyHz == 0.0 ? 1.0 : 2.0) / n;
    return std::abs (sum) * scale;
}
} // namespace plumora::test
