#pragma once

#include "vedra/oversampling/OversamplingStage.h"
#include "vedra/util/Simd.h"
#include <vector>

namespace vedra
{

/** 2x stage with minimum-phase half-band IIR filters: two parallel cascades of first-order all-pass
    sections (in z^-2), one of them delayed by a sample. Cheap, with a fractional latency.
    One or two channels, processed together in the four lanes of a vector: lanes 0 and 1 run the
    direct cascade of each channel, lanes 2 and 3 the delayed one. */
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

    /** The most stages raiseThrough and lowerThrough take at once. */
    static constexpr size_t maximumRun = 3;

    /** Raises input through numStages (1 to maximumRun) consecutive stages, each feeding the next, in
        one pass into the buffer of the last one, as their processSamplesUp one after the other would;
        the buffers of the others are left as they were. */
    static void raiseThrough (Oversampling2TimesPolyphaseIIR* const* stages, size_t numStages,
                              const juce::dsp::AudioBlock<const SampleType>& input) noexcept;

    /** Brings the buffer of the last of numStages consecutive stages down through all of them into
        output in one pass, as their processSamplesDown one after the other would. */
    static void lowerThrough (Oversampling2TimesPolyphaseIIR* const* stages, size_t numStages,
                              const juce::dsp::AudioBlock<SampleType>& output) noexcept;

private:
    using Vec = simd::Vector<SampleType, 4>;

    /** Section k of both cascades in one vector: the direct path's coefficient in lanes 0 and 1, the
        delayed path's (without its unit delay) in lanes 2 and 3; the shorter cascade is padded with
        coefficient 1 and zero state, which passes its signal through unchanged. Also the filter's
        phase delay near 0 Hz. */
    struct Design
    {
        std::vector<Vec> coefficients;
        SampleType latency = 0;
    };

    static Design design (SampleType transitionWidth, SampleType stopbandDb);

    Design up, down;
    SampleType latency;
    std::vector<Vec> stateUp, stateDown;
    Vec lastDown {}; // the cascades' outputs of the last sample down: lanes 2 and 3 are still to be added
};
} // namespace vedra
