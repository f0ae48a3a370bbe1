/*
 * Synthesises stereo test buffers from sample positions and seeded generators, then gathers them
 * in a named list. The random signals each start a new generator, so the order in which they are
 * made does not affect them. The music-like signal and its saturated variant share one peak
 * normalisation.
 */
#include "StressSignals.h"

#include <cmath>
#include <random>

namespace plumora::test
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;

// Applies one gain to the whole buffer, which keeps the balance between channels. A silent buffer
// is left alone to avoid dividing by zero.
void normalisePeak (juce::AudioBuffer<float>& buffer, float peak)
{
    const auto current = buffer.getMagnitude (0, buffer.getNumSamples());
    if (current > 0.0f)
        buffer.applyGain (peak / current);
}
} // namespace

juce::AudioBuffer<float> StressSignals::quarterRateSine (int numSamples, float amplitude)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase visits 45, 135, 225 and 315 degrees, giving about 0.707, 0.707, -0.707 and
        // -0.707 times the amplitude. The crest falls midway between the two equal samples.
        const auto v = static_cast<float> (amplitude * std::sin (twoPi * 0.25 * i + twoPi / 8.0));
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
    return buffer;
}

juce::AudioBuffer<float> StressSignals::alternatingFullScale (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = i % 2 == 0 ? 1.0f : -1.0f;
        buffer.setSample (0, i, v);
        // The second channel is inverted, so the two channels sum to zero.
        buffer.setSample (1, i, -v);
    }
    return buffer;
}

juce::AudioBuffer<float> StressSignals::fullScaleBursts (int numSamples, double sampleRate, std::uint32_t seed)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    // A new AudioBuffer is not zeroed, and the loop below writes only the bursts, so the gaps
    // depend on this.
    buffer.clear();
    std::mt19937 random (seed);
    std::bernoulli_distribution sign (0.5);
    // At 48 kHz a burst is 1440 samples and a period 3840, which leaves 2400 silent samples
    // between bursts.
    const auto burst = static_cast<int> (0.03 * sampleRate);
    const auto period = static_cast<int> (0.08 * sampleRate);

    for (int start = period / 4, index = 0; start < numSamples; start += period, ++index)
        for (int i = start; i < std::min (numSamples, start + burst); ++i)
            for (int c = 0; c < 2; ++c)
            {
                // Even bursts draw a separate sign for each channel and sample. Odd bursts restart
                // the sine at the burst's start, with the second channel one radian ahead.
                const auto v = index % 2 == 0 ? (sign (random) ? 1.0f : -1.0f)
                                              : static_cast<float> (std::sin (twoPi * 997.0 * (i - start) / sampleRate + c));
                buffer.setSample (c, i, v);
            }
    return buffer;
}

juce::AudioBuffer<float> StressSignals::musicLike (int numSamples, double sampleRate, std::uint32_t seed)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss (0.0, 1.0);

    // Pink noise by Paul Kellet's filter, one per channel plus a shared part.
    double pink[3][3] = {};
    // k selects the filter state: 0 and 1 for the channels, 2 for the shared part. Each call
    // advances that state and the common generator, so adding or reordering calls changes the
    // signal for a given seed.
    auto pinkSample = [&] (int k)
    {
        const auto white = gauss (random);
        pink[k][0] = 0.99765 * pink[k][0] + white * 0.0990460;
        pink[k][1] = 0.96300 * pink[k][1] + white * 0.2965164;
        pink[k][2] = 0.57000 * pink[k][2] + white * 1.0526913;
        return 0.25 * (pink[k][0] + pink[k][1] + pink[k][2] + white * 0.1848);
    };

    const auto beat = 0.5 * sampleRate; // 120 BPM
    double kickPhase = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto inBeat = std::fmod (i, beat) / sampleRate;
        const auto kickEnvelope = std::exp (-inBeat / 0.08);
        // The phase is accumulated because the frequency sweeps, falling from 165 Hz at the beat
        // towards 45 Hz.
        kickPhase += twoPi * (45.0 + 120.0 * std::exp (-inBeat / 0.02)) / sampleRate;
        const auto kick = 0.9 * kickEnvelope * std::sin (kickPhase);
        // Half a beat of offset puts the snare midway between kicks: at 48 kHz, the first hit is
        // at sample 12000.
        const auto inOffBeat = std::fmod (i + beat / 2, beat) / sampleRate;
        const auto snare = 0.6 * std::exp (-inOffBeat / 0.05);
        const auto bass = 0.35 * std::sin (twoPi * 55.0 * i / sampleRate) + 0.12 * std::sin (twoPi * 110.0 * i / sampleRate + 0.3);
        const auto shared = pinkSample (2);
        for (int c = 0; c < 2; ++c)
        {
            // This draws once from the channel's noise and the snare draws again below, so each
            // channel filter advances twice per sample.
            const auto bed = 0.5 * shared + 0.5 * pinkSample (c);
            buffer.setSample (c, i, static_cast<float> (kick + bass + snare * pinkSample (c) + 0.3 * bed));
        }
    }
    normalisePeak (buffer, 1.0f);
    return buffer;
}

std::vector<StressSignals::Signal> StressSignals::all (int numSamples, double sampleRate)
{
    std::vector<Signal> signals;
    signals.push_back ({ "sine fs/4 at 45 degrees", quarterRateSine (numSamples, 1.0f) });
    signals.push_back ({ "alternating full scale", alternatingFullScale (numSamples) });
    signals.push_back ({ "full-scale bursts", fullScaleBursts (numSamples, sampleRate, 7u) });
    signals.push_back ({ "music-like", musicLike (numSamples, sampleRate, 11u) });

    auto hot = musicLike (numSamples, sampleRate, 13u);
    // A factor of 4 is about 12 dB. A sample of 0.25 reaches tanh as 1 and leaves as about 0.76,
    // while a full-scale one leaves just under 1, so quieter parts move closer to the peak.
    hot.applyGain (4.0f);
    for (int c = 0; c < hot.getNumChannels(); ++c)
        for (int i = 0; i < hot.getNumSamples(); ++i)
            hot.setSample (c, i, std::tanh (hot.getSample (c, i)));
    normalisePeak (hot, 1.0f);
    signals.push_back ({ "music-like, driven 12 dB", std::move (hot) });
    return signals;
}
} // namespace plumora::test
