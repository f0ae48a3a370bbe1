#include "vedra/filters/TPTFilterSVF.h"

#include <cmath>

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
template <typename Output>
void TPTFilterSVF<SampleType>::filterBlock (const juce::dsp::AudioBlock<SampleType>& block, Output output) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), s1.size());
    const auto numSamples = block.getNumSamples();

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto* x = block.getChannelPointer (ch);
        auto z1 = s1[ch], z2 = s2[ch];

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto hp = (x[i] - R2plusG * z1 - z2) * h;
            const auto bp = z1 + g * hp;
            z1 = bp + g * hp;
            const auto lp = z2 + g * bp;
            z2 = lp + g * bp;
            x[i] = output (lp, bp, hp);
        }

        s1[ch] = z1;
        s2[ch] = z2;
    }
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
            block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(), s1.size())).multiplyBy (R2);
            break;
        case highPass: filterBlock (block, [] (SampleType, SampleType, SampleType hp) { return hp; }); break;
        case allPass:  filterBlock (block, [r = R2] (SampleType lp, SampleType bp, SampleType hp) { return lp - r * bp + hp; }); break;
        case notch:    filterBlock (block, [] (SampleType lp, SampleType, SampleType hp) { return lp + hp; }); break;
        default:       break;
    }
}

template class TPTFilterSVF<float>;
} // namespace vedra
