#pragma once

#include <array>

namespace vedra
{
/** Error-feedback noise-shaping filter that puts requantisation noise under the threshold-of-hearing
    curve: the noise spectrum follows strength x the curve (in dB), with the same total power on a
    logarithmic average. design allocates nothing and may run on any thread. */
class DitherDesign
{
public:
    static constexpr int order = 9;

    /** Designs for sampleRate (Hz) and strength (0 = white noise, 1 = the full curve). */
    void design (double sampleRate, double strength);

    /** c1..c9: the shaped quantiser feeds back sum c_k * e[n - k] of its past errors. */
    const std::array<float, order>& getCoefficients() const noexcept { return coefficients; }

private:
    std::array<float, order> coefficients {};
};
} // namespace vedra
