#pragma once

#include "vedra/util/SmoothedValueBase.h"

namespace vedra
{
/** A smoothed gain whose progress from the start value to the target rises geometrically, from
    0.0001 to 1 over the ramp, so that most of the movement happens towards its end. One ramp.
    Audio thread only. */
template <typename SampleType>
class LogSmoothedValue : public SmoothedValueBase<SampleType, LogSmoothedValue<SampleType>>
{
public:
    LogSmoothedValue();

    /** Ramp length = floor (sampleRate * rampSeconds) samples; leaves exactly one ramp (keeping the old
        first target) and snaps it to its target. */
    void reset (double sampleRate, double rampSeconds);

    /** Starts a ramp from the present value; a value equal to the target is ignored, and with a ramp
        length of 0 the value is taken at once. */
    void setTargetValue (SampleType newTarget) noexcept;

    /** Sets current and target at once, ending any ramp. */
    void setCurrentAndTargetValue (SampleType newValue) noexcept;

    /** Advances the ramp by one sample and returns its value; a settled ramp returns its target. */
    SampleType getNextValue (int ramp = 0) noexcept
    {
        juce::ignoreUnused (ramp);

        if (this->countdown[0] <= 0)
            return this->target[0];

        if (--this->countdown[0] == 0)
        {
            progress = SampleType (1);
            this->current[0] = this->target[0];
        }
        else
        {
            progress = progress * ratio + correction;
            this->current[0] = start + (this->target[0] - start) * progress;
        }

        return this->current[0];
    }

private:
    static constexpr SampleType initialProgress = SampleType (0.0001);
    static constexpr SampleType curveX = SampleType (1.0 / 101.0);

    SampleType start = 0, progress = 1, ratio = 1, correction = 0;
};
} // namespace vedra
