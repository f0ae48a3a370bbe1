#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace plumora::test
{
/** A finer true-peak reference: 16 points per sample interval by Kaiser-windowed sinc interpolation
    over 48 samples each side (accurate to about 0.01 dB for content up to 0.45 fs). Far slower than a
    meter; for tests only. */
class ReferenceTruePeakMeter
{
public:
    static constexpr int oversampling = 16;
    static constexpr int halfWidth = 48;

    /** Largest magnitude of the band-limited signal the samples describe, with silence around them (linear). */
    static double measure (const float* samples, int numSamples);
    /** Largest reading over the channels of buffer, in dBTP. */
    static double measureDb (const juce::AudioBuffer<float>& buffer);
    /** The interpolated value at fractional input position (for checking other interpolators). */
    static double valueAt (const float* samples, int numSamples, double position);
};
} // namespace plumora::test
