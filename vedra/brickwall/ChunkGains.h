#pragma once

#include <algorithm>

#include <juce_core/juce_core.h>

#include "vedra/util/Simd.h"

namespace brickwall
{
/** The last step of both limiters: each delayed sample times its gain, clamped to +-limit, so that no
    sample leaves above the ceiling whatever the rounding of the gain. */
inline void applyClampedGains (float* samples, const float* gains, float limit, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        samples[i] = juce::jlimit (-limit, limit, samples[i] * gains[i]);
}

/** The lowest of 1 and n gains (for the gain meters). */
inline float lowestGain (const float* gains, int n) noexcept
{
    using namespace vedra::simd;
    auto lowest = broadcast (1.0f);
    auto i = 0;
    for (; i + 4 <= n; i += 4)
        lowest = min (load (gains + i), lowest);
    for (; i < n; ++i)
        lowest[0] = std::min (lowest[0], gains[i]);
    return std::min (std::min (lowest[0], lowest[1]), std::min (lowest[2], lowest[3]));
}
} // namespace brickwall
