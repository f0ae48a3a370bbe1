/*
 * Estimates how the power of a signal spreads over frequency by averaging overlapping FFT frames,
 * then averages the resulting bins over a band. The band step works out the bin spacing from the
 * length of the spectrum, so it must be given the whole result of the first step.
 */
#include "WelchSpectrum.h"

#include <cmath>

#include <juce_dsp/juce_dsp.h>

namespace plumora::test
{
std::vector<double> WelchSpectrum::measure (const std::vector<double>& signal, int order)
{
    const auto size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<double> window (static_cast<size_t> (size));
    double windowPower = 0.0;
    for (int i = 0; i < size; ++i)
    {
        window[static_cast<size_t> (i)] = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size);
        windowPower += window[static_cast<size_t> (i)] * window[static_cast<size_t> (i)];
    }

    std::vector<double> power (static_cast<size_t> (size / 2 + 1), 0.0);
    std::vector<juce::dsp::Complex<float>> in (static_cast<size_t> (size)), out (static_cast<size_t> (size));
    int frames = 0;
    // Only full frames count: order 10 on 2048 samples starts at 0, 512 and 1024, and a shorter
    // remainder is left out.
    for (size_t start = 0; start + static_cast<size_t> (size) <= signal.size(); start += static_cast<size_t> (size / 2), ++frames)
    {
        for (size_t i = 0; i < static_cast<size_t> (size); ++i)
            in[i] = { static_cast<float> (signal[start + i] * window[i]), 0.0f };
        fft.perform (in.data(), out.data(), false);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm (std::complex<double> (out[k].real(), out[k].imag())) / windowPower;
    }
    // A signal shorter than one frame yields all zeros here rather than 0 / 0.
    for (auto& p : power)
        p /= std::max (1, frames);
    return power;
}

double WelchSpectrum::bandPower (const std::vector<double>& spectrum, double sampleRate, double lowHz, double highHz)
{
    // The last bin sits at half the sample rate: 1025 bins at 48 kHz are 23.4375 Hz apart.
    const auto binHz = 0.5 * sampleRate / static_cast<double> (spectrum.size() - 1);
    double sum = 0.0;
    int count = 0;
    for (size_t k = 0; k < spectrum.size(); ++k)
        if (k * binHz >= lowHz && k * binHz < highHz)
        {
            sum += spectrum[k];
            ++count;
        }
    return count > 0 ? sum / count : 0.0;
}
} // namespace plumora::test
