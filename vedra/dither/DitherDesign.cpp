#include "DitherDesign.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vedra
{
namespace
{
constexpr int numBins = 2049; // 0 .. fs/2 in 2048 steps
constexpr double capDb = 32.0;
constexpr double twoPi = 6.283185307179586476925;

/** Threshold of hearing in dB SPL at frequency kHz (Terhardt's approximation). */
double thresholdOfHearingDb (double kHz)
{
    return 3.64 * std::pow (kHz, -0.8) - 6.5 * std::exp (-0.6 * (kHz - 3.3) * (kHz - 3.3)) + 0.001 * std::pow (kHz, 4.0);
}
} // namespace

void DitherDesign::design (double sampleRate, double strength)
{
    const auto nyquist = 0.5 * sampleRate;
    std::vector<double> curve (numBins);
    for (int i = 0; i < numBins; ++i)
        curve[static_cast<size_t> (i)] = thresholdOfHearingDb (std::max (20.0, i * nyquist / 2048.0) / 1000.0);

    // Below 800 Hz the curve rises steeply; pushing noise there would only make it audible as rumble.
    const auto cornerBin = std::clamp (static_cast<int> (std::nearbyint (800.0 / nyquist * 2048.0)), 1, numBins - 1);
    const auto cornerDb = curve[static_cast<size_t> (cornerBin)];
    for (auto a = curve.begin(); a != curve.begin() + cornerBin; ++a)
        *a = std::min (*a, cornerDb);

    const auto lowest = *std::min_element (curve.begin(), curve.end());
    double meanDb = 0.0;
    for (auto& a : curve)
    {
        a = strength * std::min (a - lowest, capDb);
        meanDb += a;
    }
    meanDb /= numBins;

    // The error filter whitens a process whose spectrum is the inverse of the wanted noise shape.
    std::vector<double> power (numBins);
    for (int i = 0; i < numBins; ++i)
        power[static_cast<size_t> (i)] = std::pow (10.0, -(curve[static_cast<size_t> (i)] - meanDb) / 10.0);

    std::array<double, order + 1> r {};
    for (int k = 0; k <= order; ++k)
    {
        auto sum = power.front() + (k % 2 == 0 ? 1.0 : -1.0) * power.back();
        for (int j = 1; j < numBins - 1; ++j)
            sum += 2.0 * power[static_cast<size_t> (j)] * std::cos (twoPi * k * j / 4096.0);
        r[static_cast<size_t> (k)] = sum / 4096.0;
    }
    r[0] *= 1.000000001; // a touch of white noise keeps the recursion well conditioned

    // Levinson-Durbin: a[0] = 1, a[1..order] the prediction-error filter.
    std::array<double, order + 1> a {};
    a[0] = 1.0;
    auto error = r[0];
    for (int i = 1; i <= order && error > 0.0; ++i)
    {
        auto accumulator = r[static_cast<size_t> (i)];
        for (int j = 1; j < i; ++j)
            accumulator += a[static_cast<size_t> (j)] * r[static_cast<size_t> (i - j)];
        const auto reflection = -accumulator / error;

        auto previous = a;
        for (int j = 1; j < i; ++j)
            a[static_cast<size_t> (j)] = previous[static_cast<size_t> (j)] + reflection * previous[static_cast<size_t> (i - j)];
        a[static_cast<size_t> (i)] = reflection;
        error *= 1.0 - reflection * reflection;
    }

    for (int k = 0; k < order; ++k)
        coefficients[static_cast<size_t> (k)] = static_cast<float> (-a[static_cast<size_t> (k + 1)]);
}
} // namespace vedra
