#include "vedra/filters/TPTFilterSVFPlus.h"
#include "vedra/util/VectorOps.h"

#include <array>
#include <cmath>

namespace vedra
{
template <typename SampleType>
TPTFilterSVFPlus<SampleType>::TPTFilterSVFPlus()
{
    updateProcessing();
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::setType (int newType) noexcept
{
    jassert (juce::isPositiveAndNotGreaterThan (newType, static_cast<int> (tilt)));
    type = newType;
    updateProcessing();
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::setCutoffFrequency (SampleType newCutoffHz) noexcept
{
    cutoffHz = newCutoffHz;
    updateProcessing();
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::setQ (SampleType newQ) noexcept
{
    jassert (newQ > 0);
    Q = newQ;
    updateProcessing();
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::setGain (SampleType newGain) noexcept
{
    gain = juce::jmax (minimumGain, newGain);
    updateProcessing();
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::prepare (int numChannels, double newSampleRate)
{
    jassert (numChannels > 0 && newSampleRate > 0.0);
    jassert (cutoffHz > 0 && static_cast<double> (cutoffHz) < newSampleRate * 0.5);
    sampleRate = newSampleRate;
    s1.assign (static_cast<size_t> (numChannels), SampleType (0));
    s2.assign (static_cast<size_t> (numChannels), SampleType (0));
    updateProcessing();
    reset();
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::reset()
{
    std::fill (s1.begin(), s1.end(), SampleType (0));
    std::fill (s2.begin(), s2.end(), SampleType (0));
    const auto numRamps = juce::jmax (1, static_cast<int> (s1.size()));

    for (auto* smoother : { &lowMix, &bandMix, &highMix, &gSmoothed, &kSmoothed })
        smoother->reset (sampleRate, glideSeconds, numRamps);
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::updateProcessing() noexcept
{
    const auto one = SampleType (1);
    const auto g0 = static_cast<SampleType> (std::tan (static_cast<double> (cutoffHz * juce::MathConstants<SampleType>::pi) / sampleRate));
    const auto s = std::sqrt (juce::jmax (SampleType (0), gain));
    const auto k0 = one / Q;
    auto g = g0, k = k0;
    SampleType low = 1, band = 0, high = 0;

    switch (type)
    {
        case bandPass:  low = 0; band = k0; break;
        case highPass:  low = 0; high = 1; break;
        case bell:      k = one / (Q * s); band = gain * k; high = 1; break;
        case lowShelf:  g = g0 / std::sqrt (s); low = gain; band = s * k0; high = 1; break;
        case highShelf: g = g0 * std::sqrt (s); band = s * k0; high = gain; break;
        case notch:     high = 1; break;
        case allPass:   band = -k0; high = 1; break;
        case tilt:      g = g0 * s; low = one / gain; band = k0; high = gain; break;
        case lowPass:
        default:        break;
    }

    lowMix.setTargetValue (low);
    bandMix.setTargetValue (band);
    highMix.setTargetValue (high);
    gSmoothed.setTargetValue (g);
    kSmoothed.setTargetValue (k);
    kPlusG = k + g;
    h = one / (one + k * g + g * g);
}

template <typename SampleType>
bool TPTFilterSVFPlus<SampleType>::isGliding (int channel) const noexcept
{
    return lowMix.isSmoothing (channel) || bandMix.isSmoothing (channel) || highMix.isSmoothing (channel)
        || gSmoothed.isSmoothing (channel) || kSmoothed.isSmoothing (channel);
}

template <typename SampleType>
size_t TPTFilterSVFPlus<SampleType>::processGliding (SampleType* x, size_t numSamples, size_t channel) noexcept
{
    const auto c = static_cast<int> (channel);
    auto z1 = s1[channel], z2 = s2[channel];
    size_t i = 0;

    for (; i < numSamples && isGliding (c); ++i)
    {
        const auto low = lowMix.getNextValue (c), band = bandMix.getNextValue (c), high = highMix.getNextValue (c);
        const auto g = gSmoothed.getNextValue (c), k = kSmoothed.getNextValue (c);
        const auto hp = (x[i] - (k + g) * z1 - z2) / (SampleType (1) + k * g + g * g);
        const auto bp = z1 + g * hp;
        const auto lp = z2 + g * bp;
        x[i] = low * lp + band * bp + high * hp;
        z1 = g * hp + bp;
        z2 = g * bp + lp;
    }

    s1[channel] = z1;
    s2[channel] = z2;
    return i;
}

template <typename SampleType>
typename TPTFilterSVFPlus<SampleType>::SettledChannel TPTFilterSVFPlus<SampleType>::loadSettled (size_t channel) const noexcept
{
    const auto ramp = static_cast<int> (channel);
    return { s1[channel], s2[channel], gSmoothed.getTargetValue (ramp), lowMix.getTargetValue (ramp),
             bandMix.getTargetValue (ramp), highMix.getTargetValue (ramp) };
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::storeSettled (size_t channel, const SettledChannel& settled) noexcept
{
    s1[channel] = settled.z1;
    s2[channel] = settled.z2;
}

template <typename SampleType>
template <size_t NumChannels>
void TPTFilterSVFPlus<SampleType>::processSettled (const juce::dsp::AudioBlock<SampleType>& block, size_t firstChannel, size_t startSample) noexcept
{
    SampleType* x[NumChannels];
    SettledChannel settled[NumChannels];

    for (size_t c = 0; c < NumChannels; ++c)
    {
        x[c] = block.getChannelPointer (firstChannel + c) + startSample;
        settled[c] = loadSettled (firstChannel + c);
    }

    // Channels share the sample loop: each channel's recursion is one long dependency chain, and two
    // independent chains side by side let the processor overlap them.
    for (size_t i = 0; i < block.getNumSamples() - startSample; ++i)
        for (size_t c = 0; c < NumChannels; ++c)
            x[c][i] = settled[c].tick (x[c][i], kPlusG, h);

    for (size_t c = 0; c < NumChannels; ++c)
        storeSettled (firstChannel + c, settled[c]);
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::process (const juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    const auto numChannels = numSamples == 0 ? 0 : juce::jmin (block.getNumChannels(), s1.size());

    // The glide ends at the same sample however the signal is split into blocks, and the settled
    // path takes over exactly there, so that block sizes never change the output.
    std::array<size_t, 2> glided {};
    size_t ch = 0;

    for (; ch + 1 < numChannels; ch += 2)
    {
        for (size_t c = 0; c < 2; ++c)
            glided[c] = processGliding (block.getChannelPointer (ch + c), numSamples, ch + c);

        if (glided[0] == glided[1])
        {
            processSettled<2> (block, ch, glided[0]);
        }
        else
        {
            processSettled<1> (block, ch, glided[0]);
            processSettled<1> (block, ch + 1, glided[1]);
        }
    }

    if (ch < numChannels)
        processSettled<1> (block, ch, processGliding (block.getChannelPointer (ch), numSamples, ch));
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::processCascade (TPTFilterSVFPlus& first, SampleType gainBetween, TPTFilterSVFPlus& second,
                                                   const juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    if (block.getNumChannels() != 1 || first.s1.empty() || second.s1.empty() || first.isGliding (0) || second.isGliding (0))
    {
        first.process (block);
        if (block.getNumChannels() > 0)
            VectorOps::scale (block.getChannelPointer (0), gainBetween, static_cast<int> (numSamples));
        second.process (block);
        return;
    }

    // The second filter's recursion at one sample is independent of the first's at the next.
    auto a = first.loadSettled (0), b = second.loadSettled (0);
    SampleType* x = block.getChannelPointer (0);
    for (size_t i = 0; i < numSamples; ++i)
        x[i] = b.tick (a.tick (x[i], first.kPlusG, first.h) * gainBetween, second.kPlusG, second.h);
    first.storeSettled (0, a);
    second.storeSettled (0, b);
}

template class TPTFilterSVFPlus<float>;
} // namespace vedra
