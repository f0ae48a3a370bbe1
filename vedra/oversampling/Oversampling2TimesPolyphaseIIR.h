#pragma once

#include "vedra/oversampling/OversamplingStage.h"
#include <vector>

namespace vedra
{
/** 2x stage with minimum-phase half-band IIR filters: two parallel cascades of first-order all-pass
    sections (in z^-2), one of them delayed by a sample. Cheap, with a fractional latency. */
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
    /** All-pass coefficients (direct path first, then the delayed path without its unit delay) and the
        filter's phase delay near 0 Hz. */
    struct Design
    {
        std::vector<SampleType> coefficients;
        size_t directStages = 0;
        SampleType latency = 0;
    };

    static Design design (SampleType transitionWidth, SampleType stopbandDb);

    Design up, down;
    SampleType latency;
    std::vector<std::vector<SampleType>> stateUp, stateDown;
    std::vector<SampleType> delayDown;
};
} // namespace vedra
