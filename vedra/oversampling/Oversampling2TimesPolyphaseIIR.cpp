#include "vedra/oversampling/Oversampling2TimesPolyphaseIIR.h"

namespace vedra
{
namespace
{
/** A cascade of all-pass sections (a + z^-1) / (1 + a z^-1) at the rate of one polyphase branch,
    which are the (a + z^-2) / (1 + a z^-2) sections of the design at the higher rate. */
template <typename SampleType>
SampleType allPassCascade (const SampleType* coefficients, SampleType* state, size_t begin, size_t end, SampleType x) noexcept
{
    for (auto n = begin; n < end; ++n)
    {
        const auto alpha = coefficients[n];
        const auto y = alpha * x + state[n];
        state[n] = x - alpha * y;
        x = y;
    }

    return x;
}
} // namespace

template <typename SampleType>
typename Oversampling2TimesPolyphaseIIR<SampleType>::Design
Oversampling2TimesPolyphaseIIR<SampleType>::design (SampleType transitionWidth, SampleType stopbandDb)
{
    using Polynomial = juce::dsp::Polynomial<SampleType>;
    const auto structure = juce::dsp::FilterDesign<SampleType>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    Design d;

    for (int i = 0; i < structure.directPath.size(); ++i)
        d.coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

    d.directStages = d.coefficients.size();

    // The first section of the delayed path is the unit delay itself.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        d.coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    // The latency is the phase delay near 0 Hz of the whole filter written as one transfer function
    // (direct + delayed path over their common denominator), computed as the reference design does.
    const auto one = SampleType (1);
    const auto cascade = [one] (const juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<SampleType>>& path)
    {
        Polynomial numerator ({ one }), denominator ({ one });

        for (auto* section : path)
        {
            const auto* c = section->getRawCoefficients();

            if (section->getFilterOrder() == 1)
            {
                numerator = numerator.getProductWith (Polynomial ({ c[0], c[1] }));
                denominator = denominator.getProductWith (Polynomial ({ one, c[2] }));
            }
            else
            {
                numerator = numerator.getProductWith (Polynomial ({ c[0], c[1], c[2] }));
                denominator = denominator.getProductWith (Polynomial ({ one, c[3], c[4] }));
            }
        }

        return std::make_pair (numerator, denominator);
    };

    const auto [n1, d1] = cascade (structure.directPath);
    const auto [n2, d2] = cascade (structure.delayedPath);
    auto numerator = n1.getProductWith (d2).getSumWith (n2.getProductWith (d1));
    auto denominator = d1.getProductWith (d2);

    juce::dsp::IIR::Coefficients<SampleType> whole;
    whole.coefficients.clear();
    const auto inversion = one / denominator[0];

    for (int i = 0; i <= numerator.getOrder(); ++i)
        whole.coefficients.add (numerator[i] * inversion);

    for (int i = 1; i <= denominator.getOrder(); ++i)
        whole.coefficients.add (denominator[i] * inversion);

    d.latency = static_cast<SampleType> (-whole.getPhaseForFrequency (0.0001, 1.0) / (0.0001 * juce::MathConstants<double>::twoPi));
    return d;
}

template <typename SampleType>
Oversampling2TimesPolyphaseIIR<SampleType>::Oversampling2TimesPolyphaseIIR (size_t channels,
                                                                            SampleType transitionWidthUp, SampleType stopbandDbUp,
                                                                            SampleType transitionWidthDown, SampleType stopbandDbDown)
    : OversamplingStage<SampleType> (channels, 2),
      up (design (transitionWidthUp, stopbandDbUp)),
      down (design (transitionWidthDown, stopbandDbDown)),
      latency (up.latency + down.latency),
      stateUp (channels, std::vector<SampleType> (up.coefficients.size(), SampleType (0))),
      stateDown (channels, std::vector<SampleType> (down.coefficients.size(), SampleType (0))),
      delayDown (channels, SampleType (0))
{
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::reset() noexcept
{
    OversamplingStage<SampleType>::reset();

    for (auto* states : { &stateUp, &stateDown })
        for (auto& s : *states)
            std::fill (s.begin(), s.end(), SampleType (0));

    std::fill (delayDown.begin(), delayDown.end(), SampleType (0));
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept
{
    const auto* coefficients = up.coefficients.data();
    const auto numStages = up.coefficients.size();
    const auto numSamples = input.getNumSamples();

    for (size_t ch = 0; ch < input.getNumChannels(); ++ch)
    {
        auto* out = this->buffer.getWritePointer (static_cast<int> (ch));
        const auto* in = input.getChannelPointer (ch);
        auto* state = stateUp[ch].data();

        for (size_t i = 0; i < numSamples; ++i)
        {
            out[i << 1] = allPassCascade (coefficients, state, 0, up.directStages, in[i]);
            out[(i << 1) + 1] = allPassCascade (coefficients, state, up.directStages, numStages, in[i]);
        }
    }
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    const auto* coefficients = down.coefficients.data();
    const auto numStages = down.coefficients.size();
    const auto numSamples = output.getNumSamples();

    for (size_t ch = 0; ch < output.getNumChannels(); ++ch)
    {
        const auto* in = this->buffer.getReadPointer (static_cast<int> (ch));
        auto* out = output.getChannelPointer (ch);
        auto* state = stateDown[ch].data();
        auto delay = delayDown[ch];

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto direct = allPassCascade (coefficients, state, 0, down.directStages, in[i << 1]);
            const auto delayed = allPassCascade (coefficients, state, down.directStages, numStages, in[(i << 1) + 1]);
            out[i] = (delay + direct) * SampleType (0.5);
            delay = delayed;
        }

        delayDown[ch] = delay;
    }
}

template class Oversampling2TimesPolyphaseIIR<float>;
} // namespace vedra
