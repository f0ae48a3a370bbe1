/*
 * Correlates the signal with a complex tone of exactly the asked frequency, so frequencyHz need
 * not be a multiple of sampleRate / numSamples.
 */
#include "support/ToneLevel.h"

#include <cmath>
#include <complex>

namespace plumora::test
{
double ToneLevel::measureDb (const float* samples, int numSamples, double frequencyHz, double sampleRate)
{
    const double twoPi = 6.283185307179586;
    std::complex<double> sum;
    double windowSum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * i / numSamples);
        sum += w * samples[i] * std::polar (1.0, -twoPi * frequencyHz * i / sampleRate);
        windowSum += w;
    }
    // A real sine puts half its amplitude at +f, hence the 2; 1e-30 turns silence into -600 dB.
    return 20.0 * std::log10 (2.0 * std::abs (sum) / windowSum + 1e-30);
}
} // namespace plumora::test
