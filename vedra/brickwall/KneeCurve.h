#pragma once

#include <cmath>

namespace brickwall
{
/** Static gain of a limiter around its ceiling: 1 below the knee, ceiling / level above it and a
    parabola in dB between, continuous on both sides. A knee of 0 dB (or less) is a hard knee. */
class KneeCurve
{
public:
    /** ceilingLinear: the level the gain limits to; thresholdDb: the knee's centre in dB (normally the
        same level in dB); kneeDb: the knee's full width. */
    void set (float ceilingLinear, float thresholdDb, float kneeDb) noexcept;

    /** Replaces each of n levels (linear, finite, >= 0) by the gain (0..1) that brings it under the curve. */
    void levelsToGains (float* values, int n) const noexcept;

    float getCeiling() const noexcept { return ceiling; }
    float getLowerEdge() const noexcept { return lowerEdge; }
    float getUpperEdge() const noexcept { return upperEdge; }

private:
    struct LevelsToGains;

    float kneeGain (float level) const noexcept
    {
        const auto d = 20.0f * std::log10 (level) - threshold + halfKnee;
        return std::exp (-0.05f * 2.302585093f * d * d * inverseTwoKnee); // 10^(-d^2 / 2K / 20)
    }

    float ceiling = 1.0f, threshold = 0.0f, halfKnee = 0.0f;
    float lowerEdge = 1.0f, upperEdge = 1.0f, inverseTwoKnee = 0.0f;
};
} // namespace brickwall
