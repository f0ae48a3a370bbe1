/*
 * Sets up the geometric ramp that getNextValue steps through. reset derives ratio and correction
 * from the ramp length, so setTargetValue only has to rewind progress and countdown. Before the
 * first reset the length is 0 and targets apply at once.
 */
#include "vedra/util/LogSmoothedValue.h"

#include <cmath>

namespace vedra
{
template <typename SampleType>
LogSmoothedValue<SampleType>::LogSmoothedValue()
{
    this->resizeRamps (1);
}

template <typename SampleType>
void LogSmoothedValue<SampleType>::reset (double sampleRate, double rampSeconds)
{
    jassert (sampleRate >= 0.0 && rampSeconds >= 0.0);
    this->resizeRamps (1);
    this->stepsToTarget = static_cast<int> (std::floor (sampleRate * rampSeconds));

    if (this->stepsToTarget > 0)
    {
        // r^N = (1/x - 1)^2 = 1 / initialProgress, so the progress reaches 1 after N steps; the
        // correction absorbs what single precision leaves of that identity.
        const auto n = static_cast<SampleType> (this->stepsToTarget);
        // With 4 steps the ratio is 100^(2/4) = 10: progress runs 0.0001, 0.001, 0.01, 0.1, then
        // the target.
        ratio = std::pow (SampleType (1) / curveX - SampleType (1), SampleType (2) / n);
        const auto ratioPowN = std::pow (ratio, n);
        correction = (ratio - SampleType (1)) * (SampleType (1) - initialProgress * ratioPowN) / (ratioPowN - SampleType (1));
    }
    else
    {
        ratio = SampleType (1);
        correction = SampleType (0);
    }

    progress = SampleType (1);
    this->snapToTargets();
}

template <typename SampleType>
void LogSmoothedValue<SampleType>::setTargetValue (SampleType newTarget) noexcept
{
    // Without this, repeating the same target mid-ramp would restart the countdown each time.
    if (newTarget == this->target[0])
        return;

    this->target[0] = newTarget;
    this->countdown[0] = this->stepsToTarget;

    if (this->stepsToTarget <= 0)
    {
        this->current[0] = newTarget;
        progress = SampleType (1);
        return;
    }

    // Starting from the value reached so far avoids a jump when retargeted mid-ramp; the full
    // length runs again.
    start = this->current[0];
    progress = initialProgress;
}

template <typename SampleType>
void LogSmoothedValue<SampleType>::setCurrentAndTargetValue (SampleType newValue) noexcept
{
    this->target[0] = newValue;
    progress = SampleType (1);
    this->snapToTargets();
}

// The member definitions live here, so other sample types would need their own instantiation to
// link.
template class LogSmoothedValue<float>;
} // namespace vedra
