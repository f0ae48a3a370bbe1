#pragma once

#include "vedra/oversampling/OversamplingStage.h"
#include <vector>

namespace vedra
{
/** 2x stage with minimum-phase half-band IIR filters: two parallel cascades of first-order all-pass
    sections (in z^-2), one of them delayed by a sample. Cheap, with a fractional latency.
    Up to juce::dsp::SIMDRegister<SampleType>::size() channels (4), processed together in its lanes. */
template <typename SampleType>
class Oversampling2TimesPolyphaseIIR : public OversamplingStage<SampleType>
{
public:
    /** Transition widths are normalised to the higher rate; attenuations are negative dB (-90). */
    Oversampling2TimesPolyphaseIIR (size_t numChannels,
                                    SampleType normalisedTransitionWidthUp, SampleType stopbandAmplitudeDbUp,
                                    SampleType normalisedTransitionWidthDown, SampleType stopbandAmplitudeDbDown);

    /** Phase delay near 0 Hz of the up and the down filter together, at the higher rate. */
    SampleType getLatencyInSamples() const noexcept override { return latency; }
    void reset() noexcept override;
    void processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept override;
    void processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept override;

private:
    using Vec = juce::dsp::SIMDRegister<SampleType>;

    /** All-pass coefficients (direct path first, then the delayed path without its unit delay), each
        repeated in every lane, and the filter's phase delay near 0 Hz. */
    struct Design
    {
        std::vector<Vec> coefficients;
        size_t directStages = 0;
        SampleType latency = 0;
    };

    static Design design (SampleType transitionWidth, SampleType stopbandDb);

    /** Channel c of frame i goes to lane c of interleaved[i], and back. */
    static void interleave (const SampleType* const* channels, size_t numChannels, size_t numFrames, Vec* interleaved) noexcept;
    static void deinterleave (const Vec* interleaved, size_t numChannels, size_t numFrames, SampleType* const* channels) noexcept;

    static constexpr size_t chunkSize = 256;

    Design up, down;
    SampleType latency;
    std::vector<Vec> stateUp, stateDown, scratchIn, scratchOut;
    Vec delayDown;
};
} // namespace vedra
