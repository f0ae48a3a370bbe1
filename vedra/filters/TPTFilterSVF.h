#pragma once

#include "vedra/filters/TPTFilterCascade.h"
#include "vedra/util/Simd.h"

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

    /** The recursion of a filter of a type of the table for channels a and b (prepared ones; the same
        for one channel) in lanes 0 and 1 of the vector Pair (see vedra/util/Simd.h), for a sample loop of its own that
        ticks it where process would filter: bit for bit the same output. storeLanes takes the states back. */
    template <typename Pair>
    TPTSVFLanes<Pair> loadLanes (size_t a, size_t b) const noexcept
    {
        const auto& c = section;
        using simd::splat;
        return { Pair { c.s1[a], c.s1[b] }, Pair { c.s2[a], c.s2[b] }, splat<Pair> (c.g), splat<Pair> (c.kPlusG), splat<Pair> (c.h),
                 splat<Pair> (c.low), splat<Pair> (c.band), splat<Pair> (c.high) };
    }

    template <typename Pair>
    void storeLanes (const TPTSVFLanes<Pair>& lanes, size_t a, size_t b) noexcept
    {
        section.s1[a] = lanes.z1[0];
        section.s2[a] = lanes.z2[0];
        section.s1[b] = lanes.z1[1];
        section.s2[b] = lanes.z2[1];
    }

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
