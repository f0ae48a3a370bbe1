#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace plumora::render
{
/** Writes a WAV file so that the target is either left as it was or replaced by a complete file:
    the audio goes to a temporary file beside the target, is read back, and only then renamed over it. */
class SafeWavWriter
{
public:
    /** `floatSamples`: 32-bit float samples, else 24-bit integers. */
    SafeWavWriter (const juce::File& target, bool floatSamples);

    /** Checks, before any work is done, that the target can be written: a .wav name, not a folder,
        not read-only, in an existing folder that takes new files. */
    juce::Result checkWritable() const;

    /** Writes all of `audio` at `sampleRate`; on failure the target is untouched and no temporary file remains. */
    juce::Result write (const juce::AudioBuffer<float>& audio, double sampleRate) const;

private:
    juce::File target;
    bool floatSamples;
};
} // namespace plumora::render
