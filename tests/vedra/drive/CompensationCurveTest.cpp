/*
 * Feeds points of drive and make-up gain into an interpolating curve and reads values between, on
 * and beyond them. The tests go from no points up to a full sweep, and cover both the log-log fit
 * and the linear one used when a point lies at zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vedra/drive/CompensationCurve.h"

TEST (CompensationCurve, DegeneratesToConstantAndLineWithFewPoints)
{
    vedra::CompensationCurve curve;
    EXPECT_EQ (curve.getValue (3.0f), 1.0f) << "no points: unity make-up";

    curve.addPoint (2.0f, 0.5f);
    EXPECT_EQ (curve.getValue (-10.0f), 0.5f);
    EXPECT_EQ (curve.getValue (10.0f), 0.5f);

    curve.addPoint (4.0f, 0.25f);
    // The slope is log2(0.25 / 0.5) / log2(4 / 2) = -1, so the line is 1 / x and gives 1/3 at x =
    // 3. A line in linear units would give 0.375.
    EXPECT_FLOAT_EQ (curve.getValue (3.0f), 0.5f * 2.0f / 3.0f) << "two points: a straight line in log-log units";
    EXPECT_EQ (curve.getValue (1.0f), 0.5f);
    EXPECT_EQ (curve.getValue (5.0f), 0.25f);

    curve.addPoint (2.0f, 0.75f);
    EXPECT_EQ (curve.getNumPoints(), 2) << "a repeated x replaces its y";
    EXPECT_FLOAT_EQ (curve.getValue (3.0f), 0.75f * std::pow (1.5f, std::log2 (0.25f / 0.75f)));

    curve.clear();
    curve.addPoint (0.0f, 1.0f);
    curve.addPoint (2.0f, 0.5f);
    EXPECT_FLOAT_EQ (curve.getValue (1.0f), 0.75f) << "a zero drive keeps the line in linear units";
}

TEST (CompensationCurve, FollowsTheInverseDriveOfALinearStageBetweenSweepPoints)
{
    // A linear stage needs make-up 1 / drive; 5 dB sweep steps, looked up half-way and elsewhere.
    vedra::CompensationCurve curve;
    // In log-log units 1 / drive is a straight line, which a parabola through any three of its
    // points reproduces. That is why 5 dB steps can be held to 0.001 dB.
    for (float db = -60.0f; db <= 60.0f; db += 5.0f)
        curve.addPoint (std::pow (10.0f, db / 20.0f), std::pow (10.0f, -db / 20.0f));
    for (float db : { -57.5f, -31.0f, -2.5f, 0.7f, 12.5f, 33.3f, 57.5f })
    {
        const float x = std::pow (10.0f, db / 20.0f);
        EXPECT_NEAR (20.0f * std::log10 (curve.getValue (x) * x), 0.0f, 0.001f) << "drive " << db << " dB: make-up error in dB";
    }
}

TEST (CompensationCurve, EachIntervalUsesTheParabolaThroughItsNeighbours)
{
    // Cubic data, inserted out of order, through 0 (so fitted in linear units): every interval is
    // exact only for its own parabola.
    const auto cube = [] (double x) { return x * x * x; };
    vedra::CompensationCurve curve;
    for (float x : { 3.0f, 0.0f, 2.0f, 1.0f })
        curve.addPoint (x, static_cast<float> (cube (x)));

    const auto parabola = [&] (double x0, double x1, double x2, double x)
    {
        return cube (x0) * (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2))
             + cube (x1) * (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2))
             + cube (x2) * (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1));
    };
    struct Case
    {
        const char* what;
        float x;
        double expected;
    };
    // The expected values tell the parabolas apart: at 1.5 the one through P0 P1 P2 gives 3.75 and
    // the one through P1 P2 P3 gives 3.0, while the cube itself is 3.375.
    const Case cases[] = {
        { "first interval: parabola through P0 P1 P2", 0.5f, parabola (0, 1, 2, 0.5) },
        { "second interval: parabola through P0 P1 P2", 1.5f, parabola (0, 1, 2, 1.5) },
        { "last interval: parabola through P1 P2 P3", 2.5f, parabola (1, 2, 3, 2.5) },
        { "below the first point: its gain", -1.0f, 0.0 },
        { "above the last point: its gain", 7.0f, 27.0 },
        { "on a point", 2.0f, 8.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (curve.getValue (c.x), c.expected, 1e-4) << c.what;
}
