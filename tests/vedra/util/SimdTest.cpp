#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "vedra/util/Simd.h"

#include <juce_core/juce_core.h>
#include <random>

using vedra::simd::Float4;
namespace simd = vedra::simd;

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();

float fromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

/** The spacing of floats at the exact value rounded to float (2^-149 among the subnormals). */
double ulpAt (double exact)
{
    int exponent = 0;
    std::frexp (static_cast<float> (exact), &exponent);
    return std::ldexp (1.0, std::max (exponent - 24, -149));
}

struct WorstError
{
    double ulps = 0;
    float at = 0;
};

/** The largest distance in ulps of f from the exact function over the floats with bit patterns first,
    first + stride, ... up to last, four at a time. */
template <typename Function, typename Exact>
WorstError worstError (std::uint32_t first, std::uint32_t last, std::uint32_t stride, Function f, Exact exact)
{
    WorstError worst;
    float x[4];
    int filled = 0;
    const auto check = [&]
    {
        const Float4 y = f (simd::load (x));
        for (int k = 0; k < filled; ++k)
        {
            const double reference = exact (static_cast<double> (x[k]));
            const double ulps = std::abs (static_cast<double> (y[k]) - reference) / ulpAt (reference);
            if (! (ulps <= worst.ulps)) // NaN counts as the worst
                worst = { ulps, x[k] };
        }
        filled = 0;
    };
    for (std::uint64_t bits = first; bits <= last; bits += stride)
    {
        x[filled++] = fromBits (static_cast<std::uint32_t> (bits));
        if (filled == 4)
            check();
    }
    if (filled > 0)
    {
        for (int k = filled; k < 4; ++k)
            x[k] = x[0];
        check();
    }
    return worst;
}

float lane0 (Float4 v) { return v[0]; }
} // namespace

// The whole binade pair around 1, where log2 is small and the relative error is hardest to keep, float by
// float; all positive normal floats with a stride that is prime to the mantissa's powers of two. Measured
// over every positive normal float: 1.50 ulp from the exact value (so at most 2 ulp from the C library's
// rounded log2f), near sqrt(2), where the polynomial has its largest share of the result.
TEST (Simd, Log2IsWithinOneAndAHalfUlpOverThePositiveFloats)
{
    const auto log2 = [] (Float4 x) { return simd::log2 (x); };
    const auto exact = [] (double x) { return std::log2 (x); };
    struct Sweep { const char* what; float from, to; std::uint32_t stride; };
    const Sweep sweeps[] = { { "every float in [0.5, 2)", 0.5f, 2.0f, 1 },
                             { "all normal floats, stride 61", std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), 61 } };
    for (const auto& s : sweeps)
    {
        const auto worst = worstError (bitsOf (s.from), bitsOf (s.to) - 1, s.stride, log2, exact);
        EXPECT_LE (worst.ulps, 1.5) << s.what << ": log2 (" << worst.at << ")";
    }

    struct Case { const char* what; float x, expected; };
    const Case cases[] = { { "1 gives exactly 0", 1.0f, 0.0f },
                           { "powers of two are exact", 0.125f, -3.0f },
                           { "the largest power of two", 0x1p127f, 127.0f },
                           { "+inf", infinity, infinity } };
    for (const auto& c : cases)
        EXPECT_EQ (lane0 (log2 (simd::broadcast (c.x))), c.expected) << c.what;
    EXPECT_TRUE (std::isnan (lane0 (log2 (simd::broadcast (std::nanf ("")))))) << "NaN stays NaN";
    for (const float belowNormal : { 0.0f, std::numeric_limits<float>::denorm_min(), 0x1.fffffcp-127f })
    {
        const float y = lane0 (log2 (simd::broadcast (belowNormal)));
        EXPECT_TRUE (y >= -127.0f && y <= -126.0f) << "log2 (" << belowNormal << ") = " << y << " must read at most log2 of the smallest normal float";
    }
}

// Over the range where e^x is a normal float: every 17th float from 2^-12 out to either end, and more
// sparsely the tiny x, where e^x is 1 + x. Measured: 0.99 ulp from the exact value.
TEST (Simd, ExpIsWithinOneUlpWhereTheResultIsNormal)
{
    const auto exp = [] (Float4 x) { return simd::exp (x); };
    const auto exact = [] (double x) { return std::exp (x); };
    struct Sweep { float from, to; std::uint32_t stride; };
    const Sweep sweeps[] = { { 0x1p-12f, 88.37f, 17 }, { -0x1p-12f, -87.33f, 17 }, { 0.0f, 0x1p-12f, 4099 }, { -0.0f, -0x1p-12f, 4099 } };
    for (const auto& s : sweeps)
    {
        const auto worst = worstError (bitsOf (s.from), bitsOf (s.to), s.stride, exp, exact);
        EXPECT_LE (worst.ulps, 1.0) << "exp (" << worst.at << ")";
    }

    struct Case { const char* what; float x, expected; };
    const Case cases[] = { { "0 gives exactly 1 (unity gain stays exact)", 0.0f, 1.0f },
                           { "-0 too", -0.0f, 1.0f },
                           { "overflow", 88.4f, infinity },
                           { "+inf", infinity, infinity },
                           { "underflow", -87.7f, 0.0f },
                           { "-inf", -infinity, 0.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (lane0 (exp (simd::broadcast (c.x))), c.expected) << c.what;
    EXPECT_TRUE (std::isnan (lane0 (exp (simd::broadcast (std::nanf ("")))))) << "NaN stays NaN";
}

// min and max return their second operand where a lane is NaN (like minps and maxps), which the gain curve
// relies on to read a NaN level as silence; abs and sqrt lane by lane; allOf needs all four lanes.
TEST (Simd, LaneHelpersKeepTheirNaNAndLaneRules)
{
    const float nan = std::nanf ("");
    const Float4 a { 1.0f, -2.0f, nan, 4.0f }, b { 3.0f, -5.0f, 6.0f, nan };
    const Float4 low = simd::min (a, b), high = simd::max (a, b);
    const float expectedLow[] = { 1.0f, -5.0f, 6.0f, nan }, expectedHigh[] = { 3.0f, -2.0f, 6.0f, nan };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_TRUE (std::isnan (expectedLow[k]) ? std::isnan (low[k]) : low[k] == expectedLow[k]) << "min, lane " << k;
        EXPECT_TRUE (std::isnan (expectedHigh[k]) ? std::isnan (high[k]) : high[k] == expectedHigh[k]) << "max, lane " << k;
    }

    const Float4 magnitudes = simd::abs (Float4 { -1.5f, 2.0f, -0.0f, -infinity });
    const Float4 roots = simd::sqrt (Float4 { 4.0f, 2.0f, 0.0f, infinity });
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (magnitudes[k], (Float4 { 1.5f, 2.0f, 0.0f, infinity })[k]) << "abs, lane " << k;
        EXPECT_EQ (roots[k], std::sqrt ((Float4 { 4.0f, 2.0f, 0.0f, infinity })[k])) << "sqrt, lane " << k;
    }

    EXPECT_TRUE (simd::allOf (Float4 { 1, 2, 3, 4 } > 0.0f));
    for (int k = 0; k < 4; ++k)
    {
        Float4 v { 1, 2, 3, 4 };
        v[k] = -1.0f;
        EXPECT_FALSE (simd::allOf (v > 0.0f)) << "lane " << k << " false";
    }
}

TEST (Simd, ShufflesPairAndSplitLanes)
{
    const Float4 a { 0, 1, 2, 3 }, b { 4, 5, 6, 7 };
    struct Case { const char* what; Float4 result; Float4 expected; };
    const Case cases[] = { { "zipLow", simd::zipLow (a, b), Float4 { 0, 4, 1, 5 } },
                           { "zipHigh", simd::zipHigh (a, b), Float4 { 2, 6, 3, 7 } },
                           { "lowHalves", simd::lowHalves (a, b), Float4 { 0, 1, 4, 5 } },
                           { "highHalves", simd::highHalves (a, b), Float4 { 2, 3, 6, 7 } } };
    for (const auto& c : cases)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (c.result[k], c.expected[k]) << c.what << ", lane " << k;
}

// Every length up to three vectors and a bit, so that each remainder of four is seen; the samples past the
// end stay untouched.
TEST (Simd, TransformMapsEverySampleAndNoMore)
{
    for (int n = 0; n <= 13; ++n)
    {
        std::vector<float> data (static_cast<size_t> (n) + 4, -1.0f);
        for (int i = 0; i < n; ++i)
            data[static_cast<size_t> (i)] = static_cast<float> (i);
        simd::transform (data.data(), n, [] (Float4 x) { return x * 2.0f + 1.0f; });
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (data[static_cast<size_t> (i)], 2.0f * static_cast<float> (i) + 1.0f) << "length " << n << ", sample " << i;
        for (size_t i = static_cast<size_t> (n); i < data.size(); ++i)
            EXPECT_EQ (data[i], -1.0f) << "length " << n << ": written past the end at " << i;
    }
}

// exp must be faithful in double precision (one of the two doubles around e^x) over the range it serves, here
// measured against the long double exponential on random points and on the edges of the table's intervals.
TEST (Simd, ExpOfDoublesIsWithinAUnitInTheLastPlace)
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
        const auto y = simd::exp (simd::Double2 { points[i], points[i + 1] });
        for (const auto [x, value] : { std::pair { points[i], y[0] }, std::pair { points[i + 1], y[1] } })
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
TEST (Simd, LaneOperationsMatchTheScalarOnesBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = { nan, -inf, -9.0f, -8.0f, -0.0f, 0.0f, 3.0f, 8.0f, 9.0f, inf };
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    for (const float a : values)
        for (const float b : values)
        {
            using Lanes = Float4;
            const Lanes x { a, b };
            const Lanes limited = simd::limit (-8.0f, 8.0f, x), negated = -x, magnitude = simd::abs (x);
            const Lanes chosen = x > 0.0f ? x : simd::splat<Lanes> (1.0f);
            for (const auto [lane, scalar] : { std::pair { 0, a }, std::pair { 1, b } })
            {
                const auto get = [lane = lane] (Lanes l) { return l[lane]; };
                EXPECT_TRUE (same (get (limited), juce::jlimit (-8.0f, 8.0f, scalar))) << "limit of " << scalar;
                EXPECT_TRUE (same (get (negated), -scalar)) << "negation of " << scalar;
                EXPECT_TRUE (same (get (magnitude), std::abs (scalar))) << "abs of " << scalar;
                EXPECT_TRUE (same (get (chosen), scalar > 0.0f ? scalar : 1.0f)) << "choice at " << scalar;
            }
        }
}

// The helpers on doubles follow the scalar rules as the float ones do (abs clears only the sign bit, limit lets
// NaN through), and the conversions between four floats and two pairs of doubles keep every lane in its place.
TEST (Simd, DoubleLanesAndConversionsKeepTheScalarRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = { nan, -1.0e300, -9.0, -0.0, 0.0, 3.0e-310, 9.0 };
    const auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    for (const double a : values)
        for (const double b : values)
        {
            const simd::Double2 x { a, b };
            const auto limited = simd::limit (-8.0, 8.0, x), magnitude = simd::abs (x);
            for (int lane = 0; lane < 2; ++lane)
            {
                const double scalar = lane == 0 ? a : b;
                EXPECT_TRUE (same (limited[lane], juce::jlimit (-8.0, 8.0, scalar))) << "limit of " << scalar;
                EXPECT_TRUE (same (magnitude[lane], std::abs (scalar))) << "abs of " << scalar;
            }
        }

    const Float4 f { 1.5f, -2.25f, 1.0e-40f, -0.0f };
    const auto low = simd::lowToDouble (f), high = simd::highToDouble (f);
    const double expected[] = { 1.5, -2.25, static_cast<double> (1.0e-40f), -0.0 };
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_TRUE (same (low[k], expected[k])) << "lane " << k;
        EXPECT_TRUE (same (high[k], expected[k + 2])) << "lane " << k + 2;
    }
    const Float4 back = simd::toFloat (simd::Double2 { 1.0 / 3.0, -0.0 }, simd::Double2 { 1.0e300, 2.5 });
    const float rounded[] = { static_cast<float> (1.0 / 3.0), -0.0f, std::numeric_limits<float>::infinity(), 2.5f };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (bitsOf (back[k]), bitsOf (rounded[k])) << "lane " << k;
}
