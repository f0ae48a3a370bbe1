/*
 * Moves one or more values towards their targets in equal steps, each ramp with its own step and
 * countdown. reset sets the ramp length that later setTargetValue calls divide by.
 */
#include "vedra/util/LinearSmoothedValue.h"

#include <cmath>

namespace vedra
{
template <typename SampleType>
LinearSmoothedValue<SampleType>::LinearSmoothedValue()
{
    this->resizeRamps (1);
    step.assign (1, SampleType (0));
}

template <typename SampleType>
void LinearSmoothedValue<SampleType>::reset (double sampleRate, double rampSeconds, int numRamps)
{
    jassert (numRamps > 0 && sampleRate >= 0.0 && rampSeconds >= 0.0);
    this->resizeRamps (juce::jmax (1, numRamps));
    step.resize (this->target.size(), SampleType (0));
    // Rounds down: 44100 Hz and 0.05 s give 2205 steps. A product below 1 gives 0, and
    // setTargetValue then jumps.
    this->stepsToTarget = static_cast<int> (std::floor (sampleRate * rampSeconds));
    this->snapToTargets();
}

template <typename SampleType>
void LinearSmoothedValue<SampleType>::setTargetValue (int ramp, SampleType newTarget) noexcept
{
    const auto r = static_cast<size_t> (ramp);

    // Repeating the same target must not restart the countdown of a running ramp.
    if (newTarget == this->target[r])
        return;

    this->target[r] = newTarget;

    if (this->stepsToTarget <= 0)
    {
        this->current[r] = newTarget;
        this->countdown[r] = 0;
        return;
    }

    this->countdown[r] = this->stepsToTarget;
    // Measured from the current value, so retargeting mid-ramp continues without a jump: 0.5 to 1
    // in 100 steps adds 0.005 each.
    step[r] = (newTarget - this->current[r]) / static_cast<SampleType> (this->stepsToTarget);
}

template <typename SampleType>
void LinearSmoothedValue<SampleType>::setTargetValue (SampleType newTarget) noexcept
{
    // Ramps already heading for newTarget keep their countdown.
    for (int ramp = 0; ramp < this->getNumRamps(); ++ramp)
        setTargetValue (ramp, newTarget);
}

template <typename SampleType>
void LinearSmoothedValue<SampleType>::setCurrentAndTargetValue (SampleType newValue) noexcept
{
    std::fill (this->target.begin(), this->target.end(), newValue);
    this->snapToTargets();
}

template class LinearSmoothedValue<float>;
} // namespace vedra
