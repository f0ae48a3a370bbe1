#include "KneeCurve.h"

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
} // namespace brickwall
