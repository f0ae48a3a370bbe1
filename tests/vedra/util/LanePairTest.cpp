#include <gtest/gtest.h>

#include "vedra/util/LanePair.h"

#include <juce_core/juce_core.h>

#include <cmath>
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
