#include "KneeCurve.h"

#include "vedra/util/DoubleLanes.h"
#include "vedra/util/Float4.h"

#include <algorithm>
#include <type_traits>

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

/** Below and above the knee the gain is a select and a division, four levels at a time, or eight in code
    compiled for AVX2 (the same operations lane for lane). A level inside the knee is kept negated (levels and
    gains are never negative) for the logarithm and exponential; returns whether there is one. */
struct KneeCurve::LevelsToGains
{
    template <size_t numLanes>
    static bool run (const KneeCurve& curve, float* values, int n) noexcept
    {
        using Floats = std::conditional_t<numLanes == 4, vedra::Float8, vedra::Float4>;
        const Floats lower = Floats {} + curve.lowerEdge, upper = Floats {} + curve.upperEdge, limit = Floats {} + curve.ceiling;
        decltype (lower < upper) inKnee {};
        vedra::Float4Ops::transformInPlace<Floats> (values, n, [&] (Floats& level)
        {
            inKnee |= (level > lower) & (level < upper);
            level = level <= lower ? Floats {} + 1.0f : (level >= upper ? limit / level : -level);
        });
        return vedra::Float4Ops::anyOf (inKnee);
    }
};

void KneeCurve::levelsToGains (float* values, int n) const noexcept
{
    if (vedra::lanes::run<LevelsToGains> (*this, values, n))
        for (int i = 0; i < n; ++i)
            if (values[i] < 0.0f)
                values[i] = kneeGain (-values[i]);
}
} // namespace brickwall
