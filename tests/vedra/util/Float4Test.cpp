#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "vedra/util/Float4.h"

using vedra::Float4;
namespace Float4Ops = vedra::Float4Ops;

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
        const Float4 y = f (Float4Ops::load (x));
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
TEST (Float4, Log2IsWithinOneAndAHalfUlpOverThePositiveFloats)
{
    const auto log2 = [] (Float4 x) { return Float4Ops::log2 (x); };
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
        EXPECT_EQ (lane0 (log2 (Float4Ops::broadcast (c.x))), c.expected) << c.what;
    EXPECT_TRUE (std::isnan (lane0 (log2 (Float4Ops::broadcast (std::nanf ("")))))) << "NaN stays NaN";
    for (const float belowNormal : { 0.0f, std::numeric_limits<float>::denorm_min(), 0x1.fffffcp-127f })
    {
        const float y = lane0 (log2 (Float4Ops::broadcast (belowNormal)));
        EXPECT_TRUE (y >= -127.0f && y <= -126.0f) << "log2 (" << belowNormal << ") = " << y << " must read at most log2 of the smallest normal float";
    }
}

// Over the range where e^x is a normal float: every 17th float from 2^-12 out to either end, and more
// sparsely the tiny x, where e^x is 1 + x. Measured: 0.99 ulp from the exact value.
TEST (Float4, ExpIsWithinOneUlpWhereTheResultIsNormal)
{
    const auto exp = [] (Float4 x) { return Float4Ops::exp (x); };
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
        EXPECT_EQ (lane0 (exp (Float4Ops::broadcast (c.x))), c.expected) << c.what;
    EXPECT_TRUE (std::isnan (lane0 (exp (Float4Ops::broadcast (std::nanf ("")))))) << "NaN stays NaN";
}

// min and max return their second operand where a lane is NaN (like minps and maxps), which the gain curve
// relies on to read a NaN level as silence; abs and sqrt lane by lane; allOf needs all four lanes.
TEST (Float4, LaneHelpersKeepTheirNaNAndLaneRules)
{
    const float nan = std::nanf ("");
    const Float4 a { 1.0f, -2.0f, nan, 4.0f }, b { 3.0f, -5.0f, 6.0f, nan };
    const Float4 low = Float4Ops::min (a, b), high = Float4Ops::max (a, b);
    const float expectedLow[] = { 1.0f, -5.0f, 6.0f, nan }, expectedHigh[] = { 3.0f, -2.0f, 6.0f, nan };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_TRUE (std::isnan (expectedLow[k]) ? std::isnan (low[k]) : low[k] == expectedLow[k]) << "min, lane " << k;
        EXPECT_TRUE (std::isnan (expectedHigh[k]) ? std::isnan (high[k]) : high[k] == expectedHigh[k]) << "max, lane " << k;
    }

    const Float4 magnitudes = Float4Ops::abs (Float4 { -1.5f, 2.0f, -0.0f, -infinity });
    const Float4 roots = Float4Ops::sqrt (Float4 { 4.0f, 2.0f, 0.0f, infinity });
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (magnitudes[k], (Float4 { 1.5f, 2.0f, 0.0f, infinity })[k]) << "abs, lane " << k;
        EXPECT_EQ (roots[k], std::sqrt ((Float4 { 4.0f, 2.0f, 0.0f, infinity })[k])) << "sqrt, lane " << k;
    }

    EXPECT_TRUE (Float4Ops::allOf (Float4 { 1, 2, 3, 4 } > 0.0f));
    for (int k = 0; k < 4; ++k)
    {
        Float4 v { 1, 2, 3, 4 };
        v[k] = -1.0f;
        EXPECT_FALSE (Float4Ops::allOf (v > 0.0f)) << "lane " << k << " false";
    }
}

TEST (Float4, ShufflesPairAndSplitLanes)
{
    const Float4 a { 0, 1, 2, 3 }, b { 4, 5, 6, 7 };
    struct Case { const char* what; Float4 result; Float4 expected; };
    const Case cases[] = { { "zipLow", Float4Ops::zipLow (a, b), Float4 { 0, 4, 1, 5 } },
                           { "zipHigh", Float4Ops::zipHigh (a, b), Float4 { 2, 6, 3, 7 } },
                           { "lowHalves", Float4Ops::lowHalves (a, b), Float4 { 0, 1, 4, 5 } },
                           { "highHalves", Float4Ops::highHalves (a, b), Float4 { 2, 3, 6, 7 } } };
    for (const auto& c : cases)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (c.result[k], c.expected[k]) << c.what << ", lane " << k;
}

// Every length up to three vectors and a bit, so that each remainder of four is seen; the samples past the
// end stay untouched.
TEST (Float4, TransformMapsEverySampleAndNoMore)
{
    for (int n = 0; n <= 13; ++n)
    {
        std::vector<float> data (static_cast<size_t> (n) + 4, -1.0f);
        for (int i = 0; i < n; ++i)
            data[static_cast<size_t> (i)] = static_cast<float> (i);
        Float4Ops::transform (data.data(), n, [] (Float4 x) { return x * 2.0f + 1.0f; });
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (data[static_cast<size_t> (i)], 2.0f * static_cast<float> (i) + 1.0f) << "length " << n << ", sample " << i;
        for (size_t i = static_cast<size_t> (n); i < data.size(); ++i)
            EXPECT_EQ (data[i], -1.0f) << "length " << n << ": written past the end at " << i;
    }
}
