/*
 * Designs a second-order tilt filter and evaluates its magnitude response. makeTiltShelfRaw
 * computes six unnormalised coefficients, makeTiltShelf scales them and keeps five, and
 * getMagnitudeForFrequency reads those back. The last two both assume referenceSampleRate, so
 * design and evaluation agree.
 */
#include "vedra/filters/IIRCoefficients.h"

#include <juce_core/juce_core.h>
#include <cmath>
#include <complex>

namespace vedra
{
template <typename NumericType>
std::array<NumericType, 6> IIRCoefficients<NumericType>::makeTiltShelfRaw (double sampleRate, NumericType frequencyHz,
                                                                           NumericType Q, NumericType gain) noexcept
{
    // A negative gain becomes 0 to keep the square root below real.
    const auto A = juce::jmax (NumericType (0), gain);
    const auto w0 = juce::MathConstants<NumericType>::twoPi * juce::jmax (frequencyHz, NumericType (2)) / static_cast<NumericType> (sampleRate);
    const auto c = std::cos (w0);
    const auto beta = std::sqrt (A) * std::sin (w0) / Q;
    const auto aPlus1 = A + 1, aMinus1 = A - 1;

    // Numerator first, then denominator. The response is 1 / A at DC and A at Nyquist: a gain of 2
    // gives 0.5 and 2, and a gain of 1 makes both halves equal, hence a flat response.
    return { { aPlus1 + aMinus1 * c + beta,
               NumericType (-2) * (aPlus1 * c + aMinus1),
               aPlus1 + aMinus1 * c - beta,
               aPlus1 - aMinus1 * c + beta,
               NumericType (2) * (aMinus1 - aPlus1 * c),
               aPlus1 - aMinus1 * c - beta } };
}

template <typename NumericType>
IIRCoefficients<NumericType> IIRCoefficients<NumericType>::makeTiltShelf (NumericType frequencyHz, NumericType gain) noexcept
{
    const auto raw = makeTiltShelfRaw (referenceSampleRate, frequencyHz, static_cast<NumericType> (1.0 / std::sqrt (2.0)), gain);
    // Dividing by the leading denominator term makes it 1, so it is not stored;
    // getMagnitudeForFrequency adds it back as a constant.
    const auto n = NumericType (1) / raw[3];
    IIRCoefficients result;
    result.numerator = { raw[0] * n, raw[1] * n, raw[2] * n };
    result.denominator = { raw[4] * n, raw[5] * n };
    return result;
}

template <typename NumericType>
double IIRCoefficients<NumericType>::getMagnitudeForFrequency (double frequencyHz) const noexcept
{
    const auto omega = juce::MathConstants<double>::twoPi * frequencyHz / referenceSampleRate;
    // One sample of delay on the unit circle; at a quarter of the reference rate it is -j.
    const auto z1 = std::polar (1.0, -omega);
    const auto z2 = z1 * z1;
    const auto num = static_cast<double> (numerator[0]) + static_cast<double> (numerator[1]) * z1 + static_cast<double> (numerator[2]) * z2;
    const auto den = 1.0 + static_cast<double> (denominator[0]) * z1 + static_cast<double> (denominator[1]) * z2;
    return std::abs (num) / std::abs (den);
}

// The member templates are defined in this source file, so both supported types are instantiated
// here for other files to link against.
template struct IIRCoefficients<float>;
template struct IIRCoefficients<double>;
} // namespace vedra
