#include "vedra/oversampling/Oversampling2TimesEquirippleFIR.h"

namespace vedra
{
namespace
{
constexpr size_t historySlack = 512;

template <typename SampleType>
std::vector<SampleType> designHalfBand (SampleType transitionWidth, SampleType stopbandDb)
{
    const auto fir = juce::dsp::FilterDesign<SampleType>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const auto* taps = fir->getRawCoefficients();
    return { taps, taps + fir->getFilterOrder() + 1 };
}
} // namespace

template <typename SampleType>
Oversampling2TimesEquirippleFIR<SampleType>::Oversampling2TimesEquirippleFIR (size_t channels,
                                                                              SampleType transitionWidthUp, SampleType stopbandDbUp,
                                                                              SampleType transitionWidthDown, SampleType stopbandDbDown)
    : OversamplingStage<SampleType> (channels, 2),
      coefficientsUp (designHalfBand (transitionWidthUp, stopbandDbUp)),
      coefficientsDown (designHalfBand (transitionWidthDown, stopbandDbDown)),
      historyUp (channels), historyDown (channels), centreDelay (channels), centrePosition (channels, 0)
{
    for (size_t ch = 0; ch < channels; ++ch)
    {
        initHistory (historyUp[ch], (coefficientsUp.size() + 1) / 2);
        initHistory (historyDown[ch], (coefficientsDown.size() + 1) / 2);
        centreDelay[ch].assign (coefficientsDown.size() / 4 + 1, SampleType (0));
    }
}

template <typename SampleType>
void Oversampling2TimesEquirippleFIR<SampleType>::initHistory (History& h, size_t windowLength)
{
    h.store.assign (windowLength + historySlack, SampleType (0));
    h.offset = 0;
}

template <typename SampleType>
SampleType* Oversampling2TimesEquirippleFIR<SampleType>::window (History& h, size_t windowLength) noexcept
{
    if (h.offset + windowLength > h.store.size())
    {
        std::copy (h.store.begin() + static_cast<std::ptrdiff_t> (h.offset),
                   h.store.begin() + static_cast<std::ptrdiff_t> (h.offset + windowLength),
                   h.store.begin());
        h.offset = 0;
    }

    return h.store.data() + h.offset;
}

template <typename SampleType>
SampleType Oversampling2TimesEquirippleFIR<SampleType>::getLatencyInSamples() const noexcept
{
    return static_cast<SampleType> (coefficientsUp.size() - 1 + coefficientsDown.size() - 1) * SampleType (0.5);
}

template <typename SampleType>
void Oversampling2TimesEquirippleFIR<SampleType>::reset() noexcept
{
    OversamplingStage<SampleType>::reset();

    for (auto* histories : { &historyUp, &historyDown })
        for (auto& h : *histories)
        {
            std::fill (h.store.begin(), h.store.end(), SampleType (0));
            h.offset = 0;
        }

    for (auto& d : centreDelay)
        std::fill (d.begin(), d.end(), SampleType (0));

    std::fill (centrePosition.begin(), centrePosition.end(), size_t (0));
}

// With N taps, w[j] below is slot 2j of the full N-slot history (newest in slot N - 1), so the
// symmetric pair (k, N - 1 - k) of even k is (k / 2, (N - 1 - k) / 2) and the order of the sums is
// that of the full-history form.

template <typename SampleType>
void Oversampling2TimesEquirippleFIR<SampleType>::processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept
{
    const auto* fir = coefficientsUp.data();
    const auto N = coefficientsUp.size();
    const auto Ndiv2 = N / 2;
    const auto M = (N + 1) / 2;
    const auto numSamples = input.getNumSamples();

    for (size_t ch = 0; ch < input.getNumChannels(); ++ch)
    {
        auto* out = this->buffer.getWritePointer (static_cast<int> (ch));
        const auto* in = input.getChannelPointer (ch);
        auto& history = historyUp[ch];

        for (size_t i = 0; i < numSamples; ++i)
        {
            auto* w = window (history, M);
            w[M - 1] = SampleType (2) * in[i];

            auto sum = SampleType (0);
            for (size_t k = 0; k < Ndiv2; k += 2)
                sum += (w[k / 2] + w[(N - 1 - k) / 2]) * fir[k];

            out[i << 1] = sum;
            out[(i << 1) + 1] = w[(Ndiv2 + 1) / 2] * fir[Ndiv2];
            ++history.offset;
        }
    }
}

template <typename SampleType>
void Oversampling2TimesEquirippleFIR<SampleType>::processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    const auto* fir = coefficientsDown.data();
    const auto N = coefficientsDown.size();
    const auto Ndiv2 = N / 2;
    const auto Ndiv4 = Ndiv2 / 2;
    const auto M = (N + 1) / 2;
    const auto numSamples = output.getNumSamples();

    for (size_t ch = 0; ch < output.getNumChannels(); ++ch)
    {
        const auto* in = this->buffer.getReadPointer (static_cast<int> (ch));
        auto* out = output.getChannelPointer (ch);
        auto& history = historyDown[ch];
        auto* centre = centreDelay[ch].data();
        auto pos = centrePosition[ch];

        for (size_t i = 0; i < numSamples; ++i)
        {
            auto* w = window (history, M);
            w[M - 1] = in[i << 1];

            auto sum = SampleType (0);
            for (size_t k = 0; k < Ndiv2; k += 2)
                sum += (w[k / 2] + w[(N - 1 - k) / 2]) * fir[k];

            sum += centre[pos] * fir[Ndiv2];
            centre[pos] = in[(i << 1) + 1];
            out[i] = sum;

            ++history.offset;
            pos = (pos == 0 ? Ndiv4 : pos - 1);
        }

        centrePosition[ch] = pos;
    }
}

template class Oversampling2TimesEquirippleFIR<float>;
} // namespace vedra
