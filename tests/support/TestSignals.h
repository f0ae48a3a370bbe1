#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace plumora::test
{
/** Deterministic test signals. Every generator fills all channels of a new buffer; noise generators
    take a seed so a failing case can be replayed. */
class TestSignals
{
public:
    /** amplitude x sin(2 pi f t + phase) on every channel. */
    static juce::AudioBuffer<float> sine (double frequencyHz, float amplitude, double sampleRate, int numSamples,
                                          int numChannels = 1);

    /** Uniform white noise in [-amplitude, amplitude), independent per channel. */
    static juce::AudioBuffer<float> whiteNoise (float amplitude, int numSamples, int numChannels, juce::int64 seed);

    /** Pink (-3 dB/octave) noise, about -10 dBFS RMS, independent per channel. */
    static juce::AudioBuffer<float> pinkNoise (int numSamples, int numChannels, juce::int64 seed);

    /** Music-like material: a bass line, a decaying chord every beat and noise bursts, with a
        different mix per channel, peaking near -3 dBFS. */
    static juce::AudioBuffer<float> musicLike (double sampleRate, int numSamples, int numChannels, juce::int64 seed);

    /** RMS level of one channel in dBFS (-inf for silence). */
    static double rmsDb (const float* samples, int numSamples);
};
} // namespace plumora::test
