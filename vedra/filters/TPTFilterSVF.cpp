/*
 * Turns the settings of one state-variable filter into fixed coefficients and leaves the sample
 * loop to TPTFilterCascade. prepare computes the recursion from cutoff, resonance and rate, and
 * updateMix chooses the three output weights; both write into section, which process passes on
 * together with its states. prepare must come before process, since it sizes the states.
 */
#include "vedra/filters/TPTFilterSVF.h"
#include "vedra/filters/NyquistLimit.h"

#include <cmath>

namespace vedra
{
template <typename SampleType>
void TPTFilterSVF<SampleType>::setType (int newType) noexcept
{
    type = newType;
    updateMix();
}

template <typename SampleType>
void TPTFilterSVF<SampleType>::prepare (int numChannels, double newSampleRate)
{
    jassert (numChannels > 0 && newSampleRate > 0.0);
    jassert (cutoffHz > 0 && resonance > 0);
    sampleRate = newSampleRate;
    section.s1.assign (static_cast<size_t> (numChannels), SampleType (0));
    section.s2.assign (static_cast<size_t> (numChannels), SampleType (0));

    // The tangent matches the analogue response at the cutoff and grows without bound towards half
    // the rate, hence the limit first. 1000 Hz at 44100 Hz gives g of about 0.0714.
    const auto cutoff = limitBelowNyquist (cutoffHz, sampleRate);
    const auto g = static_cast<SampleType> (std::tan (static_cast<double> (cutoff * juce::MathConstants<SampleType>::pi) / sampleRate));
    R2 = SampleType (1) / resonance;
    section.g = g;
    section.h = SampleType (1) / (SampleType (1) + R2 * g + g * g);
    section.kPlusG = R2 + g;
    // Must follow the new R2, which weights the band output of normalisedBandPass and allPass.
    updateMix();
}

template <typename SampleType>
void TPTFilterSVF<SampleType>::updateMix() noexcept
{
    // Each output as low * lp + band * bp + high * hp: the terms with a zero weight add exact zeros.
    struct Mix { SampleType low, band, high; };
    Mix mix { 1, 0, 0 };

    switch (type)
    {
        case bandPass:           mix = { 0, 1, 0 }; break;
        case normalisedBandPass: mix = { 0, R2, 0 }; break;
        case highPass:           mix = { 0, 0, 1 }; break;
        case allPass:            mix = { 1, -R2, 1 }; break;
        case notch:              mix = { 1, 0, 1 }; break;
        case lowPass:
        default:                 break;
    }

    section.low = mix.low;
    section.band = mix.band;
    section.high = mix.high;
}

template <typename SampleType>
void TPTFilterSVF<SampleType>::reset() noexcept
{
    std::fill (section.s1.begin(), section.s1.end(), SampleType (0));
    std::fill (section.s2.begin(), section.s2.end(), SampleType (0));
}

template <typename SampleType>
void TPTFilterSVF<SampleType>::process (const juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    // An unknown type skips the recursion too, so the states keep their old values.
    if (! hasResponse())
        return;

    TPTSVFSection<SampleType>* sections[] = { &section };
    TPTFilterCascade<SampleType>::processSettled (sections, 1, block);
}

template class TPTFilterSVF<float>;
} // namespace vedra
