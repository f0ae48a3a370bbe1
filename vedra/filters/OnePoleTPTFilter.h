#pragma once

#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace vedra
{
/** First-order topology-preserving-transform filter with the design and the arithmetic of
    juce::dsp::FirstOrderTPTFilter (low-, high- or all-pass), plus a block loop that keeps the states in
    registers and runs two channels side by side. Audio thread only; prepare allocates. */
class OnePoleTPTFilter
{
public:
    using Type = juce::dsp::FirstOrderTPTFilterType;

    OnePoleTPTFilter() noexcept { update(); }

    void setType (Type newType) noexcept { type = newType; }
    /** Cutoff in Hz, above 0 and below half the sample rate. */
    void setCutoffFrequency (float newCutoffHz) noexcept;
    /** Sizes the per-channel states, computes the coefficient for the rate and clears the states. */
    void prepare (double newSampleRate, int numChannels);
    /** Sets every channel's state to value: the low-pass then rests at value for a constant input of value. */
    void reset (float value = 0.0f) noexcept;

    /** One sample of one prepared channel. */
    float processSample (int channel, float x) noexcept
    {
        float& s = state[static_cast<size_t> (channel)];
        const float v = G * (x - s), y = v + s;
        s = y + v;
        return output (type, x, y);
    }

    /** Filters channels 0 and 1 in place, or channel 0 alone when left == right; the same results as
        processSample over the samples in order. */
    void processPair (float* left, float* right, int numSamples) noexcept;

private:
    static float output (Type filterType, float x, float y) noexcept
    {
        return filterType == Type::lowpass ? y : (filterType == Type::highpass ? x - y : 2 * y - x);
    }
    template <Type filterType>
    void processPairOf (float* left, float* right, int numSamples) noexcept;
    void update() noexcept;

    std::vector<float> state;
    double sampleRate = 44100.0;
    float cutoffHz = 1000.0f, G = 0.0f;
    Type type = Type::lowpass;
};
} // namespace vedra
