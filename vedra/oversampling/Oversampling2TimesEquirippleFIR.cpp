/*
 * Doubles and halves the sample rate with symmetric half-band FIR filters, computing only the
 * non-zero taps. Going up, convolvePairs yields the even output samples and a delayed, scaled copy
 * of the input the odd ones; going down, even input samples pass through convolvePairs, odd ones
 * through a delay to the centre tap, and the two are summed. New samples land behind the kept
 * history, are filtered, then shiftHistory prepares the next chunk or call. Both directions share
 * accumulator and buffer, so calls on one object must not overlap.
 */
#include "vedra/oversampling/Oversampling2TimesEquirippleFIR.h"

namespace vedra
{
namespace
{
template <typename SampleType>
std::vector<SampleType> designHalfBand (SampleType transitionWidth, SampleType stopbandDb)
{
    const auto fir = juce::dsp::FilterDesign<SampleType>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const auto* taps = fir->getRawCoefficients();
    // The order is one less than the number of taps, hence the + 1. The taps are copied because
    // fir releases its coefficients on return.
    return { taps, taps + fir->getFilterOrder() + 1 };
}
} // namespace

// The sizes are computed from the member taps, which is declared first and so already filled. With
// 7 taps: centre 3, historyLength 4, numPairs 2 (taps 0 and 2, mirrored by 6 and 4).
template <typename SampleType>
Oversampling2TimesEquirippleFIR<SampleType>::HalfBand::HalfBand (std::vector<SampleType> t)
    : taps (std::move (t)), centre (taps.size() / 2), historyLength ((taps.size() + 1) / 2), numPairs ((centre + 1) / 2)
{
    // The half-band designs have an odd length whose centre tap sits at an odd index, so that the
    // other odd-indexed taps are the zeros and every even slot of the history holds an input sample.
    jassert (taps.size() % 2 == 1 && centre % 2 == 1);
}

// The delay and history sizes read up and down, so those must stay declared before them.
// Everything is allocated here, which leaves the processing methods free of allocation.
template <typename SampleType>
Oversampling2TimesEquirippleFIR<SampleType>::Oversampling2TimesEquirippleFIR (size_t channels,
                                                                              SampleType transitionWidthUp, SampleType stopbandDbUp,
                                                                              SampleType transitionWidthDown, SampleType stopbandDbDown)
    : OversamplingStage<SampleType> (channels, 2),
      up (designHalfBand (transitionWidthUp, stopbandDbUp)),
      down (designHalfBand (transitionWidthDown, stopbandDbDown)),
      centreDelay (down.taps.size() / 4 + 1),
      historyUp (channels, History (up.historyLength - 1 + chunkSize, SampleType (0))),
      historyDown (channels, History (down.historyLength - 1 + chunkSize, SampleType (0))),
      historyCentre (channels, History (centreDelay + chunkSize, SampleType (0))),
      accumulator (chunkSize, SampleType (0))
{
}

template <typename SampleType>
SampleType Oversampling2TimesEquirippleFIR<SampleType>::getLatencyInSamples() const noexcept
{
    // A symmetric filter of N taps delays by (N - 1) / 2 samples: two 7-tap filters give (6 + 6) *
    // 0.5 = 6.
    return static_cast<SampleType> (up.taps.size() - 1 + down.taps.size() - 1) * SampleType (0.5);
}

template <typename SampleType>
void Oversampling2TimesEquirippleFIR<SampleType>::reset() noexcept
{
    OversamplingStage<SampleType>::reset();

    // The accumulator needs no clearing, since convolvePairs zeroes the part it uses.
    for (auto* histories : { &historyUp, &historyDown, &historyCentre })
        for (auto& h : *histories)
            std::fill (h.begin(), h.end(), SampleType (0));
}

template <typename SampleType>
void Oversampling2TimesEquirippleFIR<SampleType>::convolvePairs (const HalfBand& filter, const SampleType* history,
                                                                 SampleType* acc, size_t numSamples) noexcept
{
    std::fill (acc, acc + numSamples, SampleType (0));
    const auto last = filter.historyLength - 1;

    // Outer loop over the taps, inner over the samples: each sample's sum keeps the order of the taps,
    // and the inner loop has no dependency between iterations, so it vectorises.
    for (size_t m = 0; m < filter.numPairs; ++m)
    {
        const auto tap = filter.taps[2 * m];
        const auto* a = history + m;
        // The mirrored partner of a: with historyLength 4, m = 0 pairs slots 0 and 3, and m = 1
        // pairs slots 1 and 2.
        const auto* b = history + (last - m);

        for (size_t i = 0; i < numSamples; ++i)
            acc[i] += (a[i] + b[i]) * tap;
    }
}

template <typename SampleType>
void Oversampling2TimesEquirippleFIR<SampleType>::shiftHistory (History& history, size_t keep, size_t numSamples) noexcept
{
    // The ranges overlap when keep exceeds numSamples; a forward copy is still correct because the
    // destination starts before the source.
    std::copy (history.begin() + static_cast<std::ptrdiff_t> (numSamples),
               history.begin() + static_cast<std::ptrdiff_t> (numSamples + keep),
               history.begin());
}

template <typename SampleType>
void Oversampling2TimesEquirippleFIR<SampleType>::processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept
{
    const auto keep = up.historyLength - 1;
    const auto centreTap = up.taps[up.centre];
    // With 7 taps this is 2, one slot before the newest sample at i + 3: the centre tap, 3
    // high-rate samples back from odd output 2i + 1, meets input i - 1.
    const auto centreOffset = (up.centre + 1) / 2;
    auto* acc = accumulator.data();

    for (size_t ch = 0; ch < input.getNumChannels(); ++ch)
    {
        auto* out = this->buffer.getWritePointer (static_cast<int> (ch));
        const auto* in = input.getChannelPointer (ch);
        auto& history = historyUp[ch];

        for (size_t start = 0; start < input.getNumSamples(); start += chunkSize)
        {
            // 600 samples run as chunks of 256, 256 and 88.
            const auto n = juce::jmin (chunkSize, input.getNumSamples() - start);
            auto* h = history.data();

            // Inserting a zero between samples would halve the level; doubling the input here
            // restores it for both the even and the odd outputs.
            for (size_t i = 0; i < n; ++i)
                h[keep + i] = SampleType (2) * in[start + i];

            convolvePairs (up, h, acc, n);

            for (size_t i = 0; i < n; ++i)
            {
                out[(start + i) << 1] = acc[i];
                out[((start + i) << 1) + 1] = h[i + centreOffset] * centreTap;
            }

            // Must follow the loop above, which still reads the centre samples from h.
            shiftHistory (history, keep, n);
        }
    }
}

template <typename SampleType>
void Oversampling2TimesEquirippleFIR<SampleType>::processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    const auto keep = down.historyLength - 1;
    const auto centreTap = down.taps[down.centre];
    auto* acc = accumulator.data();

    for (size_t ch = 0; ch < output.getNumChannels(); ++ch)
    {
        const auto* in = this->buffer.getReadPointer (static_cast<int> (ch));
        auto* out = output.getChannelPointer (ch);
        auto& history = historyDown[ch];
        auto& centreHistory = historyCentre[ch];

        for (size_t start = 0; start < output.getNumSamples(); start += chunkSize)
        {
            const auto n = juce::jmin (chunkSize, output.getNumSamples() - start);
            auto* h = history.data();
            auto* c = centreHistory.data();

            // Even samples meet the even taps and odd samples the centre tap, as only
            // even-numbered filter outputs are kept.
            for (size_t i = 0; i < n; ++i)
            {
                h[keep + i] = in[(start + i) << 1];
                c[centreDelay + i] = in[((start + i) << 1) + 1];
            }

            convolvePairs (down, h, acc, n);

            // c[i] is the odd sample from centreDelay pairs ago: with 7 taps that is 2, so output
            // i takes high-rate sample 2i - 3.
            for (size_t i = 0; i < n; ++i)
                out[start + i] = acc[i] + c[i] * centreTap;

            shiftHistory (history, keep, n);
            shiftHistory (centreHistory, centreDelay, n);
        }
    }
}

// The template bodies are in this source file, so another sample type needs its own instantiation
// here to link.
template class Oversampling2TimesEquirippleFIR<float>;
} // namespace vedra
