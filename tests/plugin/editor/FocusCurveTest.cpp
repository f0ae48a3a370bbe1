/*
 * Checks the designed focus curve against levels worked out here by plain complex arithmetic. The
 * helpers turn one focus value into sections, multiply the sections' magnitudes and give the
 * product in dB. One test compares that figure with fixed targets, the other with the levels
 * FocusCurve reports itself.
 */
#include <gtest/gtest.h>
#include "plugin/editor/FocusCurve.h"
#include <complex>

namespace
{
/** |H(e^jw)| of one section by direct complex evaluation at 88.2 kHz. */
double magnitude (const FocusCurve::Section& s, double hz)
{
    const auto z1 = std::polar (1.0, -2.0 * M_PI * hz / 88200.0);
    const auto num = s.numerator[0] + s.numerator[1] * z1 + s.numerator[2] * z1 * z1;
    // The two stored denominator values belong to z^-1 and z^-2; the leading coefficient is taken
    // as 1, so sections must arrive normalised.
    const auto den = 1.0 + s.denominator[0] * z1 + s.denominator[1] * z1 * z1;
    return std::abs (num / den);
}

double curveDb (float focus, double hz)
{
    double m = 1.0;
    for (const auto& s : FocusCurve::design (focus))
        m *= magnitude (s, hz);
    return 20.0 * std::log10 (m);
}
} // namespace

TEST (FocusCurve, ShapesAtDeepCentreAndOpen)
{
    struct Case { const char* what; float focus; double hz, expectedDb, toleranceDb; };
    const Case cases[] = {
        { "centre: high shelf lifts the top octaves by 2 dB", 0.5f, 20000.0, 2.0, 0.15 },
        { "centre: flat in the mids", 0.5f, 500.0, 0.0, 0.2 },
        { "centre: at its 25 Hz corner the high-pass gain is Q = 0.7248 (-2.80 dB)", 0.5f, 25.0, -2.80, 0.05 },
        { "centre: falls fast below the corner", 0.5f, 8.0, -20.0, 2.0 },
        { "deep: tilt lifts the lows by 5 dB", 0.0f, 120.0, 5.0, 0.4 },
        { "deep: tilt lowers the highs by 5 dB", 0.0f, 15000.0, -5.0, 0.2 },
        { "open: tilt lowers the lows by 6 dB", 1.0f, 150.0, -6.0, 0.5 },
        { "open: tilt lifts the highs by 6 dB", 1.0f, 15000.0, 6.0, 0.2 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (curveDb (c.focus, c.hz), c.expectedDb, c.toleranceDb) << c.what;
}

TEST (FocusCurve, LevelsMatchTheDirectEvaluationAndMeetAtTheCentre)
{
    const std::vector<float> freqs { 16.0f, 40.0f, 337.0f, 1000.0f, 5000.0f, 25000.0f };
    // 0.4999 and 0.5 lie on either side of the centre, where the design changes halves.
    for (float focus : { 0.0f, 0.25f, 0.4999f, 0.5f, 0.75f, 1.0f })
    {
        std::vector<float> levels;
        FocusCurve::levelsDb (FocusCurve::design (focus), freqs, levels);
        for (size_t i = 0; i < freqs.size(); ++i)
            EXPECT_NEAR (levels[i], curveDb (focus, freqs[i]), 1e-4) << "focus " << focus << " at " << freqs[i] << " Hz";
    }
    // So small a focus step moves the curve far less than 0.01 dB, so a larger difference means a
    // jump between the halves.
    for (double hz : { 20.0, 1000.0, 12000.0 })
        EXPECT_NEAR (curveDb (0.49999f, hz), curveDb (0.5f, hz), 0.01) << "both halves meet at 50 % (" << hz << " Hz)";
}
