#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace plumora::test
{
/** Stereo signals that are hard on a peak limiter, each reproducible from its seed. */
class StressSignals
{
public:
    struct Signal
    {
        std::string name;
        juce::AudioBuffer<float> buffer;
    };

    /** Sine at fs/4 with 45 degree phase: every sample at amplitude / sqrt 2, true peak = amplitude. */
    static juce::AudioBuffer<float> quarterRateSine (int numSamples, float amplitude);
    /** Full-scale samples of alternating sign (energy at fs/2 only, the hardest case for interpolation). */
    static juce::AudioBuffer<float> alternatingFullScale (int numSamples);
    /** 30 ms bursts of full-scale random-sign samples and of a full-scale 997 Hz sine, between silences. */
    static juce::AudioBuffer<float> fullScaleBursts (int numSamples, double sampleRate, std::uint32_t seed);
    /** Drums, bass and a pink-noise bed, partly correlated between channels, sample peak 1. */
    static juce::AudioBuffer<float> musicLike (int numSamples, double sampleRate, std::uint32_t seed);

    /** All of them with their names; music-like twice, the second driven 12 dB into a tanh saturation
        and normalised back to a sample peak of 1 (denser, with more inter-sample peaks). */
    static std::vector<Signal> all (int numSamples, double sampleRate);
};
} // namespace plumora::test
