/*
 * Filters with coefficients that ramp to new values after a setting changes. Each setter runs
 * updateProcessing, which stores the end values twice: as ramp targets in the five smoothers and,
 * ready to use, in section. process runs a per-sample loop on the moving values while a channel
 * glides, then gives the rest of the block to TPTFilterCascade with the settled section. Both
 * paths work on the same integrator states, so the handover is seamless.
 */
#include "vedra/filters/TPTFilterSVFPlus.h"
#include "vedra/filters/NyquistLimit.h"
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

// The lower limit keeps s in updateProcessing above zero, which the bell and low shelf divide by;
// a gain of 0 is stored as 0.00001.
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
    jassert (cutoffHz > 0);
    sampleRate = newSampleRate;
    section.s1.assign (static_cast<size_t> (numChannels), SampleType (0));
    section.s2.assign (static_cast<size_t> (numChannels), SampleType (0));
    // The targets for the new rate have to be in place before reset, which ends the glides on
    // them.
    updateProcessing();
    reset();
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::reset()
{
    std::fill (section.s1.begin(), section.s1.end(), SampleType (0));
    std::fill (section.s2.begin(), section.s2.end(), SampleType (0));
    // Keeps one ramp per smoother even before prepare has sized the states.
    const auto numRamps = juce::jmax (1, static_cast<int> (section.s1.size()));

    for (auto* smoother : { &lowMix, &bandMix, &highMix, &gSmoothed, &kSmoothed })
        smoother->reset (sampleRate, glideSeconds, numRamps);
}

// Derives g, the damping k and the output mix for the type. The shelves shift g by the fourth root
// of the gain, so that the gain at the cutoff is the square root of A: with A = 4, s is 2, and a
// low shelf gives 4 far below the cutoff, 2 at it and 1 far above.
template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::updateProcessing() noexcept
{
    const auto one = SampleType (1);
    const auto cutoff = limitBelowNyquist (cutoffHz, sampleRate);
    const auto g0 = static_cast<SampleType> (std::tan (static_cast<double> (cutoff * juce::MathConstants<SampleType>::pi) / sampleRate));
    const auto s = std::sqrt (juce::jmax (SampleType (0), gain));
    const auto k0 = one / Q;
    auto g = g0, k = k0;
    SampleType low = 1, band = 0, high = 0;

    switch (type)
    {
        case bandPass:  low = 0; band = k0; break;
        case highPass:  low = 0; high = 1; break;
        // At the centre lp and hp cancel and bp is the input over k, so the gain there is band /
        // k. With A = 4 and Q = 1, k is 0.5 and band is 2, which gives 4.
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
    // These end values are written at once, even in the middle of a glide; the settled loop reads
    // them after the ramps have finished.
    section.g = g;
    section.kPlusG = k + g;
    section.h = one / (one + k * g + g * g);
    section.low = low;
    section.band = band;
    section.high = high;
}

// Each channel has its own ramp position, because process takes one channel through its whole
// block before it starts the next.
template <typename SampleType>
bool TPTFilterSVFPlus<SampleType>::isGliding (int channel) const noexcept
{
    return lowMix.isSmoothing (channel) || bandMix.isSmoothing (channel) || highMix.isSmoothing (channel)
        || gSmoothed.isSmoothing (channel) || kSmoothed.isSmoothing (channel);
}

template <typename SampleType>
bool TPTFilterSVFPlus<SampleType>::isGliding() const noexcept
{
    for (int channel = 0; channel < lowMix.getNumRamps(); ++channel)
        if (isGliding (channel))
            return true;
    return false;
}

// The same recursion as TPTSVFLanes::tick, but with the division done for each sample, since g and
// k move. The states go back to section at the end so that the settled loop can continue from
// them.
template <typename SampleType>
size_t TPTFilterSVFPlus<SampleType>::processGliding (SampleType* x, size_t numSamples, size_t channel) noexcept
{
    const auto c = static_cast<int> (channel);
    auto z1 = section.s1[channel], z2 = section.s2[channel];
    size_t i = 0;

    for (; i < numSamples && isGliding (c); ++i)
    {
        // All five ramps advance on each sample, including those already at their target, so they
        // stay in step.
        const auto low = lowMix.getNextValue (c), band = bandMix.getNextValue (c), high = highMix.getNextValue (c);
        const auto g = gSmoothed.getNextValue (c), k = kSmoothed.getNextValue (c);
        const auto hp = (x[i] - (k + g) * z1 - z2) / (SampleType (1) + k * g + g * g);
        const auto bp = z1 + g * hp;
        const auto lp = z2 + g * bp;
        x[i] = low * lp + band * bp + high * hp;
        z1 = g * hp + bp;
        z2 = g * bp + lp;
    }

    section.s1[channel] = z1;
    section.s2[channel] = z2;
    return i;
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::process (const juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    const auto numChannels = numSamples == 0 ? 0 : juce::jmin (block.getNumChannels(), section.s1.size());
    TPTSVFSection<SampleType>* settled[] = { &section };

    // One gliding channel is enough to take the slower route; there, a channel that has already
    // settled gets 0 from processGliding and goes straight to the settled loop.
    if (! isGliding())
    {
        TPTFilterCascade<SampleType>::processSettled (settled, 1, block);
        return;
    }

    // The glide ends at the same sample however the signal is split into blocks, and the settled
    // path takes over exactly there, so that block sizes never change the output.
    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        // If the ramp ends after 300 of 512 samples, the remaining 212 run settled. The sub-block
        // holds just this channel as its channel 0, so ch is passed on to select the right states.
        const auto glided = processGliding (block.getChannelPointer (ch), numSamples, ch);
        if (glided < numSamples)
            TPTFilterCascade<SampleType>::processSettled (settled, 1, block.getSubsetChannelBlock (ch, 1).getSubBlock (glided), ch);
    }
}

template <typename SampleType>
void TPTFilterSVFPlus<SampleType>::processCascade (TPTFilterSVFPlus& first, SampleType gainBetween, TPTFilterSVFPlus& second,
                                                   const juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    jassert (first.section.s1.size() == second.section.s1.size());

    if (first.isGliding() || second.isGliding())
    {
        first.process (block);
        const auto numChannels = juce::jmin (block.getNumChannels(), first.section.s1.size());
        // Scales the prepared channels alone; those beyond them pass through both filters
        // unchanged and must not pick up the gain either.
        if (numChannels > 0)
            block.getSubsetChannelBlock (0, numChannels).multiplyBy (gainBetween);
        second.process (block);
        return;
    }

    TPTSVFSection<SampleType>* both[] = { &first.section, &second.section };
    TPTFilterCascade<SampleType>::processSettled (both, 2, block, 0, gainBetween);
}

template class TPTFilterSVFPlus<float>;
} // namespace vedra
