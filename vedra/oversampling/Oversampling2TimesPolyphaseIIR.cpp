#include "vedra/oversampling/Oversampling2TimesPolyphaseIIR.h"

namespace vedra
{
namespace
{
/** A cascade of all-pass sections (a + z^-1) / (1 + a z^-1) at the rate of one polyphase branch,
    which are the (a + z^-2) / (1 + a z^-2) sections of the design at the higher rate. */
template <typename Vec>
Vec allPassCascade (const Vec* coefficients, Vec* state, size_t begin, size_t end, Vec x) noexcept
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
        d.coefficients.push_back (Vec::expand (structure.directPath.getObjectPointer (i)->coefficients[0]));

    d.directStages = d.coefficients.size();

    // The first section of the delayed path is the unit delay itself.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        d.coefficients.push_back (Vec::expand (structure.delayedPath.getObjectPointer (i)->coefficients[0]));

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
      scratchIn (2 * chunkSize, Vec::expand (0)),
      scratchOut (2 * chunkSize, Vec::expand (0)),
      delayDown (Vec::expand (0))
{
    jassert (channels <= Vec::size());
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::reset() noexcept
{
    OversamplingStage<SampleType>::reset();
    std::fill (stateUp.begin(), stateUp.end(), Vec::expand (0));
    std::fill (stateDown.begin(), stateDown.end(), Vec::expand (0));
    delayDown = Vec::expand (0);
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::interleave (const SampleType* const* channels, size_t numChannels,
                                                             size_t numFrames, Vec* interleaved) noexcept
{
    auto* lanes = reinterpret_cast<SampleType*> (interleaved);

    for (size_t i = 0; i < numFrames; ++i)
        for (size_t c = 0; c < numChannels; ++c)
            lanes[i * Vec::size() + c] = channels[c][i];
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::deinterleave (const Vec* interleaved, size_t numChannels,
                                                               size_t numFrames, SampleType* const* channels) noexcept
{
    const auto* lanes = reinterpret_cast<const SampleType*> (interleaved);

    for (size_t i = 0; i < numFrames; ++i)
        for (size_t c = 0; c < numChannels; ++c)
            channels[c][i] = lanes[i * Vec::size() + c];
}

// The channels travel together in the lanes of one register, so that one chain of multiply-adds
// serves them all; each lane does exactly the arithmetic of the one-channel form. Unused lanes
// carry zeros. The chunks are interleaved in a separate pass so that the vector loads never wait
// on the scalar stores that fill them.

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept
{
    const auto* coefficients = up.coefficients.data();
    const auto numStages = up.coefficients.size();
    const auto channels = juce::jmin (input.getNumChannels(), Vec::size());
    auto* state = stateUp.data();

    for (size_t start = 0; start < input.getNumSamples(); start += chunkSize)
    {
        const auto n = juce::jmin (chunkSize, input.getNumSamples() - start);
        const SampleType* in[Vec::size()] {};
        SampleType* out[Vec::size()] {};

        for (size_t c = 0; c < channels; ++c)
        {
            in[c] = input.getChannelPointer (c) + start;
            out[c] = this->buffer.getWritePointer (static_cast<int> (c)) + 2 * start;
        }

        interleave (in, channels, n, scratchIn.data());

        for (size_t i = 0; i < n; ++i)
        {
            const auto x = scratchIn[i];
            scratchOut[i << 1] = allPassCascade (coefficients, state, 0, up.directStages, x);
            scratchOut[(i << 1) + 1] = allPassCascade (coefficients, state, up.directStages, numStages, x);
        }

        deinterleave (scratchOut.data(), channels, 2 * n, out);
    }
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    const auto* coefficients = down.coefficients.data();
    const auto numStages = down.coefficients.size();
    const auto channels = juce::jmin (output.getNumChannels(), Vec::size());
    const auto half = Vec::expand (SampleType (0.5));
    auto* state = stateDown.data();
    auto delay = delayDown;

    for (size_t start = 0; start < output.getNumSamples(); start += chunkSize)
    {
        const auto n = juce::jmin (chunkSize, output.getNumSamples() - start);
        const SampleType* in[Vec::size()] {};
        SampleType* out[Vec::size()] {};

        for (size_t c = 0; c < channels; ++c)
        {
            in[c] = this->buffer.getReadPointer (static_cast<int> (c)) + 2 * start;
            out[c] = output.getChannelPointer (c) + start;
        }

        interleave (in, channels, 2 * n, scratchIn.data());

        for (size_t i = 0; i < n; ++i)
        {
            const auto direct = allPassCascade (coefficients, state, 0, down.directStages, scratchIn[i << 1]);
            const auto delayed = allPassCascade (coefficients, state, down.directStages, numStages, scratchIn[(i << 1) + 1]);
            scratchOut[i] = (delay + direct) * half;
            delay = delayed;
        }

        deinterleave (scratchOut.data(), channels, n, out);
    }

    delayDown = delay;
}

template class Oversampling2TimesPolyphaseIIR<float>;
} // namespace vedra
