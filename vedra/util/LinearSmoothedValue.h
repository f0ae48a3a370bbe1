#pragma once

#include "vedra/util/SmoothedValueBase.h"

namespace vedra
{
/** A gain (or any value) that moves to a new target in a straight line over a fixed number of
    samples, with one independent ramp per channel. A new value has one ramp at 0. Audio thread only. */
template <typename SampleType>
class LinearSmoothedValue : public SmoothedValueBase<SampleType, LinearSmoothedValue<SampleType>>
{
public:
    LinearSmoothedValue();

    /** Ramp length = floor (sampleRate * rampSeconds) samples. Allocates only when numRamps (1 or more)
        changes; the ramps then all start at the old first target. Every ramp snaps to its target. */
    void reset (double sampleRate, double rampSeconds, int numRamps = 1);

    /** Starts a ramp from the present value; a value equal to the target is ignored, and with a ramp
        length of 0 the value is taken at once. */
    void setTargetValue (int ramp, SampleType newTarget) noexcept;

    /** setTargetValue for every ramp. */
    void setTargetValue (SampleType newTarget) noexcept;

    /** Sets current and target of every ramp at once, ending any ramp. */
    void setCurrentAndTargetValue (SampleType newValue) noexcept;

    /** Advances the ramp by one sample and returns its value; a settled ramp returns its target. */
    SampleType getNextValue (int ramp) noexcept
    {
        const auto r = static_cast<size_t> (ramp);

        if (this->countdown[r] <= 0)
            return this->target[r];

        // The last step lands on the target itself, so that rounding in the steps never leaves a residue.
        if (--this->countdown[r] == 0)
            this->current[r] = this->target[r];
        else
            this->current[r] += step[r];

        return this->current[r];
    }

private:
    std::vector<SampleType> step;
};
} // namespace vedra
