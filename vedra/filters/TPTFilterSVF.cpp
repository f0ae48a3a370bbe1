#include "vedra/filters/TPTFilterSVF.h"

#include <cmath>

#include "vedra/util/VectorOps.h"

namespace vedra
{
template <typename SampleType>
void TPTFilterSVF<SampleType>::prepare (int numChannels, double newSampleRate)
{
    jassert (numChannels > 0 && newSampleRate > 0.0);
    jassert (cutoffHz > 0 && cutoffHz < static_cast<SampleType> (newSampleRate * 0.5) && resonance > 0);
    sampleRate = newSampleRate;
    s1.assign (static_cast<size_t> (numChannels), SampleType (0));
    s2.assign (static_cast<size_t> (numChannels), SampleType (0));

    g = static_cast<SampleType> (std::tan (static_cast<double> (cutoffHz * juce::MathConstants<SampleType>::pi) / sampleRate));
    R2 = SampleType (1) / resonance;
    h = SampleType (1) / (SampleType (1) + R2 * g + g * g);
    R2plusG = R2 + g;
}

template <typename SampleType>
void TPTFilterSVF<SampleType>::reset() noexcept
{
    std::fill (s1.begin(), s1.end(), SampleType (0));
    std::fill (s2.begin(), s2.end(), SampleType (0));
}

template <typename SampleType>
template <size_t NumChannels, typename Output>
void TPTFilterSVF<SampleType>::filterChannels (const juce::dsp::AudioBlock<SampleType>& block, size_t firstChannel, Output output) noexcept
{
    SampleType* x[NumChannels];
    SampleType z1[NumChannels], z2[NumChannels];

    for (size_t c = 0; c < NumChannels; ++c)
    {
        x[c] = block.getChannelPointer (firstChannel + c);
        z1[c] = s1[firstChannel + c];
        z2[c] = s2[firstChannel + c];
    }

    // The channels share the sample loop: each channel's recursion is one long dependency chain, and
    // two independent chains side by side let the processor overlap them.
    for (size_t i = 0; i < block.getNumSamples(); ++i)
        for (size_t c = 0; c < NumChannels; ++c)
        {
            const auto hp = (x[c][i] - R2plusG * z1[c] - z2[c]) * h;
            const auto bp = z1[c] + g * hp;
            z1[c] = bp + g * hp;
            const auto lp = z2[c] + g * bp;
            z2[c] = lp + g * bp;
            x[c][i] = output (lp, bp, hp);
        }

    for (size_t c = 0; c < NumChannels; ++c)
    {
        s1[firstChannel + c] = z1[c];
        s2[firstChannel + c] = z2[c];
    }
}

template <typename SampleType>
template <typename Output>
void TPTFilterSVF<SampleType>::filterBlock (const juce::dsp::AudioBlock<SampleType>& block, Output output) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), s1.size());
    size_t ch = 0;

    for (; ch + 1 < numChannels; ch += 2)
        filterChannels<2> (block, ch, output);

    if (ch < numChannels)
        filterChannels<1> (block, ch, output);
}

template <typename SampleType>
void TPTFilterSVF<SampleType>::process (const juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    if (s1.empty() || block.getNumChannels() == 0 || block.getNumSamples() == 0)
        return;

    switch (type)
    {
        case lowPass:  filterBlock (block, [] (SampleType lp, SampleType, SampleType) { return lp; }); break;
        case bandPass: filterBlock (block, [] (SampleType, SampleType bp, SampleType) { return bp; }); break;
        case normalisedBandPass:
            filterBlock (block, [] (SampleType, SampleType bp, SampleType) { return bp; });
            for (size_t ch = 0; ch < juce::jmin (block.getNumChannels(), s1.size()); ++ch)
                VectorOps::scale (block.getChannelPointer (ch), R2, static_cast<int> (block.getNumSamples()));
            break;
        case highPass: filterBlock (block, [] (SampleType, SampleType, SampleType hp) { return hp; }); break;
        case allPass:  filterBlock (block, [r = R2] (SampleType lp, SampleType bp, SampleType hp) { return lp - r * bp + hp; }); break;
        case notch:    filterBlock (block, [] (SampleType lp, SampleType, SampleType hp) { return lp + hp; }); break;
        default:       break;
    }
}

template class TPTFilterSVF<float>;
} // namespace vedra
