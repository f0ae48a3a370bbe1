#pragma once

#include <array>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace plumora::test
{
/** True-peak meter as ITU-R BS.1770-4 Annex 2 specifies it: zero-stuff to 4x, filter with the
    recommendation's 48-tap interpolator, take the largest magnitude. Written apart from the product's
    limiter (direct convolution in double, not its polyphase form) so it can check it. */
class TruePeakMeter
{
public:
    /** The 48-tap prototype at the 4x rate (its gain at DC is about 4). */
    static const std::array<double, 48>& getFilter();

    /** Largest magnitude of the 4x signal, including the filter's tail after the last sample (linear). */
    static double measure (const float* samples, int numSamples);
    /** Largest reading over the channels of buffer, in dBTP. */
    static double measureDb (const juce::AudioBuffer<float>& buffer);
    /** The 4x signal itself, 4 * numSamples + 47 values; value i is at input time (i - 23.5) / 4. */
    static std::vector<double> upsample (const float* samples, int numSamples);
};
} // namespace plumora::test
