/*
 * Turns a FOCUS amount into three filter sections and evaluates their combined level for drawing.
 * design picks the cutoffs, Qs and gains and hands them to the section makers; levelsDb then
 * multiplies the sections' magnitudes at each frequency and converts the product to dB. Nothing is
 * kept between calls.
 */
#include "FocusCurve.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>

namespace
{
double dbToGain (double db) noexcept { return juce::Decibels::decibelsToGain (db, -100.0); }
} // namespace

FocusCurve::Section FocusCurve::makeHighPass (double cutoffHz, double q) noexcept
{
    const double k = std::tan (M_PI * cutoffHz / Section::referenceSampleRate);
    // n scales the leading denominator term to 1, which is why s.denominator holds just the other
    // two.
    const double n = 1.0 / (1.0 + k / q + k * k);
    Section s;
    s.numerator = { n, -2.0 * n, n };
    s.denominator = { 2.0 * n * (k * k - 1.0), n * (1.0 - k / q + k * k) };
    return s;
}

FocusCurve::Section FocusCurve::makeHighShelf5k (double gain) noexcept
{
    // cos and sin of 2 pi 5000 / 88200
    const double cosW0 = 0.9372323168776677, sinW0 = 0.34870558383845696, q = 0.7071067811865475;
    // The square root, because the formula applies it twice: the level far above 5 kHz is a * a,
    // and a gain of 1 leaves the section flat.
    const double a = std::sqrt (std::max (gain, 0.0));
    const double beta = std::sqrt (a) * sinW0 / q;
    const double n = 1.0 / ((a + 1.0) - (a - 1.0) * cosW0 + beta);
    Section s;
    s.numerator = { a * ((a + 1.0) + (a - 1.0) * cosW0 + beta) * n, -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW0) * n,
                    a * ((a + 1.0) + (a - 1.0) * cosW0 - beta) * n };
    s.denominator = { 2.0 * ((a - 1.0) - (a + 1.0) * cosW0) * n, ((a + 1.0) - (a - 1.0) * cosW0 - beta) * n };
    return s;
}

std::array<FocusCurve::Section, 3> FocusCurve::design (float focusAmount)
{
    const double f = focusAmount;
    // The halves meet at 0.5 with 25 Hz, a +2 dB shelf and 0 dB of tilt, so the tilt frequency can
    // change from 350 to 575 Hz there. For 0.25, a is 0.5, giving 27.5 Hz, +1 dB and -2.5 dB.
    if (f < 0.5)
    {
        const double a = 2.0 * f;
        return { makeHighPass (30.0 - 5.0 * a, 0.88388348 - 0.15909904 * a), makeHighShelf5k (dbToGain (2.0 * a)),
                 Section::makeTiltShelf (350.0, dbToGain (5.0 * a - 5.0)) };
    }
    const double a = 2.0 * f - 1.0;
    return { makeHighPass (25.0 + 15.0 * a, 0.72478443 - 0.15909898 * a), makeHighShelf5k (dbToGain (2.0 * (1.0 - a))),
             Section::makeTiltShelf (575.0, dbToGain (6.0 * a)) };
}

void FocusCurve::levelsDb (const std::array<Section, 3>& sections, const std::vector<float>& frequenciesHz, std::vector<float>& levels)
{
    levels.resize (frequenciesHz.size());
    for (size_t i = 0; i < frequenciesHz.size(); ++i)
    {
        double m = 1.0;
        for (const auto& s : sections)
            m *= s.getMagnitudeForFrequency (frequenciesHz[i]);
        // A zero or NaN product fails the test and gets the floor; 0.5 gives about -6 dB.
        levels[i] = m > 0.0 ? static_cast<float> (std::max (-100.0, 20.0 * std::log10 (m))) : -100.0f;
    }
}
