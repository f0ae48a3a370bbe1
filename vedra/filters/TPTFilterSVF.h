#pragma once

#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace vedra
{
/** Topology-preserving-transform state-variable filter with fixed coefficients: they are computed by
    prepare only, so a setting changed later takes effect at the next prepare. Audio thread only. */
template <typename SampleType>
class TPTFilterSVF
{
public:
    /** Responses; any other type leaves the block unchanged. */
    enum Type
    {
        lowPass = 0,
        bandPass,
        normalisedBandPass,   // unity gain at the centre
        highPass,
        allPass,
        notch
    };

    /** Response, one of Type. */
    void setType (int newType) noexcept { type = newType; }
    /** Cutoff in Hz, below half the sample rate. */
    void setCutoffFrequency (SampleType newCutoffHz) noexcept { cutoffHz = newCutoffHz; }
    /** The Q; 0.70710677 gives a Butterworth response. */
    void setResonance (SampleType newResonance) noexcept { resonance = newResonance; }

    int getType() const noexcept { return type; }
    SampleType getCutoffFrequency() const noexcept { return cutoffHz; }
    SampleType getResonance() const noexcept { return resonance; }

    /** Sizes and clears the states and computes the coefficients from the present settings. */
    void prepare (int numChannels, double sampleRate);

    /** Clears the integrator states. */
    void reset() noexcept;

    /** Filters up to the prepared number of channels in place. */
    void process (const juce::dsp::AudioBlock<SampleType>& block) noexcept;

private:
    template <typename Output>
    void filterBlock (const juce::dsp::AudioBlock<SampleType>& block, Output output) noexcept;
    template <size_t NumChannels, typename Output>
    void filterChannels (const juce::dsp::AudioBlock<SampleType>& block, size_t firstChannel, Output output) noexcept;

    std::vector<SampleType> s1, s2;
    double sampleRate = 44100.0;
    int type = lowPass;
    SampleType cutoffHz = 1000, resonance = SampleType (0.70710677);
    SampleType g = 0, h = 0, R2 = 0, R2plusG = 0;
};
} // namespace vedra
