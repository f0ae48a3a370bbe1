#pragma once

#include <juce_dsp/juce_dsp.h>
#include <vector>

#include "vedra/util/VectorOps.h"

namespace vedra
{
/** What the linear and the curved smoothed gains share: a set of independent ramps, each with a
    current and a target value, and the way a ramp is applied to a block as a gain.
    Derived supplies getNextValue (int ramp). Audio thread only; nothing here allocates except reset. */
template <typename SampleType, typename Derived>
class SmoothedValueBase
{
public:
    /** Number of independent ramps (channels) this value holds. */
    int getNumRamps() const noexcept { return static_cast<int> (target.size()); }

    /** True while the given ramp has samples left before it reaches its target. */
    bool isSmoothing (int ramp) const noexcept { return countdown[static_cast<size_t> (ramp)] > 0; }

    /** True while any ramp is still moving. */
    bool isSmoothing() const noexcept
    {
        for (auto c : countdown)
            if (c > 0)
                return true;
        return false;
    }

    /** The value the ramp has reached (its target once settled). */
    SampleType getCurrentValue (int ramp = 0) const noexcept { return current[static_cast<size_t> (ramp)]; }
    /** The value the ramp is moving to. */
    SampleType getTargetValue (int ramp = 0) const noexcept { return target[static_cast<size_t> (ramp)]; }

    /** When set, applyGain divides by the value instead of multiplying (the inverse of a gain). */
    void setInverse (bool shouldDivide) noexcept { inverse = shouldDivide; }

    /** Scales the block in place. One ramp with a block of two or more channels drives every channel
        with the same per-sample gain; otherwise ramp i drives channel i, and channels without a ramp
        are left untouched. Settled ramps cost one vector multiply per channel. */
    void applyGain (const juce::dsp::AudioBlock<SampleType>& block) noexcept
    {
        const auto numChannels = static_cast<int> (block.getNumChannels());

        if (getNumRamps() == 1 && numChannels >= 2)
        {
            applyRamp (0, block);
            return;
        }

        for (int ch = 0; ch < juce::jmin (getNumRamps(), numChannels); ++ch)
            applyRamp (ch, block.getSingleChannelBlock (static_cast<size_t> (ch)));
    }

protected:
    SmoothedValueBase() = default;

    /** Sizes the ramps; new ramps take the old first target so that a resized value does not jump. */
    void resizeRamps (int numRamps)
    {
        if (numRamps == getNumRamps())
            return;

        const auto firstTarget = target.empty() ? SampleType (0) : target.front();
        const auto n = static_cast<size_t> (numRamps);
        current.assign (n, firstTarget);
        target.assign (n, firstTarget);
        countdown.assign (n, 0);
    }

    void snapToTargets() noexcept
    {
        current = target;
        std::fill (countdown.begin(), countdown.end(), 0);
    }

    std::vector<SampleType> current, target;
    std::vector<int> countdown;
    int stepsToTarget = 0;
    bool inverse = false;

private:
    void applyRamp (int ramp, const juce::dsp::AudioBlock<SampleType>& block) noexcept
    {
        auto& self = static_cast<Derived&> (*this);
        const auto numChannels = block.getNumChannels();
        const auto numSamples = block.getNumSamples();
        size_t i = 0;

        for (; i < numSamples && isSmoothing (ramp); ++i)
        {
            const auto gain = self.getNextValue (ramp);

            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                auto& x = block.getChannelPointer (ch)[i];
                x = inverse ? x / gain : x * gain;
            }
        }

        if (i == numSamples)
            return;

        const auto t = target[static_cast<size_t> (ramp)];
        const auto gain = inverse ? SampleType (1) / t : t;

        for (size_t ch = 0; ch < numChannels; ++ch)
            VectorOps::scale (block.getChannelPointer (ch) + i, gain, static_cast<int> (numSamples - i));
    }
};
} // namespace vedra
