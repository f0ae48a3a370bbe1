#pragma once

#include "vedra/oversampling/OversamplingStage.h"
#include <vector>

namespace vedra
{
/** 2x stage with linear-phase half-band FIR filters (equiripple design): every other tap but the
    centre one is zero, so each output sample costs about a quarter of the taps. */
template <typename SampleType>
class Oversampling2TimesEquirippleFIR : public OversamplingStage<SampleType>
{
public:
    /** Transition widths are normalised to the higher rate; attenuations are negative dB (-90). */
    Oversampling2TimesEquirippleFIR (size_t numChannels,
                                     SampleType normalisedTransitionWidthUp, SampleType stopbandAmplitudeDbUp,
                                     SampleType normalisedTransitionWidthDown, SampleType stopbandAmplitudeDbDown);

    /** (orderUp + orderDown) / 2 samples at the higher rate. */
    SampleType getLatencyInSamples() const noexcept override;
    void reset() noexcept override;
    void processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept override;
    void processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept override;

private:
    /** The history of one filter and channel. Only every other slot of a half-band history ever holds
        a value, so just those are kept, in a window that slides through a longer store and is moved
        back to the start when it reaches the end: the shift costs nothing per sample. */
    struct History
    {
        std::vector<SampleType> store;
        size_t offset = 0;
    };

    static void initHistory (History& h, size_t windowLength);
    static SampleType* window (History& h, size_t windowLength) noexcept;

    std::vector<SampleType> coefficientsUp, coefficientsDown;
    std::vector<History> historyUp, historyDown;
    std::vector<std::vector<SampleType>> centreDelay;
    std::vector<size_t> centrePosition;
};
} // namespace vedra
