#include <gtest/gtest.h>

#include "vedra/util/LanePair.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// exp must be faithful in double precision (one of the two doubles around e^x) over the range it serves, here
// measured against the long double exponential on random points and on the edges of the table's intervals.
TEST (LanePair, ExpIsWithinAUnitInTheLastPlace)
{
    if (std::numeric_limits<long double>::digits < 64)
        GTEST_SKIP() << "no long double reference wider than double";

    std::vector<double> points;
    std::mt19937_64 random (3);
    std::uniform_real_distribution<double> clipperRange (-50.0, 50.0), fullRange (-700.0, 700.0), nearZero (-0.02, 0.02);
    for (int i = 0; i < 1000000; ++i)
        points.insert (points.end(), { clipperRange (random), fullRange (random), nearZero (random) });
    // Either side of every boundary between table entries (x = n ln2/32) over the clipper's range.
    for (int n = -2400; n <= 2400; ++n)
    {
        const double boundary = (n + 0.5) * 0.021660849392498290;
        points.insert (points.end(), { std::nextafter (boundary, -1.0e9), boundary, std::nextafter (boundary, 1.0e9) });
    }
    points.insert (points.end(), { 0.0, -0.0, 1.0e-300, -1.0e-300, 50.0, -50.0, 700.0, -700.0 });

    double worstUlps = 0.0, worstAt = 0.0;
    for (size_t i = 0; i + 1 < points.size(); i += 2)
    {
        const auto y = exp (vedra::LanePair<double> (points[i], points[i + 1]));
        for (const auto [x, value] : { std::pair { points[i], y.first() }, std::pair { points[i + 1], y.second() } })
        {
            const long double reference = std::exp (static_cast<long double> (x));
            const double ulp = std::ldexp (1.0, std::ilogb (static_cast<double> (reference)) - 52);
            const double ulps = static_cast<double> (std::abs (static_cast<long double> (value) - reference)) / ulp;
            if (ulps > worstUlps)
            {
                worstUlps = ulps;
                worstAt = x;
            }
        }
    }
    EXPECT_LT (worstUlps, 0.63) << "worst error at x = " << worstAt;
}

// The lane operations stand in for scalar code bit for bit: jlimit's treatment of NaN and of the bounds, the signs
// of zeros under negation and abs, and a choice per lane.
TEST (LanePair, LaneOperationsMatchTheScalarOnesBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = { nan, -inf, -9.0f, -8.0f, -0.0f, 0.0f, 3.0f, 8.0f, 9.0f, inf };
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    for (const float a : values)
        for (const float b : values)
        {
            using Lanes = vedra::LanePair<float>;
            const Lanes x { a, b };
            const Lanes limited = limit (-8.0f, 8.0f, x), negated = -x, magnitude = abs (x);
            const Lanes chosen = select (x > 0.0f, x, 1.0f);
            for (const auto [lane, scalar] : { std::pair { 0, a }, std::pair { 1, b } })
            {
                const auto get = [lane = lane] (Lanes l) { return lane == 0 ? l.first() : l.second(); };
                EXPECT_TRUE (same (get (limited), juce::jlimit (-8.0f, 8.0f, scalar))) << "limit of " << scalar;
                EXPECT_TRUE (same (get (negated), -scalar)) << "negation of " << scalar;
                EXPECT_TRUE (same (get (magnitude), std::abs (scalar))) << "abs of " << scalar;
                EXPECT_TRUE (same (get (chosen), scalar > 0.0f ? scalar : 1.0f)) << "choice at " << scalar;
            }
        }
}
