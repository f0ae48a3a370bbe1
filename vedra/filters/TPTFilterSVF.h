#pragma once

#include "vedra/filters/TPTFilterCascade.h"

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

    /** Response, one of Type; takes effect at once. */
    void setType (int newType) noexcept;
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
    friend class TPTFilterCascade<SampleType>;

    /** True for a type of the table. */
    bool hasResponse() const noexcept { return juce::isPositiveAndNotGreaterThan (type, static_cast<int> (notch)); }
    /** The output mix of the type, with the prepared damping. */
    void updateMix() noexcept;

    TPTSVFSection<SampleType> section;
    double sampleRate = 44100.0;
    int type = lowPass;
    SampleType cutoffHz = 1000, resonance = SampleType (0.70710677);
    SampleType R2 = 0;
};
} // namespace vedra
