/*
 * Filters one or two channels in place with a one-pole low-, high- or all-pass. Changing the
 * cutoff or the rate recomputes the coefficient G at once, while the states survive a cutoff
 * change. processPair picks the loop for the current type, and that loop carries the states from
 * block to block. Two distinct channels need prepare with at least two.
 */
#include "OnePoleTPTFilter.h"

#include <algorithm>
#include <cmath>

namespace vedra
{
void OnePoleTPTFilter::setCutoffFrequency (float newCutoffHz) noexcept
{
    jassert (newCutoffHz > 0.0f && newCutoffHz < sampleRate * 0.5);
    cutoffHz = newCutoffHz;
    update();
}

void OnePoleTPTFilter::prepare (double newSampleRate, int numChannels)
{
    jassert (newSampleRate > 0.0 && numChannels > 0);
    sampleRate = newSampleRate;
    state.assign (static_cast<size_t> (numChannels), 0.0f);
    update();
}

void OnePoleTPTFilter::reset (float value) noexcept
{
    std::fill (state.begin(), state.end(), value);
}

void OnePoleTPTFilter::update() noexcept
{
    // Below half the rate g is positive and finite, so G lies between 0 and 1; at a quarter of the
    // rate g = 1 and G = 0.5.
    const auto g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate));
    G = g / (1 + g);
}

void OnePoleTPTFilter::processPair (float* left, float* right, int numSamples) noexcept
{
    switch (type)
    {
        case Type::lowpass:  processPairOf<Type::lowpass> (left, right, numSamples); break;
        case Type::highpass: processPairOf<Type::highpass> (left, right, numSamples); break;
        case Type::allpass:  processPairOf<Type::allpass> (left, right, numSamples); break;
    }
}

template <OnePoleTPTFilter::Type filterType>
void OnePoleTPTFilter::processPairOf (float* left, float* right, int numSamples) noexcept
{
    // Locals rather than the state vector, which the stores could alias; the two chains overlap.
    // Mono runs channel 0 twice over the same samples, both writes the same value.
    const size_t second = left == right ? 0 : 1;
    float s0 = state[0], s1 = state[second];
    const float g = G;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x0 = left[i], x1 = right[i];
        // With g = 0.5, s0 = 0 and x0 = 1, v0 and y0 are 0.5 and s0 becomes 1.
        const float v0 = g * (x0 - s0), y0 = v0 + s0;
        const float v1 = g * (x1 - s1), y1 = v1 + s1;
        s0 = y0 + v0;
        s1 = y1 + v1;
        left[i] = output (filterType, x0, y0);
        right[i] = output (filterType, x1, y1);
    }
    state[0] = s0;
    state[second] = s1;
}
} // namespace vedra
