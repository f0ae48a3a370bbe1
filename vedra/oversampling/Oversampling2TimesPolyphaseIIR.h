#pragma once

#include "vedra/oversampling/OversamplingStage.h"
#include <vector>

namespace vedra
{
/** 2x stage with minimum-phase half-band IIR filters: two parallel cascades of first-order all-pass
    sections (in z^-2), one of them delayed by a sample. Cheap, with a fractional latency.
    Up to half of juce::dsp::SIMDRegister<SampleType>::size() channels (2), processed together in its
    lanes: the first half of the lanes runs the direct cascade, the second half the delayed one. */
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

    static constexpr size_t half = Vec::size() / 2;

    /** Section k of both cascades in one register: the direct path's coefficient in the first half of
        the lanes, the delayed path's (without its unit delay) in the second half; the shorter cascade
        is padded with coefficient 1 and zero state, which passes its signal through. Also the
        filter's phase delay near 0 Hz. */
    struct Design
    {
        std::vector<Vec> coefficients;
        SampleType latency = 0;
    };

    static Design design (SampleType transitionWidth, SampleType stopbandDb);

    static constexpr size_t chunkSize = 256;

    Design up, down;
    SampleType latency;
    std::vector<Vec> stateUp, stateDown, scratchIn, scratchOut;
    Vec delayDown;
};
} // namespace vedra
