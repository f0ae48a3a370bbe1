/*
 * Follows the peaks of rectified samples, with separate state for each channel. A sample at or
 * above the envelope moves it by the attack coefficient and reloads the hold counter; lower
 * samples first use up that counter, then let the envelope decay. prepare and the time setters go
 * through update, so processSample works from ready coefficients. prepare must come first, because
 * the state vector starts empty.
 */
#include "BallisticsHoldFilter.h"

namespace vedra
{
template <typename SampleType>
void BallisticsHoldFilter<SampleType>::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    state.assign (static_cast<size_t> (juce::jmax (1, numChannels)), ChannelState {});
    update();
}

template <typename SampleType>
void BallisticsHoldFilter<SampleType>::reset() noexcept
{
    for (auto& s : state)
        s = ChannelState {};
}

template <typename SampleType>
SampleType BallisticsHoldFilter<SampleType>::coefficient (double fs, SampleType ms) noexcept
{
    // Avoids dividing by zero; a coefficient of 0 makes the envelope land on x in one step. At
    // 44100 Hz, 100 ms gives about 0.9986.
    if (ms == 0)
        return 0;
    // Single precision on purpose: the follower's ballistics are defined by this exact expression.
    return static_cast<SampleType> (std::exp ((1.0f / static_cast<float> (fs)) * -6.2831855f * 1000.0f / static_cast<float> (ms)));
}

template <typename SampleType>
void BallisticsHoldFilter<SampleType>::update() noexcept
{
    attackCoeff = coefficient (sampleRate, attackMs);
    release1Coeff = coefficient (sampleRate, release1Ms);
    release2Coeff = coefficient (sampleRate, release2Ms);
    holdSamples = juce::jmax (0, static_cast<int> (std::nearbyint (sampleRate * static_cast<double> (holdMs) * 0.001)));
}

template <typename SampleType>
SampleType BallisticsHoldFilter<SampleType>::processSample (int channel, SampleType x) noexcept
{
    auto& s = state[static_cast<size_t> (channel)];
    // Lets a shortened hold time take effect on a count already running.
    s.hold = juce::jmin (s.hold, holdSamples);

    if (mode == Mode::singleRelease)
    {
        if (x >= s.envelope)
        {
            s.envelope = x + (s.envelope - x) * attackCoeff;
            s.hold = holdSamples;
        }
        else if (s.hold < 1)
            s.envelope = x + (s.envelope - x) * release1Coeff;
        else
            --s.hold;
        return s.envelope;
    }

    // The test uses the average, so a branch may lie above x and still move at attack speed: with
    // branches 0.2 and 0.6, an x of 0.5 pulls the second one down.
    if (x >= s.envelope)
    {
        s.branch1 = x + (s.branch1 - x) * attackCoeff;
        s.branch2 = x + (s.branch2 - x) * attackCoeff;
        s.hold = holdSamples;
    }
    else if (s.hold < 1)
    {
        s.branch1 = x + (s.branch1 - x) * release1Coeff;
        s.branch2 = x + (s.branch2 - x) * release2Coeff;
    }
    else
        --s.hold;
    s.envelope = (s.branch1 + s.branch2) * static_cast<SampleType> (0.5);
    return s.envelope;
}

template class BallisticsHoldFilter<float>;
template class BallisticsHoldFilter<double>;
} // namespace vedra
