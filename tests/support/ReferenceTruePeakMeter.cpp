/*
 * Estimates the peak between samples by interpolating with a Kaiser-windowed sinc. The peak search
 * uses weights tabulated for its fixed phases, while valueAt computes the kernel afresh for any
 * position. Both treat samples outside the input as zero.
 */
#include "ReferenceTruePeakMeter.h"

#include <array>
#include <cmath>
#include <vector>

namespace plumora::test
{
namespace
{
// A larger value lowers the window's side lobes but widens the transition band.
constexpr double kaiserBeta = 12.0;
constexpr double pi = 3.14159265358979323846;

// Sums the power series of the modified Bessel function of order zero, getting each term from the
// previous one so that no factorials are needed. The terms shrink quickly once k exceeds x / 2, so
// 63 of them are ample for arguments up to kaiserBeta.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

/** Windowed-sinc kernel at offset t (in samples) from the point interpolated. */
double kernel (double t)
{
    const auto w = ReferenceTruePeakMeter::halfWidth;
    // Cutting off here also keeps the square root below from getting a negative argument.
    if (std::abs (t) >= w)
        return 0.0;
    // The limit at zero is 1, where the formula itself would divide zero by zero.
    const auto sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
    const auto r = t / w;
    return sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta);
}

/** kernels[phase][k]: weight of sample m + k - halfWidth + 1 for the point m + phase / 16. */
const std::vector<std::array<double, 2 * ReferenceTruePeakMeter::halfWidth>>& kernels()
{
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static thread-safe.
    static const auto table = []
    {
        std::vector<std::array<double, 2 * ReferenceTruePeakMeter::halfWidth>> t (ReferenceTruePeakMeter::oversampling);
        for (int phase = 0; phase < ReferenceTruePeakMeter::oversampling; ++phase)
            for (int k = 0; k < 2 * ReferenceTruePeakMeter::halfWidth; ++k)
                t[static_cast<size_t> (phase)][static_cast<size_t> (k)] =
                    kernel (static_cast<double> (phase) / ReferenceTruePeakMeter::oversampling - (k - ReferenceTruePeakMeter::halfWidth + 1));
        return t;
    }();
    return table;
}
} // namespace

double ReferenceTruePeakMeter::valueAt (const float* samples, int numSamples, double position)
{
    // Rounding down, not towards zero, matters before the first sample: -0.5 must give -1.
    const auto base = static_cast<int> (std::floor (position));
    double sum = 0.0;
    for (int m = base - halfWidth + 1; m <= base + halfWidth; ++m)
        if (m >= 0 && m < numSamples)
            sum += samples[m] * kernel (position - m);
    return sum;
}

double ReferenceTruePeakMeter::measure (const float* samples, int numSamples)
{
    const auto& table = kernels();
    double peak = 0.0;
    // Runs past both ends because the interpolated signal rings on beyond the first and last
    // samples.
    for (int m = -halfWidth; m < numSamples + halfWidth; ++m)
    {
        const auto first = m - halfWidth + 1;
        for (int phase = 0; phase < oversampling; ++phase)
        {
            const auto& weights = table[static_cast<size_t> (phase)];
            double sum = 0.0;
            // Limits k to weights that meet a real sample. At m = -48, first is -95, so k starts
            // at 95 and only sample 0 contributes.
            for (int k = std::max (0, -first); k < 2 * halfWidth && first + k < numSamples; ++k)
                sum += weights[static_cast<size_t> (k)] * samples[first + k];
            peak = std::max (peak, std::abs (sum));
        }
    }
    return peak;
}

double ReferenceTruePeakMeter::measureDb (const juce::AudioBuffer<float>& buffer)
{
    double peak = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, measure (buffer.getReadPointer (c), buffer.getNumSamples()));
    // Silence, or a buffer without channels, reads -600 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (peak, 1.0e-30));
}
} // namespace plumora::test
