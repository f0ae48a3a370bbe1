#include "KneeCurve.h"

#include "vedra/util/Simd.h"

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

/** Below and above the knee the gain is a select and a division, four levels at a time, or eight in code
    compiled for AVX2 (the same operations lane for lane). A level inside the knee is kept negated (levels and
    gains are never negative) for the logarithm and exponential; returns whether there is one. */
struct KneeCurve::LevelsToGains
{
    using Lane = float;

    template <typename Floats>
    static bool run (const KneeCurve& curve, float* values, int n) noexcept
    {
        const Floats lower = Floats {} + curve.lowerEdge, upper = Floats {} + curve.upperEdge, limit = Floats {} + curve.ceiling;
        decltype (lower < upper) inKnee {};
        vedra::simd::transformInPlace<Floats> (values, n, [&] (Floats& level)
        {
            inKnee |= (level > lower) & (level < upper);
            level = level <= lower ? Floats {} + 1.0f : (level >= upper ? limit / level : -level);
        });
        return vedra::simd::anyOf (inKnee);
    }
};

void KneeCurve::levelsToGains (float* values, int n) const noexcept
{
    if (vedra::simd::dispatch<LevelsToGains> (*this, values, n))
        for (int i = 0; i < n; ++i)
            if (values[i] < 0.0f)
                values[i] = kneeGain (-values[i]);
}
} // namespace brickwall
