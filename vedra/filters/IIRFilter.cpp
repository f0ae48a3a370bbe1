/*
 * Runs audio through a first- or second-order recursion whose coefficients are designed lazily.
 * The setters only store a value and raise a flag; the next process call with samples redesigns
 * before it filters, while prepare designs at once. The design leaves normalised coefficients and
 * an order, and the order picks a loop compiled for it. That loop takes channels in pairs and
 * carries each channel's two state values from block to block.
 */
#include "vedra/filters/IIRFilter.h"
#include "vedra/filters/NyquistLimit.h"

#include "vedra/filters/IIRCoefficients.h"

namespace vedra
{
template <typename SampleType>
void IIRFilter<SampleType>::setType (int newType) noexcept
{
    // Checked in debug builds only; in release an out-of-range type is stored, and the design
    // switch then keeps the previous order and coefficients.
    jassert (juce::isPositiveAndNotGreaterThan (newType, static_cast<int> (tiltShelf)));
    type = newType;
    needsRecompute = true;
}

template <typename SampleType>
void IIRFilter<SampleType>::setFrequency (SampleType newFrequencyHz) noexcept
{
    // Stored as requested and limited only at design time, so a later rate change starts from the
    // full value: 30000 Hz is designed as 21609 Hz at a 44100 Hz rate, but as 30000 Hz after
    // prepare with 96000.
    frequencyHz = newFrequencyHz;
    needsRecompute = true;
}

template <typename SampleType>
void IIRFilter<SampleType>::setQ (SampleType newQ) noexcept
{
    Q = newQ;
    needsRecompute = true;
}

template <typename SampleType>
void IIRFilter<SampleType>::setGainFactor (SampleType newGainFactor) noexcept
{
    gainFactor = newGainFactor;
    needsRecompute = true;
}

template <typename SampleType>
void IIRFilter<SampleType>::prepare (int numChannels, double newSampleRate)
{
    jassert (numChannels > 0 && newSampleRate > 0.0);
    sampleRate = newSampleRate;
    // The rate must be stored first, as the design reads it. Designing here also makes the
    // coefficient getters valid before the first block.
    updateProcessing();
    state.assign (static_cast<size_t> (numChannels), { SampleType (0), SampleType (0) });
    prepared = true;
}

template <typename SampleType>
void IIRFilter<SampleType>::reset() noexcept
{
    for (auto& s : state)
        s = { SampleType (0), SampleType (0) };
}

template <typename SampleType>
void IIRFilter<SampleType>::updateProcessing() noexcept
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<SampleType>;
    // The four values are b0, b1, a0, a1, so c[2] is the divisor; the unused b2 and a2 are zeroed
    // so that the getters show nothing left from a second-order design.
    const auto takeFirstOrder = [this] (const std::array<SampleType, 4>& c)
    {
        // Normalised the way juce::dsp::IIR::Coefficients does it, so that both give identical coefficients.
        const auto a0inv = SampleType (1) / c[2];
        order = 1;
        b = { c[0] * a0inv, c[1] * a0inv, SampleType (0) };
        a = { c[3] * a0inv, SampleType (0) };
    };
    // Here the layout is b0, b1, b2, a0, a1, a2, which puts the divisor at c[3].
    const auto takeSecondOrder = [this] (const std::array<SampleType, 6>& c)
    {
        const auto a0inv = SampleType (1) / c[3];
        order = 2;
        b = { c[0] * a0inv, c[1] * a0inv, c[2] * a0inv };
        a = { c[4] * a0inv, c[5] * a0inv };
    };

    const auto cutoff = limitBelowNyquist (frequencyHz, sampleRate);
    switch (type)
    {
        case firstOrderLowPass:  takeFirstOrder (Designs::makeFirstOrderLowPass (sampleRate, cutoff)); break;
        case firstOrderHighPass: takeFirstOrder (Designs::makeFirstOrderHighPass (sampleRate, cutoff)); break;
        case firstOrderAllPass:  takeFirstOrder (Designs::makeFirstOrderAllPass (sampleRate, cutoff)); break;
        case lowPass:            takeSecondOrder (Designs::makeLowPass (sampleRate, cutoff, Q)); break;
        case bandPass:           takeSecondOrder (Designs::makeBandPass (sampleRate, cutoff, Q)); break;
        case highPass:           takeSecondOrder (Designs::makeHighPass (sampleRate, cutoff, Q)); break;
        case allPass:            takeSecondOrder (Designs::makeAllPass (sampleRate, cutoff, Q)); break;
        case notch:              takeSecondOrder (Designs::makeNotch (sampleRate, cutoff, Q)); break;
        case peak:               takeSecondOrder (Designs::makePeakFilter (sampleRate, cutoff, Q, gainFactor)); break;
        case lowShelf:           takeSecondOrder (Designs::makeLowShelf (sampleRate, cutoff, Q, gainFactor)); break;
        case highShelf:          takeSecondOrder (Designs::makeHighShelf (sampleRate, cutoff, Q, gainFactor)); break;
        // The raw form takes the actual sample rate and has the same six-value layout, so it
        // shares the normalising step.
        case tiltShelf:          takeSecondOrder (IIRCoefficients<SampleType>::makeTiltShelfRaw (sampleRate, cutoff, Q, gainFactor)); break;
        default:                 break;
    }

    needsRecompute = false;
}

template <typename SampleType>
template <int Order, size_t NumChannels>
void IIRFilter<SampleType>::filterChannels (const juce::dsp::AudioBlock<SampleType>& block, size_t firstChannel) noexcept
{
    // Coefficients and states are worked on as locals, since writes through x could otherwise
    // alias the members and force reloads for each sample.
    const auto b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[0], a2 = a[1];
    SampleType* x[NumChannels];
    SampleType z0[NumChannels], z1[NumChannels];

    for (size_t c = 0; c < NumChannels; ++c)
    {
        x[c] = block.getChannelPointer (firstChannel + c);
        z0[c] = state[firstChannel + c][0];
        z1[c] = state[firstChannel + c][1];
    }

    // Channels share the sample loop so that their independent recursions overlap in the processor.
    for (size_t i = 0; i < block.getNumSamples(); ++i)
        for (size_t c = 0; c < NumChannels; ++c)
        {
            const auto in = x[c][i];
            const auto out = b0 * in + z0[c];

            if constexpr (Order == 1)
            {
                z0[c] = b1 * in - a1 * out;
            }
            else
            {
                // z0 takes the old z1, so it must be updated before z1 is overwritten. With b0 =
                // b1 = 0.5 and the rest 0, an input of 1, 0 gives 0.5, then 0.5 from z0.
                z0[c] = b1 * in - a1 * out + z1[c];
                z1[c] = b2 * in - a2 * out;
            }

            x[c][i] = out;
        }

    for (size_t c = 0; c < NumChannels; ++c)
        state[firstChannel + c] = { z0[c], z1[c] };
}

template <typename SampleType>
template <int Order>
void IIRFilter<SampleType>::filterBlock (const juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    // Channels beyond the prepared count have no state and pass through unfiltered.
    const auto numChannels = juce::jmin (block.getNumChannels(), state.size());
    size_t ch = 0;

    // Five channels run as 0-1, 2-3, then 4 alone. Writing ch + 1 on the left avoids numChannels -
    // 1, which would wrap round for zero channels.
    for (; ch + 1 < numChannels; ch += 2)
        filterChannels<Order, 2> (block, ch);

    if (ch < numChannels)
        filterChannels<Order, 1> (block, ch);
}

template <typename SampleType>
void IIRFilter<SampleType>::process (const juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    if (! prepared || block.getNumSamples() == 0)
        return;

    // Must come before the order test, because a redesign can change the order.
    if (needsRecompute)
        updateProcessing();

    if (order == 1)
        filterBlock<1> (block);
    else
        filterBlock<2> (block);
}

// The member templates are defined in this source file, so these two instantiations are what other
// sources link against.
template class IIRFilter<float>;
template class IIRFilter<double>;
} // namespace vedra
