/*
 * Evaluates a stored impulse response at single frequencies by summing it against a rotating
 * phasor. Magnitude and phase delay both derive from that sum, one full pass per frequency, while
 * the peak search reads the samples directly.
 */
#include "ImpulseResponse.h"

#include <algorithm>
#include <cmath>

namespace plumora::test
{
ImpulseResponse::ImpulseResponse (std::vector<float> samples) : h (std::move (samples)) {}

std::complex<double> ImpulseResponse::responseAt (double frequencyHz, double sampleRate) const
{
    const auto w = 2.0 * M_PI * frequencyHz / sampleRate;
    std::complex<double> sum = 0;

    for (size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double> (h[n]) * std::polar (1.0, -w * static_cast<double> (n));

    return sum;
}

double ImpulseResponse::magnitudeDbAt (double frequencyHz, double sampleRate) const
{
    // The floor keeps the logarithm finite: a perfect null reads -600 dB.
    return 20.0 * std::log10 (std::max (1.0e-30, std::abs (responseAt (frequencyHz, sampleRate))));
}

double ImpulseResponse::phaseDelayAt (double frequencyHz, double sampleRate) const
{
    // Unwrap along 64 steps from near 0 Hz, where the phase of a delay is close to 0.
    constexpr int steps = 64;
    double phase = 0, previous = 0;

    for (int i = 1; i <= steps; ++i)
    {
        const auto f = frequencyHz * i / steps;
        const auto p = std::arg (responseAt (f, sampleRate));
        auto d = p - previous;
        // Moves the step to its nearest equivalent within half a turn: from -3.0 to 3.0 the raw
        // 6.0 becomes about -0.28. This holds only while the phase turns less than pi per step,
        // for a pure delay below 32 * sampleRate / frequencyHz samples.
        d -= 2.0 * M_PI * std::round (d / (2.0 * M_PI));
        phase += d;
        previous = p;
    }

    return -phase / (2.0 * M_PI * frequencyHz / sampleRate);
}

int ImpulseResponse::peakIndex() const
{
    // On a tie the first index wins; an empty response gives 0.
    const auto it = std::max_element (h.begin(), h.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return static_cast<int> (it - h.begin());
}
} // namespace plumora::test
