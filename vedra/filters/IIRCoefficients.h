#pragma once

#include <array>

namespace vedra
{
/** One biquad section, b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2, for drawing responses
    at the fixed reference rate of 88200 Hz. Any thread (a plain value). */
template <typename NumericType>
struct IIRCoefficients
{
    static constexpr double referenceSampleRate = 88200.0;

    /** b0, b1, b2. */
    std::array<NumericType, 3> numerator { NumericType (1), NumericType (0), NumericType (0) };
    /** a1, a2 (a0 is 1). */
    std::array<NumericType, 2> denominator { NumericType (0), NumericType (0) };

    /** Tilt shelf at the reference rate, Q 1/sqrt 2: gain 1/gain towards 0 Hz, 1 at frequencyHz
        (raised to 2 Hz at least), gain towards Nyquist; a negative gain counts as 0. */
    static IIRCoefficients makeTiltShelf (NumericType frequencyHz, NumericType gain) noexcept;

    /** The tilt shelf at any rate and Q as raw { b0, b1, b2, a0, a1, a2 } (not normalised): the high
        shelf whose numerator is not multiplied by A = max (gain, 0). */
    static std::array<NumericType, 6> makeTiltShelfRaw (double sampleRate, NumericType frequencyHz,
                                                        NumericType Q, NumericType gain) noexcept;

    /** |H| at frequencyHz, evaluated at the reference rate. */
    double getMagnitudeForFrequency (double frequencyHz) const noexcept;
};
} // namespace vedra
