#include "KneeCurve.h"

#include "vedra/util/Float4.h"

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
    using namespace vedra::Float4Ops;
    const auto lower = broadcast (lowerEdge), upper = broadcast (upperEdge), limit = broadcast (ceiling);
    vedra::Int4 inKnee {};
    transform (values, n, [&] (vedra::Float4 level)
    {
        inKnee |= (level > lower) & (level < upper);
        return level <= lower ? broadcast (1.0f) : (level >= upper ? limit / level : -level);
    });

    if (anyOf (inKnee))
        for (int i = 0; i < n; ++i)
            if (values[i] < 0.0f)
                values[i] = kneeGain (-values[i]);
}
} // namespace brickwall
