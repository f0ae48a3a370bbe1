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
    /** The taps of one direction with the sizes the convolution needs. */
    struct HalfBand
    {
        explicit HalfBand (std::vector<SampleType> taps);

        std::vector<SampleType> taps;
        size_t centre;        // N / 2: the one odd-indexed tap that is not zero
        size_t historyLength; // (N + 1) / 2: the even-indexed slots of an N-sample history
        size_t numPairs;      // symmetric pairs of non-zero even taps below the centre
    };

    /** One channel's past input, followed by room for a chunk of new input. */
    using History = std::vector<SampleType>;

    static constexpr size_t chunkSize = 256;

    /** acc[i] = sum over pairs m of (h[i + m] + h[i + L - 1 - m]) * taps[2m], in the order of m: the
        same sum, in the same order, as the direct form of the half-band filter. */
    static void convolvePairs (const HalfBand& filter, const SampleType* history, SampleType* acc, size_t numSamples) noexcept;

    /** Keeps the last keep values of the first keep + numSamples, at the front. */
    static void shiftHistory (History& history, size_t keep, size_t numSamples) noexcept;

    HalfBand up, down;
    size_t centreDelay; // samples by which the odd input reaches the centre tap on the way down
    std::vector<History> historyUp, historyDown, historyCentre;
    std::vector<SampleType> accumulator;
};
} // namespace vedra
