/*
 * Blends a processed signal with a delayed copy of the unprocessed one. For each block,
 * pushDrySamples first runs the dry input through dryDelay into dryBuffer, then mixWetSamples
 * applies the two gains and adds the parts. The gains follow from the mix proportion and the rule:
 * either setter leads to update, which hands new targets to the smoothers. prepare must come
 * first, as it sizes dryBuffer and so sets the longest block that can be handled.
 */
#include "vedra/util/DryWetMixer.h"

#include <cmath>

namespace vedra
{
template <typename SampleType>
DryWetMixer<SampleType>::DryWetMixer()
{
    update();
}

template <typename SampleType>
void DryWetMixer<SampleType>::prepare (double newSampleRate, int maximumBlockSize)
{
    jassert (newSampleRate > 0.0 && maximumBlockSize > 0);
    sampleRate = newSampleRate;
    dryDelay.prepare (sampleRate, numChannels);
    dryBuffer.setSize (numChannels, maximumBlockSize, false, false, true);
    update();
    reset();
}

// The mix and the rule are kept. dryBuffer is not cleared, since pushDrySamples rewrites the part
// that a mix of the same length reads.
template <typename SampleType>
void DryWetMixer<SampleType>::reset()
{
    dryGain.reset (sampleRate, rampSeconds, 1);
    wetGain.reset (sampleRate, rampSeconds, 1);
    dryGainCurved.reset (sampleRate, rampSeconds);
    wetGainCurved.reset (sampleRate, rampSeconds);
    dryDelay.reset();
}

template <typename SampleType>
void DryWetMixer<SampleType>::setWetMixProportion (SampleType newWetProportion) noexcept
{
    jassert (newWetProportion >= 0 && newWetProportion <= 1);
    // The limit also keeps one - m from going negative in getGainsForRule, where sqrt and the
    // fractional powers would give NaN.
    mix = juce::jlimit (SampleType (0), SampleType (1), newWetProportion);
    update();
}

template <typename SampleType>
void DryWetMixer<SampleType>::setMixingRule (int newRule) noexcept
{
    // A number out of range leaves the previous rule and its gains in force. sin3p6dB is the upper
    // bound, so a rule numbered above it would be refused.
    if (! juce::isPositiveAndNotGreaterThan (newRule, static_cast<int> (sin3p6dB)))
        return;

    rule = newRule;
    update();
}

// Returns the wet gain first, then the dry. At m = 0.5 both are 0.5 for linear, 1 for balanced,
// about 0.707 for the 3 dB rules, 0.595 for the 4.5 dB ones and 0.66 for sin3p6dB.
template <typename SampleType>
std::pair<SampleType, SampleType> DryWetMixer<SampleType>::getGainsForRule (int mixingRule, SampleType m) noexcept
{
    const auto halfPi = juce::MathConstants<SampleType>::halfPi;
    const auto one = SampleType (1);

    switch (mixingRule)
    {
        // One side stays at full gain while the other fades: m = 0.25 gives wet 0.5 and dry 1.
        case balanced:        return { SampleType (2) * juce::jmin (m, SampleType (0.5)), SampleType (2) * juce::jmin (one - m, SampleType (0.5)) };
        case sin3dB:          return { std::sin (m * halfPi), std::sin ((one - m) * halfPi) };
        case sin4p5dB:        return { std::pow (std::sin (m * halfPi), SampleType (1.5)), std::pow (std::sin ((one - m) * halfPi), SampleType (1.5)) };
        // The squares of sine and cosine add up to 1, so these two gains do as well.
        case sin6dB:          { const auto w = std::sin (m * halfPi), d = std::sin ((one - m) * halfPi); return { w * w, d * d }; }
        case squareRoot3dB:   return { std::sqrt (m), std::sqrt (one - m) };
        case squareRoot4p5dB: return { std::pow (std::sqrt (m), SampleType (1.5)), std::pow (std::sqrt (one - m), SampleType (1.5)) };
        case sin3p6dB:        return { std::pow (std::sin (m * halfPi), SampleType (1.2)), std::pow (std::sin ((one - m) * halfPi), SampleType (1.2)) };
        case linear:
        default:              return { m, one - m };
    }
}

template <typename SampleType>
std::optional<std::pair<SampleType, SampleType>> DryWetMixer<SampleType>::getSteadyGains() const noexcept
{
    const auto steady = [] (const auto& wet, const auto& dry) -> std::optional<std::pair<SampleType, SampleType>>
    {
        if (wet.isSmoothing() || dry.isSmoothing())
            return {};
        return std::pair { wet.getTargetValue(), dry.getTargetValue() };
    };
    // Only the pair selected by curvedSmoothing counts, since mixWetSamples applies that pair
    // alone.
    return curvedSmoothing ? steady (wetGainCurved, dryGainCurved) : steady (wetGain, dryGain);
}

template <typename SampleType>
void DryWetMixer<SampleType>::update() noexcept
{
    const auto [wet, dry] = getGainsForRule (rule, mix);
    // Both pairs get the targets, so whichever one curvedSmoothing selects has the current gains.
    wetGain.setTargetValue (wet);
    dryGain.setTargetValue (dry);
    wetGainCurved.setTargetValue (wet);
    dryGainCurved.setTargetValue (dry);
}

template <typename SampleType>
void DryWetMixer<SampleType>::pushDrySamples (const juce::dsp::AudioBlock<const SampleType>& dry) noexcept
{
    jassert (dry.getNumSamples() <= static_cast<size_t> (dryBuffer.getNumSamples()));
    const auto channels = juce::jmin (static_cast<int> (dry.getNumChannels()), numChannels);
    const auto samples = juce::jmin (static_cast<int> (dry.getNumSamples()), dryBuffer.getNumSamples());

    if (samples == 0)
        return;

    // The output view keeps the full length of dryBuffer; the shorter input decides how many
    // samples are written.
    dryDelay.process (dry.getSubsetChannelBlock (0, static_cast<size_t> (channels)).getSubBlock (0, static_cast<size_t> (samples)),
                      juce::dsp::AudioBlock<SampleType> (dryBuffer).getSubsetChannelBlock (0, static_cast<size_t> (channels)));
}

template <typename SampleType>
void DryWetMixer<SampleType>::mixWetSamples (const juce::dsp::AudioBlock<SampleType>& wet) noexcept
{
    jassert (wet.getNumSamples() <= static_cast<size_t> (dryBuffer.getNumSamples()));
    const auto channels = juce::jmin (wet.getNumChannels(), static_cast<size_t> (numChannels));
    const auto samples = juce::jmin (wet.getNumSamples(), static_cast<size_t> (dryBuffer.getNumSamples()));

    if (samples == 0 || channels == 0)
        return;
    // These are views, not copies, so the dry gain is applied to dryBuffer itself. Mixing twice
    // after one push would therefore apply it twice.
    const auto dry = juce::dsp::AudioBlock<SampleType> (dryBuffer).getSubsetChannelBlock (0, channels).getSubBlock (0, samples);
    const auto wetPart = wet.getSubsetChannelBlock (0, channels).getSubBlock (0, samples);

    if (curvedSmoothing)
    {
        dryGainCurved.applyGain (dry);
        wetGainCurved.applyGain (wetPart);
    }
    else
    {
        dryGain.applyGain (dry);
        wetGain.applyGain (wetPart);
    }

    for (size_t ch = 0; ch < channels; ++ch)
        VectorOps::add (wetPart.getChannelPointer (ch), dry.getChannelPointer (ch), static_cast<int> (samples));
}

template class DryWetMixer<float>;
} // namespace vedra
