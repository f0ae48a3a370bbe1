#pragma once

#include <complex>
#include <vector>

namespace plumora::test
{
/** Frequency-domain readings of a measured impulse response, by direct (naive) DFT sums, so that
    they are independent of any FFT under test. */
class ImpulseResponse
{
public:
    explicit ImpulseResponse (std::vector<float> samples);

    /** H(f) = sum h[n] e^(-j 2 pi f n / fs). */
    std::complex<double> responseAt (double frequencyHz, double sampleRate) const;

    /** |H(f)| in dB. */
    double magnitudeDbAt (double frequencyHz, double sampleRate) const;

    /** Phase delay -arg H(f) / (2 pi f / fs) in samples (f > 0, phase unwrapped from 0 Hz by
        following the response in small steps). */
    double phaseDelayAt (double frequencyHz, double sampleRate) const;

    /** Index of the sample with the largest magnitude. */
    int peakIndex() const;

    const std::vector<float>& getSamples() const { return h; }

private:
    std::vector<float> h;
};
} // namespace plumora::test
