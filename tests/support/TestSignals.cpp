/*
 * Generates buffers of sine, noise and synthetic music, and measures the RMS level of raw samples.
 * Each random signal seeds its own generator, so equal arguments give equal buffers.
 */
#include "support/TestSignals.h"

#include <cmath>

namespace plumora::test
{
juce::AudioBuffer<float> TestSignals::sine (double frequencyHz, float amplitude, double sampleRate, int numSamples,
                                            int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase comes from the sample index in double precision, so no rounding error builds
        // up over a long buffer.
        const auto value = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate));
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, value);
    }
    return buffer;
}

juce::AudioBuffer<float> TestSignals::whiteNoise (float amplitude, int numSamples, int numChannels, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    // One generator runs through the channels in turn, so they get different noise, and channel 0
    // stays the same whatever the channel count.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

juce::AudioBuffer<float> TestSignals::pinkNoise (int numSamples, int numChannels, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Paul Kellet's economy filter: three one-poles whose sum falls at 3 dB per octave.
        double b0 = 0.0, b1 = 0.0, b2 = 0.0;
        // The filter state starts from zero for each channel while the generator runs on. The
        // result is not normalised, so its peak varies with the seed.
        for (int i = 0; i < numSamples; ++i)
        {
            const double white = random.nextDouble() * 2.0 - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            buffer.setSample (ch, i, static_cast<float> (0.25 * (b0 + b1 + b2 + white * 0.1848)));
        }
    }
    return buffer;
}

juce::AudioBuffer<float> TestSignals::musicLike (double sampleRate, int numSamples, int numChannels, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double beatSeconds = 0.5;
    const double bassHz[] = { 55.0, 73.42, 65.41, 49.0 };
    const double chordHz[] = { 220.0, 277.18, 329.63, 440.0, 554.37 };

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Runs from 0 on the first channel to 1 on the last. In stereo the bass is weighted 1.5
        // and 0.5 and the chord 0.5 and 1.5; in mono both weights are 1.
        const double pan = numChannels > 1 ? static_cast<double> (ch) / (numChannels - 1) : 0.5;
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            const int beat = static_cast<int> (t / beatSeconds);
            const double sinceBeat = t - beat * beatSeconds;
            // The note changes every four beats, or 2 seconds, and the pattern repeats after 8:
            // beat 17 gives index 0, 55 Hz again.
            const double bass = 0.3 * std::sin (twoPi * bassHz[(beat / 4) % 4] * t);
            double chord = 0.0;
            for (auto f : chordHz)
                chord += std::sin (twoPi * f * t + f);
            // The chord is struck afresh on each beat and decays to about 14 percent by the next.
            chord *= 0.06 * std::exp (-4.0 * sinceBeat) * (0.5 + pan);
            // Only odd beats carry a burst, but a random number is drawn for every sample, so the
            // generator's position depends only on the sample count.
            const double burst = (beat % 2 == 1 ? 0.25 : 0.0) * std::exp (-30.0 * sinceBeat) * (random.nextDouble() * 2.0 - 1.0);
            buffer.setSample (ch, i, static_cast<float> (bass * (1.5 - pan) + chord + burst));
        }
    }
    return buffer;
}

double TestSignals::rmsDb (const float* samples, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    // The factor is 10 because a mean square is a power: a full-scale sine averages 0.5 and reads
    // about -3 dB. The lower limit of 1 avoids dividing by zero for an empty input, which like
    // silence gives minus infinity.
    return 10.0 * std::log10 (sum / juce::jmax (1, numSamples));
}
} // namespace plumora::test
