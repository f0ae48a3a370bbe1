#include "KneeCurve.h"

#include "Float4.h"

#include <algorithm>

namespace brickwall
{
void KneeCurve::set (float ceilingLinear, float thresholdDb, float kneeDb) noexcept
{
    ceiling = ceilingLinear;
    threshold = thresholdDb;
    halfKnee = 0.5f * kneeDb;

    if (kneeDb > 0.0f)
    {
        const auto edgeRatio = std::pow (10.0f, kneeDb / 40.0f);
        lowerEdge = ceilingLinear / edgeRatio;
        upperEdge = ceilingLinear * edgeRatio;
        inverseTwoKnee = 1.0f / (2.0f * kneeDb);
    }
    else
    {
        lowerEdge = upperEdge = ceilingLinear;
        inverseTwoKnee = 0.0f;
    }
}

void KneeCurve::levelsToGains (float* values, int n) const noexcept
{
    // Below and above the knee the gain is a select and a division, four at a time. A level inside the
    // knee is kept negated (levels and gains are never negative) for the logarithm and exponential.
    const auto lower = broadcast4 (lowerEdge), upper = broadcast4 (upperEdge), limit = broadcast4 (ceiling);
    Mask4 inKnee {};
    const auto outsideTheKnee = [&] (float* four)
    {
        const auto level = load4 (four);
        const auto above = limit / level;
        store4 (four, level <= lower ? broadcast4 (1.0f) : (level >= upper ? above : -level));
        inKnee |= (level > lower) & (level < upper);
    };

    auto i = 0;
    for (; i + 4 <= n; i += 4)
        outsideTheKnee (values + i);
    if (i < n)
    {
        float last[4] {};
        std::copy (values + i, values + n, last);
        outsideTheKnee (last);
        std::copy (last, last + (n - i), values + i);
    }

    if (anyLane (inKnee))
        for (i = 0; i < n; ++i)
            if (values[i] < 0.0f)
                values[i] = kneeGain (-values[i]);
}
} // namespace brickwall
