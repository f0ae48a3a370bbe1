#pragma once

#include "AudioFileProbe.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <optional>

namespace plumora::render
{
/** Where a render's audio comes from: a checked WAV, AIFF or FLAC file, or the built-in demo.
    Every render opens its own reader, so a loudness search reads the file again for each try and
    renders on several threads never share one. */
class AudioInput
{
public:
    /** Checks `file` (see AudioFileProbe) and its reader; on failure a one-line reason naming the file. */
    static juce::Result openFile (const juce::File& file, std::unique_ptr<AudioInput>& input);

    /** The built-in demo at its own rate. */
    static std::unique_ptr<AudioInput> demo();

    /** A new source at the start of the audio, reading `getNumSamples()` samples. Any thread. */
    std::unique_ptr<juce::PositionableAudioSource> createSource() const;

    juce::String getName() const { return name; }
    const std::optional<juce::File>& getFile() const noexcept { return file; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    juce::int64 getNumSamples() const noexcept { return facts.framesHeld; }
    double getSeconds() const noexcept { return (double) getNumSamples() / sampleRate; }

    /** The warning a truncated file deserves, else empty. */
    juce::String describeTruncation() const;

private:
    AudioInput() = default;

    juce::String name;
    std::optional<juce::File> file;
    double sampleRate = 0.0;
    int numChannels = 0;
    AudioFileFacts facts;
    juce::AudioBuffer<float> demoAudio;
};
} // namespace plumora::render
