#include "vedra/oversampling/Oversampling2TimesPolyphaseIIR.h"

namespace vedra
{
namespace
{
/** A cascade of all-pass sections (a + z^-1) / (1 + a z^-1) at the rate of one polyphase branch,
    which are the (a + z^-2) / (1 + a z^-2) sections of the design at the higher rate. */
template <typename Vec>
Vec allPassCascade (const Vec* coefficients, Vec* state, size_t numStages, Vec x) noexcept
{
    for (size_t n = 0; n < numStages; ++n)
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

    // The first section of the delayed path is the unit delay itself.
    const auto numDirect = static_cast<size_t> (structure.directPath.size());
    const auto numDelayed = static_cast<size_t> (juce::jmax (0, structure.delayedPath.size() - 1));

    for (size_t k = 0; k < juce::jmax (numDirect, numDelayed); ++k)
    {
        Vec c;
        for (size_t lane = 0; lane < Vec::size(); ++lane)
        {
            const bool direct = lane < half;
            const auto index = static_cast<int> (direct ? k : k + 1);
            const auto& path = direct ? structure.directPath : structure.delayedPath;
            c.set (lane, k < (direct ? numDirect : numDelayed) ? path.getObjectPointer (index)->coefficients[0] : SampleType (1));
        }
        d.coefficients.push_back (c);
    }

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
      stateUp (up.coefficients.size(), Vec::expand (0)),
      stateDown (down.coefficients.size(), Vec::expand (0)),
      scratchIn (chunkSize, Vec::expand (0)),
      scratchOut (chunkSize, Vec::expand (0)),
      delayDown (Vec::expand (0))
{
    jassert (channels <= half);
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::reset() noexcept
{
    OversamplingStage<SampleType>::reset();
    std::fill (stateUp.begin(), stateUp.end(), Vec::expand (0));
    std::fill (stateDown.begin(), stateDown.end(), Vec::expand (0));
    delayDown = Vec::expand (0);
}

// The channels travel together in the lanes of one register, each channel once per cascade, so that
// one chain of multiply-adds serves both cascades of every channel; each lane does exactly the
// arithmetic of the one-channel form. Unused lanes carry zeros. The chunks are interleaved in a
// separate pass so that the vector loads never wait on the scalar stores that fill them.

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept
{
    const auto* coefficients = up.coefficients.data();
    const auto numStages = up.coefficients.size();
    const auto channels = juce::jmin (input.getNumChannels(), half);
    auto* state = stateUp.data();

    for (size_t start = 0; start < input.getNumSamples(); start += chunkSize)
    {
        const auto n = juce::jmin (chunkSize, input.getNumSamples() - start);
        auto* lanes = reinterpret_cast<SampleType*> (scratchIn.data());

        // Both cascades take the same input sample.
        for (size_t c = 0; c < channels; ++c)
        {
            const auto* in = input.getChannelPointer (c) + start;
            for (size_t i = 0; i < n; ++i)
                lanes[i * Vec::size() + c] = lanes[i * Vec::size() + half + c] = in[i];
        }

        for (size_t i = 0; i < n; ++i)
            scratchOut[i] = allPassCascade (coefficients, state, numStages, scratchIn[i]);

        // The direct cascade gives the even output samples, the delayed one the odd ones.
        const auto* results = reinterpret_cast<const SampleType*> (scratchOut.data());
        for (size_t c = 0; c < channels; ++c)
        {
            auto* out = this->buffer.getWritePointer (static_cast<int> (c)) + 2 * start;
            for (size_t i = 0; i < n; ++i)
            {
                out[2 * i] = results[i * Vec::size() + c];
                out[2 * i + 1] = results[i * Vec::size() + half + c];
            }
        }
    }
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    const auto* coefficients = down.coefficients.data();
    const auto numStages = down.coefficients.size();
    const auto channels = juce::jmin (output.getNumChannels(), half);
    auto* state = stateDown.data();
    auto* delay = reinterpret_cast<SampleType*> (&delayDown);

    for (size_t start = 0; start < output.getNumSamples(); start += chunkSize)
    {
        const auto n = juce::jmin (chunkSize, output.getNumSamples() - start);
        auto* lanes = reinterpret_cast<SampleType*> (scratchIn.data());

        // The even input samples feed the direct cascade, the odd ones the delayed cascade.
        for (size_t c = 0; c < channels; ++c)
        {
            const auto* in = this->buffer.getReadPointer (static_cast<int> (c)) + 2 * start;
            for (size_t i = 0; i < n; ++i)
            {
                lanes[i * Vec::size() + c] = in[2 * i];
                lanes[i * Vec::size() + half + c] = in[2 * i + 1];
            }
        }

        for (size_t i = 0; i < n; ++i)
            scratchOut[i] = allPassCascade (coefficients, state, numStages, scratchIn[i]);

        const auto* results = reinterpret_cast<const SampleType*> (scratchOut.data());
        for (size_t c = 0; c < channels; ++c)
        {
            auto* out = output.getChannelPointer (c) + start;
            auto d = delay[c];
            for (size_t i = 0; i < n; ++i)
            {
                out[i] = (d + results[i * Vec::size() + c]) * SampleType (0.5);
                d = results[i * Vec::size() + half + c];
            }
            delay[c] = d;
        }
    }
}

template class Oversampling2TimesPolyphaseIIR<float>;
} // namespace vedra
